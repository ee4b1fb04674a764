// A verify canceled while it runs, through the real programs: its monitor is
// deleted or another client stops its task. The client says the run was
// canceled and that its list of changes is incomplete, never "No Changes
// Detected", and exits 1.
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "model/ZOR_KvlMonitor.h"
#include "programs/FileMonitorClient.h"
#include "report/ZOR_KvlReport.h"
#include "waits/WaitUntil.h"

namespace {

constexpr int kFiles = 200;  // 50 ms each at performance mode 2: a verify of 10 s at least

struct CancelCase {
    const char* name;
    bool changed;  // the files changed after the learn: the cancel comes after a change was found
    // Cancels the running task of the monitor "Slow" from another connection.
    std::function<bool(ZOR_KorvellInterface*, uint32_t taskId)> cancel;
};

void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }

class CanceledVerifyTest : public FileMonitorClientTest, public ::testing::WithParamInterface<CancelCase> {
protected:
    // The monitor's last task, from the status list, or ZOR_INVALID_ID.
    static uint32_t LastTaskId(ZOR_KorvellInterface* connection) {
        ZOR_ConfigObj* raw = nullptr;
        if (!connection->GetMonitorStatusList(&raw)) return ZOR_INVALID_ID;
        std::unique_ptr<ZOR_ConfigObj> list(raw);
        ZOR_ConfigObj* entry = nullptr;
        uint32_t taskId = ZOR_INVALID_ID;
        if (!list->GetField("Slow", &entry) || !entry->GetField("LastTaskId", &taskId)) return ZOR_INVALID_ID;
        return taskId;
    }

    // The task of the verify once it runs and, when asked, once it has found a change.
    static uint32_t RunningVerify(ZOR_KorvellInterface* connection, uint32_t learnTask, bool withChange) {
        uint32_t taskId = ZOR_INVALID_ID;
        bool running = WaitUntil(
            [&] {
                taskId = LastTaskId(connection);
                uint32_t status = 0;
                char text[256] = {}, progress[256] = {};
                if (taskId == learnTask || !connection->GetTaskStatus(taskId, &status, text, progress)) return false;
                if (status != ZOR_STATUS_RUNNING) return false;
                ZOR_KvlReport report;
                return !withChange || (connection->GetTaskReport(taskId, &report) && report.GetChangeCount() > 0);
            },
            20000, 20);
        return running ? taskId : ZOR_INVALID_ID;
    }
};

}  // namespace

TEST_P(CanceledVerifyTest, SaysTheRunWasCanceledAndItsListIsIncomplete) {
    const CancelCase& c = GetParam();
    const std::string tree = Host("srv/slow");
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) paths.push_back(tree + "/file" + std::to_string(1000 + i) + ".so");
    for (const std::string& path : paths) WriteFile(path, "v1");
    ASSERT_TRUE(m_server.Start()) << m_server.Log();
    auto connection = m_server.Connect();
    ASSERT_TRUE(connection);
    Run({"-add_monitor", "Slow", "-type", "FIM", "-dir", tree}, {"0 - FIM monitor added."});
    Run({"-learn", "Slow"}, {"Learning: Slow*"}, "Yes\n");
    if (c.changed)
        for (const std::string& path : paths) WriteFile(path, "version 2");
    // The verify goes slowly: the cancel lands while it runs.
    ZOR_KvlMonitor* learned = nullptr;
    ASSERT_TRUE(connection->GetMonitor("Slow", &learned));
    std::unique_ptr<ZOR_KvlMonitor> slow(learned);
    const uint32_t learnTask = LastTaskId(connection.get());
    slow->SetPerfMode(2);
    ASSERT_TRUE(connection->SetMonitor("Slow", slow.get())) << m_server.NewLog();

    KorvellCliResult verify;
    std::thread waiting([&] { verify = m_client.Run({"-verify", "Slow"}); });
    uint32_t taskId = RunningVerify(connection.get(), learnTask, c.changed);
    bool canceled = taskId != ZOR_INVALID_ID && c.cancel(connection.get(), taskId);
    waiting.join();
    ASSERT_NE(taskId, ZOR_INVALID_ID) << verify.output << m_server.NewLog();
    ASSERT_TRUE(canceled) << m_server.NewLog();

    EXPECT_EQ(verify.exitCode, 1) << verify.output;
    EXPECT_EQ(verify.MissingLine({"Verifying: Slow                  ... Canceled",
                                  "1 Task Canceled, the list of changes is incomplete:", "Slow"}),
              "")
        << verify.output;
    EXPECT_FALSE(verify.Contains("No Changes Detected")) << verify.output;
    if (c.changed) {
        EXPECT_TRUE(verify.Contains(" Changes Detected:") || verify.Contains("1 Change Detected:")) << verify.output;
        EXPECT_FALSE(verify.Contains(std::to_string(2 * kFiles) + " Changes Detected:")) << verify.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cancels, CanceledVerifyTest,
    ::testing::Values(CancelCase{"StoppedBeforeAnyChange", false,
                                 [](ZOR_KorvellInterface* c, uint32_t taskId) { return c->StopTask(taskId) != 0; }},
                      CancelCase{"StoppedAfterAChange", true,
                                 [](ZOR_KorvellInterface* c, uint32_t taskId) { return c->StopTask(taskId) != 0; }},
                      CancelCase{"MonitorDeletedBeforeAnyChange", false,
                                 [](ZOR_KorvellInterface* c, uint32_t) { return c->DeleteMonitor("Slow") != 0; }},
                      CancelCase{"MonitorDeletedAfterAChange", true,
                                 [](ZOR_KorvellInterface* c, uint32_t) { return c->DeleteMonitor("Slow") != 0; }}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });
