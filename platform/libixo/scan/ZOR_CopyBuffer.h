// One unit of a file-copy pipeline: a page-aligned data area and what a
// writer needs to put it into its destination (name, position, the file
// objects, the task it belongs to, first/last markers). It only holds state.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_File;
class ZOR_FileTask;

// Must stay a power of two, because the constructor rounds addresses with a mask of this value
// minus one.
constexpr uint32_t ZOR_COPY_BUFFER_ALIGNMENT = 4096;
// Alignment uses up at most 4096 of these bytes, so at least 4096 remain behind the requested
// length. A length of 65536 allocates 73728 bytes.
constexpr uint32_t ZOR_COPY_BUFFER_SLACK = 8192;

// Owns its heap block and nothing else: the task and both file objects are plain pointers that it
// does not delete. Copying is disabled because m_data points into m_block.
class ZOR_CopyBuffer : public ZOR_Object {
public:
    // After a failure GetDataBuffer returns null and GetAllocatedSize 0, while GetBufferLength
    // still returns the length asked for.
    explicit ZOR_CopyBuffer(uint32_t length);
    ZOR_CopyBuffer(const ZOR_CopyBuffer&) = delete;
    ZOR_CopyBuffer& operator=(const ZOR_CopyBuffer&) = delete;

    uint32_t GetCommand() const { return m_command; }
    void SetCommand(uint32_t command) { m_command = command; }
    unsigned char* GetDataBuffer() const { return m_data; }
    // Size of the whole heap block with its slack, counted from GetHeapBlock and not from
    // GetDataBuffer.
    uint32_t GetAllocatedSize() const { return m_allocated; }
    const unsigned char* GetHeapBlock() const { return m_block.get(); }
    uint32_t GetBufferLength() const { return m_bufferLength; }
    // Changes the recorded length only; the block is neither resized nor moved.
    void SetBufferLength(uint32_t length) { m_bufferLength = length; }
    uint32_t GetActiveLength() const { return m_activeLength; }
    void SetActiveLength(uint32_t length) { m_activeLength = length; }
    int IsFirstBuffer() const { return m_firstBuffer; }
    void SetFirstBuffer(int first) { m_firstBuffer = first; }
    int IsLastBuffer() const { return m_lastBuffer; }
    void SetLastBuffer(int last) { m_lastBuffer = last; }
    int IsFirstTask() const { return m_firstTask; }
    void SetFirstTask(int first) { m_firstTask = first; }
    int IsLastTask() const { return m_lastTask; }
    void SetLastTask(int last) { m_lastTask = last; }
    uint32_t GetTaskId() const { return m_taskId; }
    void SetTaskId(uint32_t id) { m_taskId = id; }
    ZOR_FileTask* GetTask() const { return m_task; }
    void SetTask(ZOR_FileTask* task) { m_task = task; }
    // The pointer belongs to the stored string, so do not keep it across a call of
    // SetDestFileName.
    const char* GetDestFileName() const { return m_destFileName.c_str(); }
    // Names are kept up to 4095 characters.
    void SetDestFileName(const char* name);
    ZOR_File* GetBufferedDestFile() const { return m_bufferedDest; }
    void SetBufferedDestFile(ZOR_File* file) { m_bufferedDest = file; }
    ZOR_File* GetNonBufferedDestFile() const { return m_unbufferedDest; }
    void SetNonBufferedDestFile(ZOR_File* file) { m_unbufferedDest = file; }
    uint64_t GetFilePos() const { return m_filePos; }
    void SetFilePos(uint64_t pos) { m_filePos = pos; }

private:
    uint32_t m_command = 0;
    uint32_t m_allocated = 0;
    std::unique_ptr<unsigned char[]> m_block;
    // Points into m_block at the aligned address and must not be freed by itself.
    unsigned char* m_data = nullptr;
    uint32_t m_bufferLength;
    uint32_t m_activeLength = 0;
    int m_firstBuffer = 0;
    int m_lastBuffer = 0;
    int m_firstTask = 0;
    int m_lastTask = 0;
    uint32_t m_taskId = 0xFFFFFFFFu;
    ZOR_FileTask* m_task = nullptr;
    std::string m_destFileName;
    ZOR_File* m_bufferedDest = nullptr;
    ZOR_File* m_unbufferedDest = nullptr;
    uint64_t m_filePos = 0;
};
