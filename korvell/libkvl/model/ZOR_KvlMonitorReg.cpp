/*
 * Holds the registry monitor's watched keys, each a path with a root index, and the flags for
 * reported changes. Keys enter through AddKey, directly or from Deserialize, and keep their order.
 * The configuration form uses the path as field name and the root index as its value, so Serialize
 * and Deserialize must agree on that layout. IsEqual compares the key lists regardless of order.
 */
#include "model/ZOR_KvlMonitorReg.h"
#include <cstdlib>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "model/ZOR_KvlRegistryProbe.h"
#include "text/ZOR_ShownName.h"

namespace {

// The position in this table is the root index that keys carry and that the configuration stores,
// so reordering the names would change the meaning of saved keys.
constexpr const char* kRootKeyNames[KVL_ROOT_COUNT] = {"HKLM", "HKCR", "HKCC", "HKCU", "HKUS"};

}  // namespace

ZOR_KvlMonitorReg::ZOR_KvlMonitorReg() {
    m_valid = 0;
    InitDefaults();
    m_valid = m_inputKeys.IsValid();
}

ZOR_KvlMonitorReg::~ZOR_KvlMonitorReg() { ClearAll(); }

int ZOR_KvlMonitorReg::InitDefaults() {
    SetType(KVL_MONITOR_REG);
    m_monitorFlags = 0xFFFFFFFFu;
    return 1;
}

int ZOR_KvlMonitorReg::ClearAll() {
    m_inputKeys.Clear();
    return 1;
}

// An index outside the table gives "INV" instead of reading past its end.
const char* ZOR_KvlMonitorReg::GetRootKeyName(uint32_t root) {
    return root < KVL_ROOT_COUNT ? kRootKeyNames[root] : "INV";
}

// A null path is stored as an empty one.
int ZOR_KvlMonitorReg::AddKey(uint32_t root, const char* path) {
    if (!m_inputKeys.AddItemToTail(root, path ? path : "")) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitorReg::AddKey: cannot add key to the input key list");
        return 0;
    }
    return 1;
}

int ZOR_KvlMonitorReg::IsKeyExists(uint32_t root, const char* path) {
    if (!path || !*path) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitorReg::IsKeyExists: key name is missing");
        return 0;
    }
    if (root >= KVL_ROOT_COUNT) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitorReg::IsKeyExists: invalid root key - %" PRIu32, root);
        return 0;
    }
    return ZOR_KvlRegistryProbe::IsKeyExists(root, path) ? 1 : 0;
}

int ZOR_KvlMonitorReg::Serialize(ZOR_ConfigObj* obj) {
    if (!ZOR_KvlMonitor::Serialize(obj)) return 0;
    obj->AddField("MonitorFlags", m_monitorFlags, 0);
    ZOR_ConfigObj* keys = obj->AddConfigObj("InputKeys");
    if (!keys) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create input keys config object");
        return 0;
    }
    for (auto* it = m_inputKeys.head; it; it = it->next) keys->AddField(it->GetKey(), it->item, 0);
    return 1;
}

// The old keys are dropped first, so the loaded list replaces them instead of adding to them. A
// configuration without InputKeys is accepted and leaves the list empty.
int ZOR_KvlMonitorReg::Deserialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    ClearAll();
    ZOR_KvlMonitor::Deserialize(obj);
    obj->GetField("MonitorFlags", &m_monitorFlags);
    ZOR_ConfigObj* keys = nullptr;
    if (!obj->GetField("InputKeys", &keys) || !keys) return 1;
    for (ZOR_Field* field = keys->GetFieldList()->GetHead(); field; field = field->next) {
        if (!field->GetName()) continue;
        uint32_t root = uint32_t(strtoul(field->GetValue(), nullptr, 10));
        if (!AddKey(root, field->GetName())) return 0;
    }
    return 1;
}

int ZOR_KvlMonitorReg::IsEqual(ZOR_KvlMonitor* other, int compareId, int compareName) {
    if (!ZOR_KvlMonitor::IsEqual(other, compareId, compareName)) return 0;
    auto* reg = dynamic_cast<ZOR_KvlMonitorReg*>(other);
    if (!reg) return 0;
    // Equal counts plus one distinct partner for each of our keys prove both lists hold the same
    // entries, so no second pass from the other side is needed.
    ZOR_List<uint32_t>& theirs = reg->m_inputKeys;
    if (m_inputKeys.Count() != theirs.Count()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitorReg::IsEqual: input key count mismatch");
        return 0;
    }
    // Path and root are matched together, each key of the other monitor once,
    // so a path listed under several roots compares equal to its own copy.
    std::vector<bool> used(theirs.Count(), false);
    for (auto* mine = m_inputKeys.head; mine; mine = mine->next) {
        auto* samePath = static_cast<ZOR_ListItem<uint32_t>*>(nullptr);
        bool matched = false;
        uint32_t pos = 0;
        for (auto* it = theirs.head; it; it = it->next, ++pos) {
            if (used[pos] || it->key != mine->key) continue;
            // Remembers the first unused entry with this path only for the error report: it tells
            // a wrong root from a path that is absent.
            if (!samePath) samePath = it;
            if (it->item == mine->item) {
                used[pos] = true;
                matched = true;
                break;
            }
        }
        if (matched) continue;
        if (!samePath) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitorReg::IsEqual: missing input key - %s",
                       ZOR_ShownName(mine->GetKey()).c_str());
            return 0;
        }
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitorReg::IsEqual: root key mismatch - %" PRIu32 ":%" PRIu32, mine->item,
                   samePath->item);
        return 0;
    }
    return 1;
}
