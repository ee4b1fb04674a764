// One folder's entries, sorted by name (byte order), links not followed.
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Types.h"

enum : uint32_t {
    ZOR_ENTRY_FILE = 0,   // regular file
    ZOR_ENTRY_DIR = 1,    // directory
    ZOR_ENTRY_LINK = 2,   // symbolic link (never followed)
    ZOR_ENTRY_OTHER = 3,  // FIFO, socket, device
};

struct tagZOR_DIR_ENTRY {
    std::string name;
    uint32_t type;
    // Filled by ZOR_Directory listings (ZOR_Directory.h); ZOR_ListDirectory leaves them 0.
    uint32_t attributes = 0;
    uint32_t isLink = 0;  // a symbolic link (listed with the files, never followed)
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint32_t mode = 0;  // st_mode
    uint64_t size = 0;
    uint64_t rdev = 0;    // devices: their number (makedev)
    uint64_t device = 0;  // the identity of the entry: its file system (makedev) and inode
    uint64_t inode = 0;
    std::string security{};  // its security attributes as ZOR_FileFacts.h writes them; empty: none
    tagZOR_FILE_DATE date{};
    // date.creation is the file system's birth time; the creation-time
    // attribute a file holds beside it (ZOR_FileFacts.h), when it has one.
    bool creationIsBirth = false;
    bool hasCreationAttribute = false;
    int64_t creationAttribute = 0;
};

// Fills entries (without "." and "..") and returns 1; 0 with the error code otherwise.
int ZOR_ListDirectory(const std::string& path, std::vector<tagZOR_DIR_ENTRY>& entries, uint32_t* err = nullptr);
