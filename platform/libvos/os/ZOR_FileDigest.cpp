/*
 * Computes the digest of a file's contents or of a link's target text and leaves it, or an error
 * code, in the caller's result. ReadFile opens and checks a file, then hands its descriptor to
 * ReadOpen, which feeds the digest block by block; ReadLink feeds the target in one piece. Both
 * restart the reader's one digest context, so a reader handles one file at a time.
 */
#include "os/ZOR_FileDigest.h"
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <new>
#include <string>
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_FdGuard.h"
#include "core/ZOR_Sync.h"
#include "os/ZOR_File.h"

namespace {

// Read size, between two tests of the stop event.
constexpr size_t kBlock = 512000;

}  // namespace

ZOR_FileDigest& ZOR_FileDigest::OfThread() {
    thread_local ZOR_FileDigest t_reader;
    return t_reader;
}

// The text is cleared so that no earlier digest stands beside a failed state.
int ZOR_FileDigest::Fail(tagZOR_FILE_SIGNATURE* out, uint32_t code) {
    out->text.clear();
    out->err = code;
    out->state = ZOR_SIGNATURE_FAILED;
    return 0;
}

int ZOR_FileDigest::Finish(tagZOR_FILE_SIGNATURE* out) {
    if (!m_digest.FinalHex(&out->text)) return Fail(out, ZOR_ERR_FILE_SCAN);
    out->err = 0;
    out->state = ZOR_SIGNATURE_DONE;
    return 1;
}

int ZOR_FileDigest::ReadOpen(int fd, uint32_t type, uint32_t blockPause, ZOR_Event* stop, tagZOR_FILE_SIGNATURE* out,
                             uint64_t knownSize) {
    if (!out) return 0;
    if (!m_block) m_block.reset(new (std::nothrow) unsigned char[kBlock]);
    if (!m_block) return Fail(out, ZOR_ERR_ALLOC);
    if (!m_digest.Restart(type)) return Fail(out, ZOR_ERR_ALLOC);
    // A file of known size is read to that size, not once more to its end.
    for (uint64_t left = knownSize; left;) {
        // A known size of 1200000 is asked for as 512000, 512000 and 176000 bytes when no read
        // falls short.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kBlock));
        ssize_t got = read(fd, m_block.get(), want);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Fail(out, ZOR_ERR_READ_FILE);
        }
        // A file that shrank ends here, and its digest covers what was read.
        if (got == 0) break;
        // With an unknown size the count never falls, so only the end of the file stops the loop.
        if (knownSize != ZOR_SIZE_UNKNOWN) left -= static_cast<uint64_t>(got);
        if (!m_digest.Update(m_block.get(), static_cast<size_t>(got))) return Fail(out, ZOR_ERR_FILE_SCAN);
        // The wait is also the pause between blocks. The test follows the last block too, so a
        // fully read file can still end as canceled.
        if (stop && (blockPause ? stop->Wait(blockPause) == ZOR_WAIT_OBJECT : stop->IsSet()))
            return Fail(out, ZOR_ERR_CANCELED);
    }
    return Finish(out);
}

int ZOR_FileDigest::ReadFile(int dirFd, const char* name, uint32_t type, uint32_t blockPause, ZOR_Event* stop,
                             tagZOR_FILE_SIGNATURE* out) {
    ZOR_FdGuard fd(openat(dirFd, name, kOpenFlags));
    if (fd.Get() < 0) return Fail(out, ZOR_ErrnoToError(errno, ZOR_ERR_OPEN_FILE));
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(out, ZOR_ERR_FILE_ACCESS);
    return ReadOpen(fd.Get(), type, blockPause, stop, out, static_cast<uint64_t>(st.st_size));
}

int ZOR_FileDigest::ReadLink(int dirFd, const char* name, uint64_t size, uint32_t type, tagZOR_FILE_SIGNATURE* out) {
    // readlinkat cuts a long target without an error, so a size reported as 0 still gets 4096
    // bytes.
    std::string target(std::max<uint64_t>(size + 1, 4096), '\0');
    ssize_t len = readlinkat(dirFd, name, target.data(), target.size());
    if (len < 0) return Fail(out, ZOR_ErrnoToError(errno, ZOR_ERR_OPEN_FILE));
    if (!m_digest.Restart(type)) return Fail(out, ZOR_ERR_ALLOC);
    if (!m_digest.Update(target.data(), static_cast<size_t>(len))) return Fail(out, ZOR_ERR_FILE_SCAN);
    return Finish(out);
}
