/*
 * Reads or writes one gzip file through a zlib handle kept as a void pointer, so the header does
 * not need zlib.h. Open comes first, then Read or Write to match its mode, then Close, whose
 * result tells whether a written file was completed.
 */
#include "formats/ZOR_GZFile.h"
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>
#include <cerrno>
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Report.h"
#include "os/ZOR_File.h"
#include "text/ZOR_ShownName.h"

namespace {
gzFile Gz(void* p) { return static_cast<gzFile>(p); }
}  // namespace

ZOR_GZFile::~ZOR_GZFile() { Close(); }

int ZOR_GZFile::Open(const char* path, int forWriting, uint32_t* err) {
    // The object can be reused: a file still open is finished first.
    Close();
    if (!path || !*path) {
        if (err) *err = ZOR_ERR_INVALID_FILE_NAME;
        return 0;
    }
    // A file is written as it is named: a link put in its place is not followed.
    int flags = forWriting ? (O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW) : (O_RDONLY | O_CLOEXEC);
    int fd = ::open(path, flags, 0666);
    if (fd < 0) {
        if (err) *err = ZOR_ErrnoToError(errno, forWriting ? ZOR_ERR_DEST_ACCESS : ZOR_ERR_SOURCE_ACCESS);
        return 0;
    }
    gzFile gz = gzdopen(fd, forWriting ? "wb" : "rb");
    // On success gzclose will close fd as well; on failure it is still ours to close.
    if (!gz) {
        ::close(fd);
        if (err) *err = ZOR_ERR_ALLOC;
        return 0;
    }
    m_gz = gz;
    m_path = path;
    return 1;
}

int ZOR_GZFile::Write(const void* buf, uint32_t len) {
    if (!m_gz || (!buf && len)) return 0;
    if (len == 0) return 1;
    return gzwrite(Gz(m_gz), buf, len) == static_cast<int>(len) ? 1 : 0;
}

int ZOR_GZFile::WriteString(const char* text) {
    std::string line = text ? text : "";
    line += '\n';
    return Write(line.data(), static_cast<uint32_t>(line.size()));
}

int ZOR_GZFile::Read(void* buf, uint32_t len, uint32_t* done) {
    if (done) *done = 0;
    if (!m_gz || (!buf && len)) return 0;
    int n = gzread(Gz(m_gz), buf, len);
    if (n < 0) return 0;
    // With a result of 1, 0 bytes done for a non-zero len means the end of the data.
    if (done) *done = static_cast<uint32_t>(n);
    return 1;
}

int ZOR_GZFile::Close() {
    if (!m_gz) return 1;
    int rc = gzclose(Gz(m_gz));
    // gzclose frees the handle even when it reports an error, so the pointer is dropped before the
    // result is looked at.
    m_gz = nullptr;
    if (rc != Z_OK) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_GZFile::Close: cannot complete gzip file - %s", ZOR_ShownName(m_path).c_str());
        m_path.clear();
        return 0;
    }
    m_path.clear();
    return 1;
}
