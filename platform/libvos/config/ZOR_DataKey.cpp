// ZOR_GetDck: the key text of configuration files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"

namespace {
constexpr const char* kDefaultKey = "Korvell-Server-Configuration-Key-1.7";
constexpr off_t kMaxKeyFileSize = 64 * 1024;

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Empty when the file cannot be read. Only a regular file, and the open never
// blocks (a FIFO named by mistake would stop the start).
std::string ReadKeyFile(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "";
    struct stat st {};
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxKeyFileSize) {
        text.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < text.size()) {
            ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        text.resize(got);
    }
    ::close(fd);
    return Trim(text);
}

// The key of a key file is read once, the first time it is asked for, and
// kept for the process: the file gone or changed later never moves the saves
// of a running program to another key.
std::string FileKey(const std::string& file) {
    static std::mutex lock;
    static std::map<std::string, std::string> keys;
    std::lock_guard<std::mutex> guard(lock);
    auto known = keys.find(file);
    if (known != keys.end()) return known->second;
    std::string key = ReadKeyFile(file.c_str());
    if (key.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_GetDck: cannot read key file - %s", file.c_str());
        key = kDefaultKey;
    }
    return keys.emplace(file, key).first->second;
}

std::string CurrentKey() {
    const char* env = std::getenv("KORVELL_DATA_KEY");
    if (env && *env) return env;
    const char* file = std::getenv("KORVELL_KEY_FILE");
    if (file && *file) return FileKey(file);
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
