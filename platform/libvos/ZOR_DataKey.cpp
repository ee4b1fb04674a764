// ZOR_GetDck: the key text of configuration files.
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include "ZOR_ConfigObj.h"
#include "ZOR_Report.h"

namespace {
constexpr const char* kDefaultKey = "Korvell-Server-Configuration-Key-1.7";
constexpr std::streamsize kMaxKeyFileSize = 64 * 1024;

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Empty when the file cannot be read.
std::string ReadKeyFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::string text(kMaxKeyFileSize + 1, '\0');
    in.read(text.data(), kMaxKeyFileSize + 1);
    if (in.bad() || in.gcount() > kMaxKeyFileSize) return "";
    text.resize(size_t(in.gcount()));
    return Trim(text);
}

std::string CurrentKey() {
    const char* env = std::getenv("KORVELL_DATA_KEY");
    if (env && *env) return env;
    const char* file = std::getenv("KORVELL_KEY_FILE");
    if (file && *file) {
        std::string key = ReadKeyFile(file);
        if (!key.empty()) return key;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_GetDck: cannot read key file - %s", file);
    }
    return kDefaultKey;
}
}  // namespace

const char* ZOR_GetDck() {
    // Every key handed out stays valid: the settings may change while a caller
    // still holds an earlier text.
    static std::mutex lock;
    static std::set<std::string> keys;
    std::string key = CurrentKey();
    std::lock_guard<std::mutex> guard(lock);
    return keys.insert(key).first->c_str();
}
