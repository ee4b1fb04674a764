/*
 * Reads one folder's permission bits and adds up the sizes of its regular files. Open holds the
 * folder by descriptor, so the stat, the listing and the look at each entry concern the same
 * folder even if its path is renamed meanwhile. Members are set at the very end, after the last
 * step that can fail.
 */
#include "os/ZOR_Dir.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_FdGuard.h"
#include "os/ZOR_File.h"

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

void SetError(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}

}  // namespace

int ZOR_Dir::Open(const char* path, uint32_t* err) {
    if (!path || !*path) {
        SetError(err, ZOR_ERR_INVALID_DIR_NAME);
        return 0;
    }
    ZOR_FdGuard fd(::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.Get() < 0 || fstat(fd.Get(), &st) != 0) {
        // A link to a folder is not followed: it is not a folder here.
        SetError(err, errno == ELOOP ? ZOR_ERR_PATH_NOT_FOUND : ZOR_ErrnoToError(errno, ZOR_ERR_SOURCE_ACCESS));
        return 0;
    }
    // closedir closes the descriptor its stream was made from, so the stream gets a copy and fd
    // stays usable for fstatat.
    int listFd = dup(fd.Get());
    std::unique_ptr<DIR, DirCloser> dir(listFd >= 0 ? fdopendir(listFd) : nullptr);
    if (!dir) {
        // When fdopendir fails, the copy still belongs to this function.
        if (listFd >= 0) ::close(listFd);
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_SOURCE_ACCESS));
        return 0;
    }
    uint64_t size = 0;
    errno = 0;
    while (struct dirent* entry = readdir(dir.get())) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        struct stat item {};
        // An entry that cannot be examined, such as one removed meanwhile, adds nothing and is no
        // failure.
        if (fstatat(fd.Get(), entry->d_name, &item, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(item.st_mode))
            size += uint64_t(item.st_size);
        // readdir returns null both at the end and on an error; only errno, cleared before each
        // call, tells them apart.
        errno = 0;
    }
    if (errno != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_SOURCE_READ));
        return 0;
    }
    m_path = path;
    m_size = size;
    m_mode = st.st_mode & 07777;
    return 1;
}
