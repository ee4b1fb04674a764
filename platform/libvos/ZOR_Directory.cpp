/*
 * Lists one directory and describes single files in the same entry form. Parse collects the names,
 * reads the facts of each entry, possibly on several threads, and then filters and sorts them into
 * directories and other entries on the calling thread. It also remembers the device and inode of
 * the directory it opened; CalcSignature and MatchSignature use these, so they have an effect only
 * after a successful Parse. MatchSignature follows the parent links, which lets a recursive walk
 * notice a directory it is already inside.
 */
#include "ZOR_Directory.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include "ZOR_ErrorCodes.h"
#include "ZOR_File.h"

namespace {

// Closing the stream also closes the descriptor beneath it, so once Parse has made the stream it
// must not close that descriptor itself.
struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;
// Directories with fewer entries are read on the calling thread.
constexpr size_t kParallelEntries = 64;

// Creation time: the attribute when a file has it, else the birth time, else
// the modification time.
time_t CreationTime(const char* path, const struct statx& sx) {
    char text[32];
    // The value is stored without a terminator, so one byte is kept back for it. A missing
    // attribute, an error or a value too long for the buffer gives a negative length and falls
    // through to the file system's own times.
    ssize_t len = lgetxattr(path, ZOR_CRTIME_XATTR, text, sizeof text - 1);
    if (len > 0) {
        text[len] = '\0';
        char* end = nullptr;
        long long value = strtoll(text, &end, 10);
        if (end != text) return static_cast<time_t>(value);
    }
    // Asking for the birth time does not mean getting it; stx_mask tells whether the file system
    // supplied one.
    if (sx.stx_mask & STATX_BTIME) return static_cast<time_t>(sx.stx_btime.tv_sec);
    return static_cast<time_t>(sx.stx_mtime.tv_sec);
}

// Local date and time of a file time; files of one directory often share the
// same second, so the last conversion of each thread is kept.
void LocalDateTime(time_t when, tagZOR_DATE_TIME* dt) {
    // One cache per thread needs no lock when entries are filled in parallel. t_known is needed
    // because 0 is a valid time and could not mark an empty cache.
    thread_local time_t t_last = 0;
    thread_local tagZOR_DATE_TIME t_value{};
    thread_local bool t_known = false;
    if (!t_known || when != t_last) {
        ZOR_TimeToDateTime(when, &t_value);
        t_last = when;
        t_known = true;
    }
    *dt = t_value;
}

void FillEntry(const char* fullPath, const char* name, const struct statx& sx, tagZOR_DIR_ENTRY* entry) {
    uint32_t mode = sx.stx_mode;
    entry->name = name;
    if (S_ISDIR(mode)) entry->type = ZOR_ENTRY_DIR;
    else if (S_ISREG(mode)) entry->type = ZOR_ENTRY_FILE;
    else if (S_ISLNK(mode)) entry->type = ZOR_ENTRY_LINK;
    else entry->type = ZOR_ENTRY_OTHER;
    entry->isLink = S_ISLNK(mode) ? 1 : 0;
    entry->mode = mode;
    entry->uid = sx.stx_uid;
    // A directory's own size is the size of its table, not of its contents, so it is given as 0.
    entry->size = S_ISDIR(mode) ? 0 : sx.stx_size;
    // The second mask drops attribute bits that the file system does not support, whose zero or
    // set state would mean nothing.
    entry->attributes = ZOR_MakeAttributes(mode, sx.stx_attributes & sx.stx_attributes_mask, sx.stx_blocks,
                                           sx.stx_size, name);
    LocalDateTime(CreationTime(fullPath, sx), &entry->date.creation);
    LocalDateTime(static_cast<time_t>(sx.stx_mtime.tv_sec), &entry->date.modification);
    LocalDateTime(static_cast<time_t>(sx.stx_atime.tv_sec), &entry->date.access);
}

void SortByName(tagZOR_DIR_LIST& list) {
    std::sort(list.begin(), list.end(),
              [](const tagZOR_DIR_ENTRY& a, const tagZOR_DIR_ENTRY& b) { return a.name < b.name; });
}

void SetError(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}

// A link met where a directory was listed, or a path that is not a directory.
uint32_t OpenError(int e) {
    if (e == ELOOP || e == ENOTDIR) return ZOR_ERR_PATH_NOT_FOUND;
    return ZOR_ErrnoToError(e, ZOR_ERR_INVALID_DIR_NAME);
}

}  // namespace

// The parent must outlive this object, because MatchSignature walks through it.
ZOR_Directory::ZOR_Directory(ZOR_Directory* parent) : m_parent(parent) { m_valid = 1; }

// Old results are dropped before anything can fail, and m_listed is set only at the very end, so a
// failed call never looks like a finished listing. *err is written only on failure. An empty
// directory, or one where nothing matches, is a success with empty lists.
int ZOR_Directory::Parse(const char* path, const char* pattern, uint32_t flags, uint32_t level, uint32_t* err) {
    m_dirs.clear();
    m_files.clear();
    m_listed = false;
    m_signature.clear();
    if (!path || !*path) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    m_path = path;
    SetFileFilter(pattern);
    m_flags = flags;
    m_level = level;

    int openFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // Only the starting directory may be given as a symbolic link. Below a parent, a link as the
    // last part of the path is refused, even if it replaced a real directory after the parent was
    // listed.
    if (m_parent) openFlags |= O_NOFOLLOW;
    int fd = open(path, openFlags);
    if (fd < 0) {
        SetError(err, OpenError(errno));
        return 0;
    }
    struct stat self{};
    // Asks the open descriptor rather than the path, so the identity belongs to the directory
    // being read even if the path is renamed meanwhile.
    if (fstat(fd, &self) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_INVALID_DIR_NAME));
        ::close(fd);
        return 0;
    }
    // On success the stream takes over fd; on failure fd still belongs to this function, which is
    // why the branch below closes it.
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_INVALID_DIR_NAME));
        ::close(fd);
        return 0;
    }
    m_device = self.st_dev;
    m_inode = self.st_ino;

    std::string base = m_path;
    // Makes base end in exactly one slash for the usual forms: "/home" and "/home/" both give
    // "/home/", and "/" stays "/".
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base != "/") base += '/';

    // Names first, then the facts of each entry (in parallel when allowed).
    std::vector<tagZOR_DIR_ENTRY> all;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared again before each further call because the work in the loop may change it.
    errno = 0;
    while (dirent* e = readdir(dir.get())) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            all.emplace_back();
            all.back().name = e->d_name;
        }
        errno = 0;
    }
    if (errno != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_INVALID_DIR_NAME));
        return 0;
    }
    // One slot for each entry lets parallel calls record errors without a lock, since no two of
    // them write to the same element.
    std::vector<int> failure(all.size(), 0);
    const int dfd = dirfd(dir.get());
    // Touches only element i of all and failure, so calls for different indexes may overlap.
    // Neither vector may change size while they run, and m_parallelFor must have finished them all
    // before it returns, because the results are used straight after.
    auto readFacts = [&](size_t i) {
        tagZOR_DIR_ENTRY& entry = all[i];
        struct statx sx{};
        // Looks the name up relative to the open directory and describes a link itself, not its
        // target. The full path built below serves only the creation-time attribute.
        if (statx(dfd, entry.name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &sx) != 0) {
            failure[i] = errno ? errno : EIO;
            return;
        }
        std::string full = base + entry.name;
        std::string name = std::move(entry.name);
        FillEntry(full.c_str(), name.c_str(), sx, &entry);
    };
    if (m_parallelFor && all.size() >= kParallelEntries) m_parallelFor(all.size(), readFacts);
    else
        for (size_t i = 0; i < all.size(); ++i) readFacts(i);

    const bool matchAll = m_filter == "*";
    for (size_t i = 0; i < all.size(); ++i) {
        tagZOR_DIR_ENTRY& entry = all[i];
        if (failure[i] == ENOENT) continue;  // removed while listed
        // Any error other than a vanished entry fails the whole listing, and what was sorted in so
        // far is discarded, so the caller never gets a partial list.
        if (failure[i]) {
            SetError(err, ZOR_ErrnoToError(failure[i], ZOR_ERR_INVALID_DIR_NAME));
            m_dirs.clear();
            m_files.clear();
            return 0;
        }
        const bool isDir = entry.type == ZOR_ENTRY_DIR;
        // The pattern applies to directories as well: with "*.txt" a directory "docs" is left out.
        // Flags 0 let "*" match a leading dot too, which is why skipping the call for "*" gives
        // the same result.
        if (!matchAll && fnmatch(m_filter.c_str(), entry.name.c_str(), 0) != 0) continue;
        if (m_callback) {
            uint32_t matchFlags = isDir ? ZOR_MATCH_DIRECTORY : 0;
            if (entry.type == ZOR_ENTRY_FILE && (entry.mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
                matchFlags |= ZOR_MATCH_EXECUTABLE;
            // A callback that returns 0 drops the entry. It runs here on the calling thread, after
            // the pattern, so it need not cope with parallel calls from this listing.
            if (!m_callback(m_path.c_str(), entry.name.c_str(), matchFlags, m_userData)) continue;
        }
        (isDir ? m_dirs : m_files).push_back(std::move(entry));
    }
    // readdir gives no useful order. Names are compared by bytes, so "B" comes before "a" in every
    // locale.
    SortByName(m_dirs);
    SortByName(m_files);
    m_listed = true;
    return 1;
}

// The text is device and inode, such as "2049:131", so two paths to the same directory give the
// same signature. Two 64-bit numbers with the colon need at most 42 bytes.
int ZOR_Directory::CalcSignature() {
    if (!m_listed) return 0;
    char text[64];
    snprintf(text, sizeof text, "%llu:%llu", static_cast<unsigned long long>(m_device),
             static_cast<unsigned long long>(m_inode));
    m_signature = text;
    return 1;
}

// Checks this directory and then each ancestor, so a match means the signature belongs to a
// directory on the current path. The text is built anew from the numbers, so the ancestors need
// not have called CalcSignature.
int ZOR_Directory::MatchSignature(const char* signature) const {
    if (!signature || !*signature) return 0;
    for (const ZOR_Directory* d = this; d; d = d->m_parent) {
        if (!d->m_listed) continue;
        char text[64];
        snprintf(text, sizeof text, "%llu:%llu", static_cast<unsigned long long>(d->m_device),
                 static_cast<unsigned long long>(d->m_inode));
        if (strcmp(text, signature) == 0) return 1;
    }
    return 0;
}

uint32_t ZOR_MakeAttributes(uint32_t mode, uint64_t statxAttributes, uint64_t blocks, uint64_t size,
                            const char* name) {
    uint32_t attributes = 0;
    // Only the owner's write bit counts, whoever runs the program.
    if (!(mode & S_IWUSR)) attributes |= ZOR_ATTR_READONLY;
    if (name && name[0] == '.') attributes |= ZOR_ATTR_HIDDEN;
    if (S_ISDIR(mode)) attributes |= ZOR_ATTR_DIRECTORY;
    // Blocks are units of 512 bytes. A 10000-byte file with 8 blocks occupies 4096 bytes and is
    // marked sparse; with 24 blocks it occupies 12288 and is not.
    if (S_ISREG(mode) && blocks * 512 < size) attributes |= ZOR_ATTR_SPARSE;
    if (S_ISLNK(mode)) attributes |= ZOR_ATTR_REPARSE_POINT;
    if (statxAttributes & STATX_ATTR_COMPRESSED) attributes |= ZOR_ATTR_COMPRESSED;
    if (statxAttributes & STATX_ATTR_ENCRYPTED) attributes |= ZOR_ATTR_ENCRYPTED;
    return attributes ? attributes : ZOR_ATTR_NORMAL;
}

int ZOR_GetFileInfo(const char* path, [[maybe_unused]] uint32_t flags, tagZOR_DIR_ENTRY* info, uint32_t* err) {
    if (!path || !*path || !info) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    struct statx sx{};
    if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &sx) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_NOT_FOUND));
        return 0;
    }
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    size_t slash = name.rfind('/');
    // Keeps the last part of the path: "/var/log/" has lost its slash above and gives "log", while
    // "/" has nothing after the slash and stays "/".
    if (slash != std::string::npos && name.size() > 1) name = name.substr(slash + 1);
    FillEntry(path, name.c_str(), sx, info);
    return 1;
}

std::string ZOR_GetUserNameOf(uint32_t uid) {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 4096);
    for (;;) {
        struct passwd pw{};
        struct passwd* found = nullptr;
        int rc = getpwuid_r(static_cast<uid_t>(uid), &pw, buf.data(), buf.size(), &found);
        // The buffer doubles while it is too small, up to 1 MiB; after that the name is given up
        // as "Unknown". The strings in pw point into buf, so the returned text has to be a copy.
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || !found || !pw.pw_name || !*pw.pw_name) return "Unknown";
        return pw.pw_name;
    }
}

// Gives the owner of a link itself, not of its target. A name longer than the buffer is cut and
// still terminated.
int ZOR_GetFileUser(const char* path, char* buf, uint32_t size) {
    if (!path || !buf || !size) return 0;
    struct stat st{};
    if (lstat(path, &st) != 0) return 0;
    snprintf(buf, size, "%s", ZOR_GetUserNameOf(st.st_uid).c_str());
    return 1;
}

// Judges the text alone: "/" and "//" count as the root, but "/." does not.
int ZOR_IsDiskRoot(const char* path) {
    if (!path || !*path) return 0;
    for (const char* p = path; *p; ++p)
        if (*p != '/') return 0;
    return 1;
}

// Stores the time as decimal seconds in the attribute that CreationTime prefers over the file
// system's times. Flags 0 create the attribute or replace it, and len leaves out the terminator,
// which the reader adds back.
int ZOR_SetFileCreationTime(const char* path, time_t when, uint32_t* err) {
    if (!path || !*path) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    char text[32];
    int len = snprintf(text, sizeof text, "%lld", static_cast<long long>(when));
    if (lsetxattr(path, ZOR_CRTIME_XATTR, text, static_cast<size_t>(len), 0) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_ACCESS));
        return 0;
    }
    return 1;
}
