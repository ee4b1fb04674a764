// The memory that every connection of a server may hold at once for frames
// still arriving. A connection takes the size of a frame when its header has
// come and gives it back when the frame is done; a frame that does not fit
// waits (its bytes stay in the socket) until others give memory back.
#pragma once
#include <atomic>
#include <cstdint>

class ZOR_FrameBudget {
public:
    explicit ZOR_FrameBudget(uint64_t limit) : m_limit(limit) {}
    ZOR_FrameBudget(const ZOR_FrameBudget&) = delete;
    ZOR_FrameBudget& operator=(const ZOR_FrameBudget&) = delete;

    // 1 when size bytes were taken; 0 when they would pass the limit.
    int Take(uint64_t size);
    void Give(uint64_t size);

    uint64_t GetLimit() const { return m_limit.load(); }
    void SetLimit(uint64_t limit) { m_limit.store(limit); }

private:
    std::atomic<uint64_t> m_limit;
    std::atomic<uint64_t> m_inUse{0};
};
