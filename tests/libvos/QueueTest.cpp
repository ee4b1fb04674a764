/*
 * Checks two bounded queues for first-in, first-out order, for refusing a push when full and for
 * reporting an empty queue. Push and pop return 1 on success and 0 otherwise; ZOR_DataQueue's pop
 * also takes a time-out and is run with several threads, the ring queue with one.
 */
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>
#include "core/ZOR_DataQueue.h"
#include "core/ZOR_FastDataQueue.h"

TEST(DataQueue, ItemsLeaveInTheOrderTheyCame) {
    ZOR_DataQueue<uint32_t> q(10);
    ASSERT_TRUE(q.IsValid());
    for (uint32_t i = 1; i <= 3; ++i) ASSERT_EQ(q.PushItem(i), 1);
    uint32_t v = 0;
    for (uint32_t i = 1; i <= 3; ++i) {
        ASSERT_EQ(q.PopItem(&v, 0), 1);
        EXPECT_EQ(v, i);
    }
    EXPECT_EQ(q.PopItem(&v, 10), 0);  // time-out, nothing left
}

TEST(DataQueue, FullQueueRefusesThePushAndStrandsNothing) {
    ZOR_DataQueue<uint32_t> q(2);
    EXPECT_EQ(q.PushItem(1), 1);
    EXPECT_EQ(q.PushItem(2), 1);
    EXPECT_EQ(q.PushItem(3), 0);
    EXPECT_EQ(q.GetCount(), 2u);
    uint32_t v = 0;
    ASSERT_EQ(q.PopItem(&v, 0), 1);
    EXPECT_EQ(v, 1u);
    // The refused 3 must leave no trace: with 1 popped and 4 pushed, the queue holds 2 and 4.
    EXPECT_EQ(q.PushItem(4), 1);
    ASSERT_EQ(q.PopItem(&v, 0), 1);
    EXPECT_EQ(v, 2u);
    ASSERT_EQ(q.PopItem(&v, 0), 1);
    EXPECT_EQ(v, 4u);
    EXPECT_EQ(q.GetCount(), 0u);
}

TEST(DataQueue, SeveralProducersOneConsumer) {
    constexpr uint32_t kProducers = 4, kEach = 500;
    ZOR_DataQueue<uint32_t> q(64);
    std::vector<std::thread> producers;
    for (uint32_t p = 0; p < kProducers; ++p)
        producers.emplace_back([&q, p] {
            for (uint32_t n = 0; n < kEach; ++n) {
                // The item carries its producer: 1203 / 500 gives producer 2, whose n was 203.
                uint32_t item = p * kEach + n;
                while (!q.PushItem(item)) std::this_thread::yield();  // full: try again
            }
        });
    std::vector<uint32_t> last(kProducers, 0);
    // Producer 0 starts with item 0, which is not greater than the initial last[0], so a first
    // item must skip the order check.
    std::vector<bool> seenAny(kProducers, false);
    std::set<uint32_t> seen;
    uint32_t v = 0;
    // Draining comes before the joins, since 2000 items do not fit in 64 places and a producer
    // spins while the queue is full.
    while (seen.size() < kProducers * kEach && q.PopItem(&v, 2000)) {
        uint32_t p = v / kEach;
        if (seenAny[p]) {
            EXPECT_GT(v, last[p]) << "items of one producer out of order";
        }
        seenAny[p] = true;
        last[p] = v;
        seen.insert(v);
    }
    for (auto& t : producers) t.join();
    EXPECT_EQ(seen.size(), size_t(kProducers * kEach));
    EXPECT_EQ(q.PopItem(&v, 0), 0);
}

TEST(FastDataQueue, RingKeepsOrderAcrossTheWrap) {
    ZOR_FastDataQueue<int> q(3);
    ASSERT_TRUE(q.IsValid());
    int v = 0;
    EXPECT_EQ(q.PopItem(&v), 0);
    // Ten items pass through three places, so the positions must wrap.
    for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(q.PushItem(round * 10 + 1), 1);
        EXPECT_EQ(q.PushItem(round * 10 + 2), 1);
        ASSERT_EQ(q.PopItem(&v), 1);
        EXPECT_EQ(v, round * 10 + 1);
        ASSERT_EQ(q.PopItem(&v), 1);
        EXPECT_EQ(v, round * 10 + 2);
    }
    EXPECT_EQ(q.PushItem(1), 1);
    EXPECT_EQ(q.PushItem(2), 1);
    EXPECT_EQ(q.PushItem(3), 1);
    EXPECT_EQ(q.PushItem(4), 0);  // full
    EXPECT_EQ(q.GetCount(), 3u);
}

TEST(FastDataQueue, ZeroCapacityIsInvalid) {
    ZOR_FastDataQueue<int> q(0);
    int v = 0;
    EXPECT_FALSE(q.IsValid());
    EXPECT_EQ(q.PushItem(1), 0);
    EXPECT_EQ(q.PopItem(&v), 0);
}
