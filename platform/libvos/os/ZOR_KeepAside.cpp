#include "os/ZOR_KeepAside.h"
#include <cerrno>
#include "os/ZOR_NewFile.h"

namespace {
constexpr int kMaxKept = 1000;
}  // namespace

std::string ZOR_KeepAside(const std::string& path, uint32_t* err) {
    for (int n = 0; n < kMaxKept; ++n) {
        std::string kept = path + ".bak" + (n ? "." + std::to_string(n) : std::string());
        if (ZOR_MoveWithoutReplacing(path, kept)) return kept;
        if (errno != EEXIST) break;
    }
    if (err) *err = uint32_t(errno);
    return "";
}
