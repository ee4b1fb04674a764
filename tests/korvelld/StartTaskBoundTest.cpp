// Work one connection asks for and does not wait for, through the command
// port of a real korvelld: a task beyond its job's count is refused with the
// reason, so thousands of them leave another client's verify as quick as ever.
#include <gtest/gtest.h>
#include <chrono>
#include <fstream>
#include <string>
#include "programs/InitializedServerTest.h"

namespace {

constexpr uint32_t kModeVerify = 1;

// A server with the default monitors learned.
class StartTaskBoundTest : public InitializedServerTest {};

}  // namespace

TEST_F(StartTaskBoundTest, ExtraTasksAreRefusedAndAnotherClientsVerifyStaysQuick) {
    {
        auto flooder = server.Connect();
        ASSERT_TRUE(flooder);
        uint32_t jobId = 0, taskId = 0;
        ASSERT_TRUE(flooder->CreateJob(1, "one task", "Verification", &jobId));
        ASSERT_TRUE(flooder->StartTask("Kernel Drivers", kModeVerify, jobId, &taskId));
        const std::string reason = "Job " + std::to_string(jobId) + " already has all of its 1 task";
        int accepted = 0;
        for (int i = 0; i < 5000; ++i) {
            if (flooder->StartTask("Kernel Drivers", kModeVerify, jobId, &taskId)) {
                ++accepted;
                continue;
            }
            if (i == 0) {
                EXPECT_EQ(flooder->GetRefusalReason(), reason);
            }
        }
        EXPECT_EQ(accepted, 0);
    }
    // The flooder has left; the next client's verify does not wait behind its calls.
    auto start = std::chrono::steady_clock::now();
    KorvellCliResult verify = client.Cli()->Run(
        {"-verify", "Kernel Drivers", "-port", std::to_string(server.ControlPort())}, "", 15000);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    EXPECT_EQ(verify.MissingLine({"No Changes Detected"}), "") << verify.output;
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST_F(StartTaskBoundTest, TheClientPrintsWhyAStartIsRefused) {
    auto other = server.Connect();
    ASSERT_TRUE(other);
    uint32_t jobId = 0, taskId = 0;
    ASSERT_TRUE(other->CreateJob(1, "one task", "Verification", &jobId));
    ASSERT_TRUE(other->StartTask("Kernel Drivers", kModeVerify, jobId, &taskId));
    EXPECT_FALSE(other->StartTask("Kernel Drivers", kModeVerify, jobId, &taskId));
    EXPECT_EQ(other->GetRefusalReason(), "Job " + std::to_string(jobId) + " already has all of its 1 task");
    EXPECT_FALSE(other->StartTask("No Such Monitor", kModeVerify, jobId, &taskId));
    EXPECT_EQ(other->GetRefusalReason(), "Invalid monitor name - No Such Monitor");
    EXPECT_FALSE(other->StartTask("Kernel Drivers", kModeVerify, 4000, &taskId));
    EXPECT_EQ(other->GetRefusalReason(), "Invalid job id - 4000");
}
