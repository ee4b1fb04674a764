// Logins whose connections end while they wait for their turn: many
// connections of one address each send a wrong login and go without reading
// the answer, at once or while their logins wait, closed or reset, over TCP
// or the local socket. Their logins leave the brake uncompared (the server's
// own count of checks stays far under the logins sent), their threads end at
// once, and a right login from another address gets in meanwhile.
#include <gtest/gtest.h>
#include <chrono>
#include <string>
#include "peers/LeavingLogins.h"
#include "programs/BrakeChecks.h"
#include "programs/KorvelldProcess.h"
#include "waits/ThreadStates.h"
#include "waits/WaitUntil.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCrowd = 48;  // fewer than the brake lets wait, more than it compares in 3 s

int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct GoneCase {
    const char* name;
    bool local;  // through the local socket, else from 127.0.6.2
    int holdMs;  // 0: the close goes with the login
    LeavingLogins::End end;
};

class LoginPeerGoneTest : public ::testing::TestWithParam<GoneCase> {};

TEST_P(LoginPeerGoneTest, LoginsWhosePeersGoLeaveTheBrakeUncompared) {
    const GoneCase& gone = GetParam();
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    const int threads = ThreadCount(server.Pid());
    const auto start = Clock::now();
    const int sent = LeavingLogins::Send(
        [&] {
            return gone.local ? LeavingLogins::ToLocalSocket(server.ControlSocketPath())
                              : LeavingLogins::FromAddress("127.0.6.2", server.ControlPort());
        },
        kCrowd, gone.holdMs, gone.end);
    ASSERT_EQ(sent, kCrowd);
    // The crowd's connections end, and their threads with them.
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount(server.Pid()) <= threads + 4; }, 2000, 20))
        << ThreadCount(server.Pid()) << " threads, " << threads << " before";
    const auto login = Clock::now();
    EXPECT_TRUE(server.Connect()) << server.NewLog();
    EXPECT_LT(MsSince(login), 1000);
    // The time the brake would take to compare most of the crowd; a login
    // after it writes the line of the checks made.
    WaitUntil([&] { return MsSince(start) >= 3000; }, 5000, 20);
    EXPECT_TRUE(server.Connect());
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->StopServer());
    EXPECT_EQ(server.WaitExit(), 0);

    // Compared: the few whose turn came before their peer went, and the right logins.
    BrakeChecks checks = BrakeChecks::FromLog(server.NewLog());
    EXPECT_GE(checks.count, 1u);
    EXPECT_LE(checks.count, uint64_t(sent / 8 + 2)) << checks.count << " checks for " << sent << " logins sent";
}

INSTANTIATE_TEST_SUITE_P(Ends, LoginPeerGoneTest,
                         ::testing::Values(GoneCase{"ClosedWithTheLogin", false, 0, LeavingLogins::End::kClose},
                                           GoneCase{"ClosedWhileWaiting", false, 150, LeavingLogins::End::kClose},
                                           GoneCase{"ResetWhileWaiting", false, 150, LeavingLogins::End::kReset},
                                           GoneCase{"LocalSocketClosedWhileWaiting", true, 150,
                                                    LeavingLogins::End::kClose}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
