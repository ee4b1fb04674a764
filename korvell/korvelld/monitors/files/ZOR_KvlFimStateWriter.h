// Formats and writes the item lines of a file-integrity state file. At full
// speed one thread of its own formats them and another one writes them, in
// the order they are handed over, while the learn goes on with the next
// directory; Put waits while too much is queued.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"
#include "os/ZOR_Directory.h"

class ZOR_StringStor;

// File lines still to be formatted: one per entry whose written flag is set.
struct tagKVL_FIM_FILE_LINES {
    tagZOR_DIR_LIST files;
    std::vector<tagZOR_FILE_SIGNATURE> signatures;  // by file; a file without one is "NA"
    std::vector<const std::string*> owners;         // by file, encoded; they outlive the writer
    std::vector<char> written;
    std::vector<std::string> targets;  // by file: a link's target; empty: none (or no links at all)
};

class ZOR_KvlFimStateWriter : public ZOR_Object {
public:
    // file: open for writing; only this object writes to it until Finish.
    explicit ZOR_KvlFimStateWriter(ZOR_StringStor* file);
    ~ZOR_KvlFimStateWriter() override;  // finishes
    ZOR_KvlFimStateWriter(const ZOR_KvlFimStateWriter&) = delete;
    ZOR_KvlFimStateWriter& operator=(const ZOR_KvlFimStateWriter&) = delete;

    // Queue lines to write (taken over); 0 when a line could not be written
    // before: nothing more is written then.
    int Put(std::vector<std::string>&& lines);
    int Put(tagKVL_FIM_FILE_LINES&& files);
    // Waits until every queued line is written; 0 when one could not be.
    int Drain();
    // Drains and ends the thread; 0 when a line could not be written.
    int Finish();
    int HasFailed() const { return m_failed.load() ? 1 : 0; }

    // "0 1 <attributes>:<facts> <creation> <modification> '<owner>' <name>"
    static std::string FormatDirLine(const tagZOR_DIR_ENTRY& entry, const std::string& encodedOwner);
    // "0 0 <size> <attributes>:<facts> <creation> <modification> '<owner>' <signature> <name>";
    // a link's signature is followed by "@" and its encoded target.
    static std::string FormatFileLine(const tagZOR_DIR_ENTRY& entry, const std::string& encodedOwner,
                                      const char* signature, const std::string& target = std::string());

private:
    struct tagBATCH {
        std::vector<std::string> lines;
        tagKVL_FIM_FILE_LINES files;
        size_t bytes = 0;
    };
    int Queue(tagBATCH&& batch);
    void FormatterLoop();  // turns the file lines of each batch into lines
    void WriterLoop();     // writes them, until the formatter's empty batch

    static constexpr size_t kMaxQueuedBytes = 4u << 20;

    ZOR_StringStor* m_file;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<tagBATCH> m_queue;      // under m_lock: to format
    std::deque<tagBATCH> m_formatted;  // under m_lock: to write
    size_t m_queuedBytes = 0;          // under m_lock, until written
    bool m_closing = false;            // under m_lock
    std::atomic<bool> m_failed{false};
    std::thread m_formatter;
    std::thread m_thread;
};
