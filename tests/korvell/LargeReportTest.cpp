// A report too large for one reply, through the real programs: the client
// fetches it in parts, so a verify prints every change; a client that asks
// for it whole is refused, and the server logs why.
#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>
#include "command/ZOR_FrameCodec.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "programs/FileMonitorClient.h"
#include "report/ZOR_KvlReport.h"
#include "waits/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kModeVerify = 1;

class LargeReportTest : public FileMonitorClientTest {
protected:
    // A tree of count files whose paths are nearly as long as a path may be.
    std::vector<std::string> LongPaths(const std::string& tree, int count) {
        std::string dir = tree;
        for (int level = 0; level < 14; ++level) dir += "/" + std::string(250, char('a' + level));
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) paths.push_back(dir + "/" + std::string(180, 'f') + std::to_string(i) + ".so");
        return paths;
    }

    void Rewrite(const std::vector<std::string>& paths, const std::string& text) {
        for (const std::string& path : paths) WriteFile(path, text);
    }
    // The text, and a modification time a given number of days back.
    void Rewrite(const std::vector<std::string>& paths, const std::string& text, int daysBack) {
        auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * daysBack);
        for (const std::string& path : paths) {
            WriteFile(path, text);
            fs::last_write_time(path, when);
        }
    }

    // The monitor's last task, from the status list.
    uint32_t LastTaskId(ZOR_KorvellInterface* connection, const char* monitor) {
        ZOR_ConfigObj* raw = nullptr;
        uint32_t taskId = 0;
        EXPECT_TRUE(connection->GetMonitorStatusList(&raw));
        std::unique_ptr<ZOR_ConfigObj> list(raw);
        ZOR_ConfigObj* entry = nullptr;
        EXPECT_TRUE(list && list->GetField(monitor, &entry) && entry->GetField("LastTaskId", &taskId));
        return taskId;
    }

    // A verify of the monitor through a connection of our own: its job id.
    uint32_t VerifyJob(ZOR_KorvellInterface* connection, const char* monitor) {
        uint32_t jobId = 0, taskId = 0;
        EXPECT_TRUE(connection->CreateJob(1, "Manual System Test", "Verification", &jobId));
        EXPECT_TRUE(connection->StartTask(monitor, kModeVerify, jobId, &taskId));
        EXPECT_TRUE(WaitUntil(
            [&] {
                uint32_t total = 0, done = 1, failed = 0;
                return connection->GetJobStatus(jobId, &total, &done, &failed) && done == total;
            },
            30000));
        return jobId;
    }
};

}  // namespace

TEST_F(LargeReportTest, AVerifyOverTheReplyLimitPrintsEveryChange) {
    const std::string tree = Host("srv/deep");
    // Two changes a file (size and contents, modification date), about 4 KB each: over 32 MiB.
    std::vector<std::string> paths = LongPaths(tree, 4500);
    Rewrite(paths, "v1", 2);
    ASSERT_TRUE(m_server.Start()) << m_server.Log();
    {
        // Performance mode 0: no pause between files.
        ZOR_KvlMonitorFim monitor;
        monitor.SetName("Deep");
        monitor.AddDir(tree.c_str());
        monitor.SetPerfMode(0);
        auto connection = m_server.Connect();
        uint32_t id = 0;
        ASSERT_TRUE(connection && connection->AddMonitor("Deep", &monitor, &id));
    }
    Run({"-learn", "Deep"}, {"Learning: Deep*"}, "Yes\n");
    Rewrite(paths, "version 2", 1);

    // The output is too long to show: only what is missing is.
    KorvellCliResult verify = m_client.Run({"-verify", "Deep"});
    EXPECT_EQ(verify.exitCode, 0) << verify.output.substr(0, 2000);
    EXPECT_TRUE(verify.Contains("\n9000 Changes Detected:\n")) << verify.output.substr(0, 2000);
    std::vector<std::string> lines = verify.Lines();
    std::unordered_set<std::string> printed(lines.begin(), lines.end());
    size_t listed = 0;
    for (const std::string& path : paths) listed += printed.count("File Size and Contents Changed " + path);
    EXPECT_EQ(listed, paths.size());

    // The verify's task report, fetched whole as an older client would: refused, and the server says why.
    auto connection = m_server.Connect();
    ASSERT_TRUE(connection);
    uint32_t taskId = LastTaskId(connection.get(), "Deep");
    ZOR_KvlReport report;
    ASSERT_TRUE(connection->GetTaskReport(taskId, &report));
    EXPECT_EQ(report.GetChangeCount(), 9000u);
    EXPECT_GT(report.GetWireSize(), uint64_t(ZOR_FrameCodec::kMaxBodySize));
    ZOR_ConfigObj* whole = nullptr;
    EXPECT_FALSE(connection->GetTaskReportObj(taskId, &whole));
    std::unique_ptr<ZOR_ConfigObj> owned(whole);
    const std::string refusal = "the report of task " + std::to_string(taskId) +
                                " is too large for one reply (9000 entries";
    EXPECT_EQ(connection->GetRefusalReason().rfind(refusal, 0), 0u) << connection->GetRefusalReason();
    const std::string log = m_server.NewLog();
    size_t at = log.find(refusal);
    ASSERT_NE(at, std::string::npos) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    EXPECT_NE(log.rfind("ERR", at), std::string::npos);

    // The job report asked whole is refused the same way, and the client is told why.
    uint32_t jobId = VerifyJob(connection.get(), "Deep");
    EXPECT_FALSE(connection->GetJobReportObj(jobId, &whole));
    owned.reset(whole);
    const std::string jobRefusal = "the report of job " + std::to_string(jobId) +
                                   " is too large for one reply (9000 entries, about ";
    EXPECT_EQ(connection->GetRefusalReason().rfind(jobRefusal, 0), 0u) << connection->GetRefusalReason();
    EXPECT_NE(connection->GetRefusalReason().find("): it is fetched in parts"), std::string::npos)
        << connection->GetRefusalReason();
}

TEST_F(LargeReportTest, SmallPartsBringTheJobAndTaskReportsWholeAndInOrder) {
    const std::string tree = Host("srv/small");
    std::vector<std::string> paths;
    for (int i = 0; i < 60; ++i) paths.push_back(tree + "/file" + std::to_string(100 + i) + ".so");
    Rewrite(paths, "v1");
    KorvelldOptions options;
    options.env = {{"KORVELL_REPORT_PART", "1"}};  // KiB: a few changes a part
    ASSERT_TRUE(m_server.Start(options)) << m_server.Log();
    Run({"-add_monitor", "Small", "-type", "FIM", "-dir", tree}, {"0 - FIM monitor added."});
    Run({"-learn", "Small"}, {"Learning: Small*"}, "Yes\n");
    // One change a file: the modification time stays as learned.
    std::vector<fs::file_time_type> times;
    for (const std::string& path : paths) times.push_back(fs::last_write_time(path));
    Rewrite(paths, "version 2");
    for (size_t i = 0; i < paths.size(); ++i) fs::last_write_time(paths[i], times[i]);

    std::vector<std::string> lines = {"60 Changes Detected:"};
    for (const std::string& path : paths) lines.push_back(ChangeLine("File Size and Contents Changed", path));
    Run({"-verify", "Small"}, lines);

    auto connection = m_server.Connect();
    ASSERT_TRUE(connection);
    uint32_t jobId = VerifyJob(connection.get(), "Small");
    ZOR_KvlReport job;
    ASSERT_TRUE(connection->GetJobReport(jobId, &job));
    uint32_t entries = 0;
    ZOR_ConfigObj* part = nullptr;
    ASSERT_TRUE(connection->GetJobReportPart(jobId, 0, &entries, &part));
    std::unique_ptr<ZOR_ConfigObj> first(part);
    EXPECT_EQ(entries, 60u);
    ZOR_ConfigObj* list = nullptr;
    ASSERT_TRUE(first->GetField("ChangeList", &list));
    EXPECT_LT(list->GetFieldCount(), 10u);  // a part, not the whole

    uint32_t taskId = LastTaskId(connection.get(), "Small");
    ZOR_KvlReport task;
    ASSERT_TRUE(connection->GetTaskReport(taskId, &task));
    for (ZOR_KvlReport* report : {&job, &task}) {
        ASSERT_EQ(report->GetChangeCount(), 60u);
        size_t i = 0;
        for (const tagKVL_CHANGE* c = report->GetChangeList()->first; c; c = c->next, ++i)
            EXPECT_EQ(std::string(c->ObjectName), paths[i]);
    }
}

// Two clients verify at once over a small budget of kept reports: the report
// that the first is fetching in parts stays until it has fetched it all, and
// reports already fetched go again as soon as the budget is passed.
TEST_F(LargeReportTest, AReportBeingFetchedIsKeptPastTheBudgetUntilItsClientHasIt) {
    const std::string tree = Host("srv/kept");
    // Each report is about 2.4 MB, job and task report alike: over the budget of 1 MiB.
    std::vector<std::string> paths = LongPaths(tree, 300);
    Rewrite(paths, "v1", 2);
    KorvelldOptions options;
    options.env = {{"KORVELL_KEPT_REPORTS", "1"}, {"KORVELL_REPORT_PART", "64"}};
    ASSERT_TRUE(m_server.Start(options)) << m_server.Log();
    auto first = m_server.Connect();
    auto second = m_server.Connect();
    ASSERT_TRUE(first && second);
    Run({"-add_monitor", "Kept", "-type", "FIM", "-dir", tree}, {"0 - FIM monitor added."});
    Run({"-learn", "Kept"}, {"Learning: Kept*"}, "Yes\n");
    Rewrite(paths, "version 2", 1);

    // The first client has the first part of its report, and pauses.
    uint32_t firstJob = VerifyJob(first.get(), "Kept");
    uint32_t entries = 0;
    ZOR_ConfigObj* part = nullptr;
    ASSERT_TRUE(first->GetJobReportPart(firstJob, 0, &entries, &part)) << first->GetRefusalReason();
    std::unique_ptr<ZOR_ConfigObj> firstPart(part);
    EXPECT_EQ(entries, 600u);
    // The second client's verify completes meanwhile and passes the budget.
    uint32_t secondJob = VerifyJob(second.get(), "Kept");

    ZOR_KvlReport firstReport, secondReport;
    ASSERT_TRUE(first->GetJobReport(firstJob, &firstReport)) << first->GetRefusalReason();
    EXPECT_EQ(firstReport.GetChangeCount(), 600u);
    ASSERT_TRUE(second->GetJobReport(secondJob, &secondReport)) << second->GetRefusalReason();
    EXPECT_EQ(secondReport.GetChangeCount(), 600u);

    // Both fetched: the next job's completion drops them for the budget.
    auto third = m_server.Connect();
    ASSERT_TRUE(third);
    uint32_t thirdJob = VerifyJob(third.get(), "Kept");
    uint32_t total = 0, done = 0, failed = 0;
    EXPECT_FALSE(first->GetJobStatus(firstJob, &total, &done, &failed));
    EXPECT_FALSE(second->GetJobStatus(secondJob, &total, &done, &failed));
    EXPECT_TRUE(third->GetJobStatus(thirdJob, &total, &done, &failed));
    const std::string log = m_server.NewLog();
    EXPECT_NE(log.find("Job " + std::to_string(firstJob) + ": its report (600 entries) is dropped"), std::string::npos);
}
