// The task count a client announces for a job, through the command port of a
// real korvelld: more tasks than monitors is refused, the tasks a client
// never started are one entry of the job report, and the server stays small
// and goes on running its monitors.
#include <gtest/gtest.h>
#include <fstream>
#include <memory>
#include <string>
#include "programs/InitializedServerTest.h"
#include "report/ZOR_KvlReport.h"

namespace {

// A server with the default monitors learned.
class JobTaskCountTest : public InitializedServerTest {};

}  // namespace

TEST_F(JobTaskCountTest, MoreTasksThanMonitorsIsRefusedAndTheServerStaysSmall) {
    for (uint32_t count : {4294967295u, 7u}) {
        SCOPED_TRACE(count);
        auto careless = server.Connect();
        ASSERT_TRUE(careless);
        uint32_t jobId = 0;
        EXPECT_FALSE(careless->CreateJob(count, "absurd", "Verification", &jobId));
        EXPECT_TRUE(server.NewLog().find("task count " + std::to_string(count) + " is more than the 6 monitors") !=
                    std::string::npos)
            << server.NewLog();
    }
    EXPECT_LT(server.PeakKiB(), 100u * 1024);
    KorvellCliResult verify = client.Run({"-verify", "Kernel Drivers"});
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    EXPECT_EQ(verify.MissingLine({"No Changes Detected"}), "") << verify.output;
}

TEST_F(JobTaskCountTest, TasksNeverStartedAreOneEntryOfTheJobReport) {
    uint32_t jobId = 0;
    {
        auto leaving = server.Connect();
        ASSERT_TRUE(leaving);
        ASSERT_TRUE(leaving->CreateJob(6, "left behind", "Verification", &jobId));
    }
    auto reader = server.Connect();
    ASSERT_TRUE(reader);
    uint32_t total = 0, done = 0, failed = 0;
    ASSERT_TRUE(KorvelldProcess::WaitFor(
        [&] { return reader->GetJobStatus(jobId, &total, &done, &failed) && done == total; }, 10000));
    EXPECT_EQ(failed, 6u);
    EXPECT_LT(server.PeakKiB(), 100u * 1024);
    ZOR_KvlReport report;
    ASSERT_TRUE(reader->GetJobReport(jobId, &report));
    ASSERT_EQ(report.GetEntryCount(), 1u);
    EXPECT_EQ(ZOR_KvlReport::DescribeEntry(report.GetChangeList()->first),
              "Operation Failed (Task Never Started - its client has disconnected (6 tasks))");
}
