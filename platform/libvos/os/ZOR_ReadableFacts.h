// Owners and attribute words as people read them.
#pragma once
#include <cstdint>
#include <string>
#include "os/ZOR_EntryFacts.h"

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
