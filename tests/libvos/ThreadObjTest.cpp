#include <gtest/gtest.h>
#include <atomic>
#include "core/ZOR_ThreadObj.h"

namespace {
// A worker loop as the servers write it: runs while the stop wait times out.
class LoopWorker : public ZOR_ThreadObj {
public:
    ~LoopWorker() override { Unlock(__FILE__); }
    uint32_t ThreadFunc() override {
        ++runs;
        started.Set();
        while (Wait(2) == ZOR_WAIT_TIMEOUT) ++turns;
        return 1;
    }
    std::atomic<int> runs{0};
    std::atomic<long> turns{0};
    ZOR_Event started{0, 0};
};

class OneShotWorker : public ZOR_ThreadObj {
public:
    ~OneShotWorker() override { Unlock(__FILE__); }
    uint32_t ThreadFunc() override { ++runs; return 1; }
    std::atomic<int> runs{0};
};
}  // namespace

TEST(ThreadObj, StartStopAndRestart) {
    LoopWorker w;
    ASSERT_TRUE(w.IsValid());
    EXPECT_EQ(w.m_status.load(), ZOR_STATUS_STOPPED);
    for (int round = 1; round <= 3; ++round) {
        ASSERT_EQ(w.Lock(), 1);
        ASSERT_EQ(w.started.Wait(2000), ZOR_WAIT_OBJECT);
        EXPECT_EQ(w.IsRunning(), 1);
        EXPECT_EQ(w.Wait(0), ZOR_WAIT_TIMEOUT);  // the stop event was cleared by the start
        EXPECT_EQ(w.Unlock(__FILE__), 1);
        EXPECT_EQ(w.IsRunning(), 0);  // Unlock returned after the end
        EXPECT_EQ(w.runs.load(), round);
    }
    EXPECT_EQ(w.m_status.load(), ZOR_STATUS_STOPPED);  // the owner keeps the status
}

TEST(ThreadObj, SecondStartWhileRunningIsRefused) {
    LoopWorker w;
    ASSERT_EQ(w.Lock(), 1);
    ASSERT_EQ(w.started.Wait(2000), ZOR_WAIT_OBJECT);
    EXPECT_EQ(w.Lock(), 0);
    w.Unlock(__FILE__);
    EXPECT_EQ(w.runs.load(), 1);
}

TEST(ThreadObj, ThreadThatEndedByItselfCanStartAgain) {
    OneShotWorker w;
    ASSERT_EQ(w.Lock(), 1);
    for (int i = 0; i < 2000 && w.IsRunning(); ++i) w.Wait(1);
    ASSERT_EQ(w.Lock(), 1);
    w.Unlock(__FILE__);
    EXPECT_EQ(w.runs.load(), 2);
}

TEST(ThreadObj, WaitResults) {
    OneShotWorker w;
    EXPECT_EQ(w.Wait(5), ZOR_WAIT_TIMEOUT);
    w.GetStopEvent()->Set();
    EXPECT_EQ(w.Wait(5), ZOR_WAIT_OBJECT);
    EXPECT_EQ(w.Unlock(__FILE__), 1);  // nothing running: returns at once
}

TEST(ThreadObj, DestructorStopsARunningThread) {
    auto* w = new LoopWorker();
    ASSERT_EQ(w->Lock(), 1);
    ASSERT_EQ(w->started.Wait(2000), ZOR_WAIT_OBJECT);
    delete w;  // must not hang or leave the thread behind
    SUCCEED();
}
