#include "os/ZOR_NewFile.h"
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <utility>
#include "core/ZOR_FdGuard.h"
#include "core/ZOR_SafeFolder.h"

namespace {

constexpr int kMaxTries = 100;
constexpr size_t kRandomLetters = 6;

// Six letters or digits from the system's randomness; "" when it gives none.
std::string RandomLetters() {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char raw[kRandomLetters];
    size_t have = 0;
    while (have < sizeof raw) {
        ssize_t n = getrandom(raw + have, sizeof raw - have, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "";
        have += size_t(n);
    }
    std::string text;
    for (unsigned char b : raw) text += kLetters[b % (sizeof kLetters - 1)];
    return text;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool ZOR_MoveWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE: a new link fails on an existing name.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

ZOR_NewFile::ZOR_NewFile(std::string target, std::string suffix)
    : m_target(std::move(target)), m_suffix(std::move(suffix)) {}

ZOR_NewFile::~ZOR_NewFile() {
    m_fd.Reset();
    // Only the file made here is removed, never one that was there.
    if (!m_done && !m_path.empty()) ::unlink(m_path.c_str());
}

int ZOR_NewFile::Create(mode_t mode) {
    if (m_target.empty() || !m_path.empty()) {
        errno = EINVAL;
        return 0;
    }
    m_refusal = ZOR_SafeFolder::LinkProblem(FolderOf(m_target));
    if (!m_refusal.empty()) {
        errno = EACCES;
        return 0;
    }
    // A file it replaces keeps what its mode denied (applied at the commit, so that a writer may open it by name).
    struct stat old {};
    if (lstat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) m_keepMask = old.st_mode & 0777;
    for (int n = 0; n < kMaxTries; ++n) {
        std::string letters = RandomLetters();
        if (letters.empty()) return 0;
        std::string path = m_target + "." + letters + m_suffix;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            m_fd.Reset(fd);
            m_path = path;
            return 1;
        }
        if (errno != EEXIST) return 0;
    }
    return 0;
}

int ZOR_NewFile::Write(const void* data, size_t len) {
    const auto* bytes = static_cast<const char*>(data);
    while (len) {
        ssize_t n = ::write(m_fd.Get(), bytes, len);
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
    struct stat st {};
    if (m_fd.Get() >= 0) return fstat(m_fd.Get(), &st) == 0 && fchmod(m_fd.Get(), st.st_mode & 0777 & m_keepMask) == 0;
    return lstat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::chmod(m_path.c_str(), st.st_mode & 0777 & m_keepMask) == 0;
}

int ZOR_NewFile::Commit() { return Finish(true); }

int ZOR_NewFile::CommitNew() { return Finish(false); }

int ZOR_NewFile::Finish(bool replace) {
    if (m_done || m_path.empty()) {
        errno = EINVAL;
        return 0;
    }
    bool ok = NarrowMode() && (m_fd.Get() < 0 || fsync(m_fd.Get()) == 0);
    ok = CloseFd() && ok;
    if (ok) ok = replace ? ::rename(m_path.c_str(), m_target.c_str()) == 0 : ZOR_MoveWithoutReplacing(m_path, m_target);
    int error = errno;
    if (!ok) {
        ::unlink(m_path.c_str());
        m_done = true;
        errno = error;
        return 0;
    }
    m_done = true;
    ZOR_FdGuard folder(::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0) fsync(folder.Get());
    return 1;
}
