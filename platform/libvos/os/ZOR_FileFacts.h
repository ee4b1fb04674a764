// Facts of files as listings keep them (attributes, size, dates, owner ids),
// read with statx and never through a link, and the reading and setting of
// single facts of a path.
#pragma once
#include <sys/stat.h>
#include <atomic>
#include <ctime>
#include <string>
#include "core/ZOR_Types.h"
#include "os/ZOR_DirList.h"

// Windows attribute bits as derived from statx.
constexpr uint32_t ZOR_ATTR_READONLY = 0x1;
constexpr uint32_t ZOR_ATTR_HIDDEN = 0x2;
constexpr uint32_t ZOR_ATTR_DIRECTORY = 0x10;
constexpr uint32_t ZOR_ATTR_NORMAL = 0x80;
constexpr uint32_t ZOR_ATTR_SPARSE = 0x200;
constexpr uint32_t ZOR_ATTR_REPARSE_POINT = 0x400;
constexpr uint32_t ZOR_ATTR_COMPRESSED = 0x800;
constexpr uint32_t ZOR_ATTR_ENCRYPTED = 0x4000;
// Above the Windows bits: the POSIX permission bits (mode & 07777) << 20.
constexpr uint32_t ZOR_ATTR_PERMISSION_SHIFT = 20;
constexpr uint32_t ZOR_ATTR_PERMISSIONS = 07777u << ZOR_ATTR_PERMISSION_SHIFT;
constexpr uint32_t ZOR_ATTR_WINDOWS_BITS = (1u << ZOR_ATTR_PERMISSION_SHIFT) - 1;

// Extended attribute that holds a creation time set by ZOR_SetFileCreationTime
// (decimal seconds since the epoch).
constexpr const char* ZOR_CRTIME_XATTR = "user.korvell.crtime";

// What every reading of facts asks statx for.
constexpr unsigned ZOR_FACTS_STATX_MASK = STATX_BASIC_STATS | STATX_BTIME;

// Facts of one path, links not followed. flags selects nothing here: every fact
// is read (the argument is kept for callers that pass 0xFFFFFFFF).
int ZOR_GetFileInfo(const char* path, uint32_t flags, tagZOR_DIR_ENTRY* info, uint32_t* err);
// The facts of an entry (all but its name) from a statx result of it and its
// creation time (ZOR_GetCreationTimeOf).
void ZOR_FillFileFacts(const char* name, const struct statx& sx, time_t creation, tagZOR_DIR_ENTRY* entry);
// Creation time: the attribute when a file has it, else the birth time, else
// the modification time. The attribute is read from fd when it is open, else
// from path; once the file system is seen to hold no such attributes
// (*unsupported set), it is not asked again.
time_t ZOR_GetCreationTimeOf(int fd, const char* path, const struct statx& sx,
                             std::atomic<bool>* unsupported = nullptr);
// Attribute word of a statx result (mode, attributes, blocks, size, name):
// the Windows bits (NORMAL when none of them is set) and the permission bits.
uint32_t ZOR_MakeAttributes(uint32_t mode, uint64_t statxAttributes, uint64_t blocks, uint64_t size,
                            const char* name);

// Owner name of a path (links not followed); "Unknown" when its uid has no
// name; 0 when the path cannot be read.
int ZOR_GetFileUser(const char* path, char* buf, uint32_t size);
// Name of a uid through getpwuid_r; "Unknown" when it has none.
std::string ZOR_GetUserNameOf(uint32_t uid);
// Name of a gid through getgrgid_r; "Unknown" when it has none.
std::string ZOR_GetGroupNameOf(uint32_t gid);
// The owner of a file as people read it: "user:group".
std::string ZOR_GetOwnerText(uint32_t uid, uint32_t gid);
// An attribute word as people read it: the permissions as "ls -l" shows them
// (without the type letter), the octal mode and the word, as in
// "rwsr-xr-x 4755 (2664431744)". Without known permission bits (a word
// learned before they were kept) only "(word)".
std::string ZOR_FormatAttributes(uint32_t attributes, bool permissionsKnown = true);
// 1 for the root folder "/".
int ZOR_IsDiskRoot(const char* path);

// Writes the creation-time attribute of a file (links not followed).
int ZOR_SetFileCreationTime(const char* path, time_t when, uint32_t* err = nullptr);
// Creation time as listings read it (the attribute, else the birth time,
// else the modification time) and modification time; links not followed.
int ZOR_GetFileCreationTime(const char* path, time_t* when, uint32_t* err = nullptr);
int ZOR_GetFileModificationTime(const char* path, time_t* when, uint32_t* err = nullptr);
// Sets the modification time (the access time stays); links not followed.
int ZOR_SetFileModificationTime(const char* path, time_t when, uint32_t* err = nullptr);
// READONLY clears every write bit; without it the owner's write bit comes
// back. Other bits are not settable here. A link is refused.
int ZOR_SetFileAttributes(const char* path, uint32_t attributes, uint32_t* err = nullptr);
