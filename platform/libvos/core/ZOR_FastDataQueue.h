// Fixed ring of items. It has no lock: its owner serialises access.
#pragma once
#include <memory>
#include <new>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

template <typename T>
class ZOR_FastDataQueue : public ZOR_Object {
public:
    explicit ZOR_FastDataQueue(uint32_t capacity)
        : m_items(capacity ? new (std::nothrow) T[capacity]() : nullptr), m_capacity(m_items ? capacity : 0) {
        m_valid = m_items ? 1 : 0;
    }
    ZOR_FastDataQueue(const ZOR_FastDataQueue&) = delete;
    ZOR_FastDataQueue& operator=(const ZOR_FastDataQueue&) = delete;

    // 0 when the ring is full.
    int PushItem(T item) {
        if (m_count >= m_capacity) return 0;
        m_items[m_write] = item;
        m_write = (m_write + 1) % m_capacity;
        ++m_count;
        return 1;
    }

    // 0 when the ring is empty; otherwise the oldest item.
    int PopItem(T* out) {
        if (m_count == 0 || !out) return 0;
        *out = m_items[m_read];
        m_read = (m_read + 1) % m_capacity;
        --m_count;
        return 1;
    }

    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }

private:
    std::unique_ptr<T[]> m_items;
    uint32_t m_read = 0;  // kept below the capacity, so the indexes never wrap
    uint32_t m_write = 0;
    uint32_t m_count = 0;
    uint32_t m_capacity;
};
