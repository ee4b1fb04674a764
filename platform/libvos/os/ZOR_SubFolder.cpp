/*
 * Builds the path text of a folder's entry, and opens a subfolder relative to its open parent,
 * turning errno into the code that goes with -1.
 */
#include "os/ZOR_SubFolder.h"
#include <fcntl.h>
#include <cerrno>
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_FdGuard.h"
#include "os/ZOR_File.h"

namespace {

int Fail(uint32_t* err, uint32_t code) {
    if (err) *err = code;
    return -1;
}

}  // namespace

std::string ZOR_SubFolder::Path(std::string_view folder, std::string_view name) {
    // For the root folder this leaves an empty text, so "/" and "etc" give "/etc" and not "//etc".
    if (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append(1, '/').append(name);
    return path;
}

int ZOR_SubFolder::Open(int parentFd, const char* name, uint32_t* err) {
    if (parentFd < 0 || !name || !*name) return Fail(err, ZOR_ERR_INVALID_PARAMETER);
    ZOR_FdGuard folder(openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Get() < 0) {
        const int e = errno;
        if (e == ENOENT || e == ELOOP || e == ENOTDIR) return Fail(err, ZOR_ERR_DIR_CHANGED);
        return Fail(err, ZOR_ErrnoToError(e, ZOR_ERR_INVALID_DIR_NAME));
    }
    // From here on the descriptor belongs to the caller, who has to close it.
    return folder.Release();
}
