// A standard mutex as a lock that the thread-safety analysis knows
// (core/ZOR_ThreadSafety.h); take it with ZOR_ScopedLock. The thread that
// holds a ZOR_RecursiveMutex may take it again in a function it calls.
#pragma once
#include <mutex>
#include "core/ZOR_ThreadSafety.h"

template <typename StdMutex>
class ZOR_CAPABILITY("mutex") ZOR_CheckedMutex {
public:
    void lock() ZOR_ACQUIRE() { m_mutex.lock(); }
    void unlock() ZOR_RELEASE() { m_mutex.unlock(); }

private:
    StdMutex m_mutex;
};

using ZOR_PlainMutex = ZOR_CheckedMutex<std::mutex>;
using ZOR_RecursiveMutex = ZOR_CheckedMutex<std::recursive_mutex>;
