// Holds a lock (ZOR_PlainMutex, ZOR_RecursiveMutex) from its construction to
// its end; Unlock and Lock give it back early and take it again.
#pragma once
#include "core/ZOR_ThreadSafety.h"

template <typename Mutex>
class ZOR_SCOPED_CAPABILITY ZOR_ScopedLock {
public:
    explicit ZOR_ScopedLock(Mutex& mutex) ZOR_ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~ZOR_ScopedLock() ZOR_RELEASE() {
        if (m_held) m_mutex.unlock();
    }
    ZOR_ScopedLock(const ZOR_ScopedLock&) = delete;
    ZOR_ScopedLock& operator=(const ZOR_ScopedLock&) = delete;

    void Unlock() ZOR_RELEASE() {
        m_held = false;
        m_mutex.unlock();
    }
    void Lock() ZOR_ACQUIRE() {
        m_mutex.lock();
        m_held = true;
    }
    bool IsHeld() const { return m_held; }

private:
    Mutex& m_mutex;
    bool m_held = true;
};
