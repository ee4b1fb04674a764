// The login brake: turns before any compare, their order, the bound of the
// waiting logins, addresses as the brake counts them, the answer's wait, the
// addresses it remembers and their store.
#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "hostroot/ScopedTempDir.h"
#include "protocol/ZOR_KvlLoginThrottle.h"

namespace {

using Brake = ZOR_KvlLoginThrottle;

// Takes the turns a fresh brake gives at once, so that the next ones are given in order.
void UseTheBurst(Brake* brake) {
    for (int i = 0; i < 2; ++i) EXPECT_EQ(brake->Poll(brake->Enter("10.9.9.9", false)).state, Brake::kCheck);
}

// The tickets in the order the brake gives them their turns.
std::vector<uint64_t> TurnOrder(Brake* brake, std::vector<uint64_t> tickets) {
    std::vector<uint64_t> order;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!tickets.empty() && std::chrono::steady_clock::now() < deadline) {
        uint32_t wait = Brake::kMaxPoll;
        for (auto it = tickets.begin(); it != tickets.end();) {
            Brake::Turn turn = brake->Poll(*it);
            if (turn.state == Brake::kWait) {
                wait = std::min(wait, turn.waitMs);
                ++it;
                continue;
            }
            if (turn.state == Brake::kCheck) order.push_back(*it);
            it = tickets.erase(it);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(wait, 20)));
    }
    return order;
}

TEST(LoginThrottleTest, TheAnswerToAFailureWaitsLongerWithEveryFailureFromTheAddress) {
    const struct { uint32_t failures, ms; } cases[] = {{1, 250}, {2, 500}, {3, 1000}, {5, 4000}, {40, 4000}};
    for (const auto& c : cases) EXPECT_EQ(Brake::AnswerDelay(c.failures), c.ms) << c.failures;
    Brake brake;
    EXPECT_EQ(brake.Failed("10.0.0.1"), 1u);
    EXPECT_EQ(brake.Failed("10.0.0.1"), 2u);
    EXPECT_EQ(brake.Failed("10.0.0.2"), 1u);
}

TEST(LoginThrottleTest, TurnsLeaveTenASecondHoweverManyAsk) {
    Brake brake;
    std::vector<uint64_t> tickets;
    for (int i = 0; i < 60; ++i) {
        std::string address = "10.0.1." + std::to_string(i);
        brake.Failed(address);
        tickets.push_back(brake.Enter(address, true));
    }
    auto start = std::chrono::steady_clock::now();
    size_t turns = 0;
    for (uint64_t t : tickets) turns += brake.Poll(t).state == Brake::kCheck;
    EXPECT_EQ(turns, 2u);  // the burst; the rest wait
    std::vector<uint64_t> waiting(tickets.begin() + 2, tickets.begin() + 20);
    auto order = TurnOrder(&brake, waiting);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // Later logins in the order they came, 100 ms apart (all before the 18 asked for are served first).
    EXPECT_EQ(order, waiting);
    EXPECT_GE(ms, 1700);
}

TEST(LoginThrottleTest, AddressesWithoutFailuresGoFirstAndNewConnectionsBeforeRetries) {
    Brake brake;
    brake.Failed("10.0.2.1");
    brake.Failed("10.0.2.2");
    UseTheBurst(&brake);
    uint64_t retry = brake.Enter("10.0.2.1", true);
    uint64_t fresh = brake.Enter("10.0.2.2", false);
    uint64_t clean = brake.Enter("10.0.2.3", false);
    // Of the addresses without failures the newest goes first: a crowd that came before holds it up not.
    uint64_t newest = brake.Enter("10.0.2.4", false);
    EXPECT_EQ(TurnOrder(&brake, {retry, fresh, clean, newest}), (std::vector<uint64_t>{newest, clean, fresh, retry}));
}

TEST(LoginThrottleTest, TheAddressesOfOneIpv6Slash64AreOneAddress) {
    Brake brake;
    UseTheBurst(&brake);
    // Many addresses of one /64 hold most of a full queue: the last of them gives way.
    std::vector<uint64_t> crowd;
    for (size_t i = 1; i < Brake::kMaxWaiting; ++i)
        crowd.push_back(brake.Enter("2001:db8:0:1::" + std::to_string(i), false));
    uint64_t lone = brake.Enter("2001:db8:0:2::1", false);
    for (uint64_t t : crowd) ASSERT_NE(t, 0u);
    ASSERT_NE(lone, 0u);
    EXPECT_EQ(brake.Enter("2001:db8:0:1:ffff:ffff:ffff:ffff", false), 0u);
    EXPECT_NE(brake.Enter("2001:db8:0:3::1", false), 0u);
    EXPECT_EQ(brake.Poll(crowd.back()).state, Brake::kNoTurn);
    EXPECT_EQ(brake.Poll(lone).state, Brake::kWait);
    EXPECT_TRUE(brake.IsWaiting("2001:db8:0:1::abcd"));
}

TEST(LoginThrottleTest, AFullQueueLetsTheAddressHoldingMostGiveWayAndRefusesItsNext) {
    Brake brake;
    UseTheBurst(&brake);
    std::vector<uint64_t> flood;
    for (size_t i = 0; i < Brake::kMaxWaiting; ++i) flood.push_back(brake.Enter("10.0.3.1", false));
    for (uint64_t t : flood) ASSERT_NE(t, 0u);
    EXPECT_EQ(brake.Enter("10.0.3.1", false), 0u);  // its turn would come too late: no turn
    EXPECT_TRUE(brake.IsWaiting("10.0.3.1"));
    uint64_t other = brake.Enter("10.0.3.2", false);
    ASSERT_NE(other, 0u);
    EXPECT_EQ(brake.Poll(flood.back()).state, Brake::kNoTurn);
    EXPECT_EQ(brake.Poll(other).state, Brake::kWait);
    EXPECT_FALSE(brake.IsWaiting("10.0.3.3"));
}

TEST(LoginThrottleTest, AFullQueueOfTiedLoginsLetsItsOldestGiveWayNeverTheNewcomer) {
    // A full queue of logins from addresses of one kind each (quiet, or each
    // failed once); a newcomer of the same kind, from 127.0.0.1, which sorts first.
    const struct {
        const char* name;
        bool failedBefore;
    } cases[] = {{"quiet addresses", false}, {"addresses that failed", true}};
    for (const auto& c : cases) {
        Brake brake;
        UseTheBurst(&brake);
        std::vector<uint64_t> room;
        for (size_t i = 0; i < Brake::kMaxWaiting; ++i) {
            std::string address = "10.0.4." + std::to_string(i + 1);
            if (c.failedBefore) brake.Failed(address);
            room.push_back(brake.Enter(address, false));
            ASSERT_NE(room.back(), 0u) << c.name;
        }
        if (c.failedBefore) brake.Failed("127.0.0.1");
        uint64_t newcomer = brake.Enter("127.0.0.1", false);
        ASSERT_NE(newcomer, 0u) << c.name;
        EXPECT_EQ(brake.Poll(room.front()).state, Brake::kNoTurn) << c.name;
        for (size_t i = 1; i < room.size(); ++i) EXPECT_NE(brake.Poll(room[i]).state, Brake::kNoTurn) << c.name << i;
        EXPECT_NE(brake.Poll(newcomer).state, Brake::kNoTurn) << c.name;
    }
}

// A remembered address goes before a queue of fresh quiet addresses that
// came after it and before it; one that fails goes back among the others.
TEST(LoginThrottleTest, ARememberedAddressGoesBeforeFreshAddressesUntilItFails) {
    const struct {
        const char* name;
        bool failsAfter;
    } cases[] = {{"remembered", false}, {"failed since", true}};
    for (const auto& c : cases) {
        Brake brake;
        brake.Succeeded("127.0.0.1");
        if (c.failsAfter) brake.Failed("127.0.0.1");
        EXPECT_EQ(brake.IsRemembered("127.0.0.1"), !c.failsAfter) << c.name;
        UseTheBurst(&brake);
        std::vector<uint64_t> fresh;
        for (int i = 0; i < 5; ++i) fresh.push_back(brake.Enter("127.30.0." + std::to_string(i + 1), false));
        uint64_t admin = brake.Enter("127.0.0.1", false);
        fresh.push_back(brake.Enter("127.30.1.1", false));
        std::vector<uint64_t> all = fresh;
        all.push_back(admin);
        std::vector<uint64_t> order = TurnOrder(&brake, all);
        ASSERT_EQ(order.size(), all.size()) << c.name;
        if (c.failsAfter) EXPECT_EQ(order.back(), admin) << c.name;  // busy: after every quiet address
        else EXPECT_EQ(order.front(), admin) << c.name;
    }
}

// A full queue of fresh addresses gives way to a remembered one; a fresh
// newcomer never makes the remembered one's login give way.
TEST(LoginThrottleTest, AFullQueueOfFreshAddressesGivesWayToARememberedOne) {
    Brake brake;
    brake.Succeeded("2001:db8:7:7::1");
    UseTheBurst(&brake);
    std::vector<uint64_t> room;
    for (size_t i = 0; i < Brake::kMaxWaiting - 1; ++i)
        room.push_back(brake.Enter("127.31." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1), false));
    // Another address of the same /64 is the same host.
    uint64_t admin = brake.Enter("2001:db8:7:7:abcd::2", false);
    ASSERT_NE(admin, 0u);
    for (int i = 0; i < 20; ++i) brake.Enter("127.32.0." + std::to_string(i + 1), false);
    EXPECT_EQ(brake.Poll(admin).state, Brake::kWait);
}

// The remembered addresses outlive the brake in its store; those older than
// 30 days, and lines that are no address, are not taken back.
TEST(LoginThrottleTest, RememberedAddressesAreKeptInTheStoreForThirtyDays) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.Ok());
    const std::string store = dir.Path() + "/" + Brake::kStoreName;
    {
        Brake brake;
        brake.SetStore(store);
        brake.Succeeded("127.0.0.1");
        brake.Succeeded("2001:db8:5:5::9");
        brake.Succeeded("10.1.1.1");
        brake.Failed("10.1.1.1");
    }
    ASSERT_EQ(std::filesystem::status(store).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    {
        std::ofstream more(store, std::ios::app);
        more << "10.2.2.2 " << now - 31 * 24 * 3600 << "\n"
             << "10.3.3.3 " << now - 29 * 24 * 3600 << "\n"
             << "not-an-address " << now << "\n";
    }
    Brake again;
    again.SetStore(store);
    const struct {
        const char* address;
        bool remembered;
    } cases[] = {{"127.0.0.1", true}, {"2001:db8:5:5::1", true}, {"10.1.1.1", false}, {"10.2.2.2", false},
                 {"10.3.3.3", true},  {"not-an-address", false}, {"127.0.0.2", false}};
    for (const auto& c : cases) EXPECT_EQ(again.IsRemembered(c.address), c.remembered) << c.address;
}

TEST(LoginThrottleTest, AnIpv6AddressCountsByItsSlash64) {
    const struct {
        const char* address;
        const char* key;
    } cases[] = {
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff::1", "2001:db8:1:2::/64"},
        {"::1", "::/64"},
        {"::ffff:127.0.0.5", "127.0.0.5"},
        {"127.0.0.5", "127.0.0.5"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Brake::KeyOf(c.address), c.key) << c.address;
}

}  // namespace
