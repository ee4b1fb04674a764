// Crowds of web connections from loopback addresses (127.0.x.y) against a real
// korvelld, as a table: slow connections that never finish their request and
// re-connect the moment they are closed, or wrong logins that wait parked for
// their turn and re-connect. A newcomer from an address outside the crowd gets
// its pages and its right login every time, one from inside it its pages; the
// logins of the crowd are compared at the brake's rate, no slower (a login
// whose connection was closed gives its turn up) and no faster.
#include <gtest/gtest.h>
#include <chrono>
#include <string>
#include <vector>
#include "browser/WebConsole.h"
#include "peers/LoginFlood.h"
#include "peers/SocketCrowd.h"
#include "programs/BrakeChecks.h"
#include "programs/KorvelldProcess.h"
#include "waits/WaitUntil.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Flood { kSlowReconnecting, kParkedLogins };

struct CrowdCase {
    const char* name;
    Flood flood;
    int addresses;
    int perAddress;          // connections of each address at once
    bool inside;             // the newcomer comes from an address of the crowd
    uint32_t maxInAll;       // the server's bound of connections in all
    uint64_t minChecksPerS;  // the crowd's logins compared a second, at least
};

int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class WebCrowdFloodTest : public ::testing::TestWithParam<CrowdCase> {
protected:
    KorvelldProcess server;
};

TEST_P(WebCrowdFloodTest, TheNewcomerGetsItsPagesAndLoginAndTheCrowdIsComparedAtTheBrakesRate) {
    const CrowdCase& c = GetParam();
    KorvelldProcess::Options options;
    options.env = {{"KORVELL_HTTP_MAX_CONNECTIONS", std::to_string(c.maxInAll)}};
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start(options)) << server.NewLog();

    std::vector<std::string> sources;
    for (int a = 1; a <= c.addresses; ++a)
        for (int i = 0; i < c.perAddress; ++i) sources.push_back("127.0.4." + std::to_string(a));
    SocketCrowd::RaiseDescriptorLimit(int(sources.size()));
    const std::string newcomer = c.inside ? sources.front() : "127.0.5.1";
    // A request that never ends, or a wrong login.
    const std::string request = c.flood == Flood::kSlowReconnecting ? "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                                    : LoginFlood::Request("quill", "x");
    const auto start = Clock::now();
    int pages = 0, logins = 0;
    {
        LoginFlood flood(server.WebPort(), sources, request, true);
        // The crowd has filled its room: its connections are being closed for newer ones.
        ASSERT_TRUE(WaitUntil([&] { return flood.Answers().size() >= sources.size(); }, 15000, 20))
            << flood.Answers().size();
        for (int i = 0; i < 10; ++i)
            pages += WebConsole(server.WebPort(), newcomer).Get("/").StatusLine() == "HTTP/1.1 200 OK";
        for (int i = 0; i < 5 && !c.inside; ++i) logins += WebConsole(server.WebPort(), newcomer).Login().size() == 32;
        WaitUntil([&] { return MsSince(start) >= 12000; }, 20000, 20);
    }
    EXPECT_EQ(pages, 10) << server.NewLog().substr(0, 4000);
    if (!c.inside) {
        EXPECT_EQ(logins, 5);
    }

    // A login after the last interval writes the line of its checks.
    WaitUntil([&] { return MsSince(start) >= 13500; }, 20000, 20);
    EXPECT_EQ(WebConsole(server.WebPort(), "127.0.5.2").Login().size(), 32u);
    BrakeChecks checks = BrakeChecks::FromLog(server.NewLog());
    EXPECT_TRUE(checks.WithinRate()) << checks.count << " in " << checks.ms << " ms";
    EXPECT_GE(checks.count, c.minChecksPerS * uint64_t(MsSince(start) - 3000) / 1000)
        << checks.count << " in " << checks.ms << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    Crowds, WebCrowdFloodTest,
    ::testing::Values(CrowdCase{"SlowReconnectingFromSixtyAddresses", Flood::kSlowReconnecting, 60, 12, false, 512, 0},
                      CrowdCase{"ThreeThousandSlowFromAHundredAddresses", Flood::kSlowReconnecting, 100, 30, false,
                                2048, 0},
                      CrowdCase{"ParkedLoginsFromOneAddress", Flood::kParkedLogins, 1, 150, false, 2048, 3},
                      CrowdCase{"ParkedLoginsTheNewcomerAmongThem", Flood::kParkedLogins, 1, 150, true, 2048, 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
