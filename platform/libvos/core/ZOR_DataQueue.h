// FIFO queue for several producers and one consumer: a list guarded by a mutex,
// with a semaphore counting the queued items. Producers add at the head, the
// consumer takes from the tail. The queue never deletes what its items point to.
#pragma once
#include "core/ZOR_List.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Sync.h"

template <typename T>
class ZOR_DataQueue : public ZOR_Object {
public:
    explicit ZOR_DataQueue(uint32_t maximum) : m_sem(0, maximum) {
        m_valid = (m_mutex.IsValid() && m_sem.IsValid()) ? 1 : 0;
    }
    ZOR_DataQueue(const ZOR_DataQueue&) = delete;
    ZOR_DataQueue& operator=(const ZOR_DataQueue&) = delete;

    // Queues one item; 0 when the queue is full (the item is not kept) or invalid.
    int PushItem(T item) {
        if (!m_valid) return 0;
        ZOR_MutexLock lock(m_mutex);
        if (!lock.IsLocked()) return 0;
        if (!m_list.AddItemToHead(item)) return 0;
        // Released under the lock, so a refused release can take its item back.
        if (m_sem.Release()) return 1;
        m_list.RemoveHead();
        return 0;
    }

    // Takes the oldest item, waiting up to ms; 0 on time-out.
    int PopItem(T* out, uint32_t ms) {
        if (!m_valid || !out) return 0;
        if (m_sem.Wait(ms) != ZOR_WAIT_OBJECT) return 0;
        ZOR_MutexLock lock(m_mutex);
        typename ZOR_List<T>::Item* it = m_list.tail;
        if (!it) return 0;
        *out = it->item;
        m_list.RemoveTail();
        return 1;
    }

    uint32_t GetCount() {
        ZOR_MutexLock lock(m_mutex);
        return m_list.Count();
    }

private:
    ZOR_Mutex m_mutex;
    ZOR_Semaphore m_sem;
    ZOR_List<T> m_list;
};
