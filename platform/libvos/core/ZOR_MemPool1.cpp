/*
 * Hands out memory by moving an offset forward through fixed-size pages, and opens a new page when
 * the current one cannot hold a request. ClearAll and Reset drop all pages together, which ends
 * every pointer given out before. The ready event follows the pages: set when one is added, reset
 * when they are cleared.
 */
#include "core/ZOR_MemPool1.h"
#include <new>
#include "core/ZOR_Report.h"

namespace {
constexpr uint32_t kAlign = alignof(std::max_align_t);

// With an alignment of 16, 20 becomes 32 and 32 stays 32.
uint32_t RoundUp(uint32_t len) { return (len + kAlign - 1) / kAlign * kAlign; }
}  // namespace

ZOR_MemPool1::~ZOR_MemPool1() { ClearAll(); }

int ZOR_MemPool1::Init() {
    if (IsReady()) return 1;
    return AddPage();
}

int ZOR_MemPool1::ClearAll() {
    m_pages.clear();
    m_current = nullptr;
    m_nextPageId = 0;
    m_allocated = 0;
    m_ready.Reset();
    return 1;
}

int ZOR_MemPool1::Reset() {
    ClearAll();
    return AddPage();
}

int ZOR_MemPool1::AddPage() {
    std::unique_ptr<ZOR_MemPage> page(new (std::nothrow) ZOR_MemPage);
    if (!page) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot alloc %ld bytes of memory", long(sizeof(ZOR_MemPage)));
        return 0;
    }
    page->id = m_nextPageId;
    page->used = 0;
    page->free = ZOR_MEMPOOL_PAGE_DATA;
    try {
        // If the vector cannot grow, page still owns the new page and frees it on return, and
        // m_current stays as it was.
        m_pages.push_back(std::move(page));
    } catch (const std::bad_alloc&) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot alloc %ld bytes of memory", long(sizeof(ZOR_MemPage)));
        return 0;
    }
    ++m_nextPageId;
    m_current = m_pages.back().get();
    m_ready.Set();
    return 1;
}

void* ZOR_MemPool1::AllocBuffer(uint32_t len) {
    if (len > ZOR_MEMPOOL_PAGE_DATA) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_MemPool1: Unsupported buffer length - %ld", long(len));
        return nullptr;
    }
    // Every block starts aligned for any type: the used bytes are rounded up to
    // the platform alignment, while the allocated total counts what was asked.
    const uint32_t take = RoundUp(len);
    // What is left of the old page stays unused, since later blocks come from the new one only.
    if (!m_current || m_current->free < take) {
        if (!AddPage()) return nullptr;
    }
    void* block = m_current->data + m_current->used;
    m_current->used += take;
    m_current->free -= take;
    m_allocated += len;
    return block;
}

int ZOR_MemPool1::ReleaseBuffer(void* /*buf*/) { return 0; }
