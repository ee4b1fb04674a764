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

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

class FdCloser {
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int m_fd;
};

constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;
// Directories with fewer entries are read on the calling thread.
constexpr size_t kParallelEntries = 16;
// Read size of a digest, between two tests of the stop event.
constexpr size_t kDigestBlock = 512000;
constexpr int kOpenFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Decimal seconds of the creation-time attribute, when it holds a number.
bool ParseCreationTime(const char* text, ssize_t len, time_t* when) {
    if (len <= 0) return false;
    char copy[32];
    size_t n = std::min(static_cast<size_t>(len), sizeof copy - 1);
    memcpy(copy, text, n);
    copy[n] = '\0';
    char* end = nullptr;
    long long value = strtoll(copy, &end, 10);
    if (end == copy) return false;
    *when = static_cast<time_t>(value);
    return true;
}

// Creation time: the attribute when a file has it, else the birth time, else
// the modification time. The attribute is read from fd when it is open.
time_t CreationTime(int fd, const char* path, const struct statx& sx) {
    char text[32];
    ssize_t len = fd >= 0 ? fgetxattr(fd, ZOR_CRTIME_XATTR, text, sizeof text - 1)
                          : lgetxattr(path, ZOR_CRTIME_XATTR, text, sizeof text - 1);
    time_t when = 0;
    if (ParseCreationTime(text, len, &when)) return when;
    if (sx.stx_mask & STATX_BTIME) return static_cast<time_t>(sx.stx_btime.tv_sec);
    return static_cast<time_t>(sx.stx_mtime.tv_sec);
}

// Local date and time of a file time. Files of one directory often share
// their times, so each thread keeps the last conversion of each kind.
enum TimeKind { kCreation, kModification, kAccess, kTimeKinds };

void LocalDateTime(time_t when, TimeKind kind, tagZOR_DATE_TIME* dt) {
    struct Last {
        time_t when = 0;
        bool known = false;
        tagZOR_DATE_TIME value{};
    };
    thread_local Last t_last[kTimeKinds];
    Last& last = t_last[kind];
    if (!last.known || when != last.when) {
        ZOR_TimeToDateTime(when, &last.value);
        last.when = when;
        last.known = true;
    }
    *dt = last.value;
}

void FillEntry(const char* name, const struct statx& sx, time_t creation, tagZOR_DIR_ENTRY* entry) {
    uint32_t mode = sx.stx_mode;
    if (S_ISDIR(mode)) entry->type = ZOR_ENTRY_DIR;
    else if (S_ISREG(mode)) entry->type = ZOR_ENTRY_FILE;
    else if (S_ISLNK(mode)) entry->type = ZOR_ENTRY_LINK;
    else entry->type = ZOR_ENTRY_OTHER;
    entry->isLink = S_ISLNK(mode) ? 1 : 0;
    entry->mode = mode;
    entry->uid = sx.stx_uid;
    entry->size = S_ISDIR(mode) ? 0 : sx.stx_size;
    entry->attributes = ZOR_MakeAttributes(mode, sx.stx_attributes & sx.stx_attributes_mask, sx.stx_blocks,
                                           sx.stx_size, name);
    LocalDateTime(creation, kCreation, &entry->date.creation);
    LocalDateTime(static_cast<time_t>(sx.stx_mtime.tv_sec), kModification, &entry->date.modification);
    LocalDateTime(static_cast<time_t>(sx.stx_atime.tv_sec), kAccess, &entry->date.access);
}

void SetError(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}

// A link met where a directory was listed, or a path that is not a directory.
uint32_t OpenError(int e) {
    if (e == ELOOP || e == ENOTDIR) return ZOR_ERR_PATH_NOT_FOUND;
    return ZOR_ErrnoToError(e, ZOR_ERR_INVALID_DIR_NAME);
}

int Failed(tagZOR_FILE_SIGNATURE* out, uint32_t code) {
    out->text.clear();
    out->err = code;
    out->state = ZOR_SIGNATURE_FAILED;
    return 0;
}

void ToHex(const unsigned char* raw, uint32_t len, std::string* out) {
    static const char kHex[] = "0123456789ABCDEF";
    out->resize(len * 2);
    for (uint32_t i = 0; i < len; ++i) {
        (*out)[2 * i] = kHex[raw[i] >> 4];
        (*out)[2 * i + 1] = kHex[raw[i] & 0xF];
    }
}

int Finish(ZOR_Digest& digest, tagZOR_FILE_SIGNATURE* out) {
    unsigned char raw[ZOR_DIGEST_MAX_LENGTH];
    if (!digest.Final(raw, sizeof raw)) return Failed(out, ZOR_ERR_FILE_SCAN);
    ToHex(raw, digest.GetLength(), &out->text);
    out->err = 0;
    out->state = ZOR_SIGNATURE_DONE;
    return 1;
}

bool Stopped(ZOR_Event* stop) { return stop && stop->IsSet(); }

// Digest of a link's target text; the link is never followed.
int LinkSignature(int dirFd, const char* name, uint64_t size, uint32_t type, tagZOR_FILE_SIGNATURE* out) {
    std::string target(std::max<uint64_t>(size + 1, 4096), '\0');
    ssize_t len = readlinkat(dirFd, name, target.data(), target.size());
    if (len < 0) return Failed(out, ZOR_ErrnoToError(errno, ZOR_ERR_OPEN_FILE));
    ZOR_Digest digest(type);
    if (!digest.IsValid()) return Failed(out, ZOR_ERR_ALLOC);
    digest.Update(target.data(), static_cast<size_t>(len));
    return Finish(digest, out);
}

// Digest of a regular file opened by name; anything else is refused.
int OpenedSignature(int dirFd, const char* name, uint32_t type, uint32_t blockPause, ZOR_Event* stop,
                    tagZOR_FILE_SIGNATURE* out) {
    int fd = openat(dirFd, name, kOpenFileFlags);
    if (fd < 0) return Failed(out, ZOR_ErrnoToError(errno, ZOR_ERR_OPEN_FILE));
    FdCloser closer(fd);
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Failed(out, ZOR_ERR_FILE_ACCESS);
    return ZOR_CalcOpenFileSignature(fd, type, blockPause, stop, out);
}

}  // namespace

// What reading one entry found.
struct ZOR_Directory::tagENTRY_SCAN {
    int failure = 0;  // errno of a failed stat
    bool listed = false;
};

void ZOR_Directory::FolderFd::Reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
}

ZOR_Directory::ZOR_Directory(ZOR_Directory* parent) : m_parent(parent) { m_valid = 1; }

void ZOR_Directory::SetDigestRequest(const tagZOR_DIGEST_REQUEST* request) {
    m_digests = request != nullptr;
    m_request = request ? *request : tagZOR_DIGEST_REQUEST{};
}

void ZOR_Directory::ReleaseFiles() {
    tagZOR_DIR_LIST().swap(m_files);
    std::vector<tagZOR_FILE_SIGNATURE>().swap(m_signatures);
    m_folder.Reset();
}

int ZOR_Directory::Parse(const char* path, const char* pattern, uint32_t flags, uint32_t level, uint32_t* err) {
    m_dirs.clear();
    m_files.clear();
    m_signatures.clear();
    m_folder.Reset();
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
    if (m_parent) openFlags |= O_NOFOLLOW;
    FolderFd folder;
    folder.Reset(open(path, openFlags));
    if (folder.Get() < 0) {
        SetError(err, OpenError(errno));
        return 0;
    }
    struct stat self{};
    if (fstat(folder.Get(), &self) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_INVALID_DIR_NAME));
        return 0;
    }
    int readFd = fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0);
    if (readFd < 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_INVALID_DIR_NAME));
        return 0;
    }
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(readFd));
    if (!dir) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_INVALID_DIR_NAME));
        ::close(readFd);
        return 0;
    }
    m_device = self.st_dev;
    m_inode = self.st_ino;

    std::string base = m_path;
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base != "/") base += '/';

    // Names first, in name order; then the facts of each entry (in parallel
    // when allowed); then the lists.
    std::vector<tagZOR_DIR_ENTRY> all;
    std::vector<unsigned char> types;
    errno = 0;
    while (dirent* e = readdir(dir.get())) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            all.emplace_back();
            all.back().name = e->d_name;
            types.push_back(e->d_type);
        }
        errno = 0;
    }
    if (errno != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_INVALID_DIR_NAME));
        return 0;
    }
    dir.reset();
    std::vector<uint32_t> order(all.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&all](uint32_t a, uint32_t b) { return all[a].name < all[b].name; });

    std::vector<tagENTRY_SCAN> scans(all.size());
    std::vector<tagZOR_FILE_SIGNATURE> signatures(m_digests ? all.size() : 0);
    const int dfd = folder.Get();
    auto readFacts = [&](size_t k) {
        uint32_t i = order[k];
        ReadEntry(dfd, base, types[i], &all[i], &scans[i], m_digests ? &signatures[i] : nullptr);
    };
    if (m_parallelFor && all.size() >= kParallelEntries) m_parallelFor(all.size(), readFacts);
    else
        for (size_t k = 0; k < all.size(); ++k) readFacts(k);

    for (uint32_t i : order) {
        const tagENTRY_SCAN& scan = scans[i];
        if (scan.failure == ENOENT) continue;  // removed while listed
        if (scan.failure) {
            SetError(err, ZOR_ErrnoToError(scan.failure, ZOR_ERR_INVALID_DIR_NAME));
            m_dirs.clear();
            m_files.clear();
            m_signatures.clear();
            return 0;
        }
        if (!scan.listed) continue;
        if (all[i].type == ZOR_ENTRY_DIR) {
            m_dirs.push_back(std::move(all[i]));
            continue;
        }
        m_files.push_back(std::move(all[i]));
        if (m_digests) m_signatures.push_back(std::move(signatures[i]));
    }
    m_folder.Reset(dup3Folder(folder));
    m_listed = true;
    return 1;
}
uint32_t ZOR_MakeAttributes(uint32_t mode, uint64_t statxAttributes, uint64_t blocks, uint64_t size,
                            const char* name) {
    uint32_t attributes = 0;
    if (!(mode & S_IWUSR)) attributes |= ZOR_ATTR_READONLY;
    if (name && name[0] == '.') attributes |= ZOR_ATTR_HIDDEN;
    if (S_ISDIR(mode)) attributes |= ZOR_ATTR_DIRECTORY;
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
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || !found || !pw.pw_name || !*pw.pw_name) return "Unknown";
        return pw.pw_name;
    }
}

int ZOR_GetFileUser(const char* path, char* buf, uint32_t size) {
    if (!path || !buf || !size) return 0;
    struct stat st{};
    if (lstat(path, &st) != 0) return 0;
    snprintf(buf, size, "%s", ZOR_GetUserNameOf(st.st_uid).c_str());
    return 1;
}

int ZOR_IsDiskRoot(const char* path) {
    if (!path || !*path) return 0;
    for (const char* p = path; *p; ++p)
        if (*p != '/') return 0;
    return 1;
}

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
