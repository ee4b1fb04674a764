/*
 * Checks events, mutexes and semaphores alone and between threads. Tests that wake sleepers start
 * them through Waiters, let Settled confirm that they sleep, then signal and count who woke. Waits
 * of zero milliseconds serve as a probe of the current state. The limits on the waits keep most
 * failures from hanging the run.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>
#include "core/ZOR_Sync.h"
#include "harnesses/ReportCapture.h"
#include "waits/ThreadStates.h"
#include "waits/WaitUntil.h"

namespace {
using Ms = std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Whole milliseconds, rounded down, which is why the tests ask for one less than the time they
// waited.
long ElapsedMs(SteadyClock::time_point since) {
    return long(std::chrono::duration_cast<Ms>(SteadyClock::now() - since).count());
}

// Threads that each run one wait; Settled tells when every one of them is
// asleep in the kernel or has ended, so that a test can wake them from
// their wait instead of guessing when they have got there.
class Waiters {
public:
    // The slots are sized once and set to 0 before a thread starts, because the threads write into
    // them by index; 0 means that a thread has not reported its id yet. Each thread gets its own
    // copy of wait, but whatever that captured by reference must outlive the threads.
    Waiters(int count, const std::function<void()>& wait) : m_tids(count) {
        for (auto& tid : m_tids) tid = 0;
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, i, wait] {
                m_tids[i] = CurrentThreadId();
                wait();
            });
    }
    // Joining here covers a test that leaves early on a failed ASSERT: destroying a joinable
    // std::thread would end the whole program. Declare the waited object before the Waiters, so
    // that it is destroyed after the join.
    ~Waiters() { Join(); }

    bool Settled() {
        return WaitUntil([this] {
            for (const auto& tid : m_tids)
                if (tid == 0 || !ThreadAsleepOrGone(tid)) return false;
            return true;
        });
    }
    // May be called again, as the destructor does after an explicit join; threads already joined
    // are skipped.
    void Join() {
        for (auto& t : m_threads)
            if (t.joinable()) t.join();
    }

private:
    std::vector<std::atomic<pid_t>> m_tids;
    std::vector<std::thread> m_threads;
};
}  // namespace

TEST(Event, ManualStaysSetAutoIsConsumedOnce) {
    // The first argument selects manual reset, the second the initial state.
    ZOR_Event manual(1, 0);
    ZOR_Event autoEv(0, 1);
    ASSERT_TRUE(manual.IsValid());
    EXPECT_EQ(manual.Wait(0), ZOR_WAIT_TIMEOUT);
    manual.Set();
    EXPECT_EQ(manual.Wait(0), ZOR_WAIT_OBJECT);
    EXPECT_EQ(manual.Wait(0), ZOR_WAIT_OBJECT);
    manual.Reset();
    EXPECT_EQ(manual.IsSet(), 0);
    EXPECT_EQ(manual.Wait(0), ZOR_WAIT_TIMEOUT);

    EXPECT_EQ(autoEv.IsSet(), 1);  // the test does not consume it
    EXPECT_EQ(autoEv.Wait(0), ZOR_WAIT_OBJECT);
    EXPECT_EQ(autoEv.Wait(0), ZOR_WAIT_TIMEOUT);
}

TEST(Event, TimedWaitTimesOutAfterItsTime) {
    ZOR_Event ev(1, 0);
    auto start = SteadyClock::now();
    EXPECT_EQ(ev.Wait(30), ZOR_WAIT_TIMEOUT);
    EXPECT_GE(ElapsedMs(start), 29);
}

TEST(Event, ManualSetWakesEveryWaiter) {
    ZOR_Event ev(1, 0);
    std::atomic<int> woken{0};
    Waiters waiters(4, [&] {
        if (ev.Wait(10000) == ZOR_WAIT_OBJECT) ++woken;
    });
    ASSERT_TRUE(waiters.Settled());
    ev.Set();
    EXPECT_TRUE(WaitUntil([&] { return woken.load() == 4; }));  // long before their time-out
    waiters.Join();
    EXPECT_EQ(woken.load(), 4);
}

TEST(Event, AutoSetReleasesExactlyOneWaiter) {
    ZOR_Event ev(0, 0);
    std::atomic<int> woken{0}, timedOut{0};
    // The conditional yields a reference to one of the two counters, and that one is incremented.
    Waiters waiters(3, [&] { (ev.Wait(5000) == ZOR_WAIT_OBJECT ? woken : timedOut)++; });
    for (int set = 1; set <= 3; ++set) {
        ASSERT_TRUE(waiters.Settled());
        ev.Set();
        EXPECT_TRUE(WaitUntil([&] { return woken.load() >= set; }));
        // Settling again gives a second waiter, wrongly woken, the time to count itself before the
        // exact check.
        EXPECT_TRUE(waiters.Settled());
        EXPECT_EQ(woken.load(), set);  // the others sleep on
        EXPECT_EQ(ev.IsSet(), 0);
    }
    waiters.Join();
    EXPECT_EQ(timedOut.load(), 0);
}

TEST(Mutex, TimedLockWaitsForTheOwner) {
    ZOR_Mutex m;
    ASSERT_TRUE(m.IsValid());
    ASSERT_EQ(m.Lock(), ZOR_WAIT_OBJECT);
    // Plain integers will do, since the other thread writes them and this one reads them only
    // after the join.
    uint32_t whileHeld = 0, afterRelease = 0;
    ZOR_Event tried(1, 0);
    std::thread other([&] {
        auto start = SteadyClock::now();
        whileHeld = m.Lock(20);
        EXPECT_GE(ElapsedMs(start), 19);
        tried.Set();
        afterRelease = m.Lock(2000);
        m.Unlock();
    });
    // The mutex stays held until the 20 ms attempt is over, so that attempt must time out and only
    // the second can succeed.
    tried.Wait(ZOR_INFINITE);
    m.Unlock();
    other.join();
    EXPECT_EQ(whileHeld, ZOR_WAIT_TIMEOUT);
    EXPECT_EQ(afterRelease, ZOR_WAIT_OBJECT);
}

TEST(Mutex, OwnerMayLockAgainAndOnlyOwnerUnlocks) {
    ZOR_Mutex m;
    ASSERT_EQ(m.Lock(), ZOR_WAIT_OBJECT);
    // The owner's second lock succeeds at once and has to be matched by a second unlock.
    ASSERT_EQ(m.Lock(0), ZOR_WAIT_OBJECT);
    int strangerUnlock = -1;
    uint32_t strangerLock = 0;
    // Each helper thread is joined in the same statement, so the steps run strictly in order
    // although they come from different threads.
    std::thread([&] {
        strangerUnlock = m.Unlock();
        strangerLock = m.Lock(0);
    }).join();
    EXPECT_EQ(strangerUnlock, 0);
    EXPECT_EQ(strangerLock, ZOR_WAIT_TIMEOUT);
    EXPECT_EQ(m.Unlock(), 1);
    std::thread([&] { strangerLock = m.Lock(0); }).join();
    EXPECT_EQ(strangerLock, ZOR_WAIT_TIMEOUT);  // still held once
    EXPECT_EQ(m.Unlock(), 1);
    EXPECT_EQ(m.Unlock(), 0);  // not held any more
    std::thread([&] {
        strangerLock = m.Lock(0);
        if (strangerLock == ZOR_WAIT_OBJECT) m.Unlock();
    }).join();
    EXPECT_EQ(strangerLock, ZOR_WAIT_OBJECT);
}

TEST(Mutex, ExcludesOtherThreads) {
    ZOR_Mutex m;
    // Deliberately not atomic: 4 threads times 2000 additions reach 8000 only if the mutex
    // prevents lost updates.
    long counter = 0;
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            for (int n = 0; n < 2000; ++n) {
                ZOR_MutexLock lock(m);
                ++counter;
            }
        });
    for (auto& t : workers) t.join();
    EXPECT_EQ(counter, 8000);
}

TEST(Semaphore, ReleasePastMaximumFailsAndKeepsCount) {
    // Starts at 1 of 2. The first release reaches 2, the second is refused, and exactly two waits
    // then pass.
    ZOR_Semaphore s(1, 2);
    ASSERT_TRUE(s.IsValid());
    EXPECT_EQ(s.Release(), 1);
    EXPECT_EQ(s.Release(), 0);
    EXPECT_EQ(s.GetCount(), 2u);
    EXPECT_EQ(s.Wait(0), ZOR_WAIT_OBJECT);
    EXPECT_EQ(s.Wait(0), ZOR_WAIT_OBJECT);
    EXPECT_EQ(s.Wait(10), ZOR_WAIT_TIMEOUT);
    EXPECT_EQ(s.Release(), 1);
}

TEST(Semaphore, EachReleaseWakesOneWaiter) {
    ZOR_Semaphore s(0, 10);
    std::atomic<int> got{0};
    Waiters waiters(3, [&] {
        if (s.Wait(10000) == ZOR_WAIT_OBJECT) ++got;
    });
    ASSERT_TRUE(waiters.Settled());
    for (int i = 0; i < 3; ++i) s.Release();
    EXPECT_TRUE(WaitUntil([&] { return got.load() == 3; }));  // long before their time-out
    waiters.Join();
    EXPECT_EQ(got.load(), 3);
    EXPECT_EQ(s.GetCount(), 0u);
}

TEST(Semaphore, ImpossibleLimitsAreRefusedWithTheMessage) {
    struct Case {
        // A maximum of zero, and an initial count above the maximum.
        uint32_t initial, maximum;
    } cases[] = {{0, 0}, {3, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(ZOR_CreateSemaphore(c.initial, c.maximum), nullptr);
        // Capturing starts after the creator call, so the message found must come from the
        // constructor below.
        ReportCapture reports;
        ZOR_Semaphore s(c.initial, c.maximum);
        EXPECT_FALSE(s.IsValid());
        EXPECT_TRUE(reports.Contains("Cannot create ZOR_VirtualSemaphore"));
        EXPECT_EQ(s.Wait(0), 0u);
        EXPECT_EQ(s.Release(), 0);
    }
}

TEST(Sync, CreatorsGiveValidObjects) {
    std::unique_ptr<ZOR_VirtualEvent> ev(ZOR_CreateEvent(0, 1));
    std::unique_ptr<ZOR_VirtualMutex> mu(ZOR_CreateMutex());
    std::unique_ptr<ZOR_VirtualSemaphore> se(ZOR_CreateSemaphore(0, 1));
    ASSERT_TRUE(ev && mu && se);
    EXPECT_EQ(ev->Wait(0), ZOR_WAIT_OBJECT);
    EXPECT_EQ(mu->Wait(0), ZOR_WAIT_OBJECT);
    // A successful wait on the mutex takes it, so it is released before its pointer destroys it.
    EXPECT_EQ(mu->Unlock(), 1);
    EXPECT_EQ(se->Wait(0), ZOR_WAIT_TIMEOUT);
}
