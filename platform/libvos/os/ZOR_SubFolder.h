// One rule for the entries of a walked folder: the path of an entry, and how
// a subfolder is opened (relative to its parent's open folder, never through
// a link, and only while it is the entry that its parent listed).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class ZOR_SubFolder {
public:
    // The folder's path with one trailing "/" removed, then "/" and the name.
    static std::string Path(std::string_view folder, std::string_view name);

    // Opens the subfolder name of the open folder parentFd. With an identity
    // (device and inode; both 0: none) only when the folder opened has it.
    // The descriptor, or -1 with *err: ZOR_ERR_DIR_CHANGED when the entry is
    // no longer that folder (removed, replaced by a link, a file or another
    // folder), else the platform's code.
    static int Open(int parentFd, const char* name, uint64_t device, uint64_t inode, uint32_t* err);
};
