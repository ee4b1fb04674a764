/*
 * Keeps one frame's bytes either in a small vector that stays between frames or, above 64 KiB, in
 * anonymous pages mapped for that frame alone. Reserve moves what is already held into the new
 * room, Resize marks how much of it is filled, and Release wipes that part and unmaps the pages.
 */
#include "command/ZOR_FrameBuffer.h"
#include <openssl/crypto.h>
#include <sys/mman.h>
#include <algorithm>
#include <cstring>

ZOR_FrameBuffer::~ZOR_FrameBuffer() {
    Release();
    if (!m_small.empty()) OPENSSL_cleanse(m_small.data(), m_small.size());
}

int ZOR_FrameBuffer::Reserve(size_t capacity) {
    if (capacity <= Capacity()) return 1;
    if (capacity <= kSmallSize) {
        // Kept for the connection's later small frames; it grows only as far as they need.
        std::vector<unsigned char> grown(std::max(capacity, kMinSmallSize));
        if (m_size) std::memcpy(grown.data(), m_small.data(), m_size);
        if (!m_small.empty()) OPENSSL_cleanse(m_small.data(), m_small.size());
        m_small.swap(grown);
        return 1;
    }
    void* pages = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return 0;
    auto* bytes = static_cast<unsigned char*>(pages);
    if (m_size) {
        // Data() still points at the old room here, so the copy and the wipe must come before
        // m_large is replaced.
        std::memcpy(bytes, Data(), m_size);
        OPENSSL_cleanse(Data(), m_size);
    }
    FreeLarge();
    m_large = bytes;
    m_largeSize = capacity;
    return 1;
}

void ZOR_FrameBuffer::Resize(size_t size) { m_size = std::min(size, Capacity()); }

void ZOR_FrameBuffer::Release() {
    if (m_size) OPENSSL_cleanse(Data(), m_size);
    m_size = 0;
    FreeLarge();
}

void ZOR_FrameBuffer::FreeLarge() {
    if (!m_large) return;
    munmap(m_large, m_largeSize);
    m_large = nullptr;
    m_largeSize = 0;
}
