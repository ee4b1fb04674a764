/*
 * Splits a file's path into folder and name, opens the folder once through ZOR_SafeFolder and
 * works on its entries relative to that descriptor. OpenFor comes first, as the other non-static
 * calls use the descriptor it stores. A writer can then create a temporary file, fill it, move it
 * to its final name and sync the folder.
 */
#include "core/ZOR_WriteFolder.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>
#include "core/ZOR_SafeFolder.h"

namespace {

constexpr int kMaxTries = 100;
constexpr size_t kRandomLetters = 6;

// Six letters or digits from the system's randomness; "" when it gives none.
std::string RandomLetters() {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char raw[kRandomLetters];
    size_t have = 0;
    // getrandom may be interrupted or give fewer bytes than asked for, so the loop goes on until
    // the buffer is full.
    while (have < sizeof raw) {
        ssize_t n = getrandom(raw + have, sizeof raw - have, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "";
        have += size_t(n);
    }
    std::string text;
    // The size less one leaves out the closing zero, which gives 62 characters: byte 61 becomes 9
    // and byte 62 starts again at A.
    for (unsigned char b : raw) text += kLetters[b % (sizeof kLetters - 1)];
    return text;
}

}  // namespace

// "a" gives ".", "/a" gives "/" and "/x/a" gives "/x".
std::string ZOR_WriteFolder::FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A path that ends in a slash gives "" as well, and OpenFor refuses it with EINVAL.
std::string ZOR_WriteFolder::NameOf(const std::string& path) {
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    return name == "." || name == ".." ? "" : name;
}

int ZOR_WriteFolder::OpenFor(const std::string& path) {
    // The folder and refusal of an earlier call are dropped first, so a failed call leaves no old
    // folder open.
    m_fd.Reset();
    m_refusal.clear();
    if (NameOf(path).empty()) {
        errno = EINVAL;
        return 0;
    }
    m_fd.Reset(ZOR_SafeFolder::OpenByLinkRule(FolderOf(path), &m_refusal));
    return m_fd.Get() >= 0 ? 1 : 0;
}

// Valid only in this process and while m_fd stays open on the same folder.
std::string ZOR_WriteFolder::EntryPath(const std::string& name) const {
    return "/proc/self/fd/" + std::to_string(m_fd.Get()) + "/" + name;
}

int ZOR_WriteFolder::CreateTemp(const std::string& prefix, const std::string& suffix, mode_t mode,
                                std::string* name) const {
    for (int n = 0; n < kMaxTries; ++n) {
        std::string letters = RandomLetters();
        if (letters.empty()) return -1;
        std::string candidate = prefix + "." + letters + suffix;
        int fd = openat(m_fd.Get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            *name = candidate;
            return fd;
        }
        // Only a name already taken is worth another try with new letters.
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool ZOR_WriteFolder::Move(const std::string& from, const std::string& to, bool replace) const {
    if (replace) return renameat(m_fd.Get(), from.c_str(), m_fd.Get(), to.c_str()) == 0;
    if (renameat2(m_fd.Get(), from.c_str(), m_fd.Get(), to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Other errors, such as EEXIST for a name that is there, are final; these two mean that the
    // flag or the call is not supported.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE: a new link fails on an existing name.
    if (linkat(m_fd.Get(), from.c_str(), m_fd.Get(), to.c_str(), 0) != 0) return false;
    // Until this call both names lead to the same file, so the content is never without a name.
    unlinkat(m_fd.Get(), from.c_str(), 0);
    return true;
}

bool ZOR_WriteFolder::Remove(const std::string& name) const { return unlinkat(m_fd.Get(), name.c_str(), 0) == 0; }

bool ZOR_WriteFolder::List(std::vector<std::string>* names) const {
    names->clear();
    // closedir also closes the descriptor given to fdopendir, so the listing gets one of its own
    // and m_fd stays open.
    int fd = openat(m_fd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(fd < 0 ? nullptr : fdopendir(fd), closedir);
    if (!dir) {
        // When fdopendir fails it has not taken the descriptor over, so it is closed here.
        if (fd >= 0) ::close(fd);
        return false;
    }
    while (dirent* entry = readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names->push_back(std::move(name));
    }
    return true;
}

void ZOR_WriteFolder::Sync() const {
    // Syncing a file does not by itself put its name on disk; a new or changed entry needs the
    // folder synced.
    if (m_fd.Get() >= 0) fsync(m_fd.Get());
}
