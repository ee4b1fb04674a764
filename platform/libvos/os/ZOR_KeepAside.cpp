/*
 * Tries one backup name after another with a rename that does not replace, and reports the errno
 * of the last attempt when none succeeds.
 */
#include "os/ZOR_KeepAside.h"
#include <cerrno>
#include "core/ZOR_WriteFolder.h"

namespace {
constexpr int kMaxKept = 1000;
}  // namespace

std::string ZOR_KeepAside(const std::string& path, uint32_t* err) {
    ZOR_WriteFolder folder;
    if (folder.OpenFor(path)) {
        const std::string name = ZOR_WriteFolder::NameOf(path);
        for (int n = 0; n < kMaxKept; ++n) {
            std::string kept = name + ".bak" + (n ? "." + std::to_string(n) : std::string());
            // The suffix alone is appended to path: "/a/x" becomes "/a/x.bak.2" when n is 2.
            if (folder.Move(name, kept, false)) return path + kept.substr(name.size());
            if (errno != EEXIST) break;
        }
    } else if (!folder.GetRefusal().empty()) {
        errno = EACCES;
    }
    if (err) *err = uint32_t(errno);
    return "";
}
