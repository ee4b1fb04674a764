/*
 * Builds a file under a temporary name in the target's folder and renames it into place. Create
 * must come first: it opens the folder, notes the old file's permissions and makes the temporary
 * file. The bytes arrive through Write or from a writer that opens the file by name, and both
 * commits end in Finish, which works once. The destructor removes a file that never got that far.
 */
#include "os/ZOR_NewFile.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <utility>

ZOR_NewFile::ZOR_NewFile(std::string target, std::string suffix)
    : m_target(std::move(target)), m_suffix(std::move(suffix)) {}

ZOR_NewFile::~ZOR_NewFile() {
    m_fd.Reset();
    // Only the file made here is removed, never one that was there.
    if (!m_done && !m_tempName.empty()) m_folder.Remove(m_tempName);
}

int ZOR_NewFile::Create(mode_t mode) {
    if (m_target.empty() || !m_tempName.empty()) {
        errno = EINVAL;
        return 0;
    }
    if (!m_folder.OpenFor(m_target)) {
        if (!m_folder.GetRefusal().empty()) errno = EACCES;
        return 0;
    }
    m_name = ZOR_WriteFolder::NameOf(m_target);
    // A file it replaces keeps what its mode denied (applied at the commit, so that a writer may open it by name).
    struct stat old {};
    // A missing target or a link leaves the mask at 0777, which denies nothing.
    if (fstatat(m_folder.Fd(), m_name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        m_keepMask = old.st_mode & 0777;
    int fd = m_folder.CreateTemp(m_name, m_suffix, mode, &m_tempName);
    if (fd < 0) return 0;
    m_fd.Reset(fd);
    m_path = m_folder.EntryPath(m_tempName);
    return 1;
}

int ZOR_NewFile::Write(const void* data, size_t len) {
    const auto* bytes = static_cast<const char*>(data);
    while (len) {
        ssize_t n = ::write(m_fd.Get(), bytes, len);
        // A signal before any byte was written is no failure; partial writes just advance the
        // pointer.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;
        bytes += n;
        len -= size_t(n);
    }
    return 1;
}

int ZOR_NewFile::CloseFd() {
    int fd = m_fd.Release();
    return fd < 0 || ::close(fd) == 0 ? 1 : 0;
}

bool ZOR_NewFile::NarrowMode() {
    if (m_keepMask == 0777) return true;
    ZOR_FdGuard reopened;
    int fd = m_fd.Get();
    if (fd < 0) {
        // After CloseFd the file is opened again by name; O_NONBLOCK keeps a fifo in its place
        // from blocking the open.
        reopened.Reset(openat(m_folder.Fd(), m_tempName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        fd = reopened.Get();
    }
    struct stat st {};
    // A new file of 0644 that replaces one of 0600 ends as 0600.
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fchmod(fd, st.st_mode & 0777 & m_keepMask) == 0;
}

int ZOR_NewFile::Commit() { return Finish(true); }

int ZOR_NewFile::CommitNew() { return Finish(false); }

int ZOR_NewFile::Finish(bool replace) {
    if (m_done || m_tempName.empty()) {
        errno = EINVAL;
        return 0;
    }
    bool ok = NarrowMode() && (m_fd.Get() < 0 || fsync(m_fd.Get()) == 0);
    // CloseFd stands first so that the descriptor is closed even after an earlier failure.
    ok = CloseFd() && ok;
    if (ok) ok = m_folder.Move(m_tempName, m_name, replace);
    int error = errno;
    m_done = true;
    if (!ok) {
        m_folder.Remove(m_tempName);
        errno = error;
        return 0;
    }
    m_folder.Sync();
    return 1;
}
