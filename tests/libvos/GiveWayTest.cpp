// Which address of a full crowd gives way: the one holding most; on a tie
// the one whose oldest connection that may go is the oldest, however the
// addresses sort; an IPv6 /64 is one address, and a remembered address
// gives way to no newcomer that is not.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "net/ZOR_GiveWay.h"

namespace {

struct Connection {
    std::string address;
    int64_t ageMs;
    bool mayGo = true;
};

struct GiveWayCase {
    const char* name;
    std::vector<Connection> crowd;
    std::string expected;
};

class GiveWayTest : public ::testing::TestWithParam<GiveWayCase> {};

TEST_P(GiveWayTest, ChoosesTheAddressThatGivesWay) {
    ZOR_GiveWay crowd;
    for (const Connection& c : GetParam().crowd) crowd.Add(c.address, c.ageMs, c.mayGo);
    EXPECT_EQ(crowd.Busiest(), GetParam().expected);
    EXPECT_EQ(crowd.Total(), GetParam().crowd.size());
}

INSTANTIATE_TEST_SUITE_P(
    Crowds, GiveWayTest,
    ::testing::Values(GiveWayCase{"Empty", {}, ""},
                      GiveWayCase{"MostConnectionsGoFirstHoweverYoung",
                                  {{"127.0.0.1", 9000}, {"127.0.0.9", 10}, {"127.0.0.9", 20}},
                                  "127.0.0.9"},
                      GiveWayCase{"OnATieTheOldestGoesNotTheFirstToSort",
                                  {{"127.0.0.1", 600}, {"127.0.0.10", 5000}, {"127.255.255.250", 9000}},
                                  "127.255.255.250"},
                      GiveWayCase{"OnATieOfSeveralEachTheOldestOfAllGoes",
                                  {{"10.0.0.1", 100}, {"10.0.0.1", 7000}, {"10.0.0.2", 3000}, {"10.0.0.2", 200}},
                                  "10.0.0.1"},
                      GiveWayCase{"OnlyConnectionsThatMayGoTellTheTie",
                                  {{"10.0.0.1", 9000, false}, {"10.0.0.1", 10}, {"10.0.0.2", 500}, {"10.0.0.2", 400}},
                                  "10.0.0.2"},
                      GiveWayCase{"AnIpv6Slash64IsOneAddress",
                                  {{"2001:db8:0:1::1", 100}, {"2001:db8:0:1::2", 100}, {"10.0.0.3", 9000}},
                                  "2001:db8:0:1::/64"},
                      GiveWayCase{"LocalPeersAreAddressesToo",
                                  {{"local:0", 800}, {"local:0", 900}, {"local:1000", 5000}},
                                  "local:0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GiveWayCountTest, ARememberedAddressGivesWayOnlyToARememberedNewcomer) {
    ZOR_GiveWay crowd;
    crowd.SetRemembered([](const std::string& key) { return key == "127.0.0.1" || key == "2001:db8:9:9::/64"; });
    for (int64_t age : {9000, 8000, 7000}) crowd.Add("127.0.0.1", age);
    crowd.Add("127.40.0.1", 10);
    EXPECT_EQ(crowd.Busiest("127.40.0.2"), "127.40.0.1");
    EXPECT_EQ(crowd.Busiest("2001:db8:9:9::5"), "127.0.0.1");
    crowd.Drop("127.40.0.1");
    EXPECT_EQ(crowd.Busiest("127.40.0.2"), "");
}

TEST(GiveWayCountTest, DroppedConnectionsNoLongerCount) {
    ZOR_GiveWay crowd;
    for (int64_t age : {100, 200, 300}) crowd.Add("127.0.0.2", age);
    crowd.Add("127.0.0.3", 50);
    crowd.Add("127.0.0.3", 60);
    EXPECT_EQ(crowd.Count("127.0.0.2"), 3u);
    EXPECT_EQ(crowd.Count("127.0.0.9"), 0u);
    EXPECT_EQ(crowd.Busiest(), "127.0.0.2");
    crowd.Drop("127.0.0.2");
    crowd.Drop("127.0.0.2");
    crowd.Drop("127.0.0.9");
    EXPECT_EQ(crowd.Count("127.0.0.2"), 1u);
    EXPECT_EQ(crowd.Total(), 3u);
    EXPECT_EQ(crowd.Busiest(), "127.0.0.3");
}

}  // namespace
