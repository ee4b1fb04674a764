/*
 * Reads a state file line by line through one buffered line and can drop whole directory blocks.
 * PeekString fills the buffer and GetNextString empties it before it touches the file again, so
 * the two calls can be mixed without losing a line. SkipBlocks depends on this to stop in front of
 * the first block it must keep.
 */
#include "ZOR_KvlFimStateReader.h"
#include <cstdlib>
#include "ZOR_StringStor.h"

namespace {

// "1 <count> <path>": the path of a directory line.
int ParseDirectoryLine(const std::string& line, std::string* path, unsigned long* count) {
    size_t pos = line.find_first_not_of(' ');
    if (pos == std::string::npos || line[pos] != '1' || pos + 1 >= line.size() || line[pos + 1] != ' ') return 0;
    pos = line.find_first_not_of(' ', pos + 1);
    if (pos == std::string::npos) return 0;
    char* end = nullptr;
    unsigned long n = strtoul(line.c_str() + pos, &end, 10);
    if (end == line.c_str() + pos) return 0;
    size_t rest = line.find_first_not_of(' ', static_cast<size_t>(end - line.c_str()));
    if (rest == std::string::npos) return 0;
    // The outputs are set only once the whole line has parsed: "1 3 /etc" gives count 3 and path
    // "/etc".
    if (path) *path = ZOR_DecodeToken(line.substr(rest));
    if (count) *count = n;
    return 1;
}

bool IsInside(const std::string& path, const std::string& dir) {
    if (path == dir) return true;
    std::string base = dir;
    // "/data/" and "/data" must act alike here; the separator test below keeps "/database" out of
    // "/data".
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base == "/") return path.size() > 1 && path[0] == '/';
    return path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/';
}

}  // namespace

int ZOR_KvlFimStateReader::GetNextString(std::string& line) {
    if (m_hasNext) {
        line.swap(m_next);
        m_hasNext = false;
        return 1;
    }
    return m_file && m_file->GetNextString(line) ? 1 : 0;
}

const std::string* ZOR_KvlFimStateReader::PeekString() {
    if (!m_hasNext) {
        if (!m_file || !m_file->GetNextString(m_next)) return nullptr;
        m_hasNext = true;
    }
    return &m_next;
}

int ZOR_KvlFimStateReader::PeekDirectoryPath(std::string* path) {
    const std::string* line = PeekString();
    return line ? ParseDirectoryLine(*line, path, nullptr) : 0;
}

int ZOR_KvlFimStateReader::SkipBlocks(const std::string& dirPath) {
    std::string path, line;
    unsigned long count = 0;
    for (;;) {
        const std::string* next = PeekString();
        if (!next || !ParseDirectoryLine(*next, &path, &count) || !IsInside(path, dirPath)) return 1;
        GetNextString(line);
        for (unsigned long i = 0; i < count; ++i) {
            const std::string* item = PeekString();
            // A directory line ends the block early, so a count that is too high cannot swallow
            // the next block.
            if (!item || ParseDirectoryLine(*item, nullptr, nullptr)) break;
            GetNextString(line);
        }
    }
}
