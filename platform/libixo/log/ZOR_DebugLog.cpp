/*
 * Keeps log records in a list ordered from oldest to newest, and hands them out singly, as config
 * fields, as report files, on the console or as one text buffer. Records enter through AddMessage,
 * which copies a finished record and applies the size limit, or through PushMessage, which formats
 * a new one in Push. The list owns its records until PopMessage passes one to the caller. One
 * mutex guards the list, the counters and the ids, and methods ending in Locked expect the caller
 * to hold it.
 */
#include "log/ZOR_DebugLog.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_DateTime.h"
#include "log/ZOR_LogLine.h"
#include "store/ZOR_TextReportFile.h"
#include "text/ZOR_OneLine.h"
#include "text/ZOR_ShownName.h"

// Nothing is reported while the lock is held: a report goes to the process's
// sink, which may add to this very log. Each record's text is kept as its log
// line (log/ZOR_LogLine.h), so every form of the log shows it so.

namespace {

void KeepLogLine(tagZOR_ERROR_DESCR* record) {
    // The limit leaves a byte for the terminator, which the copy takes along. The line is built in
    // its own string first, because it is written back over the text it was made from.
    const std::string line = ZOR_LogLineText(*record, sizeof record->text - 1);
    memcpy(record->text, line.c_str(), line.size() + 1);
}

}  // namespace

ZOR_DebugLog::ZOR_DebugLog(uint32_t maxMessages) : m_maxMessages(maxMessages) { m_valid = 1; }

ZOR_DebugLog::~ZOR_DebugLog() {
    std::lock_guard<std::mutex> lock(m_lock);
    ClearLocked();
}

// Each tag is three characters wide, so the date that follows starts in the same column on every
// report line.
const char* ZOR_DebugLog::GetLevelTag(uint32_t level) {
    switch (level) {
    case ZOR_LEVEL_DEBUG: return " D ";
    case ZOR_LEVEL_INFO: return " I ";
    case ZOR_LEVEL_WARNING: return " W ";
    case ZOR_LEVEL_ERROR: return "ERR";
    default: return "UNN";
    }
}

void ZOR_DebugLog::ClearLocked() {
    // A reader passes the last id it saw to GetNextMessage. If ids began again at 0, a reader that
    // had reached 40 would miss the new records up to id 40.
    uint32_t nextId = m_messages.nextId;  // ids keep growing across clears
    for (Item* it = m_messages.head; it; it = it->next) delete it->item;
    m_messages.Clear();
    m_messages.nextId = nextId;
    m_errorCount = 0;
    m_lastMessageId = ZOR_INVALID_ID;
}

void ZOR_DebugLog::DropOldestLocked() {
    if (!m_messages.head) return;
    // The record is deleted before its node goes, since RemoveHead leaves the record itself alone;
    // AddMessage and PopMessage rely on that to keep using it.
    delete m_messages.head->item;
    m_messages.RemoveHead();
}

int ZOR_DebugLog::AddMessage(const tagZOR_ERROR_DESCR* rec, uint32_t id) {
    if (!rec) return 0;
    auto* fresh = new (std::nothrow) tagZOR_ERROR_DESCR;  // allocated before the lock
    std::unique_lock<std::mutex> lock(m_lock);
    tagZOR_ERROR_DESCR* copy = nullptr;
    // Testing the count first keeps head valid when the limit is 0; such a log still holds the
    // latest record. The loop after the first removal matters once the limit was lowered: with 100
    // records and a new limit of 10, it drops down to 9 and the add makes 10.
    if (m_messages.count && m_messages.count >= m_maxMessages) {
        // Full: the oldest record gives way and its block is reused.
        copy = m_messages.head->item;
        m_messages.RemoveHead();
        while (m_messages.count && m_messages.count >= m_maxMessages) DropOldestLocked();
    } else {
        copy = fresh;
        fresh = nullptr;
    }
    // Reached only when the log had room and the allocation failed. A full log can still add a
    // record without fresh memory, thanks to the reused block.
    if (!copy) {
        lock.unlock();
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_DebugLog::AddMessage: Cannot alloc %ld bytes of memory",
                   long(sizeof(tagZOR_ERROR_DESCR)));
        return 0;
    }
    *copy = *rec;
    copy->date[sizeof copy->date - 1] = '\0';
    copy->time[sizeof copy->time - 1] = '\0';
    KeepLogLine(copy);
    // ZOR_INVALID_ID lets the list choose the id and write it back to id; any other value is kept
    // as given, which is how Deserialize restores saved ids.
    int added = id == ZOR_INVALID_ID ? m_messages.AddItemToTail(copy, &id) : m_messages.AddItemToTail(copy, id);
    if (!added) {
        lock.unlock();
        delete copy;
        delete fresh;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_DebugLog::AddMessage: Cannot alloc %ld bytes of memory",
                   long(sizeof(tagZOR_ERROR_DESCR)));
        return 0;
    }
    m_lastMessageId = id;
    if (copy->level == ZOR_LEVEL_ERROR) ++m_errorCount;
    lock.unlock();
    // Still set when the oldest block was reused instead, and null otherwise, where delete does
    // nothing.
    delete fresh;
    return 1;
}

int ZOR_DebugLog::Push(const char* name, uint32_t level, const char* fmt, va_list args) {
    auto* rec = new (std::nothrow) tagZOR_ERROR_DESCR{};
    if (!rec) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_DebugLog::PushMessage: Cannot alloc %ld bytes of memory for debug log",
                   long(sizeof(tagZOR_ERROR_DESCR)));
        return 0;
    }
    rec->level = level;
    // Formatting, the log line and the time stamps are all done before the lock is taken, so other
    // threads wait only for the list insert. vsnprintf cuts a text that is too long and still
    // terminates it.
    vsnprintf(rec->text, sizeof rec->text, fmt ? fmt : "", args);
    KeepLogLine(rec);
    ZOR_GetDateString(rec->date, sizeof rec->date);
    ZOR_GetTimeString(rec->time, sizeof rec->time);
    std::unique_lock<std::mutex> lock(m_lock);
    uint32_t id = 0;
    if (!m_messages.AddItemToTail(rec, &id)) {
        lock.unlock();
        delete rec;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_DebugLog::PushMessage: Cannot alloc %ld bytes of memory for debug log",
                   long(sizeof(tagZOR_ERROR_DESCR)));
        return 0;
    }
    // The key goes on the tail node, which is the new record only because the lock has been held
    // since the insert.
    if (name) {
        m_messages.tail->key = name;
        m_messages.tail->hasKey = true;
    }
    m_lastMessageId = id;
    return 1;
}

int ZOR_DebugLog::PushMessage(uint32_t level, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int ok = Push(nullptr, level, fmt, args);
    va_end(args);
    return ok;
}

int ZOR_DebugLog::PushMessage(const char* name, uint32_t level, const char* fmt, ...) {
    if (!name || !*name) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_DebugLog::PushMessage: invalid message name");
        return 0;
    }
    va_list args;
    va_start(args, fmt);
    int ok = Push(name, level, fmt, args);
    va_end(args);
    return ok;
}

int ZOR_DebugLog::PopMessage(tagZOR_ERROR_DESCR** out) {
    if (!out) return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_messages.head) return 0;
    *out = m_messages.head->item;
    m_messages.RemoveHead();
    return 1;
}

int ZOR_DebugLog::GetNextMessage(uint32_t afterId, uint32_t level, tagZOR_ERROR_DESCR* out, uint32_t* outId) {
    if (!out) return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    for (Item* it = m_messages.head; it; it = it->next) {
        // ZOR_INVALID_ID as afterId starts with the oldest record, and as level it accepts every
        // level. To walk the log, pass the id from *outId as the next afterId until 0 comes back.
        bool newer = afterId == ZOR_INVALID_ID || it->id > afterId;
        if (newer && (level == ZOR_INVALID_ID || it->item->level == level)) {
            *out = *it->item;
            if (outId) *outId = it->id;
            return 1;
        }
    }
    return 0;
}

int ZOR_DebugLog::GetMessageByPos(uint32_t pos, tagZOR_ERROR_DESCR* out, uint32_t* outId) {
    if (!out) return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    // Positions count from 0 at the oldest record, and this test makes sure that FindByPos has a
    // node to return.
    if (pos >= m_messages.count) return 0;
    Item* it = m_messages.FindByPos(pos);
    *out = *it->item;
    if (outId) *outId = it->id;
    return 1;
}

int ZOR_DebugLog::Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    ClearLocked();
    // A new session number lets a reader notice that the records it followed were cleared.
    ++m_sessionId;
    return 1;
}

int ZOR_DebugLog::Serialize(ZOR_ConfigObj* obj, uint32_t count, uint32_t afterId) {
    if (!obj) return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_messages.count) return 1;
    Item* start = m_messages.head;
    if (count < m_messages.count) {
        // The newest count + 1 records.
        start = m_messages.tail;
        // Starting at the tail, each step back adds one record: with count 2 and five records
        // held, two steps select three.
        for (uint32_t i = 0; i < count && start->prev; ++i) start = start->prev;
    } else if (afterId != ZOR_INVALID_ID) {
        // Exactly the records newer than afterId.
        start = nullptr;
        // Walking back stops at the first id that is not newer, which relies on ids rising towards
        // the tail: with ids 5 to 8 and afterId 6, start ends on 7. If nothing is newer, start
        // stays null and no field is written.
        for (Item* it = m_messages.tail; it && it->id > afterId; it = it->prev) start = it;
    }
    for (Item* it = start; it; it = it->next) {
        const tagZOR_ERROR_DESCR* r = it->item;
        std::string value = std::to_string(r->level) + " " + r->date + " " + r->time + " " + r->text;
        // The id becomes the field name and the value reads level, date, time, text, the order in
        // which Deserialize takes them apart.
        obj->AddField(std::to_string(it->id).c_str(), value.c_str());
    }
    return 1;
}

namespace {

// Next blank-separated token of text from *pos (cut to max characters).
bool NextToken(const std::string& text, size_t* pos, size_t max, std::string* out) {
    // Works on a copy, so *pos is unchanged when only blanks are left. On success *pos moves
    // behind the whole token even if the result was cut, so the cut-off part is not read as the
    // next token.
    size_t i = *pos;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i == start) return false;
    *out = text.substr(start, std::min(i - start, max));
    *pos = i;
    return true;
}

void CopyField(char* dst, size_t size, const std::string& text) {
    // Cuts the text to leave room for the terminator; size must be at least 1, or size - 1 would
    // wrap around.
    size_t len = std::min(text.size(), size - 1);
    memcpy(dst, text.data(), len);
    dst[len] = '\0';
}

}  // namespace

int ZOR_DebugLog::Deserialize(ZOR_ConfigObj* obj) {
    // The old log goes before obj is checked, so even a null obj leaves it empty. Clear and
    // AddMessage each take the lock themselves, so it must not be held here.
    Clear();
    if (!obj) return 0;
    for (ZOR_Field* f = obj->GetFieldList()->GetHead(); f; f = f->next) {
        std::string value = f->GetValue();
        size_t pos = 0;
        std::string level, date, time;
        // A value with fewer than three tokens ends the load with 0, and the records added before
        // it stay in the log.
        if (!NextToken(value, &pos, 11, &level) || !NextToken(value, &pos, 11, &date) ||
            !NextToken(value, &pos, 11, &time))
            return 0;
        while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t')) ++pos;
        // The rest of the value is taken whole, so blanks inside the message survive.
        std::string text = value.substr(pos);
        if (text.empty()) continue;
        tagZOR_ERROR_DESCR rec{};
        rec.level = uint32_t(strtoul(level.c_str(), nullptr, 10));
        CopyField(rec.date, sizeof rec.date, date);
        CopyField(rec.time, sizeof rec.time, time);
        CopyField(rec.text, sizeof rec.text, text);
        uint32_t id = uint32_t(strtoul(f->GetName() ? f->GetName() : "", nullptr, 10));
        if (!AddMessage(&rec, id)) return 0;
    }
    return 1;
}

int ZOR_DebugLog::SaveTextReport(const char* path) {
    if (!path || !*path) return 0;
    std::vector<std::string> lines;
    {
        // The lines are gathered under the lock and written after it is released, so a slow disk
        // doesn't hold up threads that log, and the failure reports below run unlocked.
        std::lock_guard<std::mutex> lock(m_lock);
        for (Item* it = m_messages.head; it; it = it->next) {
            const tagZOR_ERROR_DESCR* r = it->item;
            lines.push_back(
                ZOR_LineSafe(std::string(GetLevelTag(r->level)) + " " + r->date + " " + r->time + " " + r->text));
        }
    }
    ZOR_TextReportFile::tagFAILURE failure = ZOR_TextReportFile::kNone;
    if (ZOR_TextReportFile::Save(path, lines, &failure)) return 1;
    if (failure == ZOR_TextReportFile::kCreate)
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_DebugLog::SaveTextReport: Cannot create debug report file - %s",
                   ZOR_ShownName(path).c_str());
    else
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_DebugLog::SaveTextReport: Cannot save debug log - %s",
                   ZOR_ShownName(path).c_str());
    return 0;
}

int ZOR_DebugLog::SaveQzvReport(const char* path) {
    if (!path || !*path) return 0;
    ZOR_ConfigObj obj("Report");
    if (!Serialize(&obj, ZOR_INVALID_ID, ZOR_INVALID_ID)) return 0;
    return obj.Save(path, ZOR_GetDck());
}

int ZOR_DebugLog::Show() {
    std::lock_guard<std::mutex> lock(m_lock);
    for (Item* it = m_messages.head; it; it = it->next) {
        const tagZOR_ERROR_DESCR* r = it->item;
        if (r->level == ZOR_LEVEL_DEBUG) continue;
        const std::string line =
            ZOR_LineSafe(std::string(GetLevelTag(r->level)) + " " + r->date + " " + r->time + " " + r->text);
        printf("%s\n", line.c_str());
    }
    fflush(stdout);
    return 1;
}

uint32_t ZOR_DebugLog::GetDataLength() {
    std::lock_guard<std::mutex> lock(m_lock);
    uint32_t total = 0;
    // Three bytes per record is more than FillBuffer's one line feed each, and the surplus covers
    // its final NUL.
    for (Item* it = m_messages.head; it; it = it->next) total += uint32_t(strlen(it->item->text) + 3);
    return total;
}

int ZOR_DebugLog::FillBuffer(char* buf, uint32_t size) {
    if (!buf) return 0;
    std::unique_lock<std::mutex> lock(m_lock);
    uint32_t total = 0;
    // Summed again because the log may have grown since the caller asked GetDataLength. Texts of 2
    // and 3 characters ask for 5 + 6 = 11 bytes and use 3 + 4 + 1 = 8. An empty log asks for 0, so
    // the test for size 0 keeps room for the NUL.
    for (Item* it = m_messages.head; it; it = it->next) total += uint32_t(strlen(it->item->text) + 3);
    if (size < total || !size) {
        lock.unlock();
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_DebugLog::FillBuffer: Not enough space to copy debug log");
        return 0;
    }
    char* p = buf;
    for (Item* it = m_messages.head; it; it = it->next) {
        size_t len = strlen(it->item->text);
        memcpy(p, it->item->text, len);
        p += len;
        *p++ = '\n';
    }
    *p = '\0';
    return 1;
}

uint32_t ZOR_DebugLog::GetMaxDebugMessage() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_maxMessages;
}

void ZOR_DebugLog::SetMaxDebugMessage(uint32_t max) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Lowering the limit drops nothing here; the next AddMessage removes the surplus.
    m_maxMessages = max;
}

uint32_t ZOR_DebugLog::GetErrorCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_errorCount;
}

void ZOR_DebugLog::SetErrorCount(uint32_t count) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_errorCount = count;
}

uint32_t ZOR_DebugLog::GetLastMessageId() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lastMessageId;
}

uint32_t ZOR_DebugLog::GetSessionId() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_sessionId;
}

void ZOR_DebugLog::SetSessionId(uint32_t id) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_sessionId = id;
}

uint32_t ZOR_DebugLog::GetMessageCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_messages.count;
}
