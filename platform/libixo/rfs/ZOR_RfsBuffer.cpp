/*
 * Packs data blocks into a compressed transfer buffer with a digest and a checksum, and unpacks
 * such a buffer again. After Init has allocated a plain and a transfer area, AddDataBlock lays
 * blocks into the plain one and Close compresses them behind a header in the other. Open goes the
 * opposite way: it checks the header and digest, unpacks, and lets ReadBlocks rebuild the block
 * list. The pointers in that list lead into the plain area, so they are good only until it is
 * refilled or freed. Reset starts the next filling in the same areas.
 */
#include "rfs/ZOR_RfsBuffer.h"
#include <zlib.h>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include "base/libixo.h"
#include "core/ZOR_Report.h"
#include "rfs/ZOR_RfsWire.h"

namespace {

constexpr uint32_t kFlagLastBuffer = 0x1;
// The digest field takes header bytes 28 to 59, right up to the checksum at 60.
constexpr uint32_t kDigestRoom = 32;
constexpr uint32_t kChecksumOffset = 60;

unsigned char* Allocate(uint32_t size) { return new (std::nothrow) unsigned char[size]; }

// Counts the closing zero: "abc" takes 4 bytes. A null or empty name takes none.
uint32_t NameRoom(const char* name) { return name && *name ? static_cast<uint32_t>(strlen(name)) + 1 : 0; }

}  // namespace

// The old areas go first, so a failed Init leaves the buffer without any, and AddDataBlock, Close
// and Open then return 0.
int ZOR_RfsBuffer::Init(uint32_t capacity, uint32_t signatureType, uint32_t compressionLevel) {
    ClearAll();
    if (capacity == 0 || capacity > ZOR_RFS_BUFFER_MAX_CAPACITY) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsBuffer::Init: invalid buffer capacity (%" PRIu32 " bytes)", capacity);
        return 0;
    }
    // The extra tenth is room for data that grows when compressed: a capacity of 1000 gives 1100
    // bytes plus the header.
    uint32_t area = capacity / 10 + capacity + ZOR_RFS_BUFFER_HEADER_SIZE;
    m_transfer.reset(Allocate(area));
    if (!m_transfer) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsBuffer::Init: cannot alloc transfer buffer (%" PRIu32 " bytes)", area);
        return 0;
    }
    m_data.reset(Allocate(area));
    if (!m_data) {
        // Both areas exist or neither does: Close and Open test only m_transfer before they use
        // both.
        m_transfer.reset();
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsBuffer::Init: cannot alloc data buffer (%" PRIu32 " bytes)", area);
        return 0;
    }
    m_areaLength = area;
    m_signatureType = signatureType;
    m_compressionLevel = compressionLevel;
    m_bufferLength = capacity;
    return Reset();
}

// Keeps the areas and the running totals; the new id tells this filling from the one before.
int ZOR_RfsBuffer::Reset() {
    m_blocks.clear();
    m_blockCount = 0;
    m_lastBuffer = 0;
    m_transferDataLength = 0;
    m_dataLength = 0;
    m_freeSpace = m_bufferLength;
    ++m_bufferId;
    return 1;
}

int ZOR_RfsBuffer::ClearAll() {
    m_blocks.clear();
    m_transfer.reset();
    m_data.reset();
    m_areaLength = 0;
    m_transferDataLength = 0;
    m_dataLength = 0;
    m_bufferLength = 0;
    m_freeSpace = 0;
    m_blockCount = 0;
    m_lastBuffer = 0;
    m_totalTransferLength = 0;
    return 1;
}

uint32_t ZOR_RfsBuffer::CalcSysDataLength(uint32_t, const char* localName, const char* remoteName) {
    return ZOR_RFS_BLOCK_HEADER_SIZE + NameRoom(localName) + NameRoom(remoteName);
}

// Reserves a block and writes its header and names. The payload itself is not copied: the caller
// fills the returned place with *added bytes. That can be less than length, so the caller has to
// look at *added and put the rest in another block.
int ZOR_RfsBuffer::AddDataBlock(uint32_t requestId, uint32_t type, const char* localName, const char* remoteName,
                                uint64_t valueA, uint64_t valueB, uint32_t length, void** payload, uint32_t* added,
                                uint32_t* err) {
    if (payload) *payload = nullptr;
    if (added) *added = 0;
    if (!m_data) {
        if (err) *err = ZOR_RFS_ERR_NO_ROOM;
        return 0;
    }
    uint64_t overhead = static_cast<uint64_t>(ZOR_RFS_BLOCK_HEADER_SIZE) + NameRoom(localName) + NameRoom(remoteName);
    // At least one byte must remain after the header and names, even for a block without payload:
    // an overhead of 100 needs 101 free bytes.
    if (overhead >= m_freeSpace) {
        if (err) *err = ZOR_RFS_ERR_NO_ROOM;
        return 0;
    }
    uint32_t room = m_freeSpace - static_cast<uint32_t>(overhead);
    // With 1000 bytes free, an overhead of 60 and a length of 2000, the payload is cut to 940.
    uint32_t payloadLength = length < room ? length : room;

    uint32_t at = m_dataLength;
    unsigned char* head = m_data.get() + at;
    memset(head, 0, ZOR_RFS_BLOCK_HEADER_SIZE);
    tagZOR_RFS_BLOCK block;
    block.requestId = requestId;
    block.requestType = type;
    block.valueA = valueA;
    block.valueB = valueB;
    block.length = payloadLength;
    uint32_t pos = at + ZOR_RFS_BLOCK_HEADER_SIZE;
    if (payloadLength) {
        block.dataOffset = pos;
        block.data = m_data.get() + pos;
        if (payload) *payload = m_data.get() + pos;
        pos += payloadLength;
    }
    // Copies the name with its closing zero, which ReadBlocks searches for. The payload comes
    // before the names and the local name before the remote one; ReadBlocks refuses any other
    // order.
    auto putName = [&](const char* name, uint32_t* offset, const char** resolved) {
        uint32_t n = NameRoom(name);
        if (!n) return;
        memcpy(m_data.get() + pos, name, n);
        *offset = pos;
        *resolved = reinterpret_cast<const char*>(m_data.get() + pos);
        pos += n;
    };
    putName(localName, &block.localNameOffset, &block.localName);
    putName(remoteName, &block.remoteNameOffset, &block.remoteName);

    // These offsets must match the ones ReadBlocks reads from.
    ZOR_RfsPut32(head, block.requestId);
    ZOR_RfsPut32(head + 4, block.requestType);
    ZOR_RfsPut64(head + 8, block.valueA);
    ZOR_RfsPut64(head + 16, block.valueB);
    ZOR_RfsPut32(head + 24, block.length);
    ZOR_RfsPut32(head + 28, block.dataOffset);
    ZOR_RfsPut32(head + 32, block.localNameOffset);
    ZOR_RfsPut32(head + 36, block.remoteNameOffset);

    // The lengths and counters change only after the push. If it fails, the bytes just written lie
    // past m_dataLength and the next block overwrites them.
    try {
        m_blocks.push_back(block);
    } catch (const std::bad_alloc&) {
        if (err) *err = ZOR_ERR_ALLOC;
        return 0;
    }
    m_dataLength = pos;
    m_freeSpace -= static_cast<uint32_t>(overhead) + payloadLength;
    ++m_blockCount;
    ++m_totalBlockCount;
    m_totalDataLength += payloadLength;
    if (added) *added = payloadLength;
    return 1;
}

// The order matters: the compressed length and the digest are known only after compression, and
// the checksum covers both, so it is written last.
int ZOR_RfsBuffer::Close() {
    if (m_blockCount == 0 || !m_transfer) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsBuffer::CloseBuffer: no data blocks added to the buffer");
        return 0;
    }
    unsigned char* header = m_transfer.get();
    memset(header, 0, ZOR_RFS_BUFFER_HEADER_SIZE);
    ZOR_RfsPut32(header, ZOR_RFS_BUFFER_MAGIC);
    ZOR_RfsPut32(header + 4, m_lastBuffer ? kFlagLastBuffer : 0);
    ZOR_RfsPut32(header + 8, m_dataLength);
    ZOR_RfsPut32(header + 16, m_blockCount);
    ZOR_RfsPut32(header + 24, m_signatureType);

    // Goes in as the room behind the header and comes back as the compressed size.
    uLongf packed = m_areaLength - ZOR_RFS_BUFFER_HEADER_SIZE;
    // zlib's highest level is 9, so a setting of 12 becomes 9.
    int level = m_compressionLevel > 9 ? 9 : static_cast<int>(m_compressionLevel);
    if (compress2(header + ZOR_RFS_BUFFER_HEADER_SIZE, &packed, m_data.get(), m_dataLength, level) != Z_OK) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsBuffer::CloseBuffer: Cannot compress data buffer.");
        return 0;
    }
    ZOR_RfsPut32(header + 12, static_cast<uint32_t>(packed));
    // Taken over the compressed bytes, which lets Open compare it before it unpacks anything.
    if (!ZOR_CalcSignature(m_signatureType, header + ZOR_RFS_BUFFER_HEADER_SIZE, static_cast<uint32_t>(packed),
                           header + 28, kDigestRoom)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsBuffer::CloseBuffer: Cannot calc transfer buffer signature.");
        return 0;
    }
    ZOR_RfsPut32(header + kChecksumOffset, ZOR_RfsByteSum(header, kChecksumOffset));
    m_transferDataLength = ZOR_RFS_BUFFER_HEADER_SIZE + static_cast<uint32_t>(packed);
    m_totalTransferLength += m_transferDataLength;
    return 1;
}

// Checks the header sum, the lengths, the digest, the unpacked size and at last the block layout;
// each step relies on the ones before. The received bytes must already be in m_transfer.
int ZOR_RfsBuffer::Open() {
    if (!m_transfer) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsBuffer::Open: buffer is not initialized");
        return 0;
    }
    const unsigned char* header = m_transfer.get();
    if (ZOR_RfsByteSum(header, kChecksumOffset) != ZOR_RfsGet32(header + kChecksumOffset)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsBuffer::Open: transfer buffer header CRC mismatch");
        return 0;
    }
    uint32_t plainLength = ZOR_RfsGet32(header + 8);
    uint32_t packed = ZOR_RfsGet32(header + 12);
    uint32_t blockCount = ZOR_RfsGet32(header + 16);
    uint32_t signatureType = ZOR_RfsGet32(header + 24);
    // The compressed bytes must lie inside what was received and the area.
    uint32_t room = m_areaLength - ZOR_RFS_BUFFER_HEADER_SIZE;
    // A length of 0 means the received size was not set; then only the area limits the compressed
    // length.
    bool lengthKnown = m_transferDataLength != 0;
    // The test for less than a header comes before the subtraction, which would otherwise wrap
    // around to a huge number.
    if (packed > room || (lengthKnown && m_transferDataLength < ZOR_RFS_BUFFER_HEADER_SIZE) ||
        (lengthKnown && packed != m_transferDataLength - ZOR_RFS_BUFFER_HEADER_SIZE)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsBuffer::Open: compressed data length is invalid - %" PRIu32, packed);
        return 0;
    }
    unsigned char digest[kDigestRoom] = {};
    uint32_t digestLength = ZOR_GetSignatureLength(signatureType);
    // A signature type with length 0 is refused, because a comparison of 0 bytes would match any
    // data.
    if (!digestLength ||
        !ZOR_CalcSignature(signatureType, header + ZOR_RFS_BUFFER_HEADER_SIZE, packed, digest, kDigestRoom)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsBuffer::Open: cannot calc transfer buffer signature");
        return 0;
    }
    if (memcmp(digest, header + 28, digestLength) != 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsBuffer::Open: buffer data signature mismatch");
        return 0;
    }
    // The plain area's size bounds what zlib may write: no bomb gets past it.
    uLongf plain = m_areaLength;
    if (uncompress(m_data.get(), &plain, header + ZOR_RFS_BUFFER_HEADER_SIZE, packed) != Z_OK) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsBuffer::Open: Cannot uncompress transfer buffer");
        return 0;
    }
    // uncompress has put the real size into plain; ReadBlocks uses the header's figure as its
    // limit, so the two must agree.
    if (plain != plainLength) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsBuffer::Open: Plain data length mismatch");
        return 0;
    }
    m_blocks.clear();
    m_dataLength = plainLength;
    m_blockCount = blockCount;
    m_lastBuffer = (ZOR_RfsGet32(header + 4) & kFlagLastBuffer) ? 1 : 0;
    m_totalTransferLength += ZOR_RFS_BUFFER_HEADER_SIZE + static_cast<uint64_t>(packed);
    return ReadBlocks(plainLength, blockCount);
}

// Walks the blocks by their lengths; a block, payload or name that would run
// past the plain data, or does not sit where the layout puts it, is refused.
int ZOR_RfsBuffer::ReadBlocks(uint32_t plainLength, uint32_t blockCount) {
    const unsigned char* base = m_data.get();
    // 64 bits, so that adding a 32-bit length from the data cannot wrap around and pass the end
    // checks.
    uint64_t at = 0;
    // Blocks already accepted are in m_blocks, so its size is the index of the one being refused.
    auto refuse = [&](const char* what) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsBuffer::Open: invalid data block %zu - %s", m_blocks.size(), what);
        return 0;
    };
    auto readName = [&](uint32_t offset, uint64_t* pos, const char** out) {
        // An absent name is fine and takes no room. A present one must start exactly at pos and
        // have its zero within the plain data; "abc" at 200 moves pos to 204.
        if (offset == ZOR_RFS_NO_OFFSET) return true;
        if (offset != *pos || *pos >= plainLength) return false;
        const void* end = memchr(base + *pos, 0, plainLength - *pos);
        if (!end) return false;
        *out = reinterpret_cast<const char*>(base + *pos);
        *pos = static_cast<const unsigned char*>(end) - base + 1;
        return true;
    };
    for (uint32_t i = 0; i < blockCount; ++i) {
        // Each block uses up at least a header, so a block count that is too high ends here when
        // the data runs out.
        if (at + ZOR_RFS_BLOCK_HEADER_SIZE > plainLength) return refuse("header past the end");
        const unsigned char* head = base + at;
        tagZOR_RFS_BLOCK block;
        block.requestId = ZOR_RfsGet32(head);
        block.requestType = ZOR_RfsGet32(head + 4);
        block.valueA = ZOR_RfsGet64(head + 8);
        block.valueB = ZOR_RfsGet64(head + 16);
        block.length = ZOR_RfsGet32(head + 24);
        block.dataOffset = ZOR_RfsGet32(head + 28);
        block.localNameOffset = ZOR_RfsGet32(head + 32);
        block.remoteNameOffset = ZOR_RfsGet32(head + 36);
        uint64_t pos = at + ZOR_RFS_BLOCK_HEADER_SIZE;
        if (block.length) {
            // The payload must follow its header directly, as AddDataBlock places it.
            if (block.dataOffset != pos || pos + block.length > plainLength) return refuse("payload past the end");
            block.data = base + pos;
            pos += block.length;
        } else if (block.dataOffset != ZOR_RFS_NO_OFFSET) {
            return refuse("payload offset without payload");
        }
        if (!readName(block.localNameOffset, &pos, &block.localName)) return refuse("local name");
        if (!readName(block.remoteNameOffset, &pos, &block.remoteName)) return refuse("remote name");
        try {
            m_blocks.push_back(block);
        } catch (const std::bad_alloc&) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsBuffer::Open: Cannot add data block to the block list");
            return 0;
        }
        ++m_totalBlockCount;
        m_totalDataLength += block.valueA;
        at = pos;
    }
    // The blocks must use up the plain data exactly; leftover bytes mean that the count and the
    // content disagree.
    if (at != plainLength) return refuse("data after the last block");
    return 1;
}

void ZOR_RfsBuffer::ShowStatistics() const {
    printf("Total Block Count:     %" PRIu32 "\n", m_totalBlockCount);
    printf("Total Data Length:     %" PRIu64 "\n", m_totalDataLength);
    printf("Total Transfer Length: %" PRIu64 "\n", m_totalTransferLength);
    const char* sign = "";
    double percent = 0;
    if (m_totalTransferLength < m_totalDataLength) {
        sign = "-";
        percent = 100.0 - static_cast<double>(m_totalTransferLength) * 100.0 / static_cast<double>(m_totalDataLength);
    } else if (m_totalTransferLength > m_totalDataLength) {
        sign = "+";
        percent = 100.0 - static_cast<double>(m_totalDataLength) * 100.0 / static_cast<double>(m_totalTransferLength);
    }
    printf("Total Compression:     %s%.1f %c\n", sign, percent, '%');
}
