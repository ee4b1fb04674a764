// The command port while one address floods it with wrong logins and
// re-connects the moment it is closed: a real client from another address
// still logs in every time, and the server's threads stay bounded.
#include <gtest/gtest.h>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include "KorvelldProcess.h"
#include "LoginChurn.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The "Threads:" line of /proc/<pid>/status.
int ThreadCount(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// How the crowd re-connects: with a wrong login each time, or with nothing
// sent, each connection closed by the crowd itself before it may give way.
struct ChurnCase {
    const char* name;
    int holdMs;
};

class LoginFloodTest : public ::testing::TestWithParam<ChurnCase> {};

TEST_P(LoginFloodTest, ARealClientLogsInWhileAnotherAddressChurns) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    int peakThreads = 0;
    {
        LoginChurn churn("127.0.0.2", server.ControlPort(), 300, 40, GetParam().holdMs);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        for (int i = 0; i < 5; ++i) {
            auto start = Clock::now();
            auto client = server.Connect();
            ASSERT_TRUE(client) << "login " << i << " refused after " << MsSince(start) << " ms\n" << server.NewLog();
            uint32_t status = 0;
            EXPECT_TRUE(client->GetStatus(&status));
            EXPECT_LT(MsSince(start), 2000) << "login " << i;
            peakThreads = std::max(peakThreads, ThreadCount(server.Pid()));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        EXPECT_GT(churn.Connections(), 300);
    }
    // 16 connections of the flooding address at a time, each with its thread,
    // beside the server's own.
    EXPECT_LT(peakThreads, 50);
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->StopServer());
    EXPECT_EQ(server.WaitExit(), 0) << server.NewLog();
}

INSTANTIATE_TEST_SUITE_P(Ways, LoginFloodTest,
                         ::testing::Values(ChurnCase{"WrongLogins", 0}, ChurnCase{"SilentConnections", 400}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
