// Base of every worker thread: Lock starts it, Unlock signals the stop event
// and returns after the thread has ended. The owner keeps the status word.
#pragma once
#include <atomic>
#include <thread>
#include "ZOR_Object.h"
#include "ZOR_Sync.h"

class ZOR_ThreadObj : public ZOR_Object {
public:
    explicit ZOR_ThreadObj(int needCom = 0);
    ~ZOR_ThreadObj() override;  // stops a thread still running

    virtual int Lock();                        // starts the thread; 0 when it cannot start
    virtual int Unlock(const char* sourceFile); // stops and joins; 1
    virtual uint32_t ThreadFunc() = 0;

    // Waits on the stop event: 1 signalled, 15 time-out, 0 without a valid stop event.
    uint32_t Wait(uint32_t ms);
    ZOR_Event* GetStopEvent() { return &m_stop; }
    int IsRunning() const { return m_running.load(); }

    std::atomic<uint32_t> m_status{ZOR_STATUS_STOPPED};

protected:
    ZOR_Event m_stop{1, 0};

private:
    std::thread m_thread;
    std::atomic<int> m_running{0};
};
