// The refusals of the task manager's thread, through the command port: each
// ERR carries its reason, as those of the connection's own thread do.
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/ConnectedServerTest.h"

namespace {

constexpr uint32_t kUnknown = 4242;

struct RefusalCase {
    const char* name;
    // Sends the request; true when the server took it.
    std::function<bool(ZOR_KorvellInterface*)> send;
    const char* reason;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

bool TakesReport(int ok, ZOR_ConfigObj* report) {
    std::unique_ptr<ZOR_ConfigObj> owned(report);
    return ok != 0;
}

// A part of the report of the unknown task or job.
bool TakesPart(ZOR_KorvellInterface* c,
               int (ZOR_KorvellClient::*part)(uint32_t, uint32_t, uint32_t*, ZOR_ConfigObj**)) {
    ZOR_ConfigObj* report = nullptr;
    uint32_t entries = 0;
    return TakesReport((c->*part)(kUnknown, 0, &entries, &report), report);
}

class TaskRefusalReasonTest : public ConnectedServerTest, public ::testing::WithParamInterface<RefusalCase> {};
class StartTaskModeTest : public ConnectedServerTest {};

}  // namespace

TEST_P(TaskRefusalReasonTest, TheClientIsToldWhy) {
    const RefusalCase& c = GetParam();
    ZOR_KvlMonitorDrv drivers;
    drivers.SetMode(KVL_DRV_MODE_DRIVERS);
    uint32_t id = 0;
    ASSERT_TRUE(client->AddMonitor("Drivers", &drivers, &id)) << server.NewLog();
    EXPECT_FALSE(c.send(client.get()));
    EXPECT_EQ(client->GetRefusalReason(), c.reason) << server.NewLog();
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, TaskRefusalReasonTest,
    ::testing::Values(
        RefusalCase{"StopTaskOfAnUnknownTask", [](ZOR_KorvellInterface* c) { return c->StopTask(kUnknown) != 0; },
                    "invalid task id - 4242"},
        RefusalCase{"GetTaskReportObjOfAnUnknownTask",
                    [](ZOR_KorvellInterface* c) {
                        ZOR_ConfigObj* report = nullptr;
                        return TakesReport(c->GetTaskReportObj(kUnknown, &report), report);
                    },
                    "invalid task id - 4242"},
        RefusalCase{"GetJobReportObjOfAnUnknownJob",
                    [](ZOR_KorvellInterface* c) {
                        ZOR_ConfigObj* report = nullptr;
                        return TakesReport(c->GetJobReportObj(kUnknown, &report), report);
                    },
                    "invalid job id - 4242"},
        RefusalCase{"GetTaskReportPartOfAnUnknownTask",
                    [](ZOR_KorvellInterface* c) { return TakesPart(c, &ZOR_KorvellClient::GetTaskReportPart); },
                    "invalid task id - 4242"},
        RefusalCase{"GetJobReportPartOfAnUnknownJob",
                    [](ZOR_KorvellInterface* c) { return TakesPart(c, &ZOR_KorvellClient::GetJobReportPart); },
                    "invalid job id - 4242"},
        RefusalCase{"StartTaskOfAnUnknownJob",
                    [](ZOR_KorvellInterface* c) {
                        uint32_t taskId = 0;
                        return c->StartTask("Drivers", 0, kUnknown, &taskId) != 0;
                    },
                    "Invalid job id - 4242"},
        RefusalCase{"StartTaskOfAnUnknownMode",
                    [](ZOR_KorvellInterface* c) {
                        uint32_t jobId = 0, taskId = 0;
                        return c->CreateJob(1, "Manual System Test", "Verification", &jobId) &&
                               c->StartTask("Drivers", 7, jobId, &taskId);
                    },
                    "Invalid task mode - 7 (0 learn, 1 verify)"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// A mode refused makes no task: the job waits for its one task, and nothing ran or failed.
TEST_F(StartTaskModeTest, AnUnknownModeRunsNothing) {
    ZOR_KvlMonitorDrv drivers;
    drivers.SetMode(KVL_DRV_MODE_DRIVERS);
    uint32_t id = 0, jobId = 0, taskId = 0;
    ASSERT_TRUE(client->AddMonitor("Drivers", &drivers, &id));
    ASSERT_TRUE(client->CreateJob(1, "Manual System Test", "Verification", &jobId));
    EXPECT_FALSE(client->StartTask("Drivers", 7, jobId, &taskId));
    uint32_t total = 0, completed = 0, failed = 0;
    ASSERT_TRUE(client->GetJobStatus(jobId, &total, &completed, &failed));
    EXPECT_EQ(total, 1u);
    EXPECT_EQ(completed, 0u);
    EXPECT_EQ(failed, 0u);
    // The job still takes its task, in a mode that runs.
    ASSERT_TRUE(client->StartTask("Drivers", 0, jobId, &taskId)) << server.NewLog();
    EXPECT_EQ(KorvelldProcess::WaitTask(client.get(), taskId), 1u);
    EXPECT_EQ(server.NewLog().find("start INV task"), std::string::npos);
}
