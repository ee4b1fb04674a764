/*
 * Writes and reads records, one per line, through a buffered stdio stream. Create and Open share
 * OpenFile, which closes whatever was open and sets the direction; writes then work only on a
 * created file and reads only on an opened one. WriteString escapes the text and adds the newline,
 * and GetNextString undoes both. A failed write leaves m_failed set until the file is closed, so
 * Close reports it even if later calls worked. The token functions at the end keep no state.
 */
#include "text/ZOR_StringStor.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include "text/ZOR_Hex.h"

namespace {
// Stream buffer: large state files are read and written in few calls.
constexpr size_t kStreamBuffer = 64u << 10;
// Written data is handed to the disk in runs of this size while writing goes
// on, so that the flush at the end waits for the last run only.
constexpr uint64_t kWriteBehind = 8u << 20;

void SetError(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}

uint32_t OpenError(int e, uint32_t fallback) {
    switch (e) {
    // A missing name while creating means the folder is absent (103 becomes 107); while opening it
    // means the file is (101 becomes 113).
    case ENOENT: return fallback == 103 ? 107 : 113;
    case ENOTDIR: return 107;
    case EACCES:
    case EPERM:
    case EROFS: return 109;
    default: return fallback;
    }
}

}  // namespace

ZOR_StringStor::~ZOR_StringStor() { Close(); }

void ZOR_StringStor::Fail(int e) {
    m_failed = true;
    // The first reason stays until the next open; an e of 0 stands for a write that fell short
    // without an errno.
    if (m_reason.empty()) m_reason = e ? strerror(e) : "short write";
}

int ZOR_StringStor::OpenFile(const char* path, int flags, const char* mode, uint32_t fallback, uint32_t* err) {
    Close();
    m_reason.clear();
    if (!path || !*path) {
        SetError(err, 119);
        return 0;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO with no peer; O_NOFOLLOW makes a link as
    // the last part of the path fail with ELOOP.
    int fd = ::open(path, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) {
        int e = errno;
        m_reason = e == ELOOP ? "is a symbolic link" : strerror(e);
        SetError(err, OpenError(e, fallback));
        return 0;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        m_reason = "not a regular file";
        SetError(err, fallback);
        return 0;
    }
    int fl = fcntl(fd, F_GETFL);
    // Non-blocking mode is needed for the open only; the stream works on a blocking descriptor.
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    // From here on the stream owns fd and fclose closes it; the error paths up to this point close
    // it by hand.
    m_file = fdopen(fd, mode);
    if (!m_file) {
        m_reason = strerror(errno);
        ::close(fd);
        SetError(err, fallback);
        return 0;
    }
    m_buffer.reset(new (std::nothrow) char[kStreamBuffer]);
    // setvbuf has to come before the first read or write. Without the large buffer the stream
    // falls back to its own.
    if (m_buffer && setvbuf(m_file, m_buffer.get(), _IOFBF, kStreamBuffer) != 0) m_buffer.reset();
    m_writing = (flags & O_WRONLY) != 0;
    m_failed = false;
    m_unsynced = 0;
    m_synced = 0;
    return 1;
}

int ZOR_StringStor::Create(const char* path, uint32_t* err) {
    return OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, "wb", 103, err);
}

int ZOR_StringStor::Open(const char* path, uint32_t* err) { return OpenFile(path, O_RDONLY, "rb", 101, err); }

// NULL is written as an empty record, not refused.
int ZOR_StringStor::WriteString(const char* text) { return WriteString(std::string(text ? text : "")); }

int ZOR_StringStor::WriteString(const std::string& text) {
    if (!m_file || !m_writing) return 0;
    // Runs without anything to escape go out as they are, the line whole
    // under the stream's lock.
    flockfile(m_file);
    const char* p = text.data();
    const char* end = p + text.size();
    bool ok = true;
    while (ok && p < end) {
        const char* stop = p;
        while (stop < end && *stop != '\\' && *stop != '\r' && *stop != '\n') ++stop;
        if (stop > p)
            ok = fwrite_unlocked(p, 1, static_cast<size_t>(stop - p), m_file) == static_cast<size_t>(stop - p);
        if (!ok || stop == end) break;
        // A record of a, LF, b goes out as the four characters a, backslash, n, b and then the
        // real line end.
        const char* escape = *stop == '\\' ? "\\\\" : *stop == '\r' ? "\\r" : "\\n";
        ok = fwrite_unlocked(escape, 1, 2, m_file) == 2;
        p = stop + 1;
    }
    ok = ok && fputc_unlocked('\n', m_file) != EOF;
    if (ok) {
        // Counts the raw text without the added backslashes; it only decides when to start, as the
        // range comes from the file position.
        m_unsynced += text.size() + 1;
        if (m_unsynced >= kWriteBehind) ok = WriteBehind();
    }
    funlockfile(m_file);
    if (!ok) {
        Fail(errno);
        return 0;
    }
    return 1;
}

bool ZOR_StringStor::WriteBehind() {
    m_unsynced = 0;
    if (fflush_unlocked(m_file) != 0) return false;
    const int fd = fileno(m_file);
    // After the flush the descriptor's position is the end of the written data. A failed lseek
    // gives -1 and counts as nothing to start.
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (end <= m_synced) return true;
    // Only starts the writeback; a file system without it loses nothing.
    sync_file_range(fd, m_synced, end - m_synced, SYNC_FILE_RANGE_WRITE);
    m_synced = end;
    return true;
}

int ZOR_StringStor::WriteFormatString(const char* fmt, ...) {
    if (!fmt) return 0;
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    int len = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (len < 0) {
        va_end(args);
        return 0;
    }
    std::string text(size_t(len) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), fmt, args);
    va_end(args);
    text.resize(size_t(len));
    return WriteString(text);
}

int ZOR_StringStor::GetNextString(std::string& out) {
    if (!m_file || m_writing) return 0;
    // The raw line, read whole (a NUL byte included) into a buffer kept per thread.
    struct LineBuffer {
        char* data = nullptr;
        size_t capacity = 0;
        ~LineBuffer() { free(data); }
    };
    thread_local LineBuffer t_line;
    // getdelim enlarges the block with realloc and updates both fields, so data must stay malloc
    // memory. A last line without a newline is still returned.
    const ssize_t got = getdelim(&t_line.data, &t_line.capacity, '\n', m_file);
    if (got <= 0) return 0;
    size_t len = static_cast<size_t>(got);
    if (t_line.data[len - 1] == '\n') --len;
    if (len > kMaxRecordSize) return 0;
    std::string_view line(t_line.data, len);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a line end written elsewhere
    // Escapes: "\\", "\r" and "\n"; a backslash before anything else stays.
    const char* p = line.data();
    const char* end = p + line.size();
    out.clear();
    out.reserve(line.size());
    while (p < end) {
        const char* slash = static_cast<const char*>(memchr(p, '\\', static_cast<size_t>(end - p)));
        if (!slash) {
            out.append(p, end);
            break;
        }
        out.append(p, slash);
        if (slash + 1 == end) {
            out += '\\';
            break;
        }
        const char e = slash[1];
        if (e == '\\') out += '\\';
        else if (e == 'r') out += '\r';
        else if (e == 'n') out += '\n';
        else {
            // Only the backslash is taken and the scan goes on at the character after it, so \t
            // stays \t.
            out += '\\';
            p = slash + 1;
            continue;
        }
        p = slash + 2;
    }
    return 1;
}

int ZOR_StringStor::GetNextString(char* buf, uint32_t size) {
    if (!buf || size == 0) return 0;
    std::string record;
    if (!GetNextString(record)) return 0;
    // The rest of a longer record is dropped: the next call reads the next line.
    size_t len = record.size() < size - 1 ? record.size() : size - 1;
    record.copy(buf, len);
    buf[len] = '\0';
    return 1;
}

int ZOR_StringStor::Flush() {
    if (!m_file) return 0;
    if (!m_writing) return 1;
    // fflush comes first, as fsync covers only what has left the stream's buffer.
    if (std::fflush(m_file) != 0 || fsync(fileno(m_file)) != 0) {
        Fail(errno);
        return 0;
    }
    return 1;
}

int ZOR_StringStor::Close() {
    if (!m_file) return 0;
    // fclose still writes out what is in m_buffer, so the buffer may be released only afterwards.
    bool closed = std::fclose(m_file) == 0;
    if (!closed && m_writing) Fail(errno);
    bool ok = closed && !m_failed;
    m_file = nullptr;
    m_buffer.reset();
    m_writing = false;
    m_failed = false;
    return ok ? 1 : 0;
}

std::string ZOR_EncodeToken(const std::string& raw) {
    static const char hex[] = "0123456789ABCDEF";
    // Runs of plain characters are copied whole; most tokens are one such run.
    std::string out;
    size_t plainFrom = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        // Unsigned, so that bytes from 0x80 up give a table index of 0 to 15 below.
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c > 0x20 && c < 0x7F && c != '%' && c != '"' && c != '\'' && c != '\\') continue;
        if (out.empty()) out.reserve(raw.size() + 8);
        out.append(raw, plainFrom, i - plainFrom);
        const char escape[3] = {'%', hex[c >> 4], hex[c & 0xF]};
        out.append(escape, 3);
        plainFrom = i + 1;
    }
    // Zero means nothing was escaped, as each escape moves plainFrom to at least 1. For "a b" it
    // ends at 2, and out is "a%20" plus the tail "b".
    if (plainFrom == 0) return raw;
    out.append(raw, plainFrom, std::string::npos);
    return out;
}

std::string ZOR_DecodeToken(const std::string& encoded) { return ZOR_PercentDecode(encoded, false); }
