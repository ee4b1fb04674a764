// Failed logins: the wait per address, and the back-off over all addresses.
#include <gtest/gtest.h>
#include <string>
#include "protocol/ZOR_KvlLoginThrottle.h"

namespace {

TEST(LoginThrottleTest, EachAddressWaitsLongerWithEveryFailure) {
    ZOR_KvlLoginThrottle throttle;
    uint32_t failures = 0;
    EXPECT_EQ(throttle.Failed("10.0.0.1", &failures), 250u);
    EXPECT_EQ(throttle.Failed("10.0.0.1", &failures), 500u);
    EXPECT_EQ(failures, 2u);
    throttle.Succeeded("10.0.0.1");
    EXPECT_EQ(throttle.Failed("10.0.0.1", &failures), 250u);
    EXPECT_EQ(failures, 1u);
}

TEST(LoginThrottleTest, OneGuessFromEachOfManyAddressesBacksOffForAll) {
    ZOR_KvlLoginThrottle throttle;
    uint32_t failures = 0, last = 0;
    // A second's worth of failures costs each address its own wait only.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(throttle.Failed("10.0.1." + std::to_string(i), &failures), 250u) << i;
    // Past the rate, every failure waits for its turn: the waits grow, whoever guesses.
    for (int i = 0; i < 100; ++i) {
        uint32_t delay = throttle.Failed("10.0.2." + std::to_string(i), &failures);
        EXPECT_EQ(failures, 1u);
        EXPECT_GE(delay, last) << i;
        last = delay;
    }
    EXPECT_GE(last, ZOR_KvlLoginThrottle::kMaxGlobalDelay - 200);
    EXPECT_LE(last, ZOR_KvlLoginThrottle::kMaxGlobalDelay);
}

TEST(LoginThrottleTest, AnAddressHasOneLoginCheckedAtATime) {
    ZOR_KvlLoginThrottle throttle;
    ASSERT_TRUE(throttle.TryLogin("10.0.3.1"));
    EXPECT_FALSE(throttle.TryLogin("10.0.3.1"));  // still checked
    EXPECT_TRUE(throttle.TryLogin("10.0.3.2"));
    auto turn = throttle.FailedTurn("10.0.3.1");
    EXPECT_TRUE(turn.answered);
    EXPECT_EQ(turn.failures, 1u);
    EXPECT_GE(turn.waitMs, ZOR_KvlLoginThrottle::kFirstDelay - 1);
    EXPECT_FALSE(throttle.TryLogin("10.0.3.1"));  // its answer waits
    throttle.Succeeded("10.0.3.2");
    EXPECT_TRUE(throttle.TryLogin("10.0.3.2"));
}

TEST(LoginThrottleTest, TurnsOfAllAddressesLeaveOneAtATimeAndTheLateOnesGetNone) {
    ZOR_KvlLoginThrottle throttle;
    uint32_t answered = 0, last = 0;
    for (int i = 0; i < 120; ++i) {
        std::string address = "10.0.4." + std::to_string(i);
        ASSERT_TRUE(throttle.TryLogin(address));
        auto turn = throttle.FailedTurn(address);
        if (!turn.answered) {
            EXPECT_EQ(turn.waitMs, ZOR_KvlLoginThrottle::kMaxWait) << i;
            continue;
        }
        if (answered) {
            EXPECT_GE(turn.waitMs, last + 90) << i;
        }
        last = turn.waitMs;
        ++answered;
    }
    // From the first wait to the longest one, one turn per tenth of a second.
    EXPECT_GE(answered, 76u);
    EXPECT_LE(answered, 79u);
}

}  // namespace
