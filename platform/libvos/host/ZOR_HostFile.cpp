/*
 * Reads whole files into strings under a size cap, cuts text into lines and words, and follows
 * symbolic links in a host tree. The text helpers chain: a file's text goes to ZOR_SplitLines and
 * each line to ZOR_SplitWords. Link resolution keeps its position as a path without the host root
 * and joins the root on only for the system calls.
 */
#include "host/ZOR_HostFile.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include "core/ZOR_FdGuard.h"
#include "os/ZOR_Path.h"

namespace {

// Works on the text alone, without looking at the disk. A ".." at the top is dropped:
// "/a/./b//../c" gives "/a/c", "/../x" gives "/x" and an empty path "/".
std::string Normalize(const std::string& absPath) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= absPath.size()) {
        size_t end = absPath.find('/', start);
        if (end == std::string::npos) end = absPath.size();
        std::string part = absPath.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

}  // namespace

int ZOR_ReadTextFile(const std::string& path, std::string* out) {
    if (!out) return 0;
    out->clear();
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. The type is then
    // checked on the open descriptor, so it is the very file that gets read.
    ZOR_FdGuard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) return 0;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    char buf[65536];
    // Reads until end of file instead of going by st_size, which is 0 for files under /proc.
    for (;;) {
        ssize_t got = ::read(fd.Get(), buf, sizeof(buf));
        if (got < 0 && errno == EINTR) continue;
        // What was read so far stays in *out here, so callers must go by the return value.
        if (got < 0) return 0;
        if (got == 0) break;
        if (out->size() + size_t(got) > ZOR_HOST_FILE_MAX) {
            out->clear();
            return 0;
        }
        out->append(buf, size_t(got));
    }
    return 1;
}

std::vector<std::string> ZOR_SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Blank lines are kept, but a final line end opens no extra line: "a\r\n\nb\n" gives "a", ""
    // and "b".
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> ZOR_SplitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < line.size()) {
        size_t start = line.find_first_not_of(" \t", pos);
        if (start == std::string::npos) break;
        size_t end = line.find_first_of(" \t", start);
        if (end == std::string::npos) end = line.size();
        words.push_back(line.substr(start, end - start));
        pos = end;
    }
    return words;
}

std::string ZOR_TrimText(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

int ZOR_ResolveHostLink(const std::string& hostRoot, const std::string& hostPath, std::string* target) {
    std::string current = Normalize(hostPath);
    // Seventeen looks allow sixteen links followed by their end point; a loop of links runs out of
    // hops and returns 0.
    for (int hops = 0; hops <= 16; ++hops) {
        std::string real = ZOR_JoinPath(hostRoot, current);
        struct stat st {};
        if (lstat(real.c_str(), &st) != 0) return 0;
        if (!S_ISLNK(st.st_mode)) {
            if (target) *target = current;
            return 1;
        }
        // readlink adds no NUL and cuts silently, so the buffer has one byte to spare and a
        // completely filled one is refused as possibly cut. Links that report size 0 get room for
        // 4096 bytes.
        std::string link(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t len = readlink(real.c_str(), link.data(), link.size());
        if (len < 0 || size_t(len) >= link.size()) return 0;
        link.resize(size_t(len));
        // A relative target starts at the link's own directory: "/etc/x" pointing to "../usr/y"
        // becomes "/usr/y".
        current = Normalize(link[0] == '/' ? link : ZOR_GetDirName(current) + "/" + link);
    }
    return 0;
}
