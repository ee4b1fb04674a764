#include <gtest/gtest.h>
#include <atomic>
#include "core/ZOR_ThreadObj.h"
#include "harnesses/ReportCapture.h"

namespace {
// A worker whose owner keeps the status as stopped (10) and running (11).
class OwnedWorker : public ZOR_ThreadObj {
public:
    ~OwnedWorker() override { StopThread(__FILE__); }
    uint32_t ThreadFunc() override {
        ++runs;
        started.Set();
        while (Wait(2) == ZOR_WAIT_TIMEOUT) {
        }
        return 1;
    }
    std::atomic<int> runs{0};
    ZOR_Event started{0, 0};
};
}  // namespace

TEST(ThreadObjStartStop, SecondStartWhileRunningIsRefused) {
    ReportCapture reports;
    OwnedWorker w;
    ASSERT_EQ(w.StartThread("OwnedWorker"), 1);
    ASSERT_EQ(w.started.Wait(2000), ZOR_WAIT_OBJECT);
    EXPECT_EQ(w.m_status.load(), ZOR_STATUS_RUNNING);
    EXPECT_EQ(w.StartThread("OwnedWorker"), 0);
    EXPECT_TRUE(reports.Contains("OwnedWorker::StartProcess: already running"));
    // Even with the status set back by hand, a running thread is not started twice.
    w.m_status.store(ZOR_STATUS_STOPPED);
    EXPECT_EQ(w.StartThread("OwnedWorker"), 0);
    EXPECT_EQ(w.IsRunning(), 1);
    EXPECT_EQ(w.m_status.load(), ZOR_STATUS_STOPPED);
    EXPECT_EQ(w.StopThread(__FILE__), 1);
    EXPECT_EQ(w.runs.load(), 1);
}

TEST(ThreadObjStartStop, StopTwiceStopsOnceAndLeavesTheStatus) {
    OwnedWorker w;
    ASSERT_EQ(w.StartThread("OwnedWorker"), 1);
    ASSERT_EQ(w.started.Wait(2000), ZOR_WAIT_OBJECT);
    EXPECT_EQ(w.StopThread(__FILE__), 1);
    EXPECT_EQ(w.IsRunning(), 0);                       // returned after the end
    EXPECT_EQ(w.m_status.load(), ZOR_STATUS_RUNNING);  // the owner sets it back
    w.m_status.store(ZOR_STATUS_STOPPED);
    EXPECT_EQ(w.StopThread(__FILE__), 0);
    // Startable again after the owner's reset; the stop event was cleared.
    ASSERT_EQ(w.StartThread("OwnedWorker"), 1);
    ASSERT_EQ(w.started.Wait(2000), ZOR_WAIT_OBJECT);
    EXPECT_EQ(w.Wait(0), ZOR_WAIT_TIMEOUT);
    EXPECT_EQ(w.StopThread(__FILE__), 1);
    EXPECT_EQ(w.runs.load(), 2);
}

TEST(ThreadObjStartStop, StopBeforeStartDoesNothing) {
    OwnedWorker w;
    EXPECT_EQ(w.StopThread(__FILE__), 0);
    EXPECT_EQ(w.m_status.load(), ZOR_STATUS_STOPPED);
    ASSERT_EQ(w.StartThread("OwnedWorker"), 1);
    ASSERT_EQ(w.started.Wait(2000), ZOR_WAIT_OBJECT);
    EXPECT_EQ(w.StopThread(__FILE__), 1);
    EXPECT_EQ(w.runs.load(), 1);
}
