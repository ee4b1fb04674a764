/*
 * Turns a statx result and a file's extended attributes into the facts a listing entry holds.
 * ZOR_ReadXattrFacts lists the attribute names once and fetches values only for the names it
 * knows; ZOR_FillFileFacts then combines its result with statx to set kind, size, attribute word
 * and local dates. Two flags shared by the caller across entries spare further queries where
 * extended attributes are not supported. The conversion of dates keeps its last results per
 * thread.
 */
#include "os/ZOR_FileFacts.h"
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/ZOR_DateTime.h"
#include "os/ZOR_SecurityXattrs.h"

namespace {

// Decimal seconds of the creation-time attribute, when it holds a number.
bool ParseCreationTime(const char* text, ssize_t len, time_t* when) {
    // Also catches the -1 of a failed read, which the caller passes on unchecked.
    if (len <= 0) return false;
    char copy[32];
    // Attribute values carry no NUL, which strtoll needs, so at most 31 characters are copied and
    // ended here.
    size_t n = std::min(static_cast<size_t>(len), sizeof copy - 1);
    memcpy(copy, text, n);
    copy[n] = '\0';
    char* end = nullptr;
    long long value = strtoll(copy, &end, 10);
    // Only text without a leading number is refused; "123x" gives 123.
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
    // Without the known flag, a first time of 0 would match the empty slot and return a date never
    // converted.
    if (!last.known || when != last.when) {
        ZOR_TimeToDateTime(when, &last.value);
        last.when = when;
        last.known = true;
    }
    *dt = last.value;
}

// A descriptor below 0 means the path is used, with the calls that do not follow a final link.
ssize_t ListXattrs(int fd, const char* path, char* buf, size_t size) {
    return fd >= 0 ? flistxattr(fd, buf, size) : llistxattr(path, buf, size);
}

ssize_t GetXattr(int fd, const char* path, const char* name, void* buf, size_t size) {
    return fd >= 0 ? fgetxattr(fd, name, buf, size) : lgetxattr(path, name, buf, size);
}

// The names of an entry's extended attributes (NUL-separated); false when it
// has none or they cannot be read (errno tells).
bool ReadXattrNames(int fd, const char* path, std::vector<char>* names) {
    // A list that fits here needs one call and no size query.
    char first[1024];
    ssize_t len = ListXattrs(fd, path, first, sizeof first);
    if (len > 0) {
        names->assign(first, first + len);
        return true;
    }
    // A successful call leaves errno as it was, so 0 is set to tell an empty list from a refusal;
    // ZOR_ReadXattrFacts relies on it.
    if (len == 0) errno = 0;
    if (len == 0 || errno != ERANGE) return false;
    // Many names: asked for their size, which may grow meanwhile.
    for (int tries = 0; tries < 4; ++tries) {
        len = ListXattrs(fd, path, nullptr, 0);
        if (len <= 0) return false;
        names->resize(static_cast<size_t>(len));
        // Names added since the size query make this fail with ERANGE, and the next try asks for
        // the size again.
        len = ListXattrs(fd, path, names->data(), names->size());
        if (len >= 0) {
            names->resize(static_cast<size_t>(len));
            errno = 0;
            return len > 0;
        }
        if (errno != ERANGE) return false;
    }
    return false;
}

// Creation time: the birth time where the file system gives one (no file
// owner can set it), else the attribute when a file has it, else the
// modification time.
bool HasBirthTime(const struct statx& sx) { return (sx.stx_mask & STATX_BTIME) && sx.stx_btime.tv_sec != 0; }

time_t CreationOf(const struct statx& sx, const tagZOR_XATTR_FACTS& xattrs) {
    // A birth time of 0 seconds counts as none and falls through to the attribute or the
    // modification time.
    if (HasBirthTime(sx)) return static_cast<time_t>(sx.stx_btime.tv_sec);
    if (xattrs.hasCreation) return xattrs.creation;
    return static_cast<time_t>(sx.stx_mtime.tv_sec);
}

}  // namespace

// ---- the facts of an entry

uint32_t ZOR_MakeAttributes(uint32_t mode, uint64_t statxAttributes, uint64_t blocks, uint64_t size, const char* name) {
    uint32_t attributes = 0;
    // Only the owner's write bit decides; those of group and others do not count.
    if (!(mode & S_IWUSR)) attributes |= ZOR_ATTR_READONLY;
    if (name && name[0] == '.') attributes |= ZOR_ATTR_HIDDEN;
    if (S_ISDIR(mode)) attributes |= ZOR_ATTR_DIRECTORY;
    // Blocks count 512 bytes each: 8 blocks hold 4096 bytes, so a file of 1000000 bytes is marked
    // sparse.
    if (S_ISREG(mode) && blocks * 512 < size) attributes |= ZOR_ATTR_SPARSE;
    if (S_ISLNK(mode)) attributes |= ZOR_ATTR_REPARSE_POINT;
    if (statxAttributes & STATX_ATTR_COMPRESSED) attributes |= ZOR_ATTR_COMPRESSED;
    if (statxAttributes & STATX_ATTR_ENCRYPTED) attributes |= ZOR_ATTR_ENCRYPTED;
    // This must come before the permission bits are joined, which would make the word nonzero. A
    // plain file of mode 0644 gives 0x80 | 0x1A400000 = 0x1A400080.
    if (!attributes) attributes = ZOR_ATTR_NORMAL;
    return attributes | ((mode & 07777u) << ZOR_ATTR_PERMISSION_SHIFT);
}

void ZOR_ReadXattrFacts(int fd, const char* path, tagZOR_XATTR_FACTS* out, std::atomic<bool>* unsupported,
                        std::atomic<bool>* probed) {
    *out = tagZOR_XATTR_FACTS{};
    // Relaxed order is enough: the flag guards no other data, and a thread that sees it late only
    // asks once more.
    if (unsupported && unsupported->load(std::memory_order_relaxed)) return;
    std::vector<char> names;
    if (!ReadXattrNames(fd, path, &names)) {
        // Other errors, such as a denied access, concern this entry alone and must not switch off
        // the queries for the rest. The exchange below lets a single caller make the probe.
        bool none = errno == ENOTSUP;
        // Some file systems list none without refusing: a name they refuse tells.
        if (!none && errno == 0 && probed && !probed->exchange(true))
            none = GetXattr(fd, path, ZOR_SecurityXattrs::Xattr(0), nullptr, 0) < 0 && errno == ENOTSUP;
        if (none && unsupported) unsupported->store(true, std::memory_order_relaxed);
        return;
    }
    // Presence is noted first and the text built afterwards, so its order follows the table and
    // not the file system's listing; otherwise equal attributes could compare as different.
    bool present[ZOR_SecurityXattrs::kCount] = {};
    for (size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        const size_t len = strnlen(name, names.size() - at);
        // Steps over the name and its NUL: after "user.a" the next name starts 7 bytes on.
        at += len + 1;
        if (strcmp(name, ZOR_CRTIME_XATTR) == 0) {
            char text[32];
            // A value longer than 31 bytes fails with ERANGE and counts as no creation time.
            ssize_t got = GetXattr(fd, path, ZOR_CRTIME_XATTR, text, sizeof text - 1);
            out->hasCreation = ParseCreationTime(text, got, &out->creation);
            continue;
        }
        for (size_t i = 0; i < ZOR_SecurityXattrs::kCount; ++i)
            if (strcmp(name, ZOR_SecurityXattrs::Xattr(i)) == 0) present[i] = true;
    }
    for (size_t i = 0; i < ZOR_SecurityXattrs::kCount; ++i) {
        if (!present[i]) continue;
        if (!out->security.empty()) out->security += ',';
        out->security += ZOR_SecurityXattrs::Name(i);
        out->security += '=';
        // A value that vanished meanwhile, or cannot be read, still reads unlike any other.
        if (!ZOR_SecurityXattrs::ReadText(fd, path, i, &out->security)) out->security += '?';
    }
}

// No probe flag is passed, so only an outright refusal to list names sets *unsupported here.
time_t ZOR_GetCreationTimeOf(int fd, const char* path, const struct statx& sx, std::atomic<bool>* unsupported) {
    tagZOR_XATTR_FACTS xattrs;
    ZOR_ReadXattrFacts(fd, path, &xattrs, unsupported);
    return CreationOf(sx, xattrs);
}

void ZOR_FillFileFacts(const char* name, const struct statx& sx, tagZOR_XATTR_FACTS&& xattrs, tagZOR_DIR_ENTRY* entry) {
    const time_t creation = CreationOf(sx, xattrs);
    entry->creationIsBirth = HasBirthTime(sx);
    entry->hasCreationAttribute = xattrs.hasCreation;
    // 0 is also a possible time, so hasCreationAttribute decides whether this value counts.
    entry->creationAttribute = xattrs.hasCreation ? static_cast<int64_t>(xattrs.creation) : 0;
    entry->security = std::move(xattrs.security);
    entry->rdev = S_ISCHR(sx.stx_mode) || S_ISBLK(sx.stx_mode) ? makedev(sx.stx_rdev_major, sx.stx_rdev_minor) : 0;
    uint32_t mode = sx.stx_mode;
    if (S_ISDIR(mode)) entry->type = ZOR_ENTRY_DIR;
    else if (S_ISREG(mode)) entry->type = ZOR_ENTRY_FILE;
    else if (S_ISLNK(mode)) entry->type = ZOR_ENTRY_LINK;
    else entry->type = ZOR_ENTRY_OTHER;
    entry->isLink = S_ISLNK(mode) ? 1 : 0;
    entry->mode = mode;
    entry->uid = sx.stx_uid;
    entry->gid = sx.stx_gid;
    // What a directory reports as its size depends on the file system, so it is kept as 0.
    entry->size = S_ISDIR(mode) ? 0 : sx.stx_size;
    // Attribute bits count only where the file system says, through the mask, that it supports
    // them.
    entry->attributes = ZOR_MakeAttributes(mode, sx.stx_attributes & sx.stx_attributes_mask, sx.stx_blocks, sx.stx_size,
                                           name);
    // Each date has a cache slot of its own kind, so converting one does not push out another.
    LocalDateTime(creation, kCreation, &entry->date.creation);
    LocalDateTime(static_cast<time_t>(sx.stx_mtime.tv_sec), kModification, &entry->date.modification);
    LocalDateTime(static_cast<time_t>(sx.stx_atime.tv_sec), kAccess, &entry->date.access);
}
