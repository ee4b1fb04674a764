/*
 * Decides whether monitor values are acceptable, from single fields up to a whole monitor that is
 * to replace a stored one. Monitor looks at the name and performance mode, then finds the kind by
 * type and hands over to that kind's own field check, which may walk folders, extensions or
 * registry keys. ReplacingMonitor puts the type comparison before this and the folder rules after
 * it. The checks keep no state between calls and stop at the first refusal, so a message tells of
 * one bad value. MonitorFolders also changes the monitor, since it normalises the folders before
 * counting them.
 */
#include "model/ZOR_KvlMonitorCheck.h"
#include "config/ZOR_ConfigObj.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorKinds.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "model/ZOR_KvlTextCheck.h"
#include "product/ZOR_KvlTypes.h"
#include "text/ZOR_ShownName.h"

namespace {

using Text = ZOR_KvlTextCheck;

bool HasControl(const std::string& text, bool lineBreaksAllowed) { return Text::HasControl(text, lineBreaksAllowed); }

int Refuse(std::string* message, const std::string& text) { return Text::Refuse(message, text); }

// The choices of the monitor forms: signature types, file-types modes and
// performance modes are each 0 to 2.
constexpr uint32_t kChoices = 3;
// Sequential and parallel.
constexpr uint32_t kScanningModes = 2;
// A change limit counts changes; all bits set is no limit.
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

// Accepts 0 up to count - 1: with a count of 3, a value of 2 passes and 3 is refused. The caller
// may pass a null message when only the answer matters.
int Choice(uint32_t value, uint32_t count, const char* what, std::string* message) {
    if (value < count) return 1;
    if (message) *message = std::string("Invalid ") + what + " - " + std::to_string(value);
    return 0;
}

int FimFields(ZOR_KvlMonitorFim* fim, std::string* message) {
    if (!ZOR_KvlMonitorCheck::FileTypesMode(fim->GetFileTypesMode(), message) ||
        !ZOR_KvlMonitorCheck::SignatureType(fim->GetSignatureType(), message))
        return 0;
    if (!Choice(fim->GetScanningMode(), kScanningModes, "scanning mode", message)) return 0;
    // The folder path is the key of an input entry, while the excluded folders and extensions
    // below are kept as field names. A null field name is treated as empty and therefore refused.
    for (auto* it = fim->GetInputs()->head; it; it = it->next)
        if (!ZOR_KvlMonitorCheck::MonitorFolder(it->key, message)) return 0;
    for (ZOR_Field* f = fim->GetExcludeDirs()->GetFieldList()->GetHead(); f; f = f->next)
        if (!ZOR_KvlMonitorCheck::MonitorFolder(f->GetName() ? f->GetName() : "", message)) return 0;
    for (ZOR_Field* f = fim->GetExtensions()->GetFieldList()->GetHead(); f; f = f->next) {
        std::string ext = f->GetName() ? f->GetName() : "";
        if (ext.empty() || ext.size() > Text::kMaxName || HasControl(ext, false)) {
            if (message) *message = "Invalid file extension - " + ZOR_ShownName(ext);
            return 0;
        }
    }
    // The limit is looked at only while it is in use, so a stored 0 does no harm when the option
    // is off. In use, 1 is the lowest limit that passes; 0 and the no-limit value are refused.
    if (fim->GetUseMaxChange() && (fim->GetMaxChange() == 0 || fim->GetMaxChange() == kNoLimit)) {
        if (message) *message = "Invalid change limit - " + std::to_string(fim->GetMaxChange());
        return 0;
    }
    return 1;
}

int RegFields(ZOR_KvlMonitorReg* reg, std::string* message) {
    // Each entry holds the root in item and the path below it in key; an empty list passes.
    for (auto* it = reg->GetRegKeys()->head; it; it = it->next) {
        if (!ZOR_KvlMonitorCheck::RegistryRoot(it->item, message) ||
            !ZOR_KvlMonitorCheck::RegistryKeyPath(it->key, message))
            return 0;
    }
    return 1;
}

// The serialised forms of two monitors are alike but for the name and the Enabled flag.
bool SameButNameAndEnabled(ZOR_KvlMonitor* monitor, ZOR_KvlMonitor* stored) {
    ZOR_ConfigObj a("Item"), b("Item");
    if (!monitor->Serialize(&a) || !stored->Serialize(&b)) return false;
    // The two fields are dropped from the temporary forms, not from the monitors. Whatever else
    // Serialize writes must still match, so a change of performance mode, for example, makes the
    // answer false.
    for (ZOR_ConfigObj* form : {&a, &b})
        for (const char* field : {"Name", "Enabled"}) form->DeleteField(field);
    return a.IsEqual(&b);
}

}  // namespace

int ZOR_KvlMonitorCheck::PerfMode(uint32_t mode, std::string* message) {
    return Choice(mode, kChoices, "performance mode", message);
}

int ZOR_KvlMonitorCheck::FileTypesMode(uint32_t mode, std::string* message) {
    return Choice(mode, kChoices, "file types mode", message);
}

int ZOR_KvlMonitorCheck::SignatureType(uint32_t type, std::string* message) {
    return Choice(type, kChoices, "signature type", message);
}

int ZOR_KvlMonitorCheck::ServicesMode(uint32_t mode, std::string* message) {
    if (mode == KVL_DRV_MODE_DRIVERS || mode == KVL_DRV_MODE_SERVICES) return 1;
    return Refuse(message, "Invalid services monitor mode - " + std::to_string(mode));
}

int ZOR_KvlMonitorCheck::RegistryRoot(uint32_t root, std::string* message) {
    return Choice(root, KVL_ROOT_COUNT, "registry root key", message);
}

int ZOR_KvlMonitorCheck::RegistryKeyPath(const std::string& path, std::string* message) {
    if (path.empty()) return Refuse(message, "Registry key path is missing.");
    if (HasControl(path, false)) return Refuse(message, "Registry key must not contain control characters.");
    return 1;
}

int ZOR_KvlMonitorCheck::MonitorFolder(const std::string& path, std::string* message) {
    if (HasControl(path, false)) return Refuse(message, "Monitor folder must not contain control characters.");
    if (path.empty() || path[0] != '/') return Refuse(message, "Invalid directory - " + ZOR_ShownName(path));
    // The added slash lets one search find ".." at the end as well: "/data/.." becomes "/data/../"
    // and is refused, while "/data/..old" becomes "/data/..old/" and passes because its component
    // only starts with two dots.
    std::string marked = path + "/";
    if (marked.find("/../") != std::string::npos)
        return Refuse(message, "Invalid directory - " + ZOR_ShownName(path) + " (name the folder without \"..\")");
    return 1;
}

int ZOR_KvlMonitorCheck::Monitor(ZOR_KvlMonitor* monitor, std::string* message) {
    if (!monitor) return Refuse(message, "Monitor is missing.");
    if (!Text::Name("Monitor", monitor->GetName(), message) || !PerfMode(monitor->GetPerfMode(), message)) return 0;
    const tagKVL_MONITOR_KIND* kind = ZOR_KvlMonitorKinds::Find(monitor->GetType());
    if (!kind) return Refuse(message, "Invalid monitor type - " + std::to_string(monitor->GetType()));
    // A kind without a check of its own has nothing more to verify once the name, performance mode
    // and type are good.
    return kind->checkFields ? kind->checkFields(monitor, message) : 1;
}

int ZOR_KvlMonitorCheck::MonitorFolders(ZOR_KvlMonitor* monitor, std::string* message) {
    if (!monitor || monitor->GetType() != KVL_MONITOR_FIM) return 1;
    auto* fim = static_cast<ZOR_KvlMonitorFim*>(monitor);
    // Normalising comes before the folder count, so the count is taken on the list as it will be
    // kept. Monitors of other kinds have returned above, untouched.
    if (!fim->NormalizeFolders()) return Refuse(message, "Cannot update monitor folders.");
    return MonitorHasFolder(monitor, message);
}

int ZOR_KvlMonitorCheck::MonitorHasFolder(ZOR_KvlMonitor* monitor, std::string* message) {
    if (!monitor || monitor->GetType() != KVL_MONITOR_FIM) return 1;
    // Without a folder a verify would have nothing to compare and read as clean.
    if (static_cast<ZOR_KvlMonitorFim*>(monitor)->GetInputs()->Count() == 0)
        return Refuse(message, "A file monitor needs at least one folder.");
    return 1;
}

int ZOR_KvlMonitorCheck::MonitorType(uint32_t type, uint32_t storedType, std::string* message) {
    if (type == storedType) return 1;
    return Refuse(message,
                  "monitor type mismatch: expected " + std::to_string(storedType) + ", actual " + std::to_string(type));
}

int ZOR_KvlMonitorCheck::ReplacingMonitor(ZOR_KvlMonitor* monitor, ZOR_KvlMonitor* stored, std::string* message) {
    // The type comes first, so a monitor of another kind is refused for the mismatch before its
    // own fields are examined.
    if (stored && !MonitorType(monitor->GetType(), stored->GetType(), message)) return 0;
    if (!Monitor(monitor, message)) return 0;
    // A file monitor still waiting for its folder may be renamed or disabled as it is, never enabled.
    bool enabling = monitor->IsEnabled() && !(stored && stored->IsEnabled());
    // The folder test on stored is only a question here, so it gets no message to fill. Returning
    // at this point skips MonitorFolders, which would refuse the monitor for its missing folder. A
    // new monitor has no stored one and always goes on to that check.
    if (stored && !enabling && !MonitorHasFolder(stored, nullptr) && SameButNameAndEnabled(monitor, stored)) return 1;
    return MonitorFolders(monitor, message);
}

int ZOR_KvlMonitorCheck::FimMonitor(ZOR_KvlMonitor* monitor, std::string* message) {
    // The cast is not verified at run time: the caller must pass a file monitor. Monitor keeps to
    // this by choosing the check through the monitor's type; the two checks below rely on the same
    // rule for their kinds.
    return FimFields(static_cast<ZOR_KvlMonitorFim*>(monitor), message);
}

int ZOR_KvlMonitorCheck::ServicesMonitor(ZOR_KvlMonitor* monitor, std::string* message) {
    return ServicesMode(static_cast<ZOR_KvlMonitorDrv*>(monitor)->GetMode(), message);
}

int ZOR_KvlMonitorCheck::RegistryMonitor(ZOR_KvlMonitor* monitor, std::string* message) {
    return RegFields(static_cast<ZOR_KvlMonitorReg*>(monitor), message);
}
