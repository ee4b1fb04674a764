#include "os/ZOR_FileFacts.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>
#include "core/ZOR_DateTime.h"
#include "core/ZOR_ErrorCodes.h"
#include "os/ZOR_File.h"

namespace {

void SetError(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}

int StatNoFollow(const char* path, struct statx* sx, uint32_t* err) {
    if (!path || !*path) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, ZOR_FACTS_STATX_MASK, sx) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_NOT_FOUND));
        return 0;
    }
    return 1;
}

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

// The name field of a passwd or group entry looked up with a *_r function
// (growing its buffer while it is too small); "Unknown" when there is none.
template <typename Entry, typename Id, typename Lookup>
std::string NameOf(Id id, int sizeHint, Lookup lookup, char* Entry::*name) {
    long hint = sysconf(sizeHint);
    std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 4096);
    for (;;) {
        Entry entry{};
        Entry* found = nullptr;
        int rc = lookup(id, &entry, buf.data(), buf.size(), &found);
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || !found || !(entry.*name) || !*(entry.*name)) return "Unknown";
        return entry.*name;
    }
}

const char* PermissionText(uint32_t mode, char* text) {
    static const char kLetters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i) text[i] = (mode & (0400u >> i)) ? kLetters[i] : '-';
    // setuid, setgid and sticky show in the execute places, upper case without the execute bit.
    const struct {
        uint32_t bit;
        int at;
        char letter;
    } specials[] = {{04000, 2, 's'}, {02000, 5, 's'}, {01000, 8, 't'}};
    for (const auto& s : specials)
        if (mode & s.bit) text[s.at] = text[s.at] == '-' ? static_cast<char>(s.letter - 'a' + 'A') : s.letter;
    text[9] = '\0';
    return text;
}

}  // namespace

// ---- the facts of an entry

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
    if (!attributes) attributes = ZOR_ATTR_NORMAL;
    return attributes | ((mode & 07777u) << ZOR_ATTR_PERMISSION_SHIFT);
}

time_t ZOR_GetCreationTimeOf(int fd, const char* path, const struct statx& sx, std::atomic<bool>* unsupported) {
    char text[32];
    ssize_t len = -1;
    if (!unsupported || !unsupported->load(std::memory_order_relaxed)) {
        len = fd >= 0 ? fgetxattr(fd, ZOR_CRTIME_XATTR, text, sizeof text - 1)
                      : lgetxattr(path, ZOR_CRTIME_XATTR, text, sizeof text - 1);
        if (len < 0 && errno == ENOTSUP && unsupported) unsupported->store(true, std::memory_order_relaxed);
    }
    time_t when = 0;
    if (ParseCreationTime(text, len, &when)) return when;
    if (sx.stx_mask & STATX_BTIME) return static_cast<time_t>(sx.stx_btime.tv_sec);
    return static_cast<time_t>(sx.stx_mtime.tv_sec);
}

void ZOR_FillFileFacts(const char* name, const struct statx& sx, time_t creation, tagZOR_DIR_ENTRY* entry) {
    uint32_t mode = sx.stx_mode;
    if (S_ISDIR(mode)) entry->type = ZOR_ENTRY_DIR;
    else if (S_ISREG(mode)) entry->type = ZOR_ENTRY_FILE;
    else if (S_ISLNK(mode)) entry->type = ZOR_ENTRY_LINK;
    else entry->type = ZOR_ENTRY_OTHER;
    entry->isLink = S_ISLNK(mode) ? 1 : 0;
    entry->mode = mode;
    entry->uid = sx.stx_uid;
    entry->gid = sx.stx_gid;
    entry->size = S_ISDIR(mode) ? 0 : sx.stx_size;
    entry->attributes = ZOR_MakeAttributes(mode, sx.stx_attributes & sx.stx_attributes_mask, sx.stx_blocks,
                                           sx.stx_size, name);
    LocalDateTime(creation, kCreation, &entry->date.creation);
    LocalDateTime(static_cast<time_t>(sx.stx_mtime.tv_sec), kModification, &entry->date.modification);
    LocalDateTime(static_cast<time_t>(sx.stx_atime.tv_sec), kAccess, &entry->date.access);
}

int ZOR_GetFileInfo(const char* path, [[maybe_unused]] uint32_t flags, tagZOR_DIR_ENTRY* info, uint32_t* err) {
    struct statx sx{};
    if (!info) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    if (!StatNoFollow(path, &sx, err)) return 0;
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    size_t slash = name.rfind('/');
    if (slash != std::string::npos && name.size() > 1) name = name.substr(slash + 1);
    info->name = name;
    ZOR_FillFileFacts(name.c_str(), sx, ZOR_GetCreationTimeOf(-1, path, sx), info);
    return 1;
}

// ---- owners and attribute words as people read them

int ZOR_GetFileUser(const char* path, char* buf, uint32_t size) {
    if (!path || !buf || !size) return 0;
    struct stat st{};
    if (lstat(path, &st) != 0) return 0;
    snprintf(buf, size, "%s", ZOR_GetUserNameOf(st.st_uid).c_str());
    return 1;
}

std::string ZOR_GetUserNameOf(uint32_t uid) {
    return NameOf<struct passwd>(static_cast<uid_t>(uid), _SC_GETPW_R_SIZE_MAX, getpwuid_r, &passwd::pw_name);
}

std::string ZOR_GetGroupNameOf(uint32_t gid) {
    return NameOf<struct group>(static_cast<gid_t>(gid), _SC_GETGR_R_SIZE_MAX, getgrgid_r, &group::gr_name);
}

std::string ZOR_GetOwnerText(uint32_t uid, uint32_t gid) { return ZOR_GetUserNameOf(uid) + ":" + ZOR_GetGroupNameOf(gid); }

std::string ZOR_FormatAttributes(uint32_t attributes, bool permissionsKnown) {
    char text[64];
    if (!permissionsKnown) {
        snprintf(text, sizeof text, "(%lu)", static_cast<unsigned long>(attributes));
        return text;
    }
    const uint32_t mode = (attributes & ZOR_ATTR_PERMISSIONS) >> ZOR_ATTR_PERMISSION_SHIFT;
    char permissions[10];
    snprintf(text, sizeof text, "%s %04o (%lu)", PermissionText(mode, permissions), mode,
             static_cast<unsigned long>(attributes));
    return text;
}

int ZOR_IsDiskRoot(const char* path) {
    if (!path || !*path) return 0;
    for (const char* p = path; *p; ++p)
        if (*p != '/') return 0;
    return 1;
}

// ---- single facts of a path, read and set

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

int ZOR_GetFileCreationTime(const char* path, time_t* when, uint32_t* err) {
    struct statx sx{};
    if (!when || !StatNoFollow(path, &sx, err)) return 0;
    *when = ZOR_GetCreationTimeOf(-1, path, sx);
    return 1;
}

int ZOR_GetFileModificationTime(const char* path, time_t* when, uint32_t* err) {
    struct statx sx{};
    if (!when || !StatNoFollow(path, &sx, err)) return 0;
    *when = static_cast<time_t>(sx.stx_mtime.tv_sec);
    return 1;
}

int ZOR_SetFileModificationTime(const char* path, time_t when, uint32_t* err) {
    if (!path || !*path) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
    if (utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_ACCESS));
        return 0;
    }
    return 1;
}

int ZOR_SetFileAttributes(const char* path, uint32_t attributes, uint32_t* err) {
    struct statx sx{};
    if (!StatNoFollow(path, &sx, err)) return 0;
    if (S_ISLNK(sx.stx_mode)) {
        SetError(err, ZOR_ERR_FILE_ACCESS);
        return 0;
    }
    mode_t mode = sx.stx_mode & 07777;
    if (attributes & ZOR_ATTR_READONLY) mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else mode |= S_IWUSR;
    if (mode == (sx.stx_mode & 07777)) return 1;
    // Never through a link: a link put in the file's place is refused.
    if (fchmodat(AT_FDCWD, path, mode, AT_SYMLINK_NOFOLLOW) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_ACCESS));
        return 0;
    }
    return 1;
}
