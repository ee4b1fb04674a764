// Line-oriented text record file. Each record is one line; backslash, CR and LF
// inside a record are escaped, so any record reads back as written.
#pragma once
#include <sys/types.h>
#include <cstdio>
#include <memory>
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_StringStor : public ZOR_Object {
public:
    static constexpr size_t kMaxRecordSize = 64u << 20;  // a longer line fails the read

    ZOR_StringStor() { m_valid = 1; }
    ~ZOR_StringStor() override;
    ZOR_StringStor(const ZOR_StringStor&) = delete;
    ZOR_StringStor& operator=(const ZOR_StringStor&) = delete;

    // Error codes as the file functions: 113 not found, 109 access denied,
    // 107 path not found, 101 other open failure, 103 cannot create. Only a
    // regular file is opened, never through a symbolic link, and the open
    // never blocks (a FIFO or device in its place is an error).
    int Create(const char* path, uint32_t* err = nullptr);  // truncates / creates for writing
    int Open(const char* path, uint32_t* err = nullptr);    // opens for reading
    int WriteString(const char* text);
    int WriteString(const std::string& text);
    int WriteFormatString(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Next record; 0 at the end of the file or on an error.
    int GetNextString(std::string& out);
    int GetNextString(char* buf, uint32_t size);  // cut to the buffer
    int Flush();                                  // flush and fsync
    int Close();                                  // 0 when buffered records could not be written
    int IsOpen() const { return m_file != nullptr; }
    // The system's reason for the last failure ("" when none), for messages.
    const std::string& GetLastReason() const { return m_reason; }

private:
    FILE* m_file = nullptr;
    std::unique_ptr<char[]> m_buffer;  // the stream's, released after it is closed
    bool m_writing = false;
    bool m_failed = false;  // a write failed since Create
    std::string m_reason;
    uint64_t m_unsynced = 0;  // bytes written since the last write-behind
    off_t m_synced = 0;       // the file up to here is on its way to the disk

    int OpenFile(const char* path, int flags, const char* mode, uint32_t fallback, uint32_t* err);
    void Fail(int e);
    // Flushes the stream and starts writing what it wrote to the disk; under the stream's lock.
    bool WriteBehind();
};

// Reversible escape of one token: every byte that is not a printable, non-blank
// ASCII character, plus '%', '"', '\'' and '\\', becomes %XX. The result holds no
// blank, quote, apostrophe, newline or character 4.
std::string ZOR_EncodeToken(const std::string& raw);
std::string ZOR_DecodeToken(const std::string& encoded);
