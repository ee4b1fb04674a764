// Facts of files as listings keep them (attributes, size, dates, owner ids,
// extended attributes), read with statx and never through a link.
#pragma once
#include <sys/stat.h>
#include <atomic>
#include <ctime>
#include <string>
#include <string_view>
#include "core/ZOR_Types.h"
#include "os/ZOR_DirList.h"
// The facts' text, their readable forms and the single facts of a path
// have headers of their own; the listings' users get them here.
#include "os/ZOR_EntryFacts.h"
#include "os/ZOR_PathFacts.h"
#include "os/ZOR_ReadableFacts.h"

// Attribute flags of an entry, derived from its mode, name, size and statx
// attributes.
constexpr uint32_t ZOR_ATTR_READONLY = 0x1;
constexpr uint32_t ZOR_ATTR_HIDDEN = 0x2;
constexpr uint32_t ZOR_ATTR_DIRECTORY = 0x10;
constexpr uint32_t ZOR_ATTR_NORMAL = 0x80;
constexpr uint32_t ZOR_ATTR_SPARSE = 0x200;
constexpr uint32_t ZOR_ATTR_REPARSE_POINT = 0x400;
constexpr uint32_t ZOR_ATTR_COMPRESSED = 0x800;
constexpr uint32_t ZOR_ATTR_ENCRYPTED = 0x4000;
// Above the flags: the POSIX permission bits (mode & 07777) << 20.
constexpr uint32_t ZOR_ATTR_PERMISSION_SHIFT = 20;
constexpr uint32_t ZOR_ATTR_PERMISSIONS = 07777u << ZOR_ATTR_PERMISSION_SHIFT;
constexpr uint32_t ZOR_ATTR_FLAGS = (1u << ZOR_ATTR_PERMISSION_SHIFT) - 1;

// Extended attribute that holds a creation time set by ZOR_SetFileCreationTime
// (decimal seconds since the epoch).
constexpr const char* ZOR_CRTIME_XATTR = "user.korvell.crtime";

// What every reading of facts asks statx for.
constexpr unsigned ZOR_FACTS_STATX_MASK = STATX_BASIC_STATS | STATX_BTIME;

// The extended attributes that facts hold: the creation time and the
// security attributes (capabilities and POSIX ACLs), which belong to a file's
// attributes. One listing of the names per entry; values only of those it has.
struct tagZOR_XATTR_FACTS {
    bool hasCreation = false;
    time_t creation = 0;
    // "caps=<value in hex>,acl=<fingerprint>,default-acl=<fingerprint>" for those present
    std::string security;
};
// Reads them from fd when it is open, else from path (links not followed);
// once the file system is seen to hold no extended attributes (*unsupported
// set), they are not asked again. A file system that lists none for an entry
// is asked once (*probed) whether it can hold any at all.
void ZOR_ReadXattrFacts(int fd, const char* path, tagZOR_XATTR_FACTS* out, std::atomic<bool>* unsupported = nullptr,
                        std::atomic<bool>* probed = nullptr);

// The facts of an entry (all but its name) from a statx result of it and its
// extended attributes (ZOR_ReadXattrFacts; taken over).
void ZOR_FillFileFacts(const char* name, const struct statx& sx, tagZOR_XATTR_FACTS&& xattrs, tagZOR_DIR_ENTRY* entry);
// Creation time: the birth time where the file system gives one, else the
// attribute when a file has it, else the modification time. The attribute is
// read from fd when it is open, else from path; once the file system is seen to hold no such attributes
// (*unsupported set), it is not asked again.
time_t ZOR_GetCreationTimeOf(int fd, const char* path, const struct statx& sx,
                             std::atomic<bool>* unsupported = nullptr);
// Attribute word of a statx result (mode, attributes, blocks, size, name):
// the flags (NORMAL when none of them is set) and the permission bits.
uint32_t ZOR_MakeAttributes(uint32_t mode, uint64_t statxAttributes, uint64_t blocks, uint64_t size, const char* name);
