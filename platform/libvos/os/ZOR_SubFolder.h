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

    // Opens the subfolder name of the open folder parentFd. The descriptor,
    // or -1 with *err: ZOR_ERR_DIR_CHANGED when the entry is no longer a
    // folder (removed, replaced by a link or a file), else the platform's
    // code. Whether it is still the folder listed: IsListed.
    static int Open(int parentFd, const char* name, uint32_t* err);
    // The folder opened is the entry listed (device and inode; both 0: not known).
    static bool IsListed(uint64_t device, uint64_t inode, uint64_t listedDevice, uint64_t listedInode) {
        return (listedDevice == 0 && listedInode == 0) || (device == listedDevice && inode == listedInode);
    }
};
