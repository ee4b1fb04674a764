// Reads the lines of a file-integrity state file with look-ahead, so that the
// verify walk can tell whether the next block is the one of the directory it
// visits, and can read a block before it lists that directory. With read
// ahead, a thread of its own reads the next lines meanwhile and another one
// parses them.
#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "core/ZOR_Types.h"
#include "monitors/files/ZOR_KvlFimDir.h"

class ZOR_StringStor;

// Records of the walk, beside the blocks' (ZOR_KvlFimDir.h). A state file
// that starts with the format record holds, where a subdirectory's block
// would be, a not-entered record when the learn wrote no block for it, and
// ends with the end record; one written before holds neither.
constexpr uint32_t KVL_FIM_RECORD_FORMAT = 2;       // "2 <version>", after the descriptor
constexpr uint32_t KVL_FIM_RECORD_NOT_ENTERED = 3;  // "3 <code> <path>": why the learn did not enter it
constexpr uint32_t KVL_FIM_RECORD_END = 4;          // "4 <blocks>": the last line
constexpr uint32_t KVL_FIM_FORMAT_WALK = 1;

// One line read, and with read ahead already parsed when it is an item line.
struct tagKVL_FIM_READ_LINE {
    std::string text;
    bool parsed = false;
    tagKVL_FIM_LINE item;  // its fields are places in text
};
using tagKVL_FIM_READ_LINES = std::deque<tagKVL_FIM_READ_LINE>;

class ZOR_KvlFimStateReader {
public:
    // file: open for reading; with readAhead only this object reads it from
    // now on, until it is destroyed.
    explicit ZOR_KvlFimStateReader(ZOR_StringStor* file, bool readAhead = false);
    ~ZOR_KvlFimStateReader();
    ZOR_KvlFimStateReader(const ZOR_KvlFimStateReader&) = delete;
    ZOR_KvlFimStateReader& operator=(const ZOR_KvlFimStateReader&) = delete;

    // The next line; 0 at the end of the file.
    int GetNextString(std::string& line);
    // Takes up to count lines (appended to lines, their text moved); the
    // number taken, fewer at the end of the file.
    size_t TakeLines(size_t count, std::vector<std::string>* lines);
    // The next line without consuming it; NULL at the end of the file.
    const std::string* PeekString();

    // The path of the next directory line, or 0 when the next line is none.
    int PeekDirectoryPath(std::string* path);
    // The format record, when it is the next line: taken, and HasWalkRecords
    // is true from then on.
    void ReadFormat();
    bool HasWalkRecords() const { return m_walkRecords; }
    // The path and code of the next line when it is a not-entered record; 0 otherwise.
    int PeekNotEntered(std::string* path, uint32_t* code);
    // Reads on to the end record; 0 when the file ends before it.
    int SkipToEnd();
    // Drops the blocks and not-entered records of dirPath and of every
    // directory below it that come next.
    int SkipBlocks(const std::string& dirPath);
    // When the next line is the directory line of dirPath: the item lines that
    // its count announces (fewer at the end of the file), read ahead and not
    // consumed (their parsed items may be taken); valid until the next call.
    // 0 otherwise.
    int PeekBlock(const std::string& dirPath, tagKVL_FIM_READ_LINES::iterator* first,
                  tagKVL_FIM_READ_LINES::iterator* last);

private:
    // Reads ahead until count lines wait; 0 when the file ends first.
    int Fill(size_t count);
    // Moves the lines that the thread has read into m_ahead; 0 at the end.
    int TakeRead();
    void ReaderLoop();  // reads lines in chunks
    void ParserLoop();  // parses the item lines of the chunks read

    static constexpr size_t kChunkLines = 512;
    static constexpr size_t kMaxChunks = 4;

    ZOR_StringStor* m_file;
    bool m_walkRecords = false;
    tagKVL_FIM_READ_LINES m_ahead;  // the caller's look-ahead

    // Read ahead in chunks, then parsed; under m_lock.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::vector<tagKVL_FIM_READ_LINE>> m_read;    // read, not yet parsed
    std::deque<std::vector<tagKVL_FIM_READ_LINE>> m_chunks;  // parsed
    bool m_readEnded = false;                                // the reader read the last line
    bool m_ended = false;                                    // the parser parsed the last line
    bool m_stopping = false;                                 // the caller is going
    std::thread m_parser;
    std::thread m_thread;
};
