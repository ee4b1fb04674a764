// Events, mutexes and semaphores. Waits take milliseconds (ZOR_INFINITE: no
// limit) and return 1 (ZOR_WAIT_OBJECT) when obtained, 15 (ZOR_WAIT_TIMEOUT) on
// time-out; a wrapper without its object returns 0.
#pragma once
#include <memory>
#include "core/ZOR_Object.h"
#include "core/ZOR_ThreadSafety.h"
#include "core/ZOR_Types.h"

class ZOR_VirtualSync : public ZOR_Object {
public:
    virtual uint32_t Wait(uint32_t ms) = 0;
};

class ZOR_VirtualEvent : public ZOR_VirtualSync {
public:
    virtual int Set() = 0;
    virtual int Reset() = 0;
    virtual int IsSet() = 0;  // non-blocking test; does not consume an auto-reset event
};

// Recursive: the owning thread may lock again and unlocks as often as it locked.
// Only the owner can unlock.
class ZOR_VirtualMutex : public ZOR_VirtualSync {
public:
    virtual int Unlock() = 0;
};

class ZOR_VirtualSemaphore : public ZOR_VirtualSync {
public:
    virtual int Release() = 0;  // 0 when the count is already at its maximum
    virtual uint32_t GetCount() = 0;
};

// Each returns NULL when the object cannot be made (a semaphore also when
// maximum is 0 or initial exceeds it).
ZOR_VirtualEvent* ZOR_CreateEvent(int manualReset, int initiallySet);
ZOR_VirtualMutex* ZOR_CreateMutex();
ZOR_VirtualSemaphore* ZOR_CreateSemaphore(uint32_t initial, uint32_t maximum);

class ZOR_Event : public ZOR_Object {
public:
    explicit ZOR_Event(int manualReset = 1, int initiallySet = 0);
    uint32_t Wait(uint32_t ms);
    int Set();
    int Reset();
    int IsSet();

private:
    std::unique_ptr<ZOR_VirtualEvent> m_event;
};

// A lock for the thread-safety analysis (core/ZOR_ThreadSafety.h) when it is
// taken with ZOR_MutexLock; Lock and Unlock themselves are not followed.
class ZOR_CAPABILITY("mutex") ZOR_Mutex : public ZOR_Object {
public:
    ZOR_Mutex();
    uint32_t Lock(uint32_t ms = ZOR_INFINITE);
    int Unlock();

private:
    std::unique_ptr<ZOR_VirtualMutex> m_mutex;
};

class ZOR_Semaphore : public ZOR_Object {
public:
    ZOR_Semaphore(uint32_t initial, uint32_t maximum);
    uint32_t Wait(uint32_t ms);
    int Release();
    uint32_t GetCount();

private:
    std::unique_ptr<ZOR_VirtualSemaphore> m_sem;
};

// Scoped lock over a ZOR_Mutex; unlocks only what it obtained.
class ZOR_SCOPED_CAPABILITY ZOR_MutexLock {
public:
    explicit ZOR_MutexLock(ZOR_Mutex& m) ZOR_ACQUIRE(m) ZOR_NO_THREAD_SAFETY_ANALYSIS
        : m_mutex(m),
          m_locked(m.Lock(ZOR_INFINITE) == ZOR_WAIT_OBJECT) {}
    ~ZOR_MutexLock() ZOR_RELEASE() ZOR_NO_THREAD_SAFETY_ANALYSIS {
        if (m_locked) m_mutex.Unlock();
    }
    ZOR_MutexLock(const ZOR_MutexLock&) = delete;
    ZOR_MutexLock& operator=(const ZOR_MutexLock&) = delete;
    bool IsLocked() const { return m_locked; }

private:
    ZOR_Mutex& m_mutex;
    bool m_locked;
};
