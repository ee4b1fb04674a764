/*
 * Runs one learn or verify pass over the registry keys of a monitor. Learning walks each input key
 * depth first and writes a key's block before the blocks of its subkeys; verifying reads the
 * blocks back in that order and compares each with the live key. Because the state file is read
 * block by block, both walks have to visit the keys in the same sequence. Both look at the stop
 * event before each input key and keep the two counters that GetDescription turns into status
 * text.
 */
#include "monitors/registry/ZOR_KvlTaskReg.h"
#include <cstdio>
#include <string>
#include "core/ZOR_Report.h"
#include "host/ZOR_RegData.h"
#include "host/ZOR_RegPath.h"
#include "host/ZOR_Registry.h"
#include "host/ZOR_UninstallView.h"
#include "monitors/registry/ZOR_KvlRegKey.h"
#include "product/ZOR_KvlTypes.h"
#include "text/ZOR_ShownName.h"

namespace {

constexpr const char* kClass = "ZOR_KvlTaskReg";
constexpr uint32_t kRegistryOperation = 3;  // process-log entry type of the registry
// Marks a state file whose package keys carry each package's own date.
constexpr const char* kPackageDatesMark = "package-dates";

// Builds the key's name for the process log as root name, colon and path. A null path becomes
// empty text, since a null pointer must not be added to a std::string.
std::string KeyLabel(uint32_t root, const char* path) {
    return std::string(ZOR_GetRegRootName(root)) + ":" + (path ? path : "");
}

}  // namespace

ZOR_KvlTaskReg::ZOR_KvlTaskReg(ZOR_KvlTaskManager* manager, uint32_t mode) : ZOR_KvlTask(manager, mode) {
    // The task is valid only when the base class, the monitor and the state file all are.
    m_valid = (m_valid && m_monitor.IsValid() && m_stateFile.IsValid()) ? 1 : 0;
}

ZOR_KvlTaskReg::~ZOR_KvlTaskReg() {
    // Has to happen in this body: ThreadFunc works on m_monitor and m_stateFile, which are
    // destroyed as soon as the body ends.
    StopProcess(0);
    m_keyCount = 0;
    m_valueCount = 0;
}

int ZOR_KvlTaskReg::StartProcess() { return StartTaskThread(kClass); }

int ZOR_KvlTaskReg::StopProcess(int cancel) { return StopTaskThread(cancel, __FILE__); }

uint32_t ZOR_KvlTaskReg::ThreadFunc() {
    // Every key of the package view is read from one reading of the package database.
    ZOR_UninstallView::Snapshot packages;
    // Stays 0, the failure value of both passes, when the mode is neither learn nor verify.
    int result = 0;
    if (GetMode() == KVL_TASK_LEARN) result = DoProcessLearn();
    else if (GetMode() == KVL_TASK_VERIFY) result = DoProcessVerify();
    return FinishRun(result);
}

int ZOR_KvlTaskReg::GetDescription(char* buf, uint32_t size) {
    if (!buf || !size) return 0;
    // Each counter is read once, because a running pass may raise it between two reads and the
    // number and its plural would then disagree. One key without values gives "1 Registry Key, 0
    // Values".
    uint32_t keys = m_keyCount, values = m_valueCount;
    snprintf(buf, size, "%lu Registry Key%s, %lu Value%s", static_cast<unsigned long>(keys), keys == 1 ? "" : "s",
             static_cast<unsigned long>(values), values == 1 ? "" : "s");
    return 1;
}

int ZOR_KvlTaskReg::UpdateMonitorStatus(ZOR_KvlMonitor* monitor) {
    if (!monitor) return 0;
    char text[256];
    GetDescription(text, sizeof text);
    return monitor->Update("%s", text);
}

int ZOR_KvlTaskReg::DoProcessLearn() {
    ZOR_ProcessLog* log = GetProcessLog();
    if (!m_stateFile.Create(GetUserConfig(), m_monitor.GetId())) {
        log->AddError(kRegistryOperation, m_stateFile.GetPath(), "%s", "Cannot Create State File");
        return 0;
    }
    if (!m_stateFile.WriteDescriptor(m_monitor.GetType(), m_monitor.GetId(), kPackageDatesMark)) {
        log->AddError(kRegistryOperation, m_stateFile.GetPath(), "%s", "Cannot Write State File");
        m_stateFile.Abort();
        return 0;
    }
    // The order of this list becomes the order of the key trees in the file; DoProcessVerify walks
    // the list the same way.
    for (auto* it = m_monitor.GetRegKeys()->head; it; it = it->next) {
        if (IsStopping()) break;
        const char* path = it->GetKey() ? it->GetKey() : "";
        if (!LearnKey(it->item, path, 0)) {
            log->AddError(kRegistryOperation, KeyLabel(it->item, path).c_str(), "%s", "Cannot Learn Key Status");
            // One failed key gives up the whole file: with a block lacking, the LoadState calls of
            // a later verify would be out of step with the walk.
            m_stateFile.Abort();
            return 0;
        }
    }
    // A stopped learn keeps the previous state file.
    if (GetStopEvent()->IsSet()) {
        m_stateFile.Abort();
        return 0;
    }
    if (!m_stateFile.Commit()) {
        log->AddError(kRegistryOperation, m_stateFile.GetPath(), "%s", "Cannot Close State File");
        return 0;
    }
    return 1;
}

// Writes the block of one key, then its whole subtree through LearnSubKeys, which calls back here.
// A key is counted only after its subtree succeeded, so the counters rise from the leaves upwards.
int ZOR_KvlTaskReg::LearnKey(uint32_t root, const char* path, uint32_t depth) {
    ZOR_KvlRegKey key;
    if (!key.EnumKey(root, path, GetStopEvent(), GetItemPause())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot enumerate REG key - %lu:%s", static_cast<unsigned long>(root),
                   ZOR_ShownName(path).c_str());
        return 0;
    }
    uint32_t err = 0;
    if (!key.SaveState(&m_stateFile, GetStopEvent(), GetItemPause(), &err)) return 0;
    AtPausePoint();
    if (!LearnSubKeys(&key, depth)) return 0;
    m_keyCount += 1;
    m_valueCount += uint32_t(key.GetValues().size());
    return 1;
}

// Goes through the subkeys in the order in which the snapshot holds them. If A has the subkeys B
// and C, and B has D, the blocks come out as A, B, D, C.
int ZOR_KvlTaskReg::LearnSubKeys(ZOR_KvlRegKey* key, uint32_t depth) {
    for (const auto& sub : key->GetSubkeys()) {
        std::string full = key->GetName() + "\\" + sub.name;
        // A full name of 4095 characters still passes, one of 4096 fails. The 0 travels up through
        // each LearnKey and ends the learn.
        if (full.size() >= ZOR_KvlRegKey::kMaxName) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskReg::LearnSubKeys: full key name is too long");
            return 0;
        }
        if (!LearnKey(key->GetRoot(), full.c_str(), depth + 1)) return 0;
    }
    return 1;
}

int ZOR_KvlTaskReg::DoProcessVerify() {
    ZOR_ProcessLog* log = GetProcessLog();
    if (!m_stateFile.Open(GetUserConfig(), m_monitor.GetId())) {
        log->AddError(kRegistryOperation, m_stateFile.GetPath(), "%s", "Cannot Open State File");
        return 0;
    }
    if (!VerifyStateDescriptor()) {
        log->AddError(kRegistryOperation, m_stateFile.GetPath(), "%s", "Cannot Verify State File");
        m_stateFile.Close();
        return 0;
    }
    for (auto* it = m_monitor.GetRegKeys()->head; it; it = it->next) {
        if (IsStopping()) break;
        const char* path = it->GetKey() ? it->GetKey() : "";
        if (!VerifyKey(it->item, path)) {
            log->AddError(kRegistryOperation, KeyLabel(it->item, path).c_str(), "%s", "Cannot Verify Registry Key");
            m_stateFile.Close();
            return 0;
        }
        // Counts the input key itself; VerifyKey counts only the subkeys of the key it is given.
        // An input key with two childless subkeys gives 2 + 0 + 0 + 1 = 3, the same total as in a
        // learn.
        m_keyCount += 1;
    }
    m_stateFile.Close();
    return 1;
}

int ZOR_KvlTaskReg::VerifyStateDescriptor() {
    return m_stateFile.VerifyDescriptor(m_monitor.GetType(), m_monitor.GetId(), kClass);
}

// Adds a "missing" change with neither expected nor actual text; the failure text is reported only
// when the change cannot be added.
int ZOR_KvlTaskReg::AddVanishedChange(const char* description, const char* failure, const std::string& object) {
    if (AddChange(KVL_CHANGE_MISSING, description, nullptr, nullptr, object.c_str())) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", failure);
    return 0;
}

// Consumes one block for this key and then, by recursion, the blocks of its learned subtree. The
// learned snapshot drives the recursion, not the live one, because only learned keys have blocks
// in the file.
int ZOR_KvlTaskReg::VerifyKey(uint32_t root, const char* path) {
    ZOR_KvlRegKey learned;
    uint32_t err = 0;
    if (!learned.LoadState(&m_stateFile, root, path, &err)) return 0;
    // Must come before Validate, which needs to know how the learned package dates are to be read.
    learned.SetLearnedWithStatusDates(!m_stateFile.HasDescriptorMark(kPackageDatesMark));
    m_keyCount += uint32_t(learned.GetSubkeys().size());
    m_valueCount += uint32_t(learned.GetValues().size());

    if (!IsKeyExists(root, path)) {
        // The key has gone: its learned items are reported whatever the flags.
        for (const auto& sub : learned.GetSubkeys())
            if (!AddVanishedChange("Registry key does not exist",
                                   "ZOR_KvlTaskReg::VerifyKey: cannot add key change to the report",
                                   std::string(path) + "\\" + sub.name))
                return 0;
        for (const auto& value : learned.GetValues())
            if (!AddVanishedChange("Registry value does not exist",
                                   "ZOR_KvlTaskReg::VerifyKey: cannot add value change to the report",
                                   std::string(path) + "\\" + value.name))
                return 0;
    } else {
        ZOR_KvlRegKey current;
        if (!current.EnumKey(root, path, GetStopEvent(), GetItemPause())) return 0;
        // Changes are gathered in a local report, so the lock on the shared one is held just for
        // the merge and not during the comparison.
        ZOR_KvlReport found;
        int ok = learned.Validate(&current, &m_monitor, GetStopEvent(), GetItemPause(), &found, &err);
        {
            auto lock = LockReport();
            if (!GetReport()->AddChanges(&found)) return 0;
        }
        // Tested after the merge, so that changes found before Validate failed still reach the
        // report.
        if (!ok) return 0;
    }
    // Also done for a key that has gone: its descendants' blocks come next in the file and must be
    // read before those of the next sibling, and their own items are reported as missing too.
    for (const auto& sub : learned.GetSubkeys()) {
        std::string full = std::string(path) + "\\" + sub.name;
        if (!VerifyKey(root, full.c_str())) return 0;
    }
    return 1;
}

// An empty path or a root outside the table is reported and answered with 0 before the registry is
// asked.
int ZOR_KvlTaskReg::IsKeyExists(uint32_t root, const char* path) {
    if (!path || !*path) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskReg::IsKeyExists: key name is missing");
        return 0;
    }
    if (root >= ZOR_REG_ROOT_COUNT) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskReg::IsKeyExists: invalid root key type - %lu",
                   static_cast<unsigned long>(root));
        return 0;
    }
    return ZOR_Registry::IsKeyExists(root, path);
}
