// The end-to-end self-test of "korvell -test": a table of tests that drive a
// live server over one command connection, run in passes, one result line
// per test, stopping at the first failure. The tests change the server's
// configuration freely ("Clear All" deletes every periodic job, monitor and
// action), and the file and registry tests change files and registry keys
// of this host, which the server must see too. A run stopped by SIGTERM or
// SIGINT removes its files and keys as a run that ends does.
#pragma once
#include <ctime>
#include <functional>
#include <string>
#include <vector>
#include "commands/ZOR_Korvell.h"
#include "commands/ZOR_KorvellStopSignals.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;
class ZOR_IxoConfig;
class ZOR_KorvellInterface;
class ZOR_KvlConfigUser;
class ZOR_KvlMonitor;
class ZOR_KvlReport;
class ZOR_KvlTest;

// What a test gets: its name and a message it fills with what it did.
struct tagKVL_TEST_INFO {
    char Name[256];
    char Message[256];
};

using ZOR_KVL_TEST_FN = int (ZOR_KvlTest::*)(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);

struct tagKVL_TEST {
    char Name[256];
    ZOR_KVL_TEST_FN Test;
};

// One change a verify report must hold, in report order.
struct tagKVL_TEST_CHANGE {
    uint32_t ChangeType;
    std::string Description;
    std::string ObjectName;
};
using ZOR_KvlTestChanges = std::vector<tagKVL_TEST_CHANGE>;

// A registry key that the self-test created: the test key itself (removed
// with what it holds) or a parent created with it (removed while empty).
struct tagKVL_TEST_REG_KEY {
    uint32_t Root;
    std::string Path;
    bool TestKey;
};

// One row of the file-integrity and registry change tables.
struct tagKVL_TEST_FIM_ROW {
    uint32_t Count1;
    uint32_t Size1;
    uint32_t Count2;
    uint32_t Size2;
    uint32_t ChangeType;
    const char* Description;
    const char* Message;
};
struct tagKVL_TEST_REG_ROW {
    uint32_t Count1;
    uint32_t Type1;
    uint32_t Count2;
    uint32_t Type2;
    uint32_t ChangeType;
    const char* Description;
    const char* Message;
};

// A test file made by the file-integrity tests.
struct tagKVL_TEST_FILE {
    uint32_t Index;
    std::string Path;
};
using ZOR_KvlTestFiles = std::vector<tagKVL_TEST_FILE>;

class ZOR_KvlTest : public ZOR_Object {
public:
    static constexpr uint32_t kModeLearn = 0;
    static constexpr uint32_t kModeVerify = 1;

    // The four objects are the application's; the driver does not own them.
    ZOR_KvlTest(ZOR_IxoConfig* config, ZOR_KvlConfigUser* userConfig, ZOR_ConfigObj* params, ZOR_Korvell* app);
    ~ZOR_KvlTest() override;
    ZOR_KvlTest(const ZOR_KvlTest&) = delete;
    ZOR_KvlTest& operator=(const ZOR_KvlTest&) = delete;

    // Driver (ZOR_KvlTest).
    int Init();
    int AddTest(const char* name, ZOR_KVL_TEST_FN test);
    int Run(ZOR_KorvellInterface* connection);
    int RunTest(ZOR_KorvellInterface* connection, const char* name);
    int ClearTests();
    const std::vector<tagKVL_TEST>& GetTests() const { return m_tests; }

    // Appends text to the test's message.
    static void AppendMessage(tagKVL_TEST_INFO* info, const char* text);

    int TestClearAll(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);

    // Monitor, periodic-job and action management (ZOR_KvlTestMonitors).
    int TestMonitorsManagement(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);
    int TestPeriodicJobsManagement(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);
    int TestActionsManagement(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);
    int CreateMonitor(ZOR_KorvellInterface* connection, const char* name, uint32_t type, uint32_t* monitorId);
    int ValidatePeriodicJobMonitors(ZOR_KorvellInterface* connection, const char* jobName);

    // Default configuration (ZOR_KvlTestDefaultConfig).
    int TestDefaultConfiguration(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);

    // File-integrity changes (ZOR_KvlTestFim).
    int TestFileIntegrityMonitor1(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);
    int TestFileIntegrityMonitor2(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);
    int TestFileIntegrityMonitor3(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);
    int TestFileIntegrityMonitor4(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);
    int TestFileIntegrityMonitor5(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);
    int TestFileIntegrityMonitor6(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);
    int TestFileIntegrityMonitor7(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);
    int TestFileIntegrityMonitor8(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);
    int TestFileIntegrityMonitor9(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);
    int RunFimTest(ZOR_KorvellInterface* connection, uint32_t count1, uint32_t size1, uint32_t count2, uint32_t size2,
                   uint32_t changeType, const char* description);
    int CreateTestFiles(uint32_t count, uint32_t size, ZOR_KvlTestFiles* files, std::string* folder);
    int CreateNewTestFiles(const std::string& folder, uint32_t first, uint32_t end, uint32_t size,
                           ZOR_KvlTestFiles* files);
    int CreateTestFile(const char* path, uint32_t size, uint32_t fill);
    int ChangeTestFiles(const std::string& folder, const ZOR_KvlTestFiles& files, uint32_t changeType, uint32_t size);
    int ChangeTestFile(const char* path, uint32_t changeType, uint32_t size, uint32_t fill);
    int CreateFimMonitor(ZOR_KorvellInterface* connection, const char* name, const char* folder, uint32_t* monitorId);
    // Removes the folder of the last file-integrity test: the files it made, then the folder.
    int RemoveTestFolder(uint32_t* err);

    // Registry changes (ZOR_KvlTestReg).
    int TestRegistryDatabase1(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);
    int TestRegistryDatabase2(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);
    int TestRegistryDatabase3(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);
    int TestRegistryDatabase4(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);
    int TestRegistryDatabase5(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);
    int TestRegistryDatabase6(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info);
    int RunRegTest(ZOR_KorvellInterface* connection, uint32_t count1, uint32_t type1, uint32_t count2, uint32_t type2,
                   uint32_t changeType, const char* description);
    int CreateTestRegValues(uint32_t root, const char* key, uint32_t count, uint32_t type);
    int CreateNewTestRegValues(uint32_t root, const char* key, uint32_t first, uint32_t end, uint32_t type);
    int CreateTestRegValue(uint32_t root, const char* key, const char* name, uint32_t type, uint32_t seed);
    int ChangeTestRegValues(uint32_t root, const char* key, uint32_t changeType, uint32_t count, uint32_t type);
    int DeleteRegKey(uint32_t root, const char* key);
    int IsKeyExists(uint32_t root, const char* key);
    // Removes the keys that the registry tests created, the test key with
    // what it holds and then each parent it brought along, if still empty.
    void RemoveCreatedRegKeys();
    int CreateRegMonitor(ZOR_KorvellInterface* connection, const char* name, uint32_t root, const char* key,
                         uint32_t* monitorId);

private:
    void InitTests();
    // Runs one test after its line's start and prints the result; the test's result.
    int RunEntry(ZOR_KorvellInterface* connection, const tagKVL_TEST& entry);

    // Monitor management steps (ZOR_KvlTestMonitors).
    int TestMonitorType(ZOR_KorvellInterface* connection, uint32_t type);
    int CheckMonitorCount(ZOR_KorvellInterface* connection, uint32_t expected);
    int CheckMonitorExists(ZOR_KorvellInterface* connection, const char* name, uint32_t type);
    int CheckMonitorStatusList(ZOR_KorvellInterface* connection, const char* name, uint32_t type, uint32_t id);
    int CheckMonitorInfo(ZOR_KorvellInterface* connection, const char* nameA, const char* nameB, uint32_t type);
    int CheckMonitorCopy(ZOR_KorvellInterface* connection, const char* nameA, const char* nameB);
    // The fetched monitor must equal the local one, id and name included.
    int CheckStoredMonitor(ZOR_KorvellInterface* connection, ZOR_KvlMonitor* local, const char* getFailed,
                           const char* compareFailed);
    int CheckPeriodicJobCount(ZOR_KorvellInterface* connection, uint32_t expected);
    int CheckPeriodicJobMonitors(ZOR_KorvellInterface* connection, const char* jobName,
                                 const std::vector<std::string>& names);
    int CheckActionCount(ZOR_KorvellInterface* connection, uint32_t expected);
    int CheckActionInfo(ZOR_KorvellInterface* connection, uint32_t id, uint32_t type, uint32_t trigger,
                        const char* value);
    // The enable and disable check, one member per kind of item.
    int CheckMonitorEnable(ZOR_KorvellInterface* connection, const char* name);
    int CheckPeriodicJobEnable(ZOR_KorvellInterface* connection, const char* name);
    int CheckActionEnable(ZOR_KorvellInterface* connection, uint32_t id);

    // Shared by the change tests (ZOR_KvlTest).
    int RunFimRow(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info, const tagKVL_TEST_FIM_ROW& row);
    int RunRegRow(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info, const tagKVL_TEST_REG_ROW& row);
    // The registry test's steps (RunRegTest removes the keys they created).
    int RunRegSteps(ZOR_KorvellInterface* connection, uint32_t count1, uint32_t type1, uint32_t count2, uint32_t type2,
                    uint32_t changeType, const char* description);
    // Notes the missing keys of the path (the key and its parents) as created by this run.
    void NoteMissingRegKeys(uint32_t root, const char* key);
    // Deletes every periodic job, (with monitors set) every monitor, and every action.
    int ClearServer(ZOR_KorvellInterface* connection, int monitors);
    int RunChangeTest(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info, const char* message,
                      const std::function<int()>& engine);
    // Learns (mode 0) or verifies (mode 1) one monitor in a job of its own and
    // waits for its task; a verify fetches the job's report into report.
    int RunMonitorJob(ZOR_KorvellInterface* connection, const char* monitorName, uint32_t mode, ZOR_KvlReport* report);
    // Verify, then the report must hold no change ("FIM" or "REG" in the message).
    int VerifyUnchanged(ZOR_KorvellInterface* connection, const char* monitorName, const char* kind);
    // The report must hold exactly the expected changes, in order.
    int CheckReportChanges(ZOR_KvlReport* report, const char* kind, uint32_t monitorType,
                           const ZOR_KvlTestChanges& expected);

    // First, so that it goes last: a SIGTERM or SIGINT stops the run at its
    // next wait, the cleanup of the destructor runs, then the signal acts.
    ZOR_KorvellStopSignals m_stop;
    ZOR_IxoConfig* m_config;
    ZOR_KvlConfigUser* m_userConfig;
    ZOR_ConfigObj* m_params;
    ZOR_Korvell* m_app;
    std::vector<tagKVL_TEST> m_tests;
    // The private folder of the last file-integrity test and the files made in it.
    std::string m_fimFolder;
    ZOR_KvlTestFiles m_fimFiles;
    // Registry keys that this run created, parents first.
    std::vector<tagKVL_TEST_REG_KEY> m_createdRegKeys;
};
