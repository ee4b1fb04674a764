// A file handle (RAII). Errors come back as the platform codes (101..144).
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

enum : uint32_t {
    ZOR_FILE_READ = 0x1,
    ZOR_FILE_WRITE = 0x2,
    ZOR_FILE_CREATE = 0x4,    // create or truncate (with WRITE)
    ZOR_FILE_APPEND = 0x8,    // create when missing, write at the end (with WRITE)
    ZOR_FILE_REGULAR = 0x10,  // refuse anything but a regular file; never follow a link, never block
};

class ZOR_File : public ZOR_Object {
public:
    ZOR_File() { m_valid = 1; }
    ~ZOR_File() override;
    ZOR_File(const ZOR_File&) = delete;
    ZOR_File& operator=(const ZOR_File&) = delete;

    int Open(const char* path, uint32_t mode, uint32_t* err);
    int Close();
    int IsOpen() const { return m_fd >= 0; }
    int Read(void* buf, uint32_t len, uint32_t* done, uint32_t* err);
    int Write(const void* buf, uint32_t len, uint32_t* done, uint32_t* err);
    int ReadString(char* buf, uint32_t size, uint32_t* err);  // one line without its end
    int ReadString(std::string& out, uint32_t* err);
    int WriteString(const char* text);  // text and a line end
    int WriteStringEx(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Positions: a 64-bit value or its two 32-bit halves.
    int Seek(uint32_t high, uint32_t low);
    int Seek(uint64_t pos);    // Seek(high, low)
    int SetPos(uint64_t pos);  // Seek(high, low)
    int GetCurrentPos(uint64_t* pos);
    int GetCurrentPos(uint32_t* high, uint32_t* low);
    uint64_t GetPos();      // 0xFFFFFFFF when the query fails
    uint32_t GetPosHigh();  // 0xFFFFFFFF when the query fails
    // Attribute word (as in listings), volume (the device, major << 20 | minor)
    // and file index (inode) of the open file: the two last name the file.
    int GetProperties(uint32_t* attributes, uint32_t* volume, uint64_t* fileIndex);
    uint32_t GetHardLinks();  // link count; 0 when the query fails
    int GetFileSize(uint64_t* size, uint32_t* err);
    int SetFileSize(uint64_t size, uint32_t* err);
    int Flush();  // fsync
    int IsEof();
    uint32_t GetMode() const { return m_mode; }
    int GetHandle() const { return m_fd; }

private:
    int RawRead(char* buf, size_t len, size_t* got);  // until len or end of file
    int FillReadBuffer();
    void DropReadBuffer();  // gives unread buffered bytes back to the file position

    int m_fd = -1;
    uint32_t m_mode = 0;
    std::string m_name;  // file name of the open path (the hidden attribute)
    bool m_eof = false;
    std::string m_readBuf;  // buffered bytes for ReadString
    size_t m_readPos = 0;
};

// Maps errno to the platform's error codes.
uint32_t ZOR_ErrnoToError(int err, uint32_t fallback);
