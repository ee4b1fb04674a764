/*
 * Writes a report to its native line-based file and reads it back. Save lets WriteFile fill the
 * temporary file of a ZOR_KvlOutputFile and commits it afterwards; Load reads the same sequence of
 * state object, entry count and change records. Both work directly on the members of m_report,
 * including the reporter pointer that WriteFile asks about a stop request. The record layout is
 * known to both WriteEntries and ParseChangeRecord, so the two have to change together.
 */
#include "report/ZOR_KvlReportFileForm.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "core/ZOR_Report.h"
#include "report/ZOR_KvlOutputFile.h"
#include "report/ZOR_KvlReport.h"
#include "report/ZOR_KvlReporter.h"
#include "text/ZOR_ShownName.h"
#include "text/ZOR_StringStor.h"
#include "text/ZOR_Token.h"

namespace {

// A text of a native change record: absent is the no-value mark, anything else
// is token-escaped (so that no blank, apostrophe or line end is left). A text that
// equals the mark itself gets its first character escaped.
std::string EncodeChangeText(const char* text) {
    // Null and empty texts share the mark, so both come back from a load as an empty text.
    if (!text || !*text) return KVL_REPORT_NO_VALUE;
    std::string encoded = ZOR_EncodeToken(text);
    // Without this step a text that happens to equal the mark would be loaded as empty.
    if (encoded == KVL_REPORT_NO_VALUE) encoded = "%2D" + encoded.substr(1);
    return encoded;
}

std::string DecodeChangeText(const std::string& token) {
    // The comparison has to come before decoding, because a real text equal to the mark decodes to
    // the same characters.
    if (token == KVL_REPORT_NO_VALUE) return "";
    return ZOR_DecodeToken(token);
}

int ParseNumber(const std::string& text, uint32_t* out) {
    // The largest 32-bit value, 4294967295, has ten digits. The limit also keeps strtoull far from
    // its own overflow.
    if (text.empty() || text.size() > 10) return 0;
    // strtoull would accept leading blanks and a sign, so anything but digits is refused first.
    for (char c : text)
        if (c < '0' || c > '9') return 0;
    unsigned long long value = strtoull(text.c_str(), nullptr, 10);
    // Ten digits can still be too many: "4294967296" passes the length test and is refused here.
    if (value > 0xFFFFFFFFull) return 0;
    *out = static_cast<uint32_t>(value);
    return 1;
}

// One field of a change record: skips blanks, TABs and apostrophes, then takes
// the text up to the next apostrophe.
int TakeQuoted(const std::string& record, size_t* pos, std::string* out) {
    // Skipping apostrophes steps over the opening one, but an empty pair '' would be skipped as
    // well and shift the later fields. The writer's no-value mark keeps each field from being
    // empty.
    size_t start = record.find_first_not_of(" \t'", *pos);
    if (start == std::string::npos) return 0;
    size_t end = record.find('\'', start);
    if (end == std::string::npos) return 0;
    *out = record.substr(start, end - start);
    *pos = end + 1;
    return 1;
}

struct ChangeTexts {
    std::string monitorName, description, expected, actual, objectName;
};

// Returns 0 at the first part that does not parse; the outputs may then be partly filled and are
// not to be used.
int ParseChangeRecord(const std::string& record, uint32_t* monitorType, uint32_t* changeType, ChangeTexts* t) {
    size_t pos = 0;
    std::string token;
    if (!ZOR_GetToken(record, &pos, " ", token) || !ParseNumber(token, monitorType)) return 0;
    if (!ZOR_GetToken(record, &pos, " ", token) || !ParseNumber(token, changeType)) return 0;
    // This order must match the order in which WriteEntries puts the quoted texts.
    std::string* quoted[] = {&t->monitorName, &t->description, &t->expected, &t->actual};
    for (std::string* field : quoted) {
        if (!TakeQuoted(record, &pos, &token)) return 0;
        *field = DecodeChangeText(token);
    }
    // The object name comes last and without apostrophes, so it takes the rest of the line.
    size_t start = record.find_first_not_of(" \t'", pos);
    if (start == std::string::npos) return 0;
    t->objectName = DecodeChangeText(record.substr(start));
    return 1;
}

}  // namespace

int ZOR_KvlReportFileForm::Save(const char* path, ZOR_KvlReporter* reporter, bool replace, std::string* reason) {
    m_report->m_reporter = reporter;
    std::string why;
    // With a null reason the text goes to a local string, so the code below can write through the
    // pointer without testing it.
    if (!reason) reason = &why;
    if (!path || !*path) {
        *reason = "no file name";
        return 0;
    }
    ZOR_KvlOutputFile output(path);
    if (!output.Create()) {
        *reason = std::string("cannot create the file: ") + strerror(errno);
        return 0;
    }
    // Returning before a commit leaves the file under the final name as it was.
    if (!WriteFile(output.GetTempPath(), reason)) return 0;
    if (!(replace ? output.Commit() : output.CommitNew())) {
        // Building the message may change errno, so it is kept and put back for callers that tell
        // EEXIST from other errors.
        int error = errno;
        *reason = std::string("cannot rename the written file: ") + strerror(error);
        errno = error;
        return 0;
    }
    m_report->m_saved = 1;
    return 1;
}

int ZOR_KvlReportFileForm::WriteFile(const char* path, std::string* reason) {
    ZOR_StringStor stor;
    // Returns 0 so that a failing step can set the reason and leave in one statement.
    auto failed = [&]() {
        *reason = stor.GetLastReason().empty() ? "write error" : stor.GetLastReason();
        return 0;
    };
    if (!stor.Create(path)) return failed();
    ZOR_ConfigObj state("SigState");
    m_report->SerializeReportState(&state);
    if (!state.Serialize(&stor)) return failed();
    if (!WriteEntries(&stor)) {
        // WriteEntries returns 0 both for a failed write and when AdvanceProgress returns 0;
        // asking the reporter separates a stop from an error.
        if (m_report->m_reporter && m_report->m_reporter->IsStopRequested()) *reason = "stopped";
        else failed();
        return 0;
    }
    // Buffered data may fail to reach the disk as late as the flush or the close, so both must
    // succeed before Save renames the file.
    if (!stor.Flush() || !stor.Close()) return failed();
    return 1;
}

int ZOR_KvlReportFileForm::WriteEntries(ZOR_StringStor* stor) {
    uint32_t total = m_report->m_changeList.count;
    // The count goes first because ReadEntries relies on it to know how many records follow. It
    // must equal the number of nodes the loop walks.
    if (!stor->WriteString(std::to_string(total))) return 0;
    uint32_t done = 0;
    for (tagKVL_CHANGE* c = m_report->m_changeList.first; c; c = c->next) {
        std::string record = std::to_string(c->MonitorType) + " " + std::to_string(c->ChangeType) + " '" +
                             EncodeChangeText(c->MonitorName) + "' '" + EncodeChangeText(c->Description) + "' '" +
                             EncodeChangeText(c->ExpectedValue) + "' '" + EncodeChangeText(c->ActualValue) + "' " +
                             EncodeChangeText(c->ObjectName);
        if (!stor->WriteString(record)) return 0;
        if (!m_report->AdvanceProgress(++done, total)) return 0;
    }
    return 1;
}

int ZOR_KvlReportFileForm::Load(const char* path) {
    // The old contents are dropped before the file is opened, so a failed load does not bring them
    // back; m_loaded is set to 1 at the very end.
    m_report->ClearAll();
    ZOR_StringStor stor;
    if (!path || !stor.Open(path)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error loading results file - %s", ZOR_ShownName(path).c_str());
        if (!stor.GetLastReason().empty())
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::Load: %s - %s", ZOR_ShownName(path).c_str(),
                       stor.GetLastReason().c_str());
        return 0;
    }
    ZOR_ConfigObj state("SigState");
    if (!state.Deserialize(&stor)) return 0;
    uint32_t fileType = 0;
    // The type is checked before the state is applied, so a file of another type does not reach
    // the report's fields.
    if (!state.GetField("FileType", &fileType) || fileType != KVL_REPORT_FILE_TYPE) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to load results file (Invalid File Type).");
        return 0;
    }
    m_report->DeserializeReportState(&state);
    // Load has no reporter of its own, and a pointer left by an earlier Save must not be used
    // while entries are read.
    m_report->m_reporter = nullptr;
    if (!ReadEntries(&stor)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error loading results file - %s", ZOR_ShownName(path).c_str());
        return 0;
    }
    if (!stor.Close()) return 0;
    // The results are updated once, after the last entry has been added.
    m_report->UpdateResults();
    m_report->m_loaded = 1;
    return 1;
}

int ZOR_KvlReportFileForm::ReadEntries(ZOR_StringStor* stor) {
    std::string record;
    uint32_t total = 0;
    if (!stor->GetNextString(record) || !ParseNumber(record, &total)) return 0;
    // The counter moves in the AdvanceProgress call below, not in the loop header. A count of 0
    // reads no record and succeeds.
    for (uint32_t done = 0; done < total;) {
        if (!stor->GetNextString(record)) return 0;
        uint32_t monitorType = 0, changeType = 0;
        ChangeTexts t;
        if (!ParseChangeRecord(record, &monitorType, &changeType, &t)) return 0;
        // The pointers passed here belong to t, which lives for one pass of the loop.
        if (!m_report->AddChange(monitorType, t.monitorName.c_str(), changeType, t.description.c_str(),
                                 t.expected.c_str(), t.actual.c_str(), t.objectName.c_str()))
            return 0;
        if (!m_report->AdvanceProgress(++done, total)) return 0;
    }
    return 1;
}
