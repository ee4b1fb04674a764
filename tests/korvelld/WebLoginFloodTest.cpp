// Wrong web logins in floods from loopback addresses (127.0.0.x) against a
// real korvelld: the admin's login from another address gets in at once, the
// logins of all addresses are compared one per turn, and waiting logins hold
// no thread of the server.
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "browser/WebConsole.h"
#include "peers/HttpTestClient.h"
#include "peers/LoginFlood.h"
#include "programs/KorvelldProcess.h"
#include "protocol/ZOR_KvlLoginThrottle.h"
#include "waits/OpenSockets.h"
#include "waits/ThreadStates.h"
#include "waits/WaitUntil.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kIncorrect = "The specified user name and/or password is incorrect.";

int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class WebLoginFloodTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Prepared());
        ASSERT_TRUE(server.Start()) << server.NewLog();
    }

    // The admin's login and status page, and the public root page; the longer time (-1: refused).
    int64_t AdminVisit() {
        auto start = Clock::now();
        WebConsole web(server.WebPort());
        if (web.Login().size() != 32) return -1;
        if (!Contains(web.GetWithSid("/status").Body(), "Korvell Server Status")) return -1;
        int64_t login = MsSince(start);
        start = Clock::now();
        if (web.Get("/").StatusLine() != "HTTP/1.1 200 OK") return -1;
        return std::max(login, MsSince(start));
    }

    KorvelldProcess server;
};

TEST_F(WebLoginFloodTest, TheAdminGetsInWhileOneAddressSendsThreeHundredWrongLoginsAtOnce) {
    // All 300 are sent when the flood is made; the admin comes while they are answered.
    LoginFlood flood(server.WebPort(), std::vector<std::string>(300, "127.0.0.2"), LoginFlood::Request("quill", "x"),
                     false);
    for (int i = 0; i < 3; ++i) {
        int64_t ms = AdminVisit();
        EXPECT_GE(ms, 0) << server.NewLog();
        EXPECT_LT(ms, 1000);
    }
    ASSERT_TRUE(flood.WaitEnded(15000)) << flood.OpenCount();
    // The address's logins wait for their turns among everyone's, ten a second: those past the
    // waiting room are told so at once, those past the longest wait are closed unanswered.
    size_t incorrect = 0, atOnce = 0, unanswered = 0;
    for (const auto& a : flood.Answers()) {
        incorrect += Contains(a.raw, kIncorrect);
        atOnce += Contains(a.raw, "Too many logins from this address at once");
        unanswered += a.raw.empty();
    }
    EXPECT_GE(incorrect, 1u);
    EXPECT_LE(incorrect, ZOR_KvlLoginThrottle::kMaxWaiting + 2);
    EXPECT_GE(atOnce, 300u - ZOR_KvlLoginThrottle::kMaxWaiting - 20);
    EXPECT_EQ(incorrect + atOnce + unanswered, 300u);
}

TEST_F(WebLoginFloodTest, FailuresFromManyAddressesAreAnsweredTenASecondByNoThread) {
    const int threads = ThreadCount(server.Pid());
    std::vector<std::string> sources;
    for (int i = 1; i <= 150; ++i) sources.push_back("127.0.1." + std::to_string(i));
    const std::set<std::string> sockets = SocketsOf(server.Pid());
    LoginFlood flood(server.WebPort(), sources, LoginFlood::Request("quill", "x"), false);
    // The waiting answers are parked: they hold no agent thread. The admin
    // comes once the server has read the whole flood: its waiting room is
    // full of logins of addresses like the admin's, each with one, and the
    // oldest gives way to the admin's.
    auto held = [&] { return NewSockets(server.Pid(), sockets) + flood.Answers().size(); };
    EXPECT_TRUE(WaitUntil(
        [&] { return flood.OpenCount() > 100u && held() >= sources.size() && UnreadBytes(server.Pid()) == 0; }, 10000,
        20))
        << flood.OpenCount() << " open, " << held() << " held, " << UnreadBytes(server.Pid()) << " bytes unread";
    // Agents still on their way to park a login may be counted for a moment;
    // a login that held its agent while it waits would hold it for seconds.
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount(server.Pid()) <= threads + 8; }, 2000, 20))
        << ThreadCount(server.Pid()) << " threads against " << threads << " before the flood";
    int64_t ms = AdminVisit();
    EXPECT_GE(ms, 0) << server.NewLog();
    EXPECT_LT(ms, 1000);
    ASSERT_TRUE(flood.WaitEnded(15000)) << flood.OpenCount();

    std::vector<int64_t> answered;
    for (const auto& a : flood.Answers()) {
        if (Contains(a.raw, kIncorrect)) {
            answered.push_back(a.endMs);
            continue;
        }
        // The rest gave way or would have waited too long: closed unanswered at the end of the longest wait.
        EXPECT_EQ(a.raw, "");
        EXPECT_GE(a.endMs - a.sentMs, 7500);
    }
    EXPECT_EQ(flood.Answers().size(), 150u);
    EXPECT_GE(answered.size(), 60u);
    EXPECT_LT(answered.size(), 140u);
    std::sort(answered.begin(), answered.end());
    size_t most = 0;
    for (size_t i = 0; i < answered.size(); ++i) {
        size_t in = size_t(std::upper_bound(answered.begin(), answered.end(), answered[i] + 999) - answered.begin()) -
                    i;
        most = std::max(most, in);
    }
    EXPECT_LE(most, 12u);
}

}  // namespace
