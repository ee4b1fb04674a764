// One unit of data of the file transport: data blocks packed into a plain
// area, compressed with zlib behind a 64-byte header (lengths, digest of the
// compressed bytes, header checksum). One object serves many transfers.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

constexpr uint32_t ZOR_RFS_BUFFER_MAGIC = 0x88776655u;
constexpr uint32_t ZOR_RFS_BUFFER_HEADER_SIZE = 64;
constexpr uint32_t ZOR_RFS_BLOCK_HEADER_SIZE = 40;
constexpr uint32_t ZOR_RFS_BUFFER_CAPACITY = 1024000;  // what the transport's ends use
constexpr uint32_t ZOR_RFS_BUFFER_MAX_CAPACITY = 64u * 1024 * 1024;
constexpr uint32_t ZOR_RFS_FULL_THRESHOLD = 10240;
constexpr uint32_t ZOR_RFS_NO_OFFSET = 0xFFFFFFFFu;
constexpr uint32_t ZOR_RFS_ERR_NO_ROOM = 148;

// Request types of data blocks.
constexpr uint32_t ZOR_RFS_REQUEST_PING = 0;
constexpr uint32_t ZOR_RFS_REQUEST_SEND = 1;
constexpr uint32_t ZOR_RFS_REQUEST_CPLR = 2;
constexpr uint32_t ZOR_RFS_REQUEST_CPRL = 3;
constexpr uint32_t ZOR_RFS_REQUEST_DELF = 4;

// The 40-byte header of a block as read from the plain area, with its
// payload and names resolved to pointers into that area.
struct tagZOR_RFS_BLOCK {
    uint32_t requestId = 0;
    uint32_t requestType = 0;
    uint64_t valueA = 0;  // total length of the object the block belongs to
    uint64_t valueB = 0;  // position of the payload within it
    uint32_t length = 0;  // payload length
    uint32_t dataOffset = ZOR_RFS_NO_OFFSET;
    uint32_t localNameOffset = ZOR_RFS_NO_OFFSET;
    uint32_t remoteNameOffset = ZOR_RFS_NO_OFFSET;
    const unsigned char* data = nullptr;  // NULL when the payload is empty
    const char* localName = nullptr;      // NULL when absent
    const char* remoteName = nullptr;
};

class ZOR_RfsBuffer : public ZOR_Object {
public:
    ZOR_RfsBuffer() { m_valid = 1; }
    ZOR_RfsBuffer(const ZOR_RfsBuffer&) = delete;
    ZOR_RfsBuffer& operator=(const ZOR_RfsBuffer&) = delete;

    int Init(uint32_t capacity, uint32_t signatureType, uint32_t compressionLevel);
    int Reset();
    int ClearAll();

    // Adds a block of up to length payload bytes: *payload points at the room
    // for them in the plain area, *added tells how many fit (the rest goes in
    // a later block). 148 when not even the block's header and names fit.
    int AddDataBlock(uint32_t requestId, uint32_t type, const char* localName, const char* remoteName, uint64_t valueA,
                     uint64_t valueB, uint32_t length, void** payload, uint32_t* added, uint32_t* err);
    static uint32_t CalcSysDataLength(uint32_t type, const char* localName, const char* remoteName);

    // Compresses the blocks into the transfer area behind the header.
    int Close();
    // Checks and unpacks a received transfer area and lists its blocks.
    int Open();
    void ShowStatistics() const;

    int IsFull() const { return m_blockCount > 0 && m_freeSpace < ZOR_RFS_FULL_THRESHOLD; }
    uint32_t GetBufferId() const { return m_bufferId; }
    void SetBufferId(uint32_t id) { m_bufferId = id; }
    unsigned char* GetDataBuffer() { return m_data.get(); }
    uint32_t GetDataLength() const { return m_dataLength; }
    uint32_t GetBufferLength() const { return m_bufferLength; }
    uint32_t GetFreeSpace() const { return m_freeSpace; }
    unsigned char* GetTransferBuffer() { return m_transfer.get(); }
    uint32_t GetTransferBufferLength() const { return m_areaLength; }
    uint32_t GetTransferDataLength() const { return m_transferDataLength; }
    // How many bytes of the transfer area a receiver filled, for Open to check.
    void SetTransferDataLength(uint32_t length) { m_transferDataLength = length; }
    uint32_t GetBlockCount() const { return m_blockCount; }
    uint32_t GetTotalBlockCount() const { return m_totalBlockCount; }
    uint64_t GetTotalDataLength() const { return m_totalDataLength; }
    int IsLastBuffer() const { return m_lastBuffer; }
    void SetLastBuffer(int last) { m_lastBuffer = last ? 1 : 0; }
    const std::vector<tagZOR_RFS_BLOCK>& GetBlockList() const { return m_blocks; }

private:
    int ReadBlocks(uint32_t plainLength, uint32_t blockCount);

    uint32_t m_bufferId = 0xFFFFFFFFu;
    std::unique_ptr<unsigned char[]> m_data;      // plain area
    std::unique_ptr<unsigned char[]> m_transfer;  // header + compressed data
    uint32_t m_dataLength = 0;
    uint32_t m_bufferLength = 0;
    uint32_t m_freeSpace = 0;
    uint32_t m_areaLength = 0;
    uint32_t m_transferDataLength = 0;
    uint32_t m_compressionLevel = 0;
    uint32_t m_signatureType = 0;
    uint32_t m_blockCount = 0;
    uint32_t m_totalBlockCount = 0;
    uint64_t m_totalDataLength = 0;
    uint64_t m_totalTransferLength = 0;
    int m_lastBuffer = 0;
    std::vector<tagZOR_RFS_BLOCK> m_blocks;
};
