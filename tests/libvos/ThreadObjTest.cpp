#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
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
        if (ended) *ended = true;
        return 1;
    }
    std::atomic<int> runs{0};
    std::atomic<long> turns{0};
    ZOR_Event started{0, 0};
    std::shared_ptr<std::atomic<bool>> ended;  // set as the thread ends
};

class OneShotWorker : public ZOR_ThreadObj {
public:
    ~OneShotWorker() override { Unlock(__FILE__); }
    uint32_t ThreadFunc() override {
        ++runs;
        return 1;
    }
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
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto* w = new LoopWorker();
    w->ended = ended;
    ASSERT_EQ(w->Lock(), 1);
    ASSERT_EQ(w->started.Wait(2000), ZOR_WAIT_OBJECT);
    // The delete runs on a thread of its own, so that a destructor that does
    // not stop the worker fails here instead of hanging the test.
    std::packaged_task<void()> destroy([w] { delete w; });
    std::future<void> destroyed = destroy.get_future();
    std::thread deleter(std::move(destroy));
    if (destroyed.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        w->GetStopEvent()->Set();  // free the worker, and so the delete
        if (destroyed.wait_for(std::chrono::seconds(5)) == std::future_status::ready) deleter.join();
        else deleter.detach();
        FAIL() << "the destructor did not stop the running thread";
    }
    deleter.join();
    EXPECT_TRUE(ended->load());  // the thread ended before the delete returned
}
