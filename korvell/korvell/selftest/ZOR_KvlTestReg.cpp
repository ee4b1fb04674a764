// The registry change tests: test values in a key of the registry key store
// that the server reads too, a registry monitor over the key, learn, one
// kind of change, and the verify report must list exactly the changes made,
// in value order; a second learn and verify must come out clean.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "core/ZOR_Report.h"
#include "host/ZOR_RegData.h"
#include "host/ZOR_Registry.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "report/ZOR_KvlReport.h"
#include "selftest/ZOR_KvlTest.h"

namespace {

using ulong = unsigned long;

constexpr const char* kRegMonitorName = "REG Test Monitor";
constexpr const char* kTestKey = "SOFTWARE\\Quorvane\\KorvellRegTest";
constexpr const char* kValuePrefix = "KorvellTestValue";
constexpr uint32_t kTestRoot = ZOR_HKLM;
// The other seeds are value indexes, 0 to 9 in the rows below, so this seed gives different data
// for each supported type: a DWORD 3 becomes 4294967295, and the binary fill goes from 0x03 to
// 0xFF. An index whose low byte is 0xFF, such as 255, would give the same binary data as this
// seed, and the change would not show.
constexpr uint32_t kChangedSeed = 0xFFFFFFFFu;
constexpr uint32_t kBinarySize = 512;

// The test methods pick their row by position, so new rows go at the end. The last row starts with
// 5 values and ends at 10, which means values 5 to 9 are added, not ten more.
const tagKVL_TEST_REG_ROW kRegRows[] = {
    {10, ZOR_REG_DWORD, 10, ZOR_REG_DWORD, KVL_CHANGE_CONTENTS, "Registry Value Changed",
     "Modify REG_DWORD registry values."},
    {10, ZOR_REG_SZ, 10, ZOR_REG_SZ, KVL_CHANGE_CONTENTS, "Registry Value Changed", "Modify REG_SZ registry values."},
    {10, ZOR_REG_MULTI_SZ, 10, ZOR_REG_MULTI_SZ, KVL_CHANGE_CONTENTS, "Registry Value Changed",
     "Modify REG_MULTI_SZ registry values."},
    {10, ZOR_REG_BINARY, 10, ZOR_REG_BINARY, KVL_CHANGE_CONTENTS, "Registry Value Changed",
     "Modify REG_BINARY registry values."},
    {10, ZOR_REG_DWORD, 10, ZOR_REG_DWORD, KVL_CHANGE_MISSING, "Registry Value is Missing", "Delete REG_DWORD values."},
    {5, ZOR_REG_DWORD, 10, ZOR_REG_DWORD, KVL_CHANGE_NEW, "Unexpected Registry Value Detected",
     "Add REG_DWORD values."},
};

// Index 3 gives the prefix followed by _3. The number is not padded, so text order and index order
// agree only up to index 9; _10 sorts before _2.
std::string ValueName(uint32_t index) { return std::string(kValuePrefix) + "_" + std::to_string(index); }

// The data of a test value of the given type made from seed; 0 for a type without a form.
int MakeValueData(uint32_t type, uint32_t seed, std::vector<unsigned char>* data) {
    // Room for four numbers of ten digits and the terminator, 41 bytes. The largest 32-bit seed,
    // 4294967295, has exactly ten digits, so the length is the same for every seed; seed 7 gives
    // 0000000007 four times.
    char text[48];
    snprintf(text, sizeof text, "%.10lu%.10lu%.10lu%.10lu", static_cast<ulong>(seed), static_cast<ulong>(seed),
             static_cast<ulong>(seed), static_cast<ulong>(seed));
    // The terminator counts as part of the stored string data, so a string value is 41 bytes long
    // and not 40.
    const size_t withEnd = strlen(text) + 1;
    data->clear();
    switch (type) {
    case ZOR_REG_SZ:
    case ZOR_REG_EXPAND_SZ: data->assign(text, text + withEnd); return 1;
    // Only the low byte of the seed matters here: seeds 1 and 257 give the same 512 bytes.
    case ZOR_REG_BINARY: data->assign(kBinarySize, static_cast<unsigned char>(seed & 0xFF)); return 1;
    case ZOR_REG_DWORD: {
        // The bytes are copied in the machine's own order, so reading them back as a 32-bit number
        // gives the seed again.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&seed);
        data->assign(bytes, bytes + sizeof seed);
        return 1;
    }
    case ZOR_REG_MULTI_SZ:
        // The same string twice, each with its terminator, then one more null that closes the
        // list: 41 + 41 + 1 = 83 bytes.
        data->assign(text, text + withEnd);
        data->insert(data->end(), text, text + withEnd);
        data->push_back('\0');
        return 1;
    default: return 0;
    }
}

// Root index and key path of the helpers, reported when wrong.
int CheckKey(const char* method, uint32_t root, const char* key) {
    if (root >= ZOR_REG_ROOT_COUNT) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTest::%s: invalid REG root key index - %lu", method,
                   static_cast<ulong>(root));
        return 0;
    }
    // DeleteRegKey depends on this check to stop an empty path before it enumerates and deletes
    // anything.
    if (!key || !*key) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTest::%s: missing REG key path (root key index %lu)", method,
                   static_cast<ulong>(root));
        return 0;
    }
    return 1;
}

// The text in failed is put in front of the message, so it may be empty but not null. On success
// the caller's reg holds the opened key.
int OpenKey(ZOR_Registry* reg, uint32_t root, const char* key, const char* failed) {
    if (reg->Open(root, key) == ZOR_REG_OK) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "%sCannot open REG key %lu:%s", failed, static_cast<ulong>(root), key);
    return 0;
}

}  // namespace

int ZOR_KvlTest::TestRegistryDatabase1(ZOR_KorvellInterface* c, tagKVL_TEST_INFO* i) {
    return RunRegRow(c, i, kRegRows[0]);
}
int ZOR_KvlTest::TestRegistryDatabase2(ZOR_KorvellInterface* c, tagKVL_TEST_INFO* i) {
    return RunRegRow(c, i, kRegRows[1]);
}
int ZOR_KvlTest::TestRegistryDatabase3(ZOR_KorvellInterface* c, tagKVL_TEST_INFO* i) {
    return RunRegRow(c, i, kRegRows[2]);
}
int ZOR_KvlTest::TestRegistryDatabase4(ZOR_KorvellInterface* c, tagKVL_TEST_INFO* i) {
    return RunRegRow(c, i, kRegRows[3]);
}
int ZOR_KvlTest::TestRegistryDatabase5(ZOR_KorvellInterface* c, tagKVL_TEST_INFO* i) {
    return RunRegRow(c, i, kRegRows[4]);
}
int ZOR_KvlTest::TestRegistryDatabase6(ZOR_KorvellInterface* c, tagKVL_TEST_INFO* i) {
    return RunRegRow(c, i, kRegRows[5]);
}

// RunRegSteps returns early from many places, so the cleanup sits out here, where it runs after
// success and failure alike. Its own failures do not change the test result.
int ZOR_KvlTest::RunRegTest(ZOR_KorvellInterface* connection, uint32_t count1, uint32_t type1, uint32_t count2,
                            uint32_t type2, uint32_t changeType, const char* description) {
    int result = RunRegSteps(connection, count1, type1, count2, type2, changeType, description);
    RemoveCreatedRegKeys();
    return result;
}

// Learns a baseline, proves it clean, makes one kind of change, and compares the verify report
// with a list built from the same indexes. With counts 5 and 10 and KVL_CHANGE_NEW, values 0 to 4
// are learned, then 5 to 9 are added and expected in the report. The first failing step ends the
// run with 0.
int ZOR_KvlTest::RunRegSteps(ZOR_KorvellInterface* connection, uint32_t count1, uint32_t type1, uint32_t count2,
                             uint32_t type2, uint32_t changeType, const char* description) {
    const bool newValues = changeType == KVL_CHANGE_NEW;
    const uint32_t first = newValues ? count1 : 0;
    // This clears the monitors of the connected server, not just the one made here. The test's own
    // monitor is not removed at the end, so the next run relies on this call to get rid of it.
    if (!connection->DeleteAllMonitors()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot delete monitors");
        return 0;
    }
    uint32_t monitorId = 0;
    if (!CreateTestRegValues(kTestRoot, kTestKey, count1, type1) ||
        !CreateRegMonitor(connection, kRegMonitorName, kTestRoot, kTestKey, &monitorId))
        return 0;
    // The verify before any change shows that the baseline is complete; without it, a faulty learn
    // could be mistaken for the effect of the change.
    if (!RunMonitorJob(connection, kRegMonitorName, kModeLearn, nullptr) ||
        !VerifyUnchanged(connection, kRegMonitorName, "REG"))
        return 0;
    if (newValues) {
        // For new values count2 is the index to stop before, not how many to add. For the other
        // kinds it is the number of values to touch, from index 0.
        if (!CreateNewTestRegValues(kTestRoot, kTestKey, count1, count2, type2)) return 0;
    } else if (!ChangeTestRegValues(kTestRoot, kTestKey, changeType, count2, type2)) {
        return 0;
    }
    ZOR_KvlReport report;
    if (!RunMonitorJob(connection, kRegMonitorName, kModeVerify, &report)) return 0;
    ZOR_KvlTestChanges expected;
    // For changed and deleted values the expected list runs to count1 while the change itself ran
    // to count2, so a row of those kinds must have equal counts.
    const uint32_t end = newValues ? count2 : count1;
    for (uint32_t index = first; index < end; ++index)
        expected.push_back({changeType, description, std::string(kTestKey) + "\\" + ValueName(index)});
    if (!CheckReportChanges(&report, "REG", KVL_MONITOR_REG, expected)) return 0;
    // The second learn takes the changed state as the new baseline, so the verify after it must
    // find nothing.
    return RunMonitorJob(connection, kRegMonitorName, kModeLearn, nullptr) &&
           VerifyUnchanged(connection, kRegMonitorName, "REG");
}

int ZOR_KvlTest::CreateTestRegValues(uint32_t root, const char* key, uint32_t count, uint32_t type) {
    if (!CheckKey("CreateTestRegValues", root, key)) return 0;
    // A key left by an earlier run goes with everything in it; if it cannot,
    // the values are written over the old ones.
    if (IsKeyExists(root, key)) DeleteRegKey(root, key);
    // Must come before Create, after which no part of the path is missing any more. It also comes
    // after the delete, so that a test key left by an earlier run is noted as created here and is
    // removed in the cleanup.
    NoteMissingRegKeys(root, key);
    ZOR_Registry reg;
    if (reg.Create(root, key) != ZOR_REG_OK) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create REG key %lu:%s", static_cast<ulong>(root), key);
        return 0;
    }
    // The index doubles as the seed, so the data differs from value to value.
    for (uint32_t index = 0; index < count; ++index)
        if (!CreateTestRegValue(root, key, ValueName(index).c_str(), type, index)) return 0;
    return 1;
}

// Covers first up to but not including end. The key is opened and not created, so
// CreateTestRegValues must have run before.
int ZOR_KvlTest::CreateNewTestRegValues(uint32_t root, const char* key, uint32_t first, uint32_t end, uint32_t type) {
    if (!CheckKey("CreateNewTestRegValues", root, key)) return 0;
    ZOR_Registry reg;
    if (!OpenKey(&reg, root, key, "")) return 0;
    for (uint32_t index = first; index < end; ++index)
        if (!CreateTestRegValue(root, key, ValueName(index).c_str(), type, index)) return 0;
    return 1;
}

// Opens the key anew for each value, so the key must exist already. ChangeTestRegValues also uses
// it to write over a value that is there.
int ZOR_KvlTest::CreateTestRegValue(uint32_t root, const char* key, const char* name, uint32_t type, uint32_t seed) {
    if (!CheckKey("CreateTestRegValue", root, key)) return 0;
    ZOR_Registry reg;
    if (!OpenKey(&reg, root, key, "")) return 0;
    std::vector<unsigned char> data;
    if (!MakeValueData(type, seed, &data)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTest::CreateTestRegValue: invalid value type - %lu",
                   static_cast<ulong>(type));
        return 0;
    }
    if (reg.SetValue(name, type, data.data(), static_cast<uint32_t>(data.size())) == ZOR_REG_OK) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot set REG value %lu:%s\\%s", static_cast<ulong>(root), key, name);
    return 0;
}

int ZOR_KvlTest::ChangeTestRegValues(uint32_t root, const char* key, uint32_t changeType, uint32_t count,
                                     uint32_t type) {
    if (!CheckKey("ChangeTestRegValues", root, key)) return 0;
    ZOR_Registry reg;
    if (!OpenKey(&reg, root, key, "ZOR_KvlTest::ChangeTestRegValues: ")) return 0;
    for (uint32_t index = 0; index < count; ++index) {
        const std::string name = ValueName(index);
        if (changeType == KVL_CHANGE_CONTENTS) {
            // The value is written again under its old name. The type comes from the caller, so it
            // must match the type used at creation if only the data is to change.
            if (!CreateTestRegValue(root, key, name.c_str(), type, kChangedSeed)) return 0;
        } else if (changeType == KVL_CHANGE_MISSING) {
            if (reg.DeleteValue(name.c_str()) == ZOR_REG_OK) continue;
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTest::ChangeTestRegValues: cannot delete value %s from key %lu:%s",
                       name.c_str(), static_cast<ulong>(root), key);
            return 0;
        }
    }
    return 1;
}

// Empties the key from the bottom up and then deletes it, calling itself for each subkey. The
// first failure stops the work and returns 0; what was deleted up to then stays deleted.
int ZOR_KvlTest::DeleteRegKey(uint32_t root, const char* key) {
    if (!CheckKey("DeleteRegKey", root, key)) return 0;
    ZOR_Registry reg;
    if (!OpenKey(&reg, root, key, "")) return 0;
    // Subkeys first, depth first, then the values, from the key as it was opened.
    std::string subkey;
    uint32_t rc = ZOR_REG_OK;
    // The index rises although each pass deletes a subkey. This needs the opened key to go on
    // listing the subkeys it had when opened; with a live list, every second one would be skipped.
    for (uint32_t index = 0; (rc = reg.EnumKey(index, &subkey, nullptr)) == ZOR_REG_OK; ++index) {
        std::string path = std::string(key) + "\\" + subkey;
        if (!DeleteRegKey(root, path.c_str())) return 0;
    }
    // The loop ends on any code other than ZOR_REG_OK, and only this one means that the end was
    // reached.
    if (rc != ZOR_REG_NO_MORE_ITEMS) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTest::DeleteRegKey: Cannot enumerate REG subkeys for - %lu:%s",
                   static_cast<ulong>(root), key);
        return 0;
    }
    std::vector<std::string> values;
    tagZOR_REG_VALUE value;
    // The names are collected before the first delete, so that deleting cannot shift the indexes
    // of the values still to be read.
    for (uint32_t index = 0; (rc = reg.EnumValue(index, &value)) == ZOR_REG_OK; ++index) values.push_back(value.name);
    if (rc != ZOR_REG_NO_MORE_ITEMS) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTest::DeleteRegKey: Cannot enumerate REG values for - %lu:%s",
                   static_cast<ulong>(root), key);
        return 0;
    }
    for (const std::string& name : values) {
        if (reg.DeleteValue(name.c_str()) == ZOR_REG_OK) continue;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTest::DeleteRegKey: cannot delete value %s from key %lu:%s", name.c_str(),
                   static_cast<ulong>(root), key);
        return 0;
    }
    reg.Close();
    // For a path A\B\C the parent is A\B. It is opened only to make sure that it can be; the
    // delete below takes the full path from the root.
    const char* slash = strrchr(key, '\\');
    if (!slash) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTest::DeleteRegKey: cannot build parent key name");
        return 0;
    }
    const std::string parentPath(key, static_cast<size_t>(slash - key));
    ZOR_Registry parent;
    if (!OpenKey(&parent, root, parentPath.c_str(), "")) return 0;
    if (ZOR_Registry::DeleteKey(root, key) == ZOR_REG_OK) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot delete REG key %lu:%s", static_cast<ulong>(root), key);
    return 0;
}

// Goes through the path from the shortest part to the full key: for A\B\C it checks A, then A\B,
// then A\B\C, and notes those that do not exist yet. Parents thus stand before their children,
// which RemoveCreatedRegKeys needs. Only the full path gets the TestKey mark.
void ZOR_KvlTest::NoteMissingRegKeys(uint32_t root, const char* key) {
    const std::string path = key;
    // The loop has no condition because the full path needs a pass too: there end is npos and
    // substr returns the whole string. The return at the bottom must stay, as npos + 1 wraps to 0
    // and the search would start over.
    for (size_t end = path.find('\\');; end = path.find('\\', end + 1)) {
        const std::string part = path.substr(0, end);
        const bool known = std::any_of(m_createdRegKeys.begin(), m_createdRegKeys.end(),
                                       [&](const tagKVL_TEST_REG_KEY& k) { return k.Root == root && k.Path == part; });
        if (!known && !ZOR_Registry::IsKeyExists(root, part.c_str()))
            m_createdRegKeys.push_back({root, part, end == std::string::npos});
        if (end == std::string::npos) return;
    }
}

// Walks the notes backwards, so children go before their parents. Keys that existed before the
// test were never noted and are left alone.
void ZOR_KvlTest::RemoveCreatedRegKeys() {
    for (auto it = m_createdRegKeys.rbegin(); it != m_createdRegKeys.rend(); ++it) {
        if (!ZOR_Registry::IsKeyExists(it->Root, it->Path.c_str())) continue;
        // The test key goes with whatever is in it. The result is ignored so that the remaining
        // notes are still worked through.
        if (it->TestKey) {
            DeleteRegKey(it->Root, it->Path.c_str());
            continue;
        }
        // A parent goes only while nothing else lies in it.
        ZOR_Registry reg;
        std::string subkey;
        tagZOR_REG_VALUE value;
        // Asking for item 0 must report the end for both subkeys and values. Any other answer, a
        // failed open included, leaves the key in place.
        if (reg.Open(it->Root, it->Path.c_str()) != ZOR_REG_OK ||
            reg.EnumKey(0, &subkey, nullptr) != ZOR_REG_NO_MORE_ITEMS ||
            reg.EnumValue(0, &value) != ZOR_REG_NO_MORE_ITEMS)
            continue;
        reg.Close();
        if (ZOR_Registry::DeleteKey(it->Root, it->Path.c_str()) != ZOR_REG_OK)
            ZOR_REPORT(ZOR_LEVEL_WARNING, "Cannot delete REG key %lu:%s", static_cast<ulong>(it->Root),
                       it->Path.c_str());
    }
    // Cleared even when a delete failed, so that old notes do not pass for known keys in the next
    // run.
    m_createdRegKeys.clear();
}

// Returns 0 for a bad root or path as well as for a key that is not there.
int ZOR_KvlTest::IsKeyExists(uint32_t root, const char* key) {
    if (!CheckKey("IsKeyExists", root, key)) return 0;
    return ZOR_Registry::IsKeyExists(root, key);
}

// The later learn and verify jobs find this monitor by its name and not by monitorId, so the same
// name must be passed to them.
int ZOR_KvlTest::CreateRegMonitor(ZOR_KorvellInterface* connection, const char* name, uint32_t root, const char* key,
                                  uint32_t* monitorId) {
    ZOR_KvlMonitorReg monitor;
    if (!monitor.IsValid()) return 0;
    monitor.SetName(name);
    if (!monitor.AddKey(root, key)) return 0;
    if (!connection->AddMonitor(name, &monitor, monitorId)) {
        printf("Cannot add REG monitor.\n");
        return 0;
    }
    return 1;
}
