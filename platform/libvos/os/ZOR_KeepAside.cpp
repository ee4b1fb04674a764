#include "os/ZOR_KeepAside.h"
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace {

constexpr int kMaxKept = 1000;

// Moves from to to unless to exists; errno as rename's.
bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE: a new link fails on an existing name.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

}  // namespace

std::string ZOR_KeepAside(const std::string& path, uint32_t* err) {
    for (int n = 0; n < kMaxKept; ++n) {
        std::string kept = path + ".bak" + (n ? "." + std::to_string(n) : std::string());
        if (MoveWithoutReplacing(path, kept)) return kept;
        if (errno != EEXIST) break;
    }
    if (err) *err = uint32_t(errno);
    return "";
}
