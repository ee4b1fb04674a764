/*
 * Gives callers the state file's lines one at a time, with a look-ahead so that a block can be
 * recognised before it is consumed. Peeking, taking and skipping go through Fill, which tops up
 * m_ahead from the file directly or, with read ahead, from finished chunks. In that case
 * ReaderLoop puts chunks in m_read, ParserLoop moves them to m_chunks, and TakeRead appends them
 * to m_ahead. m_ahead belongs to the calling thread; the two queues share m_lock and m_changed.
 */
#include "monitors/files/ZOR_KvlFimStateReader.h"
#include <algorithm>
#include <cstdlib>
#include <system_error>
#include "monitors/files/ZOR_KvlFimPrefetch.h"
#include "text/ZOR_StringStor.h"

namespace {

// "1 <count> <path>": the path of a directory line.
int ParseDirectoryLine(const std::string& line, std::string* path, unsigned long* count) {
    // "1 12 /etc" gives count 12 and path "/etc". The digit must be followed by a space, so "12 3
    // /etc" is not taken for a directory line.
    size_t pos = line.find_first_not_of(' ');
    if (pos == std::string::npos || line[pos] != '1' || pos + 1 >= line.size() || line[pos + 1] != ' ') return 0;
    pos = line.find_first_not_of(' ', pos + 1);
    if (pos == std::string::npos) return 0;
    char* end = nullptr;
    unsigned long n = strtoul(line.c_str() + pos, &end, 10);
    if (end == line.c_str() + pos) return 0;
    size_t rest = line.find_first_not_of(' ', static_cast<size_t>(end - line.c_str()));
    if (rest == std::string::npos) return 0;
    if (path) *path = ZOR_DecodeToken(line.substr(rest));
    if (count) *count = n;
    return 1;
}

// "<type> <number> <rest>" of a walk record; rest may be absent.
int ParseRecord(const std::string& line, uint32_t type, unsigned long* number, std::string* rest) {
    // The space belongs to the head: type 3 matches "3 5 /srv" (number 5, rest "/srv") but not "30
    // 5 /srv".
    const std::string head = std::to_string(type) + " ";
    if (line.compare(0, head.size(), head) != 0) return 0;
    const char* start = line.c_str() + head.size();
    char* end = nullptr;
    unsigned long n = strtoul(start, &end, 10);
    if (end == start) return 0;
    if (number) *number = n;
    if (rest) *rest = *end == ' ' ? ZOR_DecodeToken(std::string(end + 1)) : std::string();
    return 1;
}

}  // namespace

ZOR_KvlFimStateReader::ZOR_KvlFimStateReader(ZOR_StringStor* file, bool readAhead) : m_file(file) {
    if (!file || !readAhead) return;
    try {
        // The parser starts first, so when either start fails the reader has not run and no line
        // has left the file. Reading on the calling thread then begins at the same place.
        m_parser = std::thread([this] { ParserLoop(); });
        m_thread = std::thread([this] { ReaderLoop(); });
    } catch (const std::system_error&) {
        // Without a reader the parser has nothing to do; lines are read on the calling thread.
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_parser.joinable()) m_parser.join();
        // No thread is left here, so no lock is needed. m_thread is not joinable, which is what
        // makes Fill read the file itself.
        m_stopping = false;
    }
}

ZOR_KvlFimStateReader::~ZOR_KvlFimStateReader() {
    {
        // Set under the lock, so that a thread about to sleep on m_changed cannot miss the
        // wake-up.
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
    if (m_parser.joinable()) m_parser.join();
}

void ZOR_KvlFimStateReader::ReaderLoop() {
    for (bool ended = false; !ended;) {
        // The chunk is filled without the lock, so a slow read holds up neither the parser nor the
        // caller.
        std::vector<tagKVL_FIM_READ_LINE> chunk;
        chunk.reserve(kChunkLines);
        while (chunk.size() < kChunkLines) {
            tagKVL_FIM_READ_LINE line;
            if (!m_file->GetNextString(line.text)) {
                ended = true;
                break;
            }
            chunk.push_back(std::move(line));
        }
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_stopping || m_read.size() < kMaxChunks; });
        if (m_stopping) return;
        if (!chunk.empty()) m_read.push_back(std::move(chunk));
        // Published together with the last chunk. 1000 lines give chunks of 512 and 488, the flag
        // coming with the second; 1024 lines give two full chunks, then the flag alone.
        m_readEnded = ended;
        lock.unlock();
        m_changed.notify_all();
    }
}

void ZOR_KvlFimStateReader::ParserLoop() {
    for (;;) {
        std::vector<tagKVL_FIM_READ_LINE> chunk;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [&] { return m_stopping || m_readEnded || !m_read.empty(); });
            if (m_stopping) return;
            // Empty after the wait means that the reader has ended and its chunks are used up;
            // while chunks remain they are parsed first, even with m_readEnded set.
            if (m_read.empty()) {
                m_ended = true;
                lock.unlock();
                m_changed.notify_all();
                return;
            }
            chunk = std::move(m_read.front());
            m_read.pop_front();
        }
        m_changed.notify_all();
        for (tagKVL_FIM_READ_LINE& line : chunk) {
            // Lines that do not start with '0', such as directory lines and walk records, pass on
            // with parsed still false.
            if (line.text.empty() || line.text[0] != '0') continue;
            ZOR_KvlFimItemLine::Parse(line.text.c_str(), &line.item);
            line.parsed = true;
        }
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_stopping || m_chunks.size() < kMaxChunks; });
        if (m_stopping) return;
        m_chunks.push_back(std::move(chunk));
        lock.unlock();
        m_changed.notify_all();
    }
}

int ZOR_KvlFimStateReader::TakeRead() {
    std::vector<tagKVL_FIM_READ_LINE> chunk;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_ended || !m_chunks.empty(); });
        // m_ended is set only after the last chunk was pushed, so an empty queue here is the end
        // of the file.
        if (m_chunks.empty()) return 0;
        chunk = std::move(m_chunks.front());
        m_chunks.pop_front();
    }
    m_changed.notify_all();
    for (tagKVL_FIM_READ_LINE& line : chunk) m_ahead.push_back(std::move(line));
    return 1;
}

// A taken chunk may bring up to 512 lines, so more than count can wait afterwards. On 0 the lines
// that did arrive stay in m_ahead; TakeLines and PeekBlock use them.
int ZOR_KvlFimStateReader::Fill(size_t count) {
    while (m_ahead.size() < count) {
        if (m_thread.joinable()) {
            if (!TakeRead()) return 0;
            continue;
        }
        tagKVL_FIM_READ_LINE line;
        if (!m_file || !m_file->GetNextString(line.text)) return 0;
        m_ahead.push_back(std::move(line));
    }
    return 1;
}

int ZOR_KvlFimStateReader::GetNextString(std::string& line) {
    if (!Fill(1)) return 0;
    line.swap(m_ahead.front().text);
    m_ahead.pop_front();
    return 1;
}

size_t ZOR_KvlFimStateReader::TakeLines(size_t count, std::vector<std::string>* lines) {
    Fill(count);
    const size_t taken = std::min(count, m_ahead.size());
    lines->reserve(lines->size() + taken);
    for (size_t i = 0; i < taken; ++i) lines->push_back(std::move(m_ahead[i].text));
    m_ahead.erase(m_ahead.begin(), m_ahead.begin() + static_cast<std::ptrdiff_t>(taken));
    return taken;
}

// The pointer is into the front of m_ahead and must not be used after that line is taken.
const std::string* ZOR_KvlFimStateReader::PeekString() { return Fill(1) ? &m_ahead.front().text : nullptr; }

int ZOR_KvlFimStateReader::PeekDirectoryPath(std::string* path) {
    const std::string* line = PeekString();
    return line ? ParseDirectoryLine(*line, path, nullptr) : 0;
}

int ZOR_KvlFimStateReader::PeekBlock(const std::string& dirPath, tagKVL_FIM_READ_LINES::iterator* first,
                                     tagKVL_FIM_READ_LINES::iterator* last) {
    std::string path;
    unsigned long count = 0;
    const std::string* line = PeekString();
    if (!line || !ParseDirectoryLine(*line, &path, &count) || path != dirPath) return 0;
    // One more than count, for the directory line itself. With count 3 the range is places 1 to 3;
    // if the file ends after two items, it is 1 and 2. The iterators are formed after Fill,
    // because appending to a deque invalidates them.
    Fill(static_cast<size_t>(count) + 1);
    *first = m_ahead.begin() + 1;
    *last = m_ahead.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(m_ahead.size(), count + 1));
    return 1;
}

void ZOR_KvlFimStateReader::ReadFormat() {
    const std::string* next = PeekString();
    unsigned long version = 0;
    // Any other line is left in place for the next reader, and m_walkRecords stays as it was.
    if (!next || !ParseRecord(*next, KVL_FIM_RECORD_FORMAT, &version, nullptr)) return;
    m_walkRecords = version >= KVL_FIM_FORMAT_WALK;
    std::string line;
    GetNextString(line);
}

int ZOR_KvlFimStateReader::PeekNotEntered(std::string* path, uint32_t* code) {
    const std::string* next = PeekString();
    unsigned long number = 0;
    if (!next || !ParseRecord(*next, KVL_FIM_RECORD_NOT_ENTERED, &number, path)) return 0;
    if (code) *code = static_cast<uint32_t>(number);
    return 1;
}

int ZOR_KvlFimStateReader::SkipToEnd() {
    std::string line;
    while (GetNextString(line))
        if (ParseRecord(line, KVL_FIM_RECORD_END, nullptr, nullptr)) return 1;
    return 0;
}

// Relies on the walk order of the file: the records of a directory and those below it stand
// together, so the first one outside ends the skip. For "/a" it drops "/a", "/a/b" and a
// not-entered "/a/c", and stops at "/d".
int ZOR_KvlFimStateReader::SkipBlocks(const std::string& dirPath) {
    std::string path, line;
    unsigned long count = 0;
    for (;;) {
        const std::string* next = PeekString();
        if (!next) return 1;
        if (ParseRecord(*next, KVL_FIM_RECORD_NOT_ENTERED, nullptr, &path)) {
            if (!ZOR_KvlFimPrefetch::IsInside(path, dirPath)) return 1;
            GetNextString(line);
            continue;
        }
        if (!ParseDirectoryLine(*next, &path, &count) || !ZOR_KvlFimPrefetch::IsInside(path, dirPath)) return 1;
        GetNextString(line);
        for (unsigned long i = 0; i < count; ++i) {
            const std::string* item = PeekString();
            // The announced count is only an upper limit: a directory line that comes sooner ends
            // the block, so a short block does not swallow the next one.
            if (!item || ParseDirectoryLine(*item, nullptr, nullptr)) break;
            GetNextString(line);
        }
    }
}
