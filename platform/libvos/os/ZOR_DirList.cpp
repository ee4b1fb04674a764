/*
 * Lists one folder's names with their types in a single pass, then sorts them. The type comes from
 * the directory record where the file system supplies it, and from a stat of the entry otherwise;
 * the two TypeOf overloads map both sources to the same constants.
 */
#include "os/ZOR_DirList.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include "core/ZOR_ErrorCodes.h"
#include "os/ZOR_File.h"

namespace {
struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

uint32_t TypeOf(mode_t mode) {
    if (S_ISREG(mode)) return ZOR_ENTRY_FILE;
    if (S_ISDIR(mode)) return ZOR_ENTRY_DIR;
    if (S_ISLNK(mode)) return ZOR_ENTRY_LINK;
    return ZOR_ENTRY_OTHER;
}

uint32_t TypeOf(unsigned char dtype) {
    switch (dtype) {
    case DT_REG: return ZOR_ENTRY_FILE;
    case DT_DIR: return ZOR_ENTRY_DIR;
    case DT_LNK: return ZOR_ENTRY_LINK;
    default: return ZOR_ENTRY_OTHER;
    }
}
}  // namespace

int ZOR_ListDirectory(const std::string& path, std::vector<tagZOR_DIR_ENTRY>& entries, uint32_t* err) {
    entries.clear();
    std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
    if (!dir) {
        if (err) *err = ZOR_ErrnoToError(errno, ZOR_ERR_INVALID_DIR_NAME);
        return 0;
    }
    errno = 0;
    while (dirent* e = readdir(dir.get())) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        uint32_t type = TypeOf(e->d_type);
        // Some file systems do not record types. If the stat fails too, the entry stays in the
        // list as ZOR_ENTRY_OTHER.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (fstatat(dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) type = TypeOf(st.st_mode);
        }
        entries.push_back({e->d_name, type});
        // The stat above may have left an error behind, which the check after the loop would take
        // for a failed readdir.
        errno = 0;
    }
    if (errno != 0) {
        if (err) *err = ZOR_ErrnoToError(errno, ZOR_ERR_INVALID_DIR_NAME);
        // A partly read folder is not handed out: on failure the list is empty.
        entries.clear();
        return 0;
    }
    // readdir gives no useful order; sorting makes the result the same for the same names.
    std::sort(entries.begin(), entries.end(),
              [](const tagZOR_DIR_ENTRY& a, const tagZOR_DIR_ENTRY& b) { return a.name < b.name; });
    return 1;
}
