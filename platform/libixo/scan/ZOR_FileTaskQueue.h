// A ring of file-task records shared by a producer and a consumer thread:
// the ring under its own lock, and an item signal a taker waits on.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include "core/ZOR_FastDataQueue.h"
#include "core/ZOR_Object.h"

class ZOR_FileTask;

class ZOR_FileTaskQueue : public ZOR_Object {
public:
    explicit ZOR_FileTaskQueue(uint32_t capacity) : m_ring(capacity) { m_valid = m_ring.IsValid(); }
    ZOR_FileTaskQueue(const ZOR_FileTaskQueue&) = delete;
    ZOR_FileTaskQueue& operator=(const ZOR_FileTaskQueue&) = delete;

    // 0 when the ring is full.
    int PushItem(ZOR_FileTask* task) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_ring.PushItem(task)) return 0;
        }
        m_signal.notify_one();
        return 1;
    }
    // The oldest record, waiting up to ms for one; 0 on time-out.
    int PopItem(ZOR_FileTask** out, uint32_t ms) {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_signal.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_ring.GetCount() > 0; })) return 0;
        return m_ring.PopItem(out);
    }
    uint32_t GetCount() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_ring.GetCount();
    }
    uint32_t GetCapacity() const { return m_ring.GetCapacity(); }

private:
    std::mutex m_lock;
    std::condition_variable m_signal;
    ZOR_FastDataQueue<ZOR_FileTask*> m_ring;
};
