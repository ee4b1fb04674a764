// The self-test driver: its table, passes and result lines, the first test
// ("Clear All") and the learn, verify and report checks that the file and
// registry change tests share.
#include "selftest/ZOR_KvlTest.h"
#include <cstdio>
#include <cstring>
#include <functional>
#include "core/ZOR_Report.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "report/ZOR_KvlReport.h"
#include "text/ZOR_ShownName.h"

namespace {

// Spent in m_stop.Wait between two passes, so a stop signal is noticed there as well; no pause
// follows the last pass.
constexpr int kPassPauseMs = 2000;

// Copies at most size - 1 characters and always ends dst with a zero byte; a longer text is cut
// and a null src gives an empty string.
void CopyText(char* dst, size_t size, const char* src) { snprintf(dst, size, "%s", src ? src : ""); }

// Turns null into an empty string, so that strcmp, %s and comparisons with std::string never get a
// null pointer.
const char* Text(const char* text) { return text ? text : ""; }

}  // namespace

ZOR_KvlTest::ZOR_KvlTest(ZOR_IxoConfig* config, ZOR_KvlConfigUser* userConfig, ZOR_ConfigObj* params, ZOR_Korvell* app)
    : m_config(config), m_userConfig(userConfig), m_params(params), m_app(app) {
    m_valid = 1;
}

// The body runs before any member is destroyed, so the cleanup can still read the noted folder,
// files and keys. A folder that can't be removed only gives a warning.
ZOR_KvlTest::~ZOR_KvlTest() {
    ClearTests();
    RemoveCreatedRegKeys();
    // The folder of the last file-integrity test has a name no later run knows.
    uint32_t err = 0;
    if (!RemoveTestFolder(&err))
        ZOR_REPORT(ZOR_LEVEL_WARNING, "Error (%lu) deleting test directory - %s", static_cast<unsigned long>(err),
                   m_fimFolder.c_str());
}

// Succeeds if the table holds at least one test. A second call adds nothing: AddTest refuses and
// reports each name already there, and the result is still 1.
int ZOR_KvlTest::Init() {
    InitTests();
    return m_tests.empty() ? 0 : 1;
}

void ZOR_KvlTest::InitTests() {
    using T = ZOR_KvlTest;
    // The table order is the run order, and this entry has to stay first: Run executes the first
    // entry in every pass, even when start_test skips ahead. The names are also what the test,
    // start_test and stop_test options are matched against, exactly and with case.
    AddTest("Clear All", &T::TestClearAll);
    AddTest("Test Monitors Management", &T::TestMonitorsManagement);
    AddTest("Test Periodic Jobs Management", &T::TestPeriodicJobsManagement);
    AddTest("Test Actions Management", &T::TestActionsManagement);
    AddTest("Test Default Configuration", &T::TestDefaultConfiguration);
    AddTest("Test File Integrity Monitor 1", &T::TestFileIntegrityMonitor1);
    AddTest("Test File Integrity Monitor 2", &T::TestFileIntegrityMonitor2);
    AddTest("Test File Integrity Monitor 3", &T::TestFileIntegrityMonitor3);
    AddTest("Test File Integrity Monitor 4", &T::TestFileIntegrityMonitor4);
    AddTest("Test File Integrity Monitor 5", &T::TestFileIntegrityMonitor5);
    AddTest("Test File Integrity Monitor 6", &T::TestFileIntegrityMonitor6);
    AddTest("Test File Integrity Monitor 7", &T::TestFileIntegrityMonitor7);
    AddTest("Test File Integrity Monitor 8", &T::TestFileIntegrityMonitor8);
    AddTest("Test File Integrity Monitor 9", &T::TestFileIntegrityMonitor9);
    AddTest("Test Registry Database 1", &T::TestRegistryDatabase1);
    AddTest("Test Registry Database 2", &T::TestRegistryDatabase2);
    AddTest("Test Registry Database 3", &T::TestRegistryDatabase3);
    AddTest("Test Registry Database 4", &T::TestRegistryDatabase4);
    AddTest("Test Registry Database 5", &T::TestRegistryDatabase5);
    AddTest("Test Registry Database 6", &T::TestRegistryDatabase6);
}

// Refuses a name already in the table, since RunTest and the start and stop options find a test by
// name alone; the table is then left as it was.
int ZOR_KvlTest::AddTest(const char* name, ZOR_KVL_TEST_FN test) {
    name = Text(name);
    for (const tagKVL_TEST& entry : m_tests) {
        if (strcmp(entry.Name, name) == 0) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Duplicate test name - %s", name);
            return 0;
        }
    }
    tagKVL_TEST entry{};
    CopyText(entry.Name, sizeof entry.Name, name);
    entry.Test = test;
    m_tests.push_back(entry);
    return 1;
}

int ZOR_KvlTest::ClearTests() {
    m_tests.clear();
    return 1;
}

// Returns 1 only when every pass got to its end or to the stop test. The first failing test, a
// stop signal or an option that can't be read ends the whole run with 0.
int ZOR_KvlTest::Run(ZOR_KorvellInterface* connection) {
    uint64_t passes = 1;
    if (m_app->GetNumberOption("i", UINT32_MAX, &passes) < 0) return 0;
    std::string only;
    std::string startTest;
    std::string stopTest;
    if (m_app->GetTextOption("test", &only) < 0 || m_app->GetTextOption("start_test", &startTest) < 0 ||
        m_app->GetTextOption("stop_test", &stopTest) < 0)
        return 0;
    // A single named test runs once and alone: the pass count and the start and stop names are
    // ignored, and "Clear All" doesn't run before it.
    if (!only.empty()) return RunTest(connection, only.c_str());

    for (uint64_t pass = 1; pass <= passes; ++pass) {
        printf("%.3lu -----------------------------------------\n\n", static_cast<unsigned long>(pass));
        size_t at = 0;
        // n numbers the printed lines while at indexes the table; they part once start_test skips
        // entries.
        for (unsigned long n = 1; at < m_tests.size(); ++n, ++at) {
            if (n == 2 && !startTest.empty()) {
                while (at < m_tests.size() && startTest != m_tests[at].Name) ++at;
                if (at == m_tests.size()) {
                    printf("Invalid start test name - %s\n", ZOR_ShownName(startTest).c_str());
                    return 0;
                }
            }
            // Catches a signal that came during a test which passed without noticing it, before
            // the next one changes anything.
            if (m_stop.Stopped()) return 0;
            const tagKVL_TEST& entry = m_tests[at];
            printf("%.3lu %-30s ... ", n, entry.Name);
            if (RunEntry(connection, entry) == 0) return 0;
            // Compared after the test has run, so the stop test is included. It ends only this
            // pass; a name that matches no executed test lets the pass go to the end of the table.
            if (!stopTest.empty() && stopTest == entry.Name) break;
        }
        printf("\n");
        fflush(stdout);
        if (pass < passes && m_stop.Wait(kPassPauseMs)) return 0;
    }
    return 1;
}

int ZOR_KvlTest::RunTest(ZOR_KorvellInterface* connection, const char* name) {
    name = Text(name);
    for (const tagKVL_TEST& entry : m_tests) {
        if (strcmp(entry.Name, name) != 0) continue;
        printf("%-32s ... ", entry.Name);
        return RunEntry(connection, entry) != 0 ? 1 : 0;
    }
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot access test - %s", ZOR_ShownName(name).c_str());
    return 0;
}

// Message must already be zero-terminated. Text that doesn't fit is cut: with 250 of the 256 bytes
// used, 6 are left, which take 5 characters and the zero.
void ZOR_KvlTest::AppendMessage(tagKVL_TEST_INFO* info, const char* text) {
    size_t used = strlen(info->Message);
    snprintf(info->Message + used, sizeof info->Message - used, "%s", text ? text : "");
}

int ZOR_KvlTest::RunEntry(ZOR_KorvellInterface* connection, const tagKVL_TEST& entry) {
    // Pushes out the line's start, which has no newline yet, so that the running test's name is
    // visible during a long test.
    fflush(stdout);
    // Zeroed, so a test that fails before writing a message prints just its result word.
    tagKVL_TEST_INFO info{};
    CopyText(info.Name, sizeof info.Name, entry.Name);
    int result = (this->*entry.Test)(connection, &info);
    // A result of 1 is "Ok" even if a signal arrived meanwhile; any other result counts as
    // "Stopped" once a signal is seen, so an interrupted wait isn't shown as an error.
    const char* word = result == 1 ? "Ok" : m_stop.Stopped() ? "Stopped" : "Error";
    if (info.Message[0]) printf("%s --> %s\n", word, info.Message);
    else printf("%s\n", word);
    fflush(stdout);
    return result;
}

int ZOR_KvlTest::TestClearAll(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info) {
    if (!ClearServer(connection, 1)) return 0;
    CopyText(info->Message, sizeof info->Message, "Delete All: Periodic Jobs, Monitors, Actions");
    return 1;
}

// Stops at the first deletion that fails; what was deleted before it stays deleted.
int ZOR_KvlTest::ClearServer(ZOR_KorvellInterface* connection, int monitors) {
    if (!connection->DeleteAllPeriodicJobs()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot delete periodic jobs");
        return 0;
    }
    if (monitors && !connection->DeleteAllMonitors()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot delete monitors");
        return 0;
    }
    if (!connection->DeleteAllActions()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot delete actions");
        return 0;
    }
    return 1;
}

// The message is set only after the engine succeeds, so a failed test's line doesn't claim the
// change was made. The engine is called before this returns, which lets the row functions capture
// by reference.
int ZOR_KvlTest::RunChangeTest(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info, const char* message,
                               const std::function<int()>& engine) {
    info->Message[0] = '\0';
    // The engine deletes the monitors itself.
    if (!ClearServer(connection, 0) || !engine()) return 0;
    CopyText(info->Message, sizeof info->Message, message);
    return 1;
}

int ZOR_KvlTest::RunFimRow(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info, const tagKVL_TEST_FIM_ROW& row) {
    return RunChangeTest(connection, info, row.Message, [&] {
        return RunFimTest(connection, row.Count1, row.Size1, row.Count2, row.Size2, row.ChangeType, row.Description);
    });
}

int ZOR_KvlTest::RunRegRow(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info, const tagKVL_TEST_REG_ROW& row) {
    return RunChangeTest(connection, info, row.Message, [&] {
        return RunRegTest(connection, row.Count1, row.Type1, row.Count2, row.Type2, row.ChangeType, row.Description);
    });
}

// Any mode other than kModeLearn is handled as a verify. report is used only then, so a learning
// caller may pass null.
int ZOR_KvlTest::RunMonitorJob(ZOR_KorvellInterface* connection, const char* monitorName, uint32_t mode,
                               ZOR_KvlReport* report) {
    const bool learn = mode == kModeLearn;
    uint32_t jobId = 0;
    if (!connection->CreateJob(1, "Test", learn ? "Update" : "Verification", &jobId)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, learn ? "Cannot create learning job." : "Cannot create verification job.");
        return 0;
    }
    uint32_t taskId = 0;
    if (!connection->StartTask(monitorName, mode, jobId, &taskId)) {
        if (learn) ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot start monitor learn task - %s", monitorName);
        else ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot start monitor verification task - %s", monitorName);
        return 0;
    }
    // The job holds this one task, so waiting for it completes the job, and the report fetched
    // afterwards covers this monitor alone. m_stop lets a signal end the wait, which then counts
    // as failure.
    ZOR_KvlCliTaskList tasks = {{"", taskId}};
    if (!m_app->WaitForTasksQuiet(connection, tasks, &m_stop)) return 0;
    if (learn) return 1;
    if (!connection->GetJobReport(jobId, report)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot get verify job (%lu) report", static_cast<unsigned long>(jobId));
        return 0;
    }
    return 1;
}

// Meant for a monitor just learned: any change reported before the test has altered something
// would spoil the later comparison.
int ZOR_KvlTest::VerifyUnchanged(ZOR_KorvellInterface* connection, const char* monitorName, const char* kind) {
    ZOR_KvlReport report;
    if (!RunMonitorJob(connection, monitorName, kModeVerify, &report)) return 0;
    if (report.GetChangeCount() == 0) return 1;
    printf("%s test change count mismatch: expected 0, actual %lu\n", kind,
           static_cast<unsigned long>(report.GetChangeCount()));
    return 0;
}

// Compares the counts first, then walks the report's linked list and expected side by side,
// printing the first difference and returning 0. The same changes in another order therefore fail.
int ZOR_KvlTest::CheckReportChanges(ZOR_KvlReport* report, const char* kind, uint32_t monitorType,
                                    const ZOR_KvlTestChanges& expected) {
    // The %lu format needs unsigned long, whose width can differ from that of size_t and uint32_t.
    auto count = [](size_t n) { return static_cast<unsigned long>(n); };
    if (report->GetChangeCount() != expected.size()) {
        printf("%s test change count mismatch: expected %lu, actual %lu\n", kind, count(expected.size()),
               count(report->GetChangeCount()));
        return 0;
    }
    size_t k = 0;
    for (tagKVL_CHANGE* change = report->GetChangeList()->first; change && k < expected.size();
         change = change->next, ++k) {
        const tagKVL_TEST_CHANGE& want = expected[k];
        if (change->ChangeType != want.ChangeType) {
            printf("%s test change type mismatch: expected %lu, actual %lu\n", kind, count(want.ChangeType),
                   count(change->ChangeType));
            return 0;
        }
        // A null description in the report equals an expected empty one; the same goes for the
        // object name below.
        if (want.Description != Text(change->Description)) {
            printf("%s test change description mismatch: expected '%s', actual '%s'\n", kind, want.Description.c_str(),
                   Text(change->Description));
            return 0;
        }
        if (want.ObjectName != Text(change->ObjectName)) {
            printf("%s test change object name mismatch: expected '%s', actual '%s'\n", kind, want.ObjectName.c_str(),
                   Text(change->ObjectName));
            return 0;
        }
        if (change->MonitorType != monitorType) {
            printf("%s test change monitor type mismatch: expected %lu, actual %lu\n", kind, count(monitorType),
                   count(change->MonitorType));
            return 0;
        }
    }
    // Catches a list shorter than the report's own count: with 3 expected and counted but 2 nodes
    // linked, the walk ends at k = 2 and the check fails.
    if (k != expected.size()) {
        printf("%s test validated change count mismatch: expected %lu, actual %lu\n", kind, count(expected.size()),
               count(k));
        return 0;
    }
    return 1;
}
