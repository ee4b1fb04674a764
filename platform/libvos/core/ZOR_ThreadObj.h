// Base of every worker thread: Lock starts it, Unlock signals the stop event
// and returns after the thread has ended. The owner keeps the status word;
// StartThread and StopThread are the start and stop of an owner that keeps
// it as stopped (10) and running (11).
#pragma once
#include <atomic>
#include <mutex>
#include <thread>
#include "core/ZOR_Object.h"
#include "core/ZOR_Sync.h"

class ZOR_ThreadObj : public ZOR_Object {
public:
    explicit ZOR_ThreadObj(int needCom = 0);
    // Stops a thread still running. A subclass whose ThreadFunc uses its own
    // members calls Unlock in its own destructor, before they are gone.
    ~ZOR_ThreadObj() override;
    ZOR_ThreadObj(const ZOR_ThreadObj&) = delete;
    ZOR_ThreadObj& operator=(const ZOR_ThreadObj&) = delete;

    // Clears the stop event and starts ThreadFunc on a new thread; 0 when the
    // thread is still running or cannot be started.
    virtual int Lock();
    // Sets the stop event and returns after the thread has ended; 1. Called
    // from the thread itself it only signals, and gives 0.
    virtual int Unlock(const char* sourceFile);
    virtual uint32_t ThreadFunc() = 0;

    // 1 when the status is 10 and no thread runs.
    int IsStartable() const;
    // Starts the thread when IsStartable: the status becomes 11, or 0 when the
    // thread cannot start. Else reports "<owner>::StartProcess: already
    // running" and gives 0 with the status and the thread unchanged.
    int StartThread(const char* owner);
    // When the status is 11 or a thread was started and not yet joined: sets
    // the stop event and returns after the thread has ended (Unlock); 1. Else
    // 0. The status is left to the owner.
    int StopThread(const char* sourceFile);

    // Sets the stop event and waits up to ms for the thread to end, without
    // joining it: 1 when no thread runs any more, 0 when it still runs.
    int RequestStop(uint32_t ms);
    // Waits on the stop event: 1 signalled, 15 time-out, 0 without a valid stop event.
    uint32_t Wait(uint32_t ms);
    ZOR_Event* GetStopEvent() { return &m_stop; }
    int IsRunning() const { return m_running.load(); }

    std::atomic<uint32_t> m_status{ZOR_STATUS_STOPPED};

protected:
    ZOR_Event m_stop{1, 0};

private:
    void Run();
    void Join();
    int HasThread();

    std::mutex m_ctl;  // serialises Lock and Unlock
    std::thread m_thread;
    std::atomic<std::thread::id> m_threadId{};
    std::atomic<int> m_running{0};
};
