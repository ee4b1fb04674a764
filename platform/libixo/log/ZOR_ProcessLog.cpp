/*
 * Keeps the errors of a run in a mutex-guarded list that owns its entries, and writes them out as
 * text lines, a flat buffer, an HTML page or numbered configuration children. New entries go to
 * the tail, and both AddError forms make room by dropping from the head. Copying goes through the
 * configuration form: SetContent serializes the source and deserializes the result here, and Clone
 * is built on that. A caller of FillBuffer gets the size it needs from CalcDataLength.
 */
#include "log/ZOR_ProcessLog.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "store/ZOR_TextReportFile.h"
#include "text/ZOR_OneLine.h"
#include "text/ZOR_ShortName.h"
#include "text/ZOR_ShownName.h"
#include "text/ZOR_StringList.h"

// Nothing is reported while the lock is held.

namespace {

// Without the closing zero, for which the buffer in AddError has one byte more.
constexpr size_t kMaxDescription = 4095;
constexpr size_t kDisplayNameMax = 80;

// One pass over the input, so the '&' of an entity just written is not escaped again: "<" gives
// "&lt;". Both quote characters are replaced too, which also covers text inside a quoted
// attribute. Null gives an empty string.
std::string EscapeHtml(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += *p; break;
        }
    }
    return out;
}

// Kept apart from kHtmlStyle because the title line goes between the two.
const char* const kHtmlHead[] = {
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">",
    "<html>",
    "<head>",
};

// Closes the head and opens the body and the centre block that ExportHtmlReport closes at its end.
// The c0 to c4 classes colour the small square in a row's first cell.
const char* const kHtmlStyle[] = {
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">",
    "<style type=\"text/css\"><!--",
    "body { margin: 0; padding: 0; background-color: #FFFFFF; font-family: verdana, arial; font-size: 0.75em; }",
    "td { font-size: 12px; }",
    "th { font-size: 12px; }",
    "a { color: #305070; font-weight: bold;}",
    "div.caption { width: 800px; font-size: 1.1em; font-weight: bold; margin-top: 20px; margin-bottom: 20px;}",
    "table.summary { width: 360px; border: 1px solid #c0c0c0; background: #f0f0f0; margin-bottom: 10px;}",
    "table.summary td { padding: 2px 20px; text-align: left;}",
    "table.log { width: 920px; border: 1px solid #c0c0c0; background: #ffffff; margin-bottom: 10px;}",
    "table.log th { padding: 10px 0px 10px 12px; color: #202020; background: #f0f0f0; text-align: left;}",
    "table.log td { padding: 2px 0px 2px 12px; color: #000000; text-align: left; }",
    "td.c0 div { background: #A0FFA0; border: 1px solid #20A020; width: 12px; height: 12px; }",
    "td.c1 div { background: #FFB0B0; border: 1px solid #B05050; width: 12px; height: 12px; }",
    "td.c2 div { background: #FFFFA0; border: 1px solid #B08040; width: 12px; height: 12px; }",
    "td.c3 div { background: #C0E0F0; border: 1px solid #6080A0; width: 12px; height: 12px; }",
    "td.c4 div { background: #C0E0F0; border: 1px solid #6080A0; width: 12px; height: 12px; }",
    "--></style>",
    "</head>",
    "<body>",
    "<center>",
};

}  // namespace

ZOR_ProcessLog::ZOR_ProcessLog(uint32_t maxOperations) : m_maxOperations(maxOperations) { m_valid = 1; }

ZOR_ProcessLog::~ZOR_ProcessLog() {
    std::lock_guard<std::mutex> lock(m_lock);
    ClearLocked();
}

// The list holds bare pointers, so the entries are deleted before the list forgets them. The
// caller holds m_lock.
void ZOR_ProcessLog::ClearLocked() {
    for (auto* it = m_operations.head; it; it = it->next) delete it->item;
    m_operations.Clear();
}

// Entries are appended at the tail, so the head is the oldest. An empty list is left alone. The
// caller holds m_lock.
void ZOR_ProcessLog::DropOldestLocked() {
    if (!m_operations.head) return;
    delete m_operations.head->item;
    m_operations.RemoveHead();
}

// Formats outside the lock, then appends and trims under it. With a maximum of 5, the fifth entry
// pushes out the first and 4 remain. The trim needs more than one entry, so the new one survives
// even a maximum of 0 or 1.
int ZOR_ProcessLog::AddError(uint32_t type, const char* name, const char* fmt, ...) {
    if (!fmt || !*fmt) return 1;
    std::unique_ptr<ZOR_ProcessOp> op(new (std::nothrow) ZOR_ProcessOp(type));
    if (!op || !op->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ProcessLog::AddError: Cannot create operation object");
        return 0;
    }
    char text[kMaxDescription + 1];
    va_list args;
    va_start(args, fmt);
    // A longer message is cut to 4095 characters and still ends in a zero.
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    op->SetDescription(text);

    std::unique_lock<std::mutex> lock(m_lock);
    op->SetName(name, m_maskNames);
    if (!m_operations.AddItemToTail(op.get())) {
        lock.unlock();
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ProcessLog::AddError: Cannot create operation object");
        return 0;
    }
    // The list owns the entry from here on; until now the unique_ptr freed it on an early return.
    op.release();
    // This entry point keeps at most maximum - 1 entries, but always the newest.
    if (m_operations.count >= m_maxOperations && m_operations.count > 1) DropOldestLocked();
    return 1;
}

// Trims before appending: with a maximum of 5 and 5 entries, one goes and the new one is the fifth
// again. A failed append deletes op, so the caller must not touch a non-null op after a return of
// 0.
int ZOR_ProcessLog::AddError(ZOR_ProcessOp* op) {
    if (!op) return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    while (m_operations.count && m_operations.count >= m_maxOperations) DropOldestLocked();
    if (!m_operations.AddItemToTail(op)) {
        delete op;
        return 0;
    }
    return 1;
}

int ZOR_ProcessLog::Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    ClearLocked();
    return 1;
}

uint32_t ZOR_ProcessLog::GetErrorCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_operations.count;
}

// Children are named "0", "1" and so on, from the oldest entry to the newest. On a failure the
// children added so far stay in obj.
int ZOR_ProcessLog::Serialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    std::unique_lock<std::mutex> lock(m_lock);
    uint32_t index = 0;
    for (auto* it = m_operations.head; it; it = it->next, ++index) {
        const ZOR_ProcessOp* op = it->item;
        ZOR_ConfigObj* child = obj->AddConfigObj(std::to_string(index).c_str());
        if (!child) {
            lock.unlock();
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ProcessLog::Serialize: Cannot create process log operation object");
            return 0;
        }
        child->AddField("Type", op->GetType());
        // Empty names and descriptions are left out; Deserialize does not require these two
        // fields, unlike the date and time.
        if (*op->GetName()) child->AddField("Name", op->GetName());
        if (*op->GetDescription()) child->AddField("Descr", op->GetDescription());
        child->AddField("Date", op->GetDate());
        child->AddField("Time", op->GetTime());
    }
    return 1;
}

// Reads all entries into a private vector first and takes the lock only to replace the list. An
// entry without date or time ends the reading with result 0, but the entries before it still
// replace the old content.
int ZOR_ProcessLog::Deserialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    std::vector<std::unique_ptr<ZOR_ProcessOp>> ops;
    int ok = 1;
    for (ZOR_Field* f = obj->GetFieldList()->GetHead(); f && ok; f = f->next) {
        // The list can hold plain fields beside child objects; only the children are entries.
        auto* child = dynamic_cast<ZOR_ConfigObj*>(f);
        if (!child) continue;
        uint32_t type = 0;
        child->GetField("Type", &type);
        std::string name, descr, date, time;
        child->GetField("Name", &name);
        child->GetField("Descr", &descr);
        if (!child->GetField("Date", &date) || !child->GetField("Time", &time)) {
            ok = 0;
            break;
        }
        std::unique_ptr<ZOR_ProcessOp> op(new (std::nothrow) ZOR_ProcessOp(type));
        if (!op || !op->IsValid()) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ProcessLog::Deserialize: Cannot create operation object");
            ok = 0;
            break;
        }
        // No mask here: a name masked when it was logged was also saved masked, and others are
        // kept as saved.
        op->SetName(name.c_str());
        op->SetDescription(descr.c_str());
        // The saved date and time replace the current ones that the constructor put in.
        op->SetDate(date.c_str());
        op->SetTime(time.c_str());
        ops.push_back(std::move(op));
    }
    // Operations read before a failure stay, as when read one by one.
    std::lock_guard<std::mutex> lock(m_lock);
    // Emptying and refilling happen under one lock, so no other thread that takes it sees a
    // half-filled log.
    ClearLocked();
    for (auto& op : ops) {
        // If an append fails, the entries moved so far stay in the log and the vector frees the
        // rest.
        if (!m_operations.AddItemToTail(op.get())) return 0;
        op.release();
    }
    return ok;
}

// Works through a temporary object so that the locks of both logs are never held together:
// Serialize releases the source's before Deserialize takes this one. Two threads copying in
// opposite directions therefore cannot deadlock.
int ZOR_ProcessLog::SetContent(ZOR_ProcessLog* src) {
    if (!src) return 0;
    if (src == this) return 1;
    ZOR_ConfigObj obj("ProcessLog");
    if (!src->Serialize(&obj)) return 0;
    return Deserialize(&obj);
}

// The new log has the same maximum and belongs to the caller. If the copy fails, the unique_ptr
// frees it and the result is null.
ZOR_ProcessLog* ZOR_ProcessLog::Clone() {
    std::unique_ptr<ZOR_ProcessLog> copy(new (std::nothrow) ZOR_ProcessLog(m_maxOperations));
    if (!copy || !copy->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ProcessLog::Clone: Cannot create process log object");
        return nullptr;
    }
    if (!copy->SetContent(this)) return nullptr;
    return copy.release();
}

// The lines are collected under the lock and written after its release, so a slow disk does not
// hold up threads that add errors.
int ZOR_ProcessLog::SaveTextReport(const char* path) {
    if (!path || !*path) return 0;
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto* it = m_operations.head; it; it = it->next) lines.push_back(it->item->ToText());
    }
    ZOR_TextReportFile::tagFAILURE failure = ZOR_TextReportFile::kNone;
    if (ZOR_TextReportFile::Save(path, lines, &failure)) return 1;
    if (failure == ZOR_TextReportFile::kCreate)
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ProcessLog::SaveTextReport: Cannot create process log file - %s",
                   ZOR_ShownName(path).c_str());
    else
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ProcessLog::SaveTextReport: Cannot write process log file - %s",
                   ZOR_ShownName(path).c_str());
    return 0;
}

// The room of one entry in FillBuffer: its line (escaped), never less than
// its texts and 30.
static uint32_t SpaceOf(const ZOR_ProcessOp* op) {
    // Escapes can make the line longer than the raw texts, so both sizes are worked out and the
    // larger one counts.
    size_t plain = strlen(op->GetName()) + strlen(op->GetDescription()) + 30;
    return uint32_t(std::max(plain, op->ToText().size() + 2));  // its line break and the end
}

// The result holds only for the moment: an entry added afterwards can make FillBuffer ask for more
// and refuse the buffer. An empty log gives 0.
uint32_t ZOR_ProcessLog::CalcDataLength() {
    std::lock_guard<std::mutex> lock(m_lock);
    uint32_t total = 0;
    for (auto* it = m_operations.head; it; it = it->next) total += SpaceOf(it->item);
    return total;
}

int ZOR_ProcessLog::FillBuffer(char* buf, uint32_t size) {
    if (!buf) return 0;
    std::unique_lock<std::mutex> lock(m_lock);
    uint32_t total = 0;
    // Counted again under the same lock as the copying, so the list cannot grow between the check
    // and the writing.
    for (auto* it = m_operations.head; it; it = it->next) total += SpaceOf(it->item);
    // Size 0 is refused even for an empty log, since the closing zero needs a byte.
    if (size < total || !size) {
        lock.unlock();
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ProcessLog::FillBuffer: Not enough space to copy operation log");
        return 0;
    }
    uint32_t used = 0;
    buf[0] = '\0';
    // Serialize returns the length without the closing zero, so each entry starts on the zero of
    // the one before and the lines form one string. If the first returns 41, the second starts at
    // buf + 41.
    for (auto* it = m_operations.head; it; it = it->next) used += it->item->Serialize(buf + used, size - used, 1);
    return 1;
}

int ZOR_ProcessLog::Show() {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto* it = m_operations.head; it; it = it->next) {
        const ZOR_ProcessOp* op = it->item;
        printf("%-4s %s %s - %s - %s\n", op->GetTypeDescr(), op->GetDate(), op->GetTime(),
               ZOR_OneLine(op->GetDescription()).c_str(), ZOR_ShownName(op->GetName()).c_str());
    }
    // Output to a pipe or a file is buffered in blocks; the flush makes the listing appear now.
    fflush(stdout);
    return 1;
}

// Appends the page in reading order: head, caption, summary table, then the error table. Without a
// summary its table stays empty, and null captions become empty text. Only a null out fails.
int ZOR_ProcessLog::ExportHtmlReport(const char* title, const char* listCaption, ZOR_ConfigObj* summary,
                                     ZOR_StringList* out) {
    if (!out) return 0;
    std::string safeTitle = EscapeHtml(title);
    for (const char* line : kHtmlHead) out->AddString(line);
    out->AddString("<title>" + safeTitle + "</title>");
    for (const char* line : kHtmlStyle) out->AddString(line);

    out->AddString("<div class='caption'>" + safeTitle + "</div>");
    out->AddString("<table class='summary' border=0 margin=0 padding=0 cellpadding=0 cellspacing=0>");
    if (summary) {
        ZOR_FieldList* fields = summary->GetFieldList();
        for (ZOR_Field* f = fields->GetHead(); f; f = f->next) {
            std::string style;
            // A single row is both first and last and needs both paddings, so this case is tested
            // before the other two.
            if (f == fields->GetHead() && f == fields->GetTail())
                style = " style='padding-top: 10px; padding-bottom: 10px;'";
            else if (f == fields->GetHead()) style = " style='padding-top: 10px;'";
            else if (f == fields->GetTail()) style = " style='padding-bottom: 10px;'";
            out->AddString("<tr><td" + style + ">" + EscapeHtml(f->GetName()) + "</td><td" + style + ">" +
                           EscapeHtml(f->GetValue()) + "</td></tr>");
        }
    }
    out->AddString("</table>");

    out->AddString("<div class='caption'>" + EscapeHtml(listCaption) + "</div>");
    out->AddString("<table class='log' border=0 margin=0 padding=0 cellpadding=0 cellspacing=0>");
    out->AddString(
        "<tr><th style='width: 14px;'></th><th>Date</th><th>Time</th><th>Description</th><th>Name</th></tr>");
    out->AddString("<tr><td></td></tr>");
    {
        // Only the rows need the lock; the rest of the page does not touch the list.
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto* it = m_operations.head; it; it = it->next) {
            const ZOR_ProcessOp* op = it->item;
            // The name is shortened before it is escaped, so the cut cannot fall inside an entity
            // such as "&amp;". The c1 square is the same for all operation types.
            out->AddString("<tr><td class='c1'><div></div></td><td>" + EscapeHtml(op->GetDate()) + "</td><td>" +
                           EscapeHtml(op->GetTime()) + "</td><td>" + EscapeHtml(op->GetDescription()) + "</td><td>" +
                           EscapeHtml(ZOR_BuildShortName(std::string(op->GetName()), kDisplayNameMax).c_str()) +
                           "</td></tr>");
        }
    }
    out->AddString("<tr><td></td></tr>");
    out->AddString("</table>");
    out->AddString("</center>");
    out->AddString("</body>");
    out->AddString("</html>");
    return 1;
}
