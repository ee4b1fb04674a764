// What an entry's attribute word leaves out, as state files keep it after
// the word, and its comparison.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include "core/ZOR_DateTime.h"
#include "os/ZOR_DirList.h"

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
// 'c' and 'b': a device, whose number the facts keep.
inline bool ZOR_IsDeviceKind(char kind) { return kind == 'c' || kind == 'b'; }
