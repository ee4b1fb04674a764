/*
 * Reads and sets single facts of a path, always on the entry itself and not on what a link points
 * to. The reading functions and the attribute setter share one statx helper, which also rejects a
 * null or empty path; the two time setters check the path themselves. System errors are translated
 * from errno into the library's codes and stored if the caller passed err.
 */
#include "os/ZOR_PathFacts.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <cerrno>
#include <cstdio>
#include <string>
#include "core/ZOR_ErrorCodes.h"
#include "os/ZOR_File.h"
#include "os/ZOR_FileFacts.h"

namespace {

void SetError(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}

// AT_NO_AUTOMOUNT keeps a mere query from mounting a file system at the path.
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

}  // namespace

int ZOR_GetFileInfo(const char* path, [[maybe_unused]] uint32_t flags, tagZOR_DIR_ENTRY* info, uint32_t* err) {
    struct statx sx {};
    if (!info) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    if (!StatNoFollow(path, &sx, err)) return 0;
    // The name is the last component without trailing slashes: "/a/b/" gives "b". The root keeps
    // its single slash, as it has no other name.
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    size_t slash = name.rfind('/');
    if (slash != std::string::npos && name.size() > 1) name = name.substr(slash + 1);
    info->name = name;
    tagZOR_XATTR_FACTS xattrs;
    ZOR_ReadXattrFacts(-1, path, &xattrs);
    ZOR_FillFileFacts(name.c_str(), sx, std::move(xattrs), info);
    return 1;
}

int ZOR_IsDiskRoot(const char* path) {
    if (!path || !*path) return 0;
    // A path made of slashes only is the root, so "//" counts too; "/." does not, as nothing is
    // resolved.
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
    // The time is stored as decimal text without its terminator; flags of 0 create the attribute
    // or replace an existing one.
    if (lsetxattr(path, ZOR_CRTIME_XATTR, text, static_cast<size_t>(len), 0) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_ACCESS));
        return 0;
    }
    return 1;
}

int ZOR_GetFileCreationTime(const char* path, time_t* when, uint32_t* err) {
    struct statx sx {};
    if (!when || !StatNoFollow(path, &sx, err)) return 0;
    *when = ZOR_GetCreationTimeOf(-1, path, sx);
    return 1;
}

int ZOR_GetFileModificationTime(const char* path, time_t* when, uint32_t* err) {
    struct statx sx {};
    if (!when || !StatNoFollow(path, &sx, err)) return 0;
    *when = static_cast<time_t>(sx.stx_mtime.tv_sec);
    return 1;
}

int ZOR_SetFileModificationTime(const char* path, time_t when, uint32_t* err) {
    if (!path || !*path) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    // The first entry is the access time, left alone by UTIME_OMIT; the second is the modification
    // time, set to a whole second.
    struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
    if (utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_ACCESS));
        return 0;
    }
    return 1;
}

int ZOR_SetFileAttributes(const char* path, uint32_t attributes, uint32_t* err) {
    struct statx sx {};
    if (!StatNoFollow(path, &sx, err)) return 0;
    if (S_ISLNK(sx.stx_mode)) {
        SetError(err, ZOR_ERR_FILE_ACCESS);
        return 0;
    }
    // The setuid, setgid and sticky bits are kept in the mode, since chmod sets all twelve bits at
    // once.
    mode_t mode = sx.stx_mode & 07777;
    // With READONLY 0664 becomes 0444; without it 0444 becomes 0644, so write permission for group
    // and others does not come back.
    if (attributes & ZOR_ATTR_READONLY) mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else mode |= S_IWUSR;
    // With nothing to change the call succeeds without a chmod, even where the caller would not be
    // allowed one.
    if (mode == (sx.stx_mode & 07777)) return 1;
    // Never through a link: a link put in the file's place is refused.
    if (fchmodat(AT_FDCWD, path, mode, AT_SYMLINK_NOFOLLOW) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_ACCESS));
        return 0;
    }
    return 1;
}
