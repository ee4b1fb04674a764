/*
 * Allocates one heap block with slack and places the data area on a page boundary inside it. When
 * the length is 0 or the block cannot be had, the data pointer stays null.
 */
#include "scan/ZOR_CopyBuffer.h"
#include <cinttypes>
#include <new>
#include "core/ZOR_Report.h"

ZOR_CopyBuffer::ZOR_CopyBuffer(uint32_t length) : m_bufferLength(length) {
    if (length == 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_CopyBuffer: Invalid data buffer length");
        return;
    }
    // Summed in 64 bits, since a length close to 4 GB plus the slack would wrap in 32.
    uint64_t want = static_cast<uint64_t>(length) + ZOR_COPY_BUFFER_SLACK;
    if (want > 0xFFFFFFFFull) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_CopyBuffer: cannot alloc %" PRIu64 " bytes of memory", want);
        return;
    }
    m_block.reset(new (std::nothrow) unsigned char[want]);
    if (!m_block) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_CopyBuffer: cannot alloc %" PRIu64 " bytes of memory", want);
        return;
    }
    m_allocated = static_cast<uint32_t>(want);
    // The next page boundary after the block's start (a page in when already aligned).
    uintptr_t start = reinterpret_cast<uintptr_t>(m_block.get());
    // A start of 0x1010 gives 0x2000, an offset of 4080; 0x1000 also gives 0x2000.
    uintptr_t aligned = (start & ~static_cast<uintptr_t>(ZOR_COPY_BUFFER_ALIGNMENT - 1)) + ZOR_COPY_BUFFER_ALIGNMENT;
    m_data = m_block.get() + (aligned - start);
    m_valid = 1;
}

void ZOR_CopyBuffer::SetDestFileName(const char* name) {
    m_destFileName = name ? name : "";
    if (m_destFileName.size() >= ZOR_PATH_SIZE) m_destFileName.resize(ZOR_PATH_SIZE - 1);
}
