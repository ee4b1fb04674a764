/*
 * Keeps the table of monitor kinds and answers every question about a kind from its row. A row's
 * place in the table is its type code, so Find is a plain index, and the other look-ups scan the
 * rows. The templates turn each monitor class into ordinary function pointers, which lets callers
 * create a monitor or reach its flags without knowing its class.
 */
#include "model/ZOR_KvlMonitorKinds.h"
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include "model/ZOR_KvlMonitorCheck.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorPrt.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "model/ZOR_KvlMonitorSft.h"
#include "product/libkvl.h"

namespace {

// A monitor that cannot be allocated or is not valid is freed here and reported as nullptr;
// otherwise ownership passes to the caller.
template <typename Kind>
ZOR_KvlMonitor* Create() {
    std::unique_ptr<Kind> monitor(new (std::nothrow) Kind());
    if (!monitor || !monitor->IsValid()) return nullptr;
    return monitor.release();
}

// The cast is unchecked: the monitor must be of the row's own kind, so callers pick the row by the
// monitor's type. The same holds for SetFlags.
template <typename Kind>
uint32_t GetFlags(const ZOR_KvlMonitor* monitor) {
    return static_cast<const Kind*>(monitor)->GetMonitorFlags();
}

template <typename Kind>
void SetFlags(ZOR_KvlMonitor* monitor, uint32_t flags) {
    static_cast<Kind*>(monitor)->SetMonitorFlags(flags);
}

template <typename Kind>
constexpr tagKVL_MONITOR_KIND Row(KVL_MONITOR_TYPE type, const char* tag, const char* name, const char* description,
                                  const char* descriptionEx, uint32_t webOrder, uint32_t pickerKey, bool xmlForm,
                                  int (*checkFields)(ZOR_KvlMonitor*, std::string*)) {
    return {type,      tag,     name,          description, descriptionEx,   webOrder,
            pickerKey, xmlForm, &Create<Kind>, checkFields, &GetFlags<Kind>, &SetFlags<Kind>};
}

using Check = ZOR_KvlMonitorCheck;

// The webOrder values must be 0 to 4 with each used once, and the nonzero pickerKey values must
// run from 1 without a gap. A null checkFields means the kind has no check of its own, so test it
// before calling. Tag and name differ for one kind: FindName knows it as "DVR", not "DRV".
constexpr tagKVL_MONITOR_KIND kKinds[] = {
    Row<ZOR_KvlMonitorFim>(KVL_MONITOR_FIM, "FIM", "FIM", "File Monitor", "File Integrity Monitor", 0, 1, true,
                           &Check::FimMonitor),
    Row<ZOR_KvlMonitorDrv>(KVL_MONITOR_DRV, "DRV", "DVR", "Services Monitor", "Drivers and Services Monitor", 1, 2,
                           false, &Check::ServicesMonitor),
    Row<ZOR_KvlMonitorReg>(KVL_MONITOR_REG, "REG", "REG", "Registry Monitor", "Registry Database Monitor", 3, 3, false,
                           &Check::RegistryMonitor),
    Row<ZOR_KvlMonitorSft>(KVL_MONITOR_SFT, "SFT", "SFT", "Software Monitor", "Installed Software Monitor", 4, 4, false,
                           nullptr),
    Row<ZOR_KvlMonitorPrt>(KVL_MONITOR_PRT, "PRT", "PRT", "Protocols Monitor", "Network Protocols Monitor", 2, 0, false,
                           nullptr),
};
// Find relies on this: a row out of order would hand out another kind's functions.
static_assert(ZOR_KvlMonitorKinds::OneRowEach(kKinds, &tagKVL_MONITOR_KIND::type), "one row per monitor type");

constexpr const char* kInvalid = "INV";
constexpr size_t kMaxTypeName = 256;

}  // namespace

const tagKVL_MONITOR_KIND* ZOR_KvlMonitorKinds::Rows(size_t* count) {
    if (count) *count = std::size(kKinds);
    return kKinds;
}

const tagKVL_MONITOR_KIND* ZOR_KvlMonitorKinds::Find(uint32_t type) {
    return type < std::size(kKinds) ? &kKinds[type] : nullptr;
}

const tagKVL_MONITOR_KIND* ZOR_KvlMonitorKinds::FindName(const char* name) {
    if (!name) return nullptr;
    for (const auto& kind : kKinds)
        if (strcmp(name, kind.name) == 0) return &kind;
    return nullptr;
}

// Places each type at its webOrder. The rows hold 0, 1, 3, 4, 2, so the result is FIM, DRV, PRT,
// REG, SFT.
std::vector<uint32_t> ZOR_KvlMonitorKinds::WebOrder() {
    std::vector<uint32_t> types(std::size(kKinds));
    for (const auto& kind : kKinds) types[kind.webOrder] = kind.type;
    return types;
}

const tagKVL_MONITOR_KIND* ZOR_KvlMonitorKinds::FindPickerKey(uint32_t key) {
    // Kinds that are not offered have key 0, so without this test 0 would find the first of them.
    if (key == 0) return nullptr;
    for (const auto& kind : kKinds)
        if (kind.pickerKey == key) return &kind;
    return nullptr;
}

// Counts the rows with a nonzero key, 4 at present; this equals the highest key only while the
// keys have no gap.
uint32_t ZOR_KvlMonitorKinds::PickerKeys() {
    uint32_t keys = 0;
    for (const auto& kind : kKinds) keys += kind.pickerKey ? 1 : 0;
    return keys;
}

bool ZOR_KvlMonitorKinds::HasXmlForm(uint32_t type) {
    const tagKVL_MONITOR_KIND* kind = Find(type);
    return kind && kind->xmlForm;
}

// The product library's name and text look-ups read the rows.

const char* ZOR_KvlGetMonitorName(uint32_t type) {
    const tagKVL_MONITOR_KIND* kind = ZOR_KvlMonitorKinds::Find(type);
    return kind ? kind->name : kInvalid;
}

const char* ZOR_KvlGetMonitorDescription(uint32_t type) {
    const tagKVL_MONITOR_KIND* kind = ZOR_KvlMonitorKinds::Find(type);
    return kind ? kind->description : kInvalid;
}

const char* ZOR_KvlGetMonitorDescriptionEx(uint32_t type) {
    const tagKVL_MONITOR_KIND* kind = ZOR_KvlMonitorKinds::Find(type);
    return kind ? kind->descriptionEx : kInvalid;
}

// Unlike FindName, accepts any mix of case: "dvr" becomes "DVR" and matches. Only ASCII letters
// are changed, independent of the locale.
uint32_t ZOR_KvlGetMonitorType(const char* name) {
    if (!name || !*name) return KVL_INVALID_TYPE;
    // Reads at most 256 bytes, so a name of 256 or more is refused without looking for its end.
    size_t len = strnlen(name, kMaxTypeName);
    if (len >= kMaxTypeName) return KVL_INVALID_TYPE;
    std::string upper(name, len);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    const tagKVL_MONITOR_KIND* kind = ZOR_KvlMonitorKinds::FindName(upper.c_str());
    return kind ? kind->type : KVL_INVALID_TYPE;
}
