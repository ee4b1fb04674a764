// The command port while one address, or forty, flood it with wrong logins
// and re-connect the moment they are closed: a real client from another
// address still logs in every time, the server's threads stay bounded and
// the refusals are summed in the log.
#include <gtest/gtest.h>
#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include "peers/LoginChurn.h"
#include "peers/LoginDictionary.h"
#include "programs/KorvelldProcess.h"
#include "waits/ThreadStates.h"
#include "waits/WaitUntil.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Logs in five times while a crowd floods the port, each within limitMs;
// the most threads the server had meanwhile.
int LogInFiveTimes(KorvelldProcess* server, int64_t limitMs) {
    int peak = 0;
    for (int i = 0; i < 5; ++i) {
        auto start = Clock::now();
        auto client = server->Connect();
        EXPECT_TRUE(client) << "login " << i << " refused after " << MsSince(start) << " ms\n" << server->NewLog();
        if (!client) continue;
        uint32_t status = 0;
        EXPECT_TRUE(client->GetStatus(&status));
        EXPECT_LT(MsSince(start), limitMs) << "login " << i;
        peak = std::max(peak, ThreadCount(server->Pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return peak;
}

void StopServer(KorvelldProcess* server) {
    auto client = server->Connect();
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->StopServer());
    EXPECT_EQ(server->WaitExit(), 0) << server->NewLog();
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
        peakThreads = LogInFiveTimes(&server, 2000);
        EXPECT_GT(churn.Connections(), 300);
    }
    // 16 connections of the flooding address at a time, each with its thread,
    // beside the server's own.
    EXPECT_LT(peakThreads, 50);
    StopServer(&server);
}

// Forty addresses, each re-connecting at or just under its bound, fill every
// slot with young connections: a client from an address holding none still
// gets in each time, and the threads stay bounded.
TEST(LoginCrowdTest, ARealClientLogsInWhileFortyAddressesChurn) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    int peakThreads = 0;
    {
        std::vector<std::unique_ptr<LoginChurn>> crowd;
        // Addresses of their own: the web flood test, which may run at the same time, sends from 127.0.1.x.
        for (int i = 2; i <= 41; ++i)
            crowd.push_back(std::make_unique<LoginChurn>("127.0.3." + std::to_string(i), server.ControlPort(), 10, 30));
        WaitUntil([&] { return ThreadCount(server.Pid()) > 200; }, 5000, 20);
        peakThreads = LogInFiveTimes(&server, 3000);
    }
    // At most the bound of connections not logged in, each with its thread, beside the server's own.
    EXPECT_LT(peakThreads, 256 + 40);
    StopServer(&server);
}

// A flood of wrong logins writes one line at its start and one sum per
// interval, not lines for each refusal.
TEST(LoginCrowdTest, RefusedLoginsAreSummedOncePerInterval) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    {
        std::vector<std::string> sources;
        for (int i = 2; i <= 11; ++i) sources.push_back("127.0.2." + std::to_string(i));
        LoginDictionary guesses(LoginDictionary::kCommand, server.ControlPort(), sources, 2,
                                LoginDictionary::Words(100), 30);
        ASSERT_TRUE(WaitUntil([&] { return guesses.Answers() >= 20; }, 10000, 20));
    }
    StopServer(&server);
    std::string log = server.NewLog();
    size_t lines = 0;
    for (const char* each : {"authentication failed", "Login refused", "Please, login"})
        for (size_t at = log.find(each); at != std::string::npos; at = log.find(each, at + 1)) ++lines;
    EXPECT_LE(lines, 2u) << log;
    std::smatch sum;
    ASSERT_TRUE(std::regex_search(log, sum, std::regex("Command server: ([0-9]+) logins refused in [0-9]+ s"))) << log;
    EXPECT_GE(std::stoi(sum[1]), 10);
}

INSTANTIATE_TEST_SUITE_P(Ways, LoginFloodTest,
                         ::testing::Values(ChurnCase{"WrongLogins", 0}, ChurnCase{"SilentConnections", 400}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
