// Facts of files as listings keep them (attributes, size, dates, owner ids),
// read with statx and never through a link, and the reading and setting of
// single facts of a path.
#pragma once
#include <sys/stat.h>
#include <atomic>
#include <ctime>
#include <string>
#include <string_view>
#include "core/ZOR_Types.h"
#include "os/ZOR_DirList.h"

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

// What an entry's attribute word leaves out, as state files keep it after the
// word: its kind, a device's number, its owner ids, "b" when its creation
// time is the birth time, and its security attributes, as in "f,0.0",
// "c1.3,0.0,b" or "f,0.0,b,caps=0100000200200000…".
struct tagZOR_ENTRY_FACTS {
    char kind = 0;  // 'f' file, 'd' folder, 'l' link, 'p' FIFO, 's' socket, 'c'/'b' devices; 0 unknown
    uint64_t rdev = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
    std::string_view security;
    bool creationIsBirth = false;  // the learned creation time is the birth time
};
tagZOR_ENTRY_FACTS ZOR_GetEntryFacts(const tagZOR_DIR_ENTRY& entry);
// The text of the facts (at most ZOR_ENTRY_FACTS_MAX characters) without the
// security attributes, which follow as "," and entry.security when it has any.
constexpr size_t ZOR_ENTRY_FACTS_MAX = 64;
char* ZOR_PutEntryFacts(char* p, const tagZOR_DIR_ENTRY& entry);
// Reads such a text with its security attributes; 0 when it is none
// (facts->security points into text).
int ZOR_ParseEntryFacts(std::string_view text, tagZOR_ENTRY_FACTS* facts);
// 1 when the facts that belong to the attributes (kind, device, security
// attributes) differ; owner ids are not among them. Capabilities learned as
// a fingerprint (an older state file) are compared by fingerprint.
int ZOR_IsAttributeFactsChanged(const tagZOR_ENTRY_FACTS& a, const tagZOR_ENTRY_FACTS& b);

// The creation time of entry to compare with a learned one: the birth time
// when the learned time is one too (or the file holds no creation-time
// attribute); otherwise (a time learned before birth times were kept) the
// attribute, as it was read then.
tagZOR_DATE_TIME ZOR_GetCreationToCompare(const tagZOR_ENTRY_FACTS* learned, const tagZOR_DIR_ENTRY& entry);

// Facts of one path, links not followed. flags selects nothing here: every fact
// is read (the argument is kept for callers that pass 0xFFFFFFFF).
int ZOR_GetFileInfo(const char* path, uint32_t flags, tagZOR_DIR_ENTRY* info, uint32_t* err);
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

// Owner name of a path (links not followed); "#<uid>" when its uid has no
// name; 0 when the path cannot be read.
int ZOR_GetFileUser(const char* path, char* buf, uint32_t size);
// Name of a uid through getpwuid_r; its number as "#12345" when it has none,
// so that two nameless ids never read alike.
std::string ZOR_GetUserNameOf(uint32_t uid);
// Name of a gid through getgrgid_r; "#12345" when it has none.
std::string ZOR_GetGroupNameOf(uint32_t gid);
// The owner of a file as people read it: "user:group".
std::string ZOR_GetOwnerText(uint32_t uid, uint32_t gid);
// An attribute word as people read it: the permissions as "ls -l" shows them
// (without the type letter), the octal mode and the word, as in
// "rwsr-xr-x 4755 (2664431744)". Without known permission bits (a word
// learned before they were kept) only "(word)". With facts, the kind of an
// entry that is neither a file nor a folder and the security attributes
// follow the mode: "rw-rw---- 0660 char-device 1,3 (…)", "rwxr-xr-x 0755
// +caps=cap_net_raw=ep (…)" (capabilities as getcap prints them).
std::string ZOR_FormatAttributes(uint32_t attributes, bool permissionsKnown = true,
                                 const tagZOR_ENTRY_FACTS* facts = nullptr);
// 1 for the root folder "/".
int ZOR_IsDiskRoot(const char* path);

// Writes the creation-time attribute of a file (links not followed).
int ZOR_SetFileCreationTime(const char* path, time_t when, uint32_t* err = nullptr);
// Creation time as listings read it (the birth time, else the attribute,
// else the modification time) and modification time; links not followed.
int ZOR_GetFileCreationTime(const char* path, time_t* when, uint32_t* err = nullptr);
int ZOR_GetFileModificationTime(const char* path, time_t* when, uint32_t* err = nullptr);
// Sets the modification time (the access time stays); links not followed.
int ZOR_SetFileModificationTime(const char* path, time_t when, uint32_t* err = nullptr);
// READONLY clears every write bit; without it the owner's write bit comes
// back. Other bits are not settable here. A link is refused.
int ZOR_SetFileAttributes(const char* path, uint32_t attributes, uint32_t* err = nullptr);
