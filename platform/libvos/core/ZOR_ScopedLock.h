// Holds a lock (ZOR_PlainMutex, ZOR_RecursiveMutex) from its construction to its end.
#pragma once
#include "core/ZOR_ThreadSafety.h"

template <typename Mutex>
class ZOR_SCOPED_CAPABILITY ZOR_ScopedLock {
public:
    explicit ZOR_ScopedLock(Mutex& mutex) ZOR_ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~ZOR_ScopedLock() ZOR_RELEASE() { m_mutex.unlock(); }
    ZOR_ScopedLock(const ZOR_ScopedLock&) = delete;
    ZOR_ScopedLock& operator=(const ZOR_ScopedLock&) = delete;

private:
    Mutex& m_mutex;
};
