/*
 * Builds a report in memory and hands it to the form classes that store it. AddChange copies each
 * entry into two pools and links it to the end of the list, counting failed tasks as it goes;
 * AddFailedTask and AddChanges both go through it. The public UpdateResults stamps the header and
 * then copies a summary of header and counts into m_results, so it belongs after the last entry.
 * Saving, loading and sending are done by short-lived form objects that work on this report.
 */
#include "report/ZOR_KvlReport.h"
#include <pwd.h>
#include <unistd.h>
#include <cstring>
#include <vector>
#include "base/libixo.h"
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Report.h"
#include "crypto/ZOR_RandomText.h"
#include "product/ZOR_KvlTypes.h"
#include "report/ZOR_KvlReportFileForm.h"
#include "report/ZOR_KvlReportObjectForm.h"
#include "report/ZOR_KvlReportSqlForm.h"
#include "report/ZOR_KvlReporter.h"
#include "text/ZOR_Utf8.h"

namespace {

// With the terminator this fills the 64-byte buffers the date and time are formatted in.
constexpr size_t kDateTimeMax = 63;

std::string CutText(const char* text, size_t maxBytes) { return ZOR_Utf8Cut(text ? text : "", maxBytes); }

std::string LocalHostName() {
    char buf[256] = {};
    // The zeroed buffer and the byte held back keep the name terminated even when gethostname cuts
    // it without writing a terminator.
    if (gethostname(buf, sizeof buf - 1) != 0) return "";
    return buf;
}

std::string LocalUserName() {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    // An unknown user is no error for getpwuid_r: it returns 0 and leaves found null, so both are
    // tested. The name lies in buf and is copied into the result before buf goes.
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found) return "Unknown";
    return found->pw_name;
}

// Both the stamp and IsCurrent take the date from here; they compare as text, so the format must
// stay the same for both.
std::string TodayText() {
    tagZOR_DATE today{};
    ZOR_GetCurrentDate(&today);
    char buf[64] = {};
    ZOR_FormatDateString(&today, 3, "/", buf, sizeof buf);
    return buf;
}

std::string ReadText(ZOR_ConfigObj* obj, const char* name, size_t maxBytes) {
    std::string value;
    obj->GetField(name, &value);
    return ZOR_Utf8Cut(value, maxBytes);
}

}  // namespace

ZOR_KvlReport::ZOR_KvlReport() { m_valid = 1; }

// The setters take null as "" and build the cut text before they assign it, so a setter may be
// given the text of its own getter.
void ZOR_KvlReport::SetDate(const char* text) { m_date = CutText(text, kDateTimeMax); }
void ZOR_KvlReport::SetTime(const char* text) { m_time = CutText(text, kDateTimeMax); }
void ZOR_KvlReport::SetHostName(const char* text) { m_hostName = CutText(text, kTextMax); }
void ZOR_KvlReport::SetUserName(const char* text) { m_userName = CutText(text, kTextMax); }
void ZOR_KvlReport::SetReportTitle(const char* text) { m_reportTitle = CutText(text, kTextMax); }
void ZOR_KvlReport::SetTestName(const char* text) { m_testName = CutText(text, kTextMax); }
void ZOR_KvlReport::SetLabel(const char* text) { m_label = CutText(text, kTextMax); }
void ZOR_KvlReport::SetComment(const char* text) { m_comment = CutText(text, kTextMax); }
void ZOR_KvlReport::SetReportKey(const char* text) { m_reportKey = CutText(text, kTextMax); }

// The pointer stays good until ClearData: a deque does not move its elements when it grows at the
// end, so even a short text held inside its string object keeps its address.
const char* ZOR_KvlReport::StoreText(const char* text) {
    if (!text || !*text) return nullptr;
    m_textPool.emplace_back(text);
    // An estimate that leans high, as a short text may need no memory outside the string object.
    // With a string of 32 bytes and a capacity of 15, it adds 32 + 15 + 1 = 48.
    m_memoryBytes += sizeof(std::string) + m_textPool.back().capacity() + 1;
    return m_textPool.back().c_str();
}

int ZOR_KvlReport::AddChange(uint32_t monitorType, const char* monitorName, uint32_t changeType,
                             const char* description, const char* expectedValue, const char* actualValue,
                             const char* objectName) {
    // The arguments are copied, so the caller's texts may go after the call. Equal entries are not
    // merged.
    m_changePool.push_back(tagKVL_CHANGE{});
    m_memoryBytes += sizeof(tagKVL_CHANGE);
    tagKVL_CHANGE* change = &m_changePool.back();
    change->ChangeType = changeType;
    change->MonitorType = monitorType;
    change->MonitorName = StoreText(monitorName);
    change->Description = StoreText(description);
    change->ExpectedValue = StoreText(expectedValue);
    change->ActualValue = StoreText(actualValue);
    change->ObjectName = StoreText(objectName);
    change->next = nullptr;
    if (m_changeList.last) m_changeList.last->next = change;
    else m_changeList.first = change;
    m_changeList.last = change;
    ++m_changeList.count;
    // Asked only now, because the answer depends on the type and description set above.
    if (IsFailedTask(change)) ++m_failedTasks;
    return 1;
}

// The type alone is not enough, the description must match exactly too. As this is read from the
// entry itself, a failed task copied by AddChanges is counted again in the new report without a
// flag of its own.
int ZOR_KvlReport::IsFailedTask(const tagKVL_CHANGE* change) {
    return change && change->ChangeType == KVL_CHANGE_TASK_FAILED && change->Description &&
                   strcmp(change->Description, KVL_REPORT_FAILED_TEXT) == 0
               ? 1
               : 0;
}

std::string ZOR_KvlReport::BuildSummaryText() const {
    // Failed tasks are left out here: 5 entries with 2 failed tasks give "2 Tasks Failed, 3
    // Changes Detected".
    uint32_t changes = GetChangeCount();
    std::string text = std::to_string(changes) + " Change" + (changes == 1 ? "" : "s") + " Detected";
    if (m_failedTasks)
        return std::to_string(m_failedTasks) + " Task" + (m_failedTasks == 1 ? "" : "s") + " Failed, " + text;
    return changes ? text : "No Changes Detected";
}

int ZOR_KvlReport::AddFailedTask(uint32_t monitorType, const char* monitorName, const char* reason) {
    // A null or empty reason becomes "" here and null in StoreText, so GetFailureReason reports
    // none. The monitor's name also serves as the object name.
    std::string text = CutText(reason, kTextMax);
    return AddChange(monitorType, monitorName, KVL_CHANGE_TASK_FAILED, KVL_REPORT_FAILED_TEXT, nullptr, text.c_str(),
                     monitorName);
}

const char* ZOR_KvlReport::GetFailureReason(const tagKVL_CHANGE* change) {
    return IsFailedTask(change) ? change->ActualValue : nullptr;
}

std::string ZOR_KvlReport::DescribeEntry(const tagKVL_CHANGE* change) {
    if (!change) return "";
    std::string text = change->Description ? change->Description : "";
    if (const char* reason = GetFailureReason(change)) text += std::string(" (") + reason + ")";
    return text;
}

int ZOR_KvlReport::AddChanges(ZOR_KvlReport* other) {
    if (!other) return 0;
    // Adding a report to itself would never end, since each step would append one more entry ahead
    // of c.
    if (other == this) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::AddChanges: cannot add change to the report");
        return 0;
    }
    for (tagKVL_CHANGE* c = other->m_changeList.first; c; c = c->next) {
        if (!AddChange(c->MonitorType, c->MonitorName, c->ChangeType, c->Description, c->ExpectedValue, c->ActualValue,
                       c->ObjectName)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::AddChanges: cannot add change to the report");
            return 0;
        }
    }
    return 1;
}

// Label takes the test name too, while the comment stays as it is. Each call gives a new key, so a
// report stamped twice counts as a different one.
int ZOR_KvlReport::UpdateResults(const char* title, const char* testName) {
    SetDate(TodayText().c_str());
    char timeText[64] = {};
    ZOR_GetTimeString(timeText, sizeof timeText);
    SetTime(timeText);
    SetHostName(LocalHostName().c_str());
    SetUserName(LocalUserName().c_str());
    SetReportTitle(title);
    SetTestName(testName);
    SetLabel(testName);
    SetReportKey(ZOR_RandomHex(16).c_str());
    // Must come last: it copies the fields set above. Entries added later do not reach m_results
    // until it runs again.
    return UpdateResults();
}

int ZOR_KvlReport::UpdateResults() {
    // Without this a "Failed Tasks" field of an earlier run would stay when no task failed, as it
    // is written only for a count above 0.
    m_results.Clear();
    m_results.AddField("Test Name", m_testName);
    m_results.AddField("Test Date", m_date);
    m_results.AddField("Test Time", m_time);
    m_results.AddField("Host Name", m_hostName);
    m_results.AddField("Changes", GetChangeCount());
    if (m_failedTasks) m_results.AddField("Failed Tasks", m_failedTasks);
    return 1;
}

// The header texts stay; ClearData alone keeps the summary in m_results and the loaded flag as
// well.
int ZOR_KvlReport::ClearAll() {
    m_results.Clear();
    m_loaded = 0;
    return ClearData();
}

int ZOR_KvlReport::ClearData() {
    // The list points into the pools, so it is reset along with them. Entry and text pointers that
    // callers took before are dead after this.
    m_changeList = tagKVL_CHANGE_LIST{nullptr, nullptr, 0};
    m_failedTasks = 0;
    m_memoryBytes = 0;
    m_changePool.clear();
    m_textPool.clear();
    return 1;
}

int ZOR_KvlReport::AdvanceProgress(uint32_t done, uint32_t total) {
    if (!m_reporter) return 1;
    // A total of 0 leaves the progress as it was and avoids a division by zero. The product needs
    // 64 bits: 50,000,000 done times 100 is 5,000,000,000, more than 32 bits hold. 3 of 8 gives
    // 37, rounded down.
    if (total) m_reporter->SetProgress(static_cast<uint32_t>(uint64_t(done) * 100 / total));
    return m_reporter->IsStopRequested() ? 0 : 1;
}

// Writes the header only, no entries or counts. The names must match those DeserializeReportState
// reads; it does not look at FileType and Version.
int ZOR_KvlReport::SerializeReportState(ZOR_ConfigObj* state) {
    state->AddField("FileType", KVL_REPORT_FILE_TYPE);
    state->AddField("Version", KVL_REPORT_VERSION);
    state->AddField("Date", m_date);
    state->AddField("Time", m_time);
    state->AddField("ReportTitle", m_reportTitle);
    state->AddField("TestName", m_testName);
    state->AddField("HostName", m_hostName);
    state->AddField("UserName", m_userName);
    state->AddField("Label", m_label);
    state->AddField("Comment", m_comment);
    state->AddField("ReportKey", m_reportKey);
    return 1;
}

// A missing header text keeps its value.
int ZOR_KvlReport::DeserializeReportState(ZOR_ConfigObj* state) {
    // The limits are those of the setters, which are bypassed here, so a longer stored text is cut
    // to the same length.
    struct Entry {
        const char* name;
        std::string* field;
        size_t max;
    } entries[] = {{"Date", &m_date, kDateTimeMax},
                   {"Time", &m_time, kDateTimeMax},
                   {"ReportTitle", &m_reportTitle, kTextMax},
                   {"TestName", &m_testName, kTextMax},
                   {"HostName", &m_hostName, kTextMax},
                   {"UserName", &m_userName, kTextMax},
                   {"Label", &m_label, kTextMax},
                   {"Comment", &m_comment, kTextMax}};
    for (const Entry& e : entries)
        if (state->IsFieldExists(e.name)) *e.field = ReadText(state, e.name, e.max);
    // A report stored before keys has none: it never passes for another one.
    m_reportKey = ReadText(state, "ReportKey", kTextMax);
    return 1;
}

int ZOR_KvlReport::Save(const char* path, ZOR_KvlReporter* reporter, std::string* reason) {
    // The true lets the save replace a file at path; SaveNew passes false.
    return ZOR_KvlReportFileForm(this).Save(path, reporter, true, reason);
}

int ZOR_KvlReport::SaveNew(const char* path, std::string* reason) {
    return ZOR_KvlReportFileForm(this).Save(path, nullptr, false, reason);
}

int ZOR_KvlReport::Load(const char* path) { return ZOR_KvlReportFileForm(this).Load(path); }

int ZOR_KvlReport::Serialize(ZOR_ConfigObj* obj, ZOR_KvlReporter* reporter) {
    return ZOR_KvlReportObjectForm(this).Serialize(obj, reporter);
}

int ZOR_KvlReport::Deserialize(ZOR_ConfigObj* obj, ZOR_KvlReporter* reporter) {
    return ZOR_KvlReportObjectForm(this).Deserialize(obj, reporter);
}

int ZOR_KvlReport::SerializePart(ZOR_ConfigObj* obj, uint32_t first, uint64_t maxBytes, uint32_t* sent) {
    return ZOR_KvlReportObjectForm(this).SerializePart(obj, first, maxBytes, sent);
}

int ZOR_KvlReport::AppendPart(ZOR_ConfigObj* obj) { return ZOR_KvlReportObjectForm(this).AppendPart(obj); }

uint64_t ZOR_KvlReport::GetWireSize() const { return ZOR_KvlReportObjectForm::WireSize(*this); }

int ZOR_KvlReport::Save(ZOR_SqlManager* manager, ZOR_KvlReporter* reporter) {
    return ZOR_KvlReportSqlForm(this).Save(manager, reporter);
}

int ZOR_KvlReport::IsStored(ZOR_SqlManager* manager, uint32_t* id) {
    return ZOR_KvlReportSqlForm(this).IsStored(manager, id);
}

int ZOR_KvlReport::Load(ZOR_SqlManager* manager, ZOR_KvlReporter* reporter, uint32_t reportId) {
    return ZOR_KvlReportSqlForm(this).Load(manager, reporter, reportId);
}

int ZOR_KvlReport::SetContents(ZOR_KvlReport* src) {
    if (!src) return 0;
    // The copy goes through the object form, so it carries what that form carries. This report is
    // untouched until src has been serialized in full, and a failure there leaves it as it was.
    ZOR_ConfigObj temp("Report");
    if (!src->Serialize(&temp, nullptr)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::SetContents: cannot serialize report object");
        return 0;
    }
    if (!Deserialize(&temp, nullptr)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::SetContents: cannot deserialize report object");
        return 0;
    }
    return 1;
}

// An exact comparison. LocalHostName gives at most 255 bytes, which is kTextMax, so the cut in
// SetHostName cannot make the two differ.
int ZOR_KvlReport::IsLocal() const { return m_hostName == LocalHostName() ? 1 : 0; }

int ZOR_KvlReport::IsCurrent() const { return m_date == TodayText() ? 1 : 0; }

void ZOR_KvlReport::CopyChangeData(char* dst, const char* src) {
    if (!dst) return;
    if (!src) {
        *dst = 0;
        return;
    }
    // One byte in gives one byte out, "it's" becoming "it^s", so the length never changes. Each
    // byte is read before it is written, so dst may be src itself.
    for (; *src; ++src, ++dst) *dst = *src == '\'' ? '^' : *src;
    *dst = 0;
}
