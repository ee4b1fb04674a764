/*
 * Implements events, recursive mutexes and counting semaphores with a std::mutex and a condition
 * variable in each object. A blocking wait goes through WaitFor, which sleeps until the object's
 * state allows it to go on; the state is changed under the object's lock and waiters are notified
 * after the lock is free. The ZOR_Create functions return an object or null, and the wrapper
 * classes own such an object and forward their calls to it.
 */
#include "core/ZOR_Sync.h"
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include "core/ZOR_Report.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits on cv until ready() holds or ms have passed; true when ready.
template <typename Pred>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t ms, Pred ready) {
    // The limit is a point on the steady clock, so a wake-up without ready() does not lengthen the
    // wait and a change of the system time does not move it. ZOR_INFINITE is handled first, as it
    // would otherwise count as about 49.7 days.
    if (ms == ZOR_INFINITE) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_until(lock, Clock::now() + std::chrono::milliseconds(ms), ready);
}

class ZOR_StdEvent : public ZOR_VirtualEvent {
public:
    ZOR_StdEvent(int manualReset, int initiallySet) : m_manual(manualReset != 0), m_set(initiallySet != 0) {
        m_valid = 1;
    }
    uint32_t Wait(uint32_t ms) override {
        // A test without waiting takes no lock unless it consumes the event. One
        // read decides: an auto-reset event seen unset is not reported set.
        if (ms == 0) {
            // Acquire pairs with the release in Set: a thread that sees the event set also sees
            // what was written before Set.
            const bool set = m_set.load(std::memory_order_acquire);
            if (m_manual) return set ? ZOR_WAIT_OBJECT : ZOR_WAIT_TIMEOUT;
            if (!set) return ZOR_WAIT_TIMEOUT;
        }
        // An auto-reset event that was seen set is tested again under the lock, since another
        // waiter may have consumed it in between.
        std::unique_lock<std::mutex> lock(m_lock);
        if (!WaitFor(m_cv, lock, ms, [this] { return m_set.load(std::memory_order_relaxed); })) return ZOR_WAIT_TIMEOUT;
        // Cleared under the same lock that saw it set, so one Set lets one waiter through. A
        // second Set before that wait adds nothing.
        if (!m_manual) m_set.store(false, std::memory_order_release);
        return ZOR_WAIT_OBJECT;
    }
    int Set() override {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_set.store(true, std::memory_order_release);
        }
        // A manual event stays set, so every waiter can go on; an auto-reset event serves only
        // one, and waking more would be wasted.
        if (m_manual) m_cv.notify_all();
        else m_cv.notify_one();
        return 1;
    }
    int Reset() override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_set.store(false, std::memory_order_release);
        return 1;
    }
    int IsSet() override { return m_set.load(std::memory_order_acquire) ? 1 : 0; }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    const bool m_manual;
    // Changed only under m_lock, so that waiters miss no change; read
    // without it by the tests that do not wait.
    std::atomic<bool> m_set;
};

class ZOR_StdMutex : public ZOR_VirtualMutex {
public:
    ZOR_StdMutex() { m_valid = 1; }
    uint32_t Wait(uint32_t ms) override {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock(m_lock);
        // The owner must not wait for m_depth to reach 0, because only the owner itself can bring
        // it there.
        if (m_depth > 0 && m_owner == self) {
            ++m_depth;
            return ZOR_WAIT_OBJECT;
        }
        if (!WaitFor(m_cv, lock, ms, [this] { return m_depth == 0; })) return ZOR_WAIT_TIMEOUT;
        m_owner = self;
        m_depth = 1;
        return ZOR_WAIT_OBJECT;
    }
    int Unlock() override {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_depth == 0 || m_owner != std::this_thread::get_id()) return 0;
            // After two locks the first Unlock goes from 2 to 1 and wakes nobody; the second
            // reaches 0, clears the owner and wakes one waiter.
            if (--m_depth > 0) return 1;
            m_owner = std::thread::id();
        }
        m_cv.notify_one();
        return 1;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::thread::id m_owner;
    uint32_t m_depth = 0;
};

class ZOR_StdSemaphore : public ZOR_VirtualSemaphore {
public:
    ZOR_StdSemaphore(uint32_t initial, uint32_t maximum) : m_count(initial), m_max(maximum) {
        // With initial 3 and maximum 2 the object is marked invalid, and Validated then turns it
        // into null for the caller.
        m_valid = (maximum > 0 && initial <= maximum) ? 1 : 0;
    }
    uint32_t Wait(uint32_t ms) override {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!WaitFor(m_cv, lock, ms, [this] { return m_count > 0; })) return ZOR_WAIT_TIMEOUT;
        --m_count;
        return ZOR_WAIT_OBJECT;
    }
    int Release() override {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // The count never passes m_max: at 1 of 1, Release changes nothing and wakes nobody.
            if (m_count >= m_max) return 0;
            ++m_count;
        }
        m_cv.notify_one();
        return 1;
    }
    uint32_t GetCount() override {
        std::lock_guard<std::mutex> lock(m_lock);
        // Only a snapshot, since other threads may change the count as soon as the lock is free.
        return m_count;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    uint32_t m_count;
    const uint32_t m_max;
};

// Keeps a freshly made object only when it is valid.
template <typename T>
T* Validated(T* obj) {
    // Null from new (std::nothrow) is passed on as it is. Deleting through the base type relies on
    // the virtual destructor of ZOR_Object.
    if (obj && !obj->IsValid()) {
        delete obj;
        return nullptr;
    }
    return obj;
}

}  // namespace

ZOR_VirtualEvent* ZOR_CreateEvent(int manualReset, int initiallySet) {
    return Validated<ZOR_VirtualEvent>(new (std::nothrow) ZOR_StdEvent(manualReset, initiallySet));
}

ZOR_VirtualMutex* ZOR_CreateMutex() { return Validated<ZOR_VirtualMutex>(new (std::nothrow) ZOR_StdMutex()); }

ZOR_VirtualSemaphore* ZOR_CreateSemaphore(uint32_t initial, uint32_t maximum) {
    return Validated<ZOR_VirtualSemaphore>(new (std::nothrow) ZOR_StdSemaphore(initial, maximum));
}

ZOR_Event::ZOR_Event(int manualReset, int initiallySet) : m_event(ZOR_CreateEvent(manualReset, initiallySet)) {
    // The wrapper stays usable without its object: its calls test the pointer and give 0.
    if (!m_event) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create ZOR_VirtualEvent");
        return;
    }
    m_valid = 1;
}

uint32_t ZOR_Event::Wait(uint32_t ms) { return m_event ? m_event->Wait(ms) : 0; }
int ZOR_Event::Set() { return m_event ? m_event->Set() : 0; }
int ZOR_Event::Reset() { return m_event ? m_event->Reset() : 0; }
int ZOR_Event::IsSet() { return m_event ? m_event->IsSet() : 0; }

ZOR_Mutex::ZOR_Mutex() : m_mutex(ZOR_CreateMutex()) {
    if (!m_mutex) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create ZOR_VirtualMutex");
        return;
    }
    m_valid = 1;
}

// Compare the result with ZOR_WAIT_OBJECT: a time-out is 15, so a test for non-zero would take it
// for a held lock.
uint32_t ZOR_Mutex::Lock(uint32_t ms) { return m_mutex ? m_mutex->Wait(ms) : 0; }
int ZOR_Mutex::Unlock() { return m_mutex ? m_mutex->Unlock() : 0; }

ZOR_Semaphore::ZOR_Semaphore(uint32_t initial, uint32_t maximum) : m_sem(ZOR_CreateSemaphore(initial, maximum)) {
    if (!m_sem) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create ZOR_VirtualSemaphore");
        return;
    }
    m_valid = 1;
}

uint32_t ZOR_Semaphore::Wait(uint32_t ms) { return m_sem ? m_sem->Wait(ms) : 0; }
int ZOR_Semaphore::Release() { return m_sem ? m_sem->Release() : 0; }
// 0 stands both for a count that is used up and for a missing object.
uint32_t ZOR_Semaphore::GetCount() { return m_sem ? m_sem->GetCount() : 0; }
