/*
 * Turns directory entries into the text lines of the state file and writes them in the order they
 * were put. A batch goes from Put through m_queue to FormatterLoop, then through m_formatted to
 * WriterLoop; ready-made lines take the same way, which keeps the order. m_queuedBytes covers a
 * batch from Put until it is written, so one bound limits both queues and Drain only has to wait
 * for zero. After a failed write, later batches are dropped. Finish closes the queue and joins
 * both threads.
 */
#include "monitors/files/ZOR_KvlFimStateWriter.h"
#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>
#include "text/ZOR_StringStor.h"

namespace {

// Writes at least width digits of value (zero-padded), as "%.*ld" does.
char* PutPadded(char* p, long value, int width) {
    // Width is a minimum: 7 with width 2 gives "07", -7 gives "-07", and a longer number is not
    // cut.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value < 0 ? -value : value).ptr;
    if (value < 0) *p++ = '-';
    for (int n = static_cast<int>(end - digits); n < width; ++n) *p++ = '0';
    return std::copy(digits, end, p);
}

char* PutNumber(char* p, uint64_t value) { return std::to_chars(p, p + 24, value).ptr; }

// " 2013/04/05 14:03:09"
char* PutDateTime(char* p, const tagZOR_DATE_TIME& dt) {
    *p++ = ' ';
    p = PutPadded(p, dt.date.year, 4);
    *p++ = '/';
    p = PutPadded(p, dt.date.month, 2);
    *p++ = '/';
    p = PutPadded(p, dt.date.day, 2);
    *p++ = ' ';
    p = PutPadded(p, dt.time.hour, 2);
    *p++ = ':';
    p = PutPadded(p, dt.time.minute, 2);
    *p++ = ':';
    return PutPadded(p, dt.time.second, 2);
}

// The line up to the owner: "<head>[<size> ]<attributes>:<facts> <creation> <modification> '"
std::string LineStart(const char* head, const uint64_t* size, const tagZOR_DIR_ENTRY& entry, size_t more) {
    // The fixed 160 bytes hold the head, two numbers of up to 20 digits and two date-times of 20
    // characters each. The security text has no such bound and goes straight into the string.
    char text[160 + ZOR_ENTRY_FACTS_MAX];
    char* p = text;
    for (; *head; ++head) *p++ = *head;
    if (size) {
        p = PutNumber(p, *size);
        *p++ = ' ';
    }
    p = PutNumber(p, entry.attributes);
    *p++ = ':';
    p = ZOR_PutEntryFacts(p, entry);
    std::string line;
    if (!entry.security.empty()) {
        // The 48 covers what follows the security text here: a comma, 40 characters of date-times,
        // a space and a quote, 43 in all. more is what the caller appends, so one allocation is
        // enough.
        line.reserve(static_cast<size_t>(p - text) + entry.security.size() + 48 + more);
        line.append(text, p);
        line += ',';
        line += entry.security;
        // The buffer's first part is already in line, so it is used again from its start for the
        // dates.
        p = text;
    }
    p = PutDateTime(p, entry.date.creation);
    p = PutDateTime(p, entry.date.modification);
    *p++ = ' ';
    *p++ = '\'';
    if (line.empty()) line.reserve(static_cast<size_t>(p - text) + more);
    line.append(text, p);
    return line;
}

size_t BytesOf(const std::vector<std::string>& lines) {
    size_t bytes = 0;
    // Counting the string object gives even an empty line a weight, so a batch with lines never
    // weighs 0, which WriterLoop takes for the end.
    for (const std::string& line : lines) bytes += line.size() + sizeof(std::string);
    return bytes;
}

size_t BytesOf(const tagKVL_FIM_FILE_LINES& files) {
    // The digest texts are held in the signatures themselves.
    size_t bytes = files.files.size() * (sizeof(tagZOR_DIR_ENTRY) + sizeof(tagZOR_FILE_SIGNATURE));
    for (const tagZOR_DIR_ENTRY& entry : files.files) bytes += entry.name.size();
    return bytes;
}

}  // namespace

std::string ZOR_KvlFimStateWriter::FormatDirLine(const tagZOR_DIR_ENTRY& entry, const std::string& encodedOwner) {
    const std::string name = ZOR_EncodeToken(entry.name);
    // The 2 stands for the closing quote and the space before the name.
    std::string line = LineStart("0 1 ", nullptr, entry, encodedOwner.size() + 2 + name.size());
    line += encodedOwner;
    line += "' ";
    line += name;
    return line;
}

std::string ZOR_KvlFimStateWriter::FormatFileLine(const tagZOR_DIR_ENTRY& entry, const std::string& encodedOwner,
                                                  const char* signature, const std::string& target) {
    const std::string name = ZOR_EncodeToken(entry.name);
    const std::string linked = target.empty() ? std::string() : "@" + ZOR_EncodeToken(target);
    const size_t sigLength = strlen(signature);
    std::string line = LineStart("0 0 ", &entry.size, entry,
                                 encodedOwner.size() + 3 + sigLength + linked.size() + name.size());
    line += encodedOwner;
    line += "' ";
    line.append(signature, sigLength);
    line += linked;
    line += ' ';
    line += name;
    return line;
}

ZOR_KvlFimStateWriter::ZOR_KvlFimStateWriter(ZOR_StringStor* file) : m_file(file) {
    if (!file) return;
    try {
        m_formatter = std::thread([this] { FormatterLoop(); });
        m_thread = std::thread([this] { WriterLoop(); });
    } catch (const std::system_error&) {
        // Also ends a formatter that started alone: it finds the queue closed and empty and
        // returns.
        Finish();
        return;
    }
    m_valid = 1;
}

ZOR_KvlFimStateWriter::~ZOR_KvlFimStateWriter() { Finish(); }

int ZOR_KvlFimStateWriter::Put(std::vector<std::string>&& lines) {
    // An empty batch would weigh 0 and end the writer, so it is not queued; the call only reports
    // whether writing has failed.
    if (lines.empty()) return m_failed.load() ? 0 : 1;
    tagBATCH batch;
    batch.bytes = BytesOf(lines);
    batch.lines = std::move(lines);
    return Queue(std::move(batch));
}

int ZOR_KvlFimStateWriter::Put(tagKVL_FIM_FILE_LINES&& files) {
    if (files.files.empty()) return m_failed.load() ? 0 : 1;
    tagBATCH batch;
    batch.bytes = BytesOf(files);
    batch.files = std::move(files);
    return Queue(std::move(batch));
}

int ZOR_KvlFimStateWriter::Queue(tagBATCH&& batch) {
    if (!m_valid || m_failed.load()) return 0;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // A batch larger than the bound still goes through an empty queue.
        m_changed.wait(lock, [&] {
            // With 3 MiB queued, a batch of 2 MiB waits, since 5 exceeds the 4 MiB bound.
            return m_failed.load() || m_queuedBytes == 0 || m_queuedBytes + batch.bytes <= kMaxQueuedBytes;
        });
        // Tested again because either may have changed during the wait. Once closing, the
        // formatter may already be gone and would never pick the batch up.
        if (m_failed.load() || m_closing) return 0;
        m_queuedBytes += batch.bytes;
        m_queue.push_back(std::move(batch));
    }
    m_changed.notify_all();
    return 1;
}

int ZOR_KvlFimStateWriter::Drain() {
    if (!m_valid) return 0;
    std::unique_lock<std::mutex> lock(m_lock);
    // This ends after a failure too, because the writer still takes the weight of dropped batches
    // off.
    m_changed.wait(lock, [&] { return m_queuedBytes == 0; });
    return m_failed.load() ? 0 : 1;
}

int ZOR_KvlFimStateWriter::Finish() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_closing = true;
    }
    m_changed.notify_all();
    if (m_formatter.joinable()) m_formatter.join();
    if (m_thread.joinable()) m_thread.join();
    return m_valid && !m_failed.load() ? 1 : 0;
}

void ZOR_KvlFimStateWriter::FormatterLoop() {
    for (;;) {
        tagBATCH batch;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [&] { return m_closing || !m_queue.empty(); });
            // Closing alone does not end the loop: batches still queued are formatted first, so
            // Finish loses none of them.
            if (m_queue.empty()) {
                m_formatted.push_back(tagBATCH{});  // the end
                lock.unlock();
                m_changed.notify_all();
                return;
            }
            batch = std::move(m_queue.front());
            m_queue.pop_front();
        }
        const tagKVL_FIM_FILE_LINES& f = batch.files;
        for (size_t i = 0; i < f.files.size(); ++i) {
            if (!f.written[i]) continue;
            const tagZOR_FILE_SIGNATURE* sig = i < f.signatures.size() ? &f.signatures[i] : nullptr;
            // Only a finished digest is written. Any other state, or a missing signature, gives
            // "NA", and then the link target is left out as well.
            const bool ok = sig && sig->state == ZOR_SIGNATURE_DONE;
            const std::string& target = ok && i < f.targets.size() ? f.targets[i] : std::string();
            batch.lines.push_back(FormatFileLine(f.files[i], *f.owners[i], ok ? sig->text.c_str() : "NA", target));
        }
        // Frees the entries once their lines exist. bytes keeps the weight from Put, so the same
        // amount is taken off later as was added.
        batch.files = tagKVL_FIM_FILE_LINES{};
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_formatted.push_back(std::move(batch));
        }
        m_changed.notify_all();
    }
}

void ZOR_KvlFimStateWriter::WriterLoop() {
    for (;;) {
        tagBATCH batch;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // m_closing is not tested here: the formatter's empty batch is queued last and ends
            // this loop after the real ones.
            m_changed.wait(lock, [&] { return !m_formatted.empty(); });
            batch = std::move(m_formatted.front());
            m_formatted.pop_front();
        }
        if (batch.bytes == 0) return;  // the end: everything before is written
        // After a failure the lines are skipped, but the batch still runs through to the end of
        // the loop, so that a waiting Put or Drain wakes up.
        bool ok = !m_failed.load();
        for (size_t i = 0; ok && i < batch.lines.size(); ++i) ok = m_file->WriteString(batch.lines[i]) != 0;
        const size_t bytes = batch.bytes;
        batch = tagBATCH{};  // freed before the queue makes room
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_queuedBytes -= bytes;
            // Set under the same lock as the subtraction, so a Drain that sees 0 bytes also sees
            // the failure of the last batch.
            if (!ok) m_failed.store(true);
        }
        m_changed.notify_all();
    }
}
