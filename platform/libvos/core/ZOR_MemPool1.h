// Page pool: blocks of up to one page (24576 bytes) taken one after the other
// from the current page; nothing is freed before the whole pool is cleared.
// Used by one thread at a time.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>
#include "core/ZOR_MemPool.h"

constexpr uint32_t ZOR_MEMPOOL_PAGE_DATA = 24576;

struct ZOR_MemPage {
    alignas(std::max_align_t) unsigned char data[ZOR_MEMPOOL_PAGE_DATA];
    uint32_t id;
    uint32_t used;
    uint32_t free;
};

class ZOR_MemPool1 : public ZOR_MemPool {
public:
    ZOR_MemPool1() = default;
    ~ZOR_MemPool1() override;
    ZOR_MemPool1(const ZOR_MemPool1&) = delete;
    ZOR_MemPool1& operator=(const ZOR_MemPool1&) = delete;

    int Init() override;      // gives the pool its first page; 1 when it has one
    int ClearAll() override;  // frees every page
    int Reset() override;     // frees every page and starts again on a fresh one
    void* AllocBuffer(uint32_t len) override;
    int ReleaseBuffer(void* buf) override;  // 0: blocks live until the pool is cleared
    uint64_t GetAllocatedLength() override { return m_allocated; }

    int AddPage();
    uint32_t GetPageCount() const { return uint32_t(m_pages.size()); }
    int IsReady() const { return m_pages.empty() ? 0 : 1; }

private:
    std::vector<std::unique_ptr<ZOR_MemPage>> m_pages;
    ZOR_MemPage* m_current = nullptr;
    uint32_t m_nextPageId = 0;
    uint64_t m_allocated = 0;
};
