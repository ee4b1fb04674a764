/*
 * Wraps a single POSIX descriptor, which Open stores and Close or the destructor releases. Line
 * reads fetch bytes ahead into a buffer, so the kernel's file position may lie beyond the
 * caller's. The other calls allow for that gap: Read empties the buffer first, Write and
 * SetFileSize step the position back, Seek discards the buffer, and GetCurrentPos subtracts what
 * is unread. System failures are turned from errno into platform codes for the calls that take an
 * err pointer.
 */
#include "os/ZOR_File.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "core/ZOR_ErrorCodes.h"
#include "os/ZOR_FileFacts.h"

namespace {
// Bytes one refill asks for, so that many short lines share a single read call.
constexpr size_t kReadChunk = 65536;

void SetError(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}

// A mode with neither READ nor WRITE opens for reading, and CREATE and APPEND count only together
// with WRITE.
int OpenFlags(uint32_t mode) {
    int flags = O_CLOEXEC;
    bool rd = mode & ZOR_FILE_READ;
    bool wr = mode & ZOR_FILE_WRITE;
    if (rd && wr) flags |= O_RDWR;
    else if (wr) flags |= O_WRONLY;
    else flags |= O_RDONLY;
    // WRITE | CREATE (0x6) gives O_WRONLY | O_CREAT | O_TRUNC, so an existing file loses its
    // contents at the open.
    if (wr && (mode & ZOR_FILE_CREATE)) flags |= O_CREAT | O_TRUNC;
    if (wr && (mode & ZOR_FILE_APPEND)) flags |= O_CREAT | O_APPEND;
    // O_NOFOLLOW makes the open fail when the last path component is a link; O_NONBLOCK keeps it
    // from waiting for a FIFO's other end.
    if (mode & ZOR_FILE_REGULAR) flags |= O_NOFOLLOW | O_NONBLOCK;
    return flags;
}
}  // namespace

// Errors not listed take the caller's fallback, which tells the direction: EIO becomes
// ZOR_ERR_SOURCE_READ in Read but ZOR_ERR_DEST_WRITE in Write.
uint32_t ZOR_ErrnoToError(int err, uint32_t fallback) {
    switch (err) {
    case ENOENT: return ZOR_ERR_FILE_NOT_FOUND;
    case ENOTDIR: return ZOR_ERR_PATH_NOT_FOUND;
    case ENODEV:
    case ENXIO: return ZOR_ERR_NO_DEVICE;
    case EACCES:
    case EPERM: return ZOR_ERR_ACCESS_DENIED;
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNRESET:
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ESTALE:
    case ENOLINK: return ZOR_ERR_NETWORK;
    case EBUSY:
    case ETXTBSY: return ZOR_ERR_FILE_IN_USE;
    case EILSEQ: return ZOR_ERR_INVALID_FILE_NAME;
    case ENAMETOOLONG: return ZOR_ERR_FILE_NAME_TOO_LONG;
    case EINVAL: return ZOR_ERR_INVALID_PARAMETER;
    case ECANCELED: return ZOR_ERR_CANCELED;
    // ELOOP is what open reports for a link under O_NOFOLLOW, so it shares the code Open gives for
    // a file that is not regular.
    case EISDIR:
    case ELOOP: return ZOR_ERR_FILE_ACCESS;
    case ENOTEMPTY: return ZOR_ERR_DIR_NOT_EMPTY;
    case EEXIST: return ZOR_ERR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ZOR_ERR_DISK_FULL;
    case EROFS: return ZOR_ERR_READ_ONLY_FS;
    case ENOMEDIUM: return ZOR_ERR_DEVICE_NOT_READY;
    case ENOMEM: return ZOR_ERR_ALLOC;
    default: return fallback;
    }
}

// The result of closing is dropped here; a caller that needs it must call Close itself.
ZOR_File::~ZOR_File() { Close(); }

int ZOR_File::Open(const char* path, uint32_t mode, uint32_t* err) {
    // The previous file is closed before the path is even checked, so a failed Open leaves no file
    // open.
    Close();
    uint32_t fallback = (mode & ZOR_FILE_WRITE) ? ZOR_ERR_DEST_ACCESS : ZOR_ERR_SOURCE_ACCESS;
    if (!path || !*path) {
        SetError(err, ZOR_ERR_INVALID_FILE_NAME);
        return 0;
    }
    int fd = ::open(path, OpenFlags(mode), 0666);
    if (fd < 0) {
        SetError(err, ZOR_ErrnoToError(errno, fallback));
        return 0;
    }
    // The check runs on the descriptor, so it judges the file that was opened, whatever the path
    // names by now.
    if (mode & ZOR_FILE_REGULAR) {
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            SetError(err, ZOR_ERR_FILE_ACCESS);
            return 0;
        }
        // Not blocking was needed for the open alone; later reads and writes expect a blocking
        // descriptor.
        int fl = fcntl(fd, F_GETFL);
        if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    m_fd = fd;
    m_mode = mode;
    // "/a/.cfg" leaves ".cfg", whose leading dot later gives GetProperties the hidden flag.
    const char* slash = strrchr(path, '/');
    m_name = slash ? slash + 1 : path;
    return 1;
}

// Closing a file that is not open succeeds, so repeated calls do no harm.
int ZOR_File::Close() {
    m_readBuf.clear();
    m_readPos = 0;
    m_eof = false;
    if (m_fd < 0) return 1;
    int rc = ::close(m_fd);
    // Forgotten whatever close returned: Linux frees the number even on EINTR, and a second close
    // could hit a file opened since by another thread.
    m_fd = -1;
    return rc == 0 || errno == EINTR ? 1 : 0;
}

// With 65536 bytes buffered and 100 of them consumed, the position moves back by 65436, to where
// the caller stands.
void ZOR_File::DropReadBuffer() {
    size_t left = m_readBuf.size() - m_readPos;
    if (left && m_fd >= 0) lseek(m_fd, -static_cast<off_t>(left), SEEK_CUR);
    m_readBuf.clear();
    m_readPos = 0;
}

// Repeats short reads until len bytes or the end of the file. On failure *got still counts the
// bytes that arrived, and errno is left for the caller to map.
int ZOR_File::RawRead(char* buf, size_t len, size_t* got) {
    *got = 0;
    while (*got < len) {
        ssize_t n = ::read(m_fd, buf + *got, len - *got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (n == 0) {
            m_eof = true;
            break;
        }
        *got += static_cast<size_t>(n);
    }
    return 1;
}

// With 10 bytes buffered and len 100, 10 are copied and 90 read from the file. Success with *done
// below len means the end was reached.
int ZOR_File::Read(void* buf, uint32_t len, uint32_t* done, uint32_t* err) {
    if (done) *done = 0;
    if (m_fd < 0 || (!buf && len)) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    char* out = static_cast<char*>(buf);
    size_t taken = std::min<size_t>(len, m_readBuf.size() - m_readPos);
    if (taken) {
        memcpy(out, m_readBuf.data() + m_readPos, taken);
        m_readPos += taken;
    }
    size_t got = 0;
    int ok = RawRead(out + taken, len - taken, &got);
    // Set before the failure test, so the caller also learns how much arrived ahead of an error.
    if (done) *done = static_cast<uint32_t>(taken + got);
    if (!ok) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_SOURCE_READ));
        return 0;
    }
    return 1;
}

int ZOR_File::Write(const void* buf, uint32_t len, uint32_t* done, uint32_t* err) {
    if (done) *done = 0;
    if (m_fd < 0 || (!buf && len)) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    // Without this the data would land after the bytes read ahead instead of at the caller's
    // position.
    DropReadBuffer();
    const char* in = static_cast<const char*>(buf);
    size_t put = 0;
    // write may accept only part of the data, so the rest is offered again.
    while (put < len) {
        ssize_t n = ::write(m_fd, in + put, len - put);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (done) *done = static_cast<uint32_t>(put);
            SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_DEST_WRITE));
            return 0;
        }
        put += static_cast<size_t>(n);
    }
    if (done) *done = static_cast<uint32_t>(put);
    return 1;
}

int ZOR_File::FillReadBuffer() {
    // Dropping the consumed front keeps the buffer from growing with the file; only an unfinished
    // line stays and is added to.
    if (m_readPos > 0) {
        m_readBuf.erase(0, m_readPos);
        m_readPos = 0;
    }
    size_t old = m_readBuf.size();
    m_readBuf.resize(old + kReadChunk);
    size_t got = 0;
    int ok = RawRead(m_readBuf.data() + old, kReadChunk, &got);
    // Cut to what really arrived, on failure too, so no filler bytes are taken for text.
    m_readBuf.resize(old + got);
    return ok;
}

// "ab\r\ncd" yields "ab", then "cd", and the third call fails with ZOR_ERR_END_OF_FILE.
int ZOR_File::ReadString(std::string& out, uint32_t* err) {
    out.clear();
    if (m_fd < 0) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    for (;;) {
        size_t nl = m_readBuf.find('\n', m_readPos);
        if (nl != std::string::npos) {
            out.assign(m_readBuf, m_readPos, nl - m_readPos);
            m_readPos = nl + 1;
            break;
        }
        // Unread bytes are counted rather than the buffer's size, since the refill also removes
        // the consumed front.
        size_t before = m_readBuf.size() - m_readPos;
        if (!FillReadBuffer()) {
            SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_SOURCE_READ));
            return 0;
        }
        // New bytes may hold the line end, so the search starts again from the beginning of the
        // line.
        if (m_readBuf.size() - m_readPos > before) continue;
        if (before == 0) {  // nothing left: end of file
            SetError(err, ZOR_ERR_END_OF_FILE);
            return 0;
        }
        out.assign(m_readBuf, m_readPos, std::string::npos);  // last line without its end
        m_readPos = m_readBuf.size();
        break;
    }
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return 1;
}

// The whole line is consumed even when it is cut: size 8 keeps 7 characters, and the next call
// starts at the following line.
int ZOR_File::ReadString(char* buf, uint32_t size, uint32_t* err) {
    if (!buf || size == 0) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    buf[0] = '\0';
    std::string line;
    if (!ReadString(line, err)) return 0;
    size_t n = std::min<size_t>(line.size(), size - 1);  // cut to the buffer
    memcpy(buf, line.data(), n);
    buf[n] = '\0';
    return 1;
}

int ZOR_File::WriteString(const char* text) {
    // Null text writes an empty line. Text and line end are joined first, so they go through one
    // Write.
    std::string line = text ? text : "";
    line += '\n';
    return Write(line.data(), static_cast<uint32_t>(line.size()), nullptr, nullptr);
}

int ZOR_File::WriteStringEx(const char* fmt, ...) {
    if (!fmt) return 0;
    va_list args;
    va_start(args, fmt);
    // The measuring pass uses up its argument list, so it gets a copy and the second pass the
    // original.
    va_list copy;
    va_copy(copy, args);
    int len = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (len < 0) {
        va_end(args);
        return 0;
    }
    // One byte more for the NUL that vsnprintf writes; the resize below takes it off again.
    std::string text(static_cast<size_t>(len) + 1, '\0');
    vsnprintf(text.data(), text.size(), fmt, args);
    va_end(args);
    text.resize(static_cast<size_t>(len));
    return WriteString(text.c_str());
}

int ZOR_File::Seek(uint32_t high, uint32_t low) {
    if (m_fd < 0) return 0;
    uint64_t pos = (uint64_t(high) << 32) | low;
    // File offsets are signed, so a larger value would turn negative.
    if (pos > uint64_t(INT64_MAX)) return 0;
    // The buffered bytes belong to the old position; the new one is absolute, so they need not be
    // given back first.
    m_readBuf.clear();
    m_readPos = 0;
    m_eof = false;
    return lseek(m_fd, static_cast<off_t>(pos), SEEK_SET) >= 0 ? 1 : 0;
}

int ZOR_File::Seek(uint64_t pos) { return Seek(uint32_t(pos >> 32), uint32_t(pos)); }

int ZOR_File::SetPos(uint64_t pos) { return Seek(uint32_t(pos >> 32), uint32_t(pos)); }

int ZOR_File::GetCurrentPos(uint64_t* pos) {
    if (m_fd < 0 || !pos) return 0;
    // A kernel position of 65536 with 65436 bytes unread is reported as 100.
    off_t at = lseek(m_fd, 0, SEEK_CUR);
    if (at < 0) return 0;
    // Bytes read ahead for ReadString are not yet consumed.
    *pos = static_cast<uint64_t>(at) - (m_readBuf.size() - m_readPos);
    return 1;
}

int ZOR_File::GetCurrentPos(uint32_t* high, uint32_t* low) {
    uint64_t pos = 0;
    if (!high || !low || !GetCurrentPos(&pos)) return 0;
    *high = uint32_t(pos >> 32);
    *low = uint32_t(pos);
    return 1;
}

uint64_t ZOR_File::GetPos() {
    uint32_t high = 0, low = 0;
    if (!GetCurrentPos(&high, &low)) return 0xFFFFFFFFu;
    return (uint64_t(high) << 32) | low;
}

uint32_t ZOR_File::GetPosHigh() {
    uint32_t high = 0, low = 0;
    return GetCurrentPos(&high, &low) ? high : 0xFFFFFFFFu;
}

int ZOR_File::GetProperties(uint32_t* attributes, uint32_t* volume, uint64_t* fileIndex) {
    struct statx sx {};
    // The empty path with AT_EMPTY_PATH asks about the descriptor itself, so a rename since the
    // open does not matter.
    if (m_fd < 0 || statx(m_fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &sx) != 0) return 0;
    if (attributes)
        *attributes = ZOR_MakeAttributes(sx.stx_mode, sx.stx_attributes & sx.stx_attributes_mask, sx.stx_blocks,
                                         sx.stx_size, m_name.c_str());
    // Device 8:1 gives (8 << 20) | 1 = 8388609.
    if (volume) *volume = (sx.stx_dev_major << 20) | (sx.stx_dev_minor & 0xFFFFFu);
    if (fileIndex) *fileIndex = sx.stx_ino;
    return 1;
}

uint32_t ZOR_File::GetHardLinks() {
    struct stat st {};
    if (m_fd < 0 || fstat(m_fd, &st) != 0) return 0;
    // Capped instead of cut to 32 bits, so a huge count cannot read as 0, the mark of failure.
    return st.st_nlink > UINT32_MAX ? UINT32_MAX : uint32_t(st.st_nlink);
}

int ZOR_File::GetFileSize(uint64_t* size, uint32_t* err) {
    struct stat st {};
    if (m_fd < 0 || !size) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    if (fstat(m_fd, &st) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_ACCESS));
        return 0;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return 1;
}

int ZOR_File::SetFileSize(uint64_t size, uint32_t* err) {
    if (m_fd < 0) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    // Buffered bytes may lie beyond the new end. ftruncate itself leaves the position alone and
    // fills a longer file with zeros.
    DropReadBuffer();
    if (ftruncate(m_fd, static_cast<off_t>(size)) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_DEST_WRITE));
        return 0;
    }
    return 1;
}

int ZOR_File::Flush() {
    if (m_fd < 0) return 0;
    return fsync(m_fd) == 0 ? 1 : 0;
}

// A closed file, or one whose size cannot be read, counts as ended, so a loop on this test stops.
int ZOR_File::IsEof() {
    if (m_fd < 0) return 1;
    // The kernel may already be at the end while lines still wait in the buffer.
    if (m_readPos < m_readBuf.size()) return 0;
    uint64_t size = 0;
    if (!GetFileSize(&size, nullptr)) return 1;
    uint64_t pos = GetPos();
    return pos >= size ? 1 : 0;
}
