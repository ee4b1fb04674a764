#include "report/ZOR_KvlReport.h"
#include <pwd.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "base/libixo.h"
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Report.h"
#include "crypto/ZOR_RandomText.h"
#include "product/ZOR_KvlTypes.h"
#include "report/ZOR_KvlOutputFile.h"
#include "report/ZOR_KvlReporter.h"
#include "report/ZOR_KvlValueCut.h"
#include "sql/ZOR_SqlStatementScope.h"
#include "sql/ZOR_SqlTransactionScope.h"
#include "store/ZOR_SqlManager.h"
#include "store/ZOR_SqlReportInfo.h"
#include "text/ZOR_ShownName.h"
#include "text/ZOR_StringStor.h"
#include "text/ZOR_Token.h"
#include "text/ZOR_Utf8.h"

namespace {

constexpr size_t kDateTimeMax = 63;
constexpr size_t kTextMax = 255;
constexpr size_t kObjectNameMax = 4095;
constexpr const char* kChangeSchema = "KvlChanges";
constexpr const char* kChangeColumns =
    "id INT NOT NULL %s PRIMARY KEY, mtype INT, ctype INT, mname VARCHAR(256), descr VARCHAR(256), "
    "refval VARCHAR(256), actval VARCHAR(256), fname VARCHAR(4096)";

std::string CutText(const char* text, size_t maxBytes) { return ZOR_Utf8Cut(text ? text : "", maxBytes); }

// A text as the database takes it: valid UTF-8, cut to its column.
std::string DbText(const char* text, size_t maxBytes) {
    return ZOR_Utf8Cut(ZOR_Utf8Repair(text ? text : ""), maxBytes);
}

std::string LocalHostName() {
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return "";
    return buf;
}

std::string LocalUserName() {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found) return "Unknown";
    return found->pw_name;
}

std::string TodayText() {
    tagZOR_DATE today{};
    ZOR_GetCurrentDate(&today);
    char buf[64] = {};
    ZOR_FormatDateString(&today, 3, "/", buf, sizeof buf);
    return buf;
}

// A text of a native change record: absent is the no-value mark, anything else
// is token-escaped (so that no blank, apostrophe or line end is left). A text that
// equals the mark itself gets its first character escaped.
std::string EncodeChangeText(const char* text) {
    if (!text || !*text) return KVL_REPORT_NO_VALUE;
    std::string encoded = ZOR_EncodeToken(text);
    if (encoded == KVL_REPORT_NO_VALUE) encoded = "%2D" + encoded.substr(1);
    return encoded;
}

std::string DecodeChangeText(const std::string& token) {
    if (token == KVL_REPORT_NO_VALUE) return "";
    return ZOR_DecodeToken(token);
}

int ParseNumber(const std::string& text, uint32_t* out) {
    if (text.empty() || text.size() > 10) return 0;
    for (char c : text)
        if (c < '0' || c > '9') return 0;
    unsigned long long value = strtoull(text.c_str(), nullptr, 10);
    if (value > 0xFFFFFFFFull) return 0;
    *out = static_cast<uint32_t>(value);
    return 1;
}

// One field of a change record: skips blanks, TABs and apostrophes, then takes
// the text up to the next apostrophe.
int TakeQuoted(const std::string& record, size_t* pos, std::string* out) {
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

int ParseChangeRecord(const std::string& record, uint32_t* monitorType, uint32_t* changeType, ChangeTexts* t) {
    size_t pos = 0;
    std::string token;
    if (!ZOR_GetToken(record, &pos, " ", token) || !ParseNumber(token, monitorType)) return 0;
    if (!ZOR_GetToken(record, &pos, " ", token) || !ParseNumber(token, changeType)) return 0;
    std::string* quoted[] = {&t->monitorName, &t->description, &t->expected, &t->actual};
    for (std::string* field : quoted) {
        if (!TakeQuoted(record, &pos, &token)) return 0;
        *field = DecodeChangeText(token);
    }
    size_t start = record.find_first_not_of(" \t'", pos);
    if (start == std::string::npos) return 0;
    t->objectName = DecodeChangeText(record.substr(start));
    return 1;
}

// The fields of a change in its object form, with their wire form (a record:
// kind, name length, name, value).
constexpr const char* kNumberFields[] = {"MonitorType", "ChangeType"};
constexpr const char* kTextFields[] = {"MonitorName", "Description", "ExpectedValue", "ActualValue", "ObjectName"};
constexpr uint64_t kRecordHead = 3;  // kind u8, name length u16

size_t TextSize(const char* text) { return text ? strlen(text) : 0; }

uint64_t EntryWireSize(const tagKVL_CHANGE* c, uint32_t index) {
    uint64_t size = kRecordHead + std::to_string(index).size() + 4;
    for (const char* name : kNumberFields) size += kRecordHead + strlen(name) + 4;
    for (const char* name : kTextFields) size += kRecordHead + strlen(name) + 4;
    return size + TextSize(c->MonitorName) + TextSize(c->Description) + TextSize(c->ExpectedValue) +
           TextSize(c->ActualValue) + TextSize(c->ObjectName);
}

// The header part of the object form: State with its texts, and the change list's own record.
constexpr uint64_t kHeaderWireSize = 4096;

std::string ReadText(ZOR_ConfigObj* obj, const char* name, size_t maxBytes) {
    std::string value;
    obj->GetField(name, &value);
    return ZOR_Utf8Cut(value, maxBytes);
}

// A change's texts are kept whole: two values that differ late still read apart.
std::string ReadWhole(ZOR_ConfigObj* obj, const char* name) {
    std::string value;
    obj->GetField(name, &value);
    return value;
}

}  // namespace

ZOR_KvlReport::ZOR_KvlReport() { m_valid = 1; }

void ZOR_KvlReport::SetDate(const char* text) { m_date = CutText(text, kDateTimeMax); }
void ZOR_KvlReport::SetTime(const char* text) { m_time = CutText(text, kDateTimeMax); }
void ZOR_KvlReport::SetHostName(const char* text) { m_hostName = CutText(text, kTextMax); }
void ZOR_KvlReport::SetUserName(const char* text) { m_userName = CutText(text, kTextMax); }
void ZOR_KvlReport::SetReportTitle(const char* text) { m_reportTitle = CutText(text, kTextMax); }
void ZOR_KvlReport::SetTestName(const char* text) { m_testName = CutText(text, kTextMax); }
void ZOR_KvlReport::SetLabel(const char* text) { m_label = CutText(text, kTextMax); }
void ZOR_KvlReport::SetComment(const char* text) { m_comment = CutText(text, kTextMax); }
void ZOR_KvlReport::SetReportKey(const char* text) { m_reportKey = CutText(text, kTextMax); }

const char* ZOR_KvlReport::StoreText(const char* text) {
    if (!text || !*text) return nullptr;
    m_textPool.emplace_back(text);
    m_memoryBytes += sizeof(std::string) + m_textPool.back().capacity() + 1;
    return m_textPool.back().c_str();
}

int ZOR_KvlReport::AddChange(uint32_t monitorType, const char* monitorName, uint32_t changeType,
                             const char* description, const char* expectedValue, const char* actualValue,
                             const char* objectName) {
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
    if (IsFailedTask(change)) ++m_failedTasks;
    return 1;
}

int ZOR_KvlReport::IsFailedTask(const tagKVL_CHANGE* change) {
    return change && change->ChangeType == KVL_CHANGE_TASK_FAILED && change->Description &&
                   strcmp(change->Description, KVL_REPORT_FAILED_TEXT) == 0
               ? 1
               : 0;
}

std::string ZOR_KvlReport::BuildSummaryText() const {
    uint32_t changes = GetChangeCount();
    std::string text = std::to_string(changes) + " Change" + (changes == 1 ? "" : "s") + " Detected";
    if (m_failedTasks)
        return std::to_string(m_failedTasks) + " Task" + (m_failedTasks == 1 ? "" : "s") + " Failed, " + text;
    return changes ? text : "No Changes Detected";
}

int ZOR_KvlReport::AddFailedTask(uint32_t monitorType, const char* monitorName, const char* reason) {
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
    return UpdateResults();
}

int ZOR_KvlReport::UpdateResults() {
    m_results.Clear();
    m_results.AddField("Test Name", m_testName);
    m_results.AddField("Test Date", m_date);
    m_results.AddField("Test Time", m_time);
    m_results.AddField("Host Name", m_hostName);
    m_results.AddField("Changes", GetChangeCount());
    if (m_failedTasks) m_results.AddField("Failed Tasks", m_failedTasks);
    return 1;
}

int ZOR_KvlReport::ClearAll() {
    m_results.Clear();
    m_loaded = 0;
    return ClearData();
}

int ZOR_KvlReport::ClearData() {
    m_changeList = tagKVL_CHANGE_LIST{nullptr, nullptr, 0};
    m_failedTasks = 0;
    m_memoryBytes = 0;
    m_changePool.clear();
    m_textPool.clear();
    return 1;
}

int ZOR_KvlReport::AdvanceProgress(uint32_t done, uint32_t total) {
    if (!m_reporter) return 1;
    if (total) m_reporter->SetProgress(static_cast<uint32_t>(uint64_t(done) * 100 / total));
    return m_reporter->IsStopRequested() ? 0 : 1;
}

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
    return SaveFile(path, reporter, true, reason);
}

int ZOR_KvlReport::SaveNew(const char* path, std::string* reason) { return SaveFile(path, nullptr, false, reason); }

int ZOR_KvlReport::SaveFile(const char* path, ZOR_KvlReporter* reporter, bool replace, std::string* reason) {
    m_reporter = reporter;
    std::string why;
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
    if (!SaveNative(output.GetTempPath(), reason)) return 0;
    if (!(replace ? output.Commit() : output.CommitNew())) {
        int error = errno;
        *reason = std::string("cannot rename the written file: ") + strerror(error);
        errno = error;
        return 0;
    }
    m_saved = 1;
    return 1;
}

int ZOR_KvlReport::SaveNative(const char* path, std::string* reason) {
    ZOR_StringStor stor;
    auto failed = [&]() {
        *reason = stor.GetLastReason().empty() ? "write error" : stor.GetLastReason();
        return 0;
    };
    if (!stor.Create(path)) return failed();
    ZOR_ConfigObj state("SigState");
    SerializeReportState(&state);
    if (!state.Serialize(&stor)) return failed();
    if (!SerializeChangeList(&stor)) {
        if (m_reporter && m_reporter->IsStopRequested()) *reason = "stopped";
        else failed();
        return 0;
    }
    if (!stor.Flush() || !stor.Close()) return failed();
    return 1;
}

int ZOR_KvlReport::SerializeChangeList(ZOR_StringStor* stor) {
    uint32_t total = m_changeList.count;
    if (!stor->WriteString(std::to_string(total))) return 0;
    uint32_t done = 0;
    for (tagKVL_CHANGE* c = m_changeList.first; c; c = c->next) {
        std::string record = std::to_string(c->MonitorType) + " " + std::to_string(c->ChangeType) + " '" +
                             EncodeChangeText(c->MonitorName) + "' '" + EncodeChangeText(c->Description) + "' '" +
                             EncodeChangeText(c->ExpectedValue) + "' '" + EncodeChangeText(c->ActualValue) + "' " +
                             EncodeChangeText(c->ObjectName);
        if (!stor->WriteString(record)) return 0;
        if (!AdvanceProgress(++done, total)) return 0;
    }
    return 1;
}

int ZOR_KvlReport::Load(const char* path) {
    ClearAll();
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
    if (!state.GetField("FileType", &fileType) || fileType != KVL_REPORT_FILE_TYPE) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to load results file (Invalid File Type).");
        return 0;
    }
    DeserializeReportState(&state);
    m_reporter = nullptr;
    if (!DeserializeChangeList(&stor)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error loading results file - %s", ZOR_ShownName(path).c_str());
        return 0;
    }
    if (!stor.Close()) return 0;
    UpdateResults();
    m_loaded = 1;
    return 1;
}

int ZOR_KvlReport::DeserializeChangeList(ZOR_StringStor* stor) {
    std::string record;
    uint32_t total = 0;
    if (!stor->GetNextString(record) || !ParseNumber(record, &total)) return 0;
    for (uint32_t done = 0; done < total;) {
        if (!stor->GetNextString(record)) return 0;
        uint32_t monitorType = 0, changeType = 0;
        ChangeTexts t;
        if (!ParseChangeRecord(record, &monitorType, &changeType, &t)) return 0;
        if (!AddChange(monitorType, t.monitorName.c_str(), changeType, t.description.c_str(), t.expected.c_str(),
                       t.actual.c_str(), t.objectName.c_str()))
            return 0;
        if (!AdvanceProgress(++done, total)) return 0;
    }
    return 1;
}

int ZOR_KvlReport::Serialize(ZOR_ConfigObj* obj, ZOR_KvlReporter* reporter) {
    m_reporter = reporter;
    if (!obj) return 0;
    ZOR_ConfigObj* state = obj->AddConfigObj("State");
    if (!state) return 0;
    SerializeReportState(state);
    return SerializeChangeList(obj->AddConfigObj("ChangeList"));
}

int ZOR_KvlReport::SerializePart(ZOR_ConfigObj* obj, uint32_t first, uint64_t maxBytes, uint32_t* sent) {
    m_reporter = nullptr;
    if (!obj) return 0;
    ZOR_ConfigObj* state = obj->AddConfigObj("State");
    if (!state) return 0;
    SerializeReportState(state);
    uint64_t room = maxBytes > kHeaderWireSize ? maxBytes - kHeaderWireSize : 0;
    return SerializeChangeList(obj->AddConfigObj("ChangeList"), first, room, sent);
}

uint64_t ZOR_KvlReport::GetWireSize() const {
    uint64_t size = kHeaderWireSize;
    uint32_t index = 0;
    for (const tagKVL_CHANGE* c = m_changeList.first; c; c = c->next) size += EntryWireSize(c, index++);
    return size;
}

// Entries from first on while they fit maxBytes; the first of them always goes.
int ZOR_KvlReport::SerializeChangeList(ZOR_ConfigObj* list, uint32_t first, uint64_t maxBytes, uint32_t* sent) {
    if (!list) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::SerializeChangeList: change list config object is invalid");
        return 0;
    }
    uint32_t total = m_changeList.count;
    uint32_t index = first;
    uint64_t used = 0;
    if (sent) *sent = 0;
    // The pool holds the entries in their list's order.
    for (; index < total; ++index) {
        const tagKVL_CHANGE* c = &m_changePool[index];
        used += EntryWireSize(c, index);
        if (used > maxBytes && index > first) break;
        ZOR_ConfigObj* item = list->AddConfigObj(std::to_string(index).c_str());
        if (!item) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::SerializeChangeList: cannot add change config object");
            return 0;
        }
        item->AddField(kNumberFields[0], c->MonitorType);
        item->AddField(kNumberFields[1], c->ChangeType);
        const char* texts[] = {c->MonitorName, c->Description, c->ExpectedValue, c->ActualValue, c->ObjectName};
        for (size_t i = 0; i < 5; ++i) item->AddField(kTextFields[i], texts[i] ? texts[i] : "");
        if (!AdvanceProgress(index + 1, total)) return 0;
    }
    if (sent) *sent = index - first;
    return 1;
}

int ZOR_KvlReport::Deserialize(ZOR_ConfigObj* obj, ZOR_KvlReporter* reporter) {
    ClearAll();
    m_reporter = reporter;
    ZOR_ConfigObj* state = nullptr;
    ZOR_ConfigObj* list = nullptr;
    if (!obj || !obj->GetField("State", &state) || !obj->GetField("ChangeList", &list)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::Deserialize: error loading report state");
        return 0;
    }
    DeserializeReportState(state);
    if (!DeserializeChangeList(list)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::Deserialize: error loading report state");
        return 0;
    }
    UpdateResults();
    m_loaded = 1;
    return 1;
}

int ZOR_KvlReport::AppendPart(ZOR_ConfigObj* obj) {
    ZOR_ConfigObj* list = nullptr;
    if (!obj || !obj->GetField("ChangeList", &list) || !DeserializeChangeList(list)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::AppendPart: error loading the report's entries");
        return 0;
    }
    UpdateResults();
    return 1;
}

int ZOR_KvlReport::DeserializeChangeList(ZOR_ConfigObj* list) {
    uint32_t total = list->GetFieldCount();
    uint32_t done = 0;
    for (ZOR_Field* f = list->GetFieldList()->GetHead(); f; f = f->next) {
        if (f->GetKind() != ZOR_FIELD_OBJECT) return 0;
        auto* item = static_cast<ZOR_ConfigObj*>(f);
        uint32_t monitorType = 0, changeType = 0;
        if (!item->GetField("MonitorType", &monitorType) || !item->GetField("ChangeType", &changeType)) return 0;
        std::string monitorName = ReadWhole(item, "MonitorName");
        std::string description = ReadWhole(item, "Description");
        std::string expected = ReadWhole(item, "ExpectedValue");
        std::string actual = ReadWhole(item, "ActualValue");
        std::string objectName = ReadWhole(item, "ObjectName");
        if (!AddChange(monitorType, monitorName.c_str(), changeType, description.c_str(), expected.c_str(),
                       actual.c_str(), objectName.c_str()))
            return 0;
        if (!AdvanceProgress(++done, total)) return 0;
    }
    return 1;
}

int ZOR_KvlReport::SetContents(ZOR_KvlReport* src) {
    if (!src) return 0;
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

int ZOR_KvlReport::IsLocal() const { return m_hostName == LocalHostName() ? 1 : 0; }

int ZOR_KvlReport::IsCurrent() const { return m_date == TodayText() ? 1 : 0; }

void ZOR_KvlReport::CopyChangeData(char* dst, const char* src) {
    if (!dst) return;
    if (!src) {
        *dst = 0;
        return;
    }
    for (; *src; ++src, ++dst) *dst = *src == '\'' ? '^' : *src;
    *dst = 0;
}

// SQL form ------------------------------------------------------------------

int ZOR_KvlReport::Save(ZOR_SqlManager* manager, ZOR_KvlReporter* reporter) {
    if (!manager) return 0;
    if (GetEntryCount() == 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::Save: unable to save an empty report");
        if (reporter) reporter->SetFailureReason("the report is empty");
        return 0;
    }
    m_reporter = reporter;
    manager->ResetState();
    manager->ClearLastSqlErrors();
    std::string reason;
    if (!SaveToDatabase(manager, &reason)) {
        if (reporter) reporter->SetFailureReason(reason);
        return 0;
    }
    m_saved = 1;
    return 1;
}

int ZOR_KvlReport::IsStored(ZOR_SqlManager* manager, uint32_t* id) {
    if (!manager) return 0;
    return manager->IsReportExists(KVL_REPORT_FILE_TYPE, m_date.c_str(), m_time.c_str(),
                                   DbText(m_hostName.c_str(), kTextMax).c_str(), m_reportKey.c_str(), id);
}

int ZOR_KvlReport::SaveToDatabase(ZOR_SqlManager* manager, std::string* reason) {
    auto failed = [&](const std::string& what) {
        std::string sql = manager->GetLastSqlErrors();
        *reason = sql.empty() ? what : what + ": " + sql;
        return 0;
    };
    uint32_t reportId = ZOR_INVALID_ID;
    if (IsStored(manager, &reportId)) return 1;
    const std::string host = DbText(m_hostName.c_str(), kTextMax), user = DbText(m_userName.c_str(), kTextMax);
    const std::string title = DbText(m_reportTitle.c_str(), kTextMax), label = DbText(m_label.c_str(), kTextMax);
    if (!manager->CreateReport(KVL_REPORT_FILE_TYPE, m_date.c_str(), m_time.c_str(), host.c_str(), user.c_str(),
                               title.c_str(), label.c_str(), GetChangeCount(), 0, "", m_reportKey.c_str(), &reportId))
        return failed("insert into reports");

    ZOR_ConfigObj state("State");
    SerializeReportState(&state);
    for (ZOR_Field* f = state.GetFieldList()->GetHead(); f; f = f->next)
        f->SetValue(DbText(f->GetValue(), kTextMax).c_str());
    std::string table = ZOR_SqlManager::GetReportTableName(reportId, "_changes");
    int ok = manager->SaveReportState(&state, reportId) && RegisterChangeSchema(manager) &&
             manager->CreateTable(table.c_str(), kChangeSchema) && SerializeChangeList(manager, table.c_str()) &&
             manager->CloseReport(reportId);
    if (ok) return 1;
    if (m_reporter && m_reporter->IsStopRequested()) *reason = "stopped";
    else failed("its tables");
    manager->CleanupReport(reportId);
    return 0;
}

int ZOR_KvlReport::RegisterChangeSchema(ZOR_SqlManager* manager) {
    if (*manager->GetTableSchema(kChangeSchema)) return 1;
    return manager->AddTableSchema(kChangeSchema, kChangeColumns, manager->GetAutoNumberClause());
}

// Every text is a bound parameter, made valid UTF-8 and cut to its column; a
// learned and a current value keep the part where they differ.
// The rows go in as one transaction: all of them or none.
int ZOR_KvlReport::SerializeChangeList(ZOR_SqlManager* manager, const char* table) {
    // A driver without transactions still gets the rows, one by one.
    ZOR_SqlTransactionScope transaction(manager);
    ZOR_SqlStatementScope statement(manager);
    if (!statement.IsValid()) return 0;
    uint32_t id = statement.GetId();
    manager->SetCurrentStatementId(id);
    std::string insert = "INSERT INTO " + manager->QuoteIdentifier(table) +
                         " (mtype, ctype, mname, descr, refval, actval, fname) VALUES (?, ?, ?, ?, ?, ?, ?);";
    if (!manager->PrepareSqlStatement(id, insert.c_str())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error executing SQL statement: %s", insert.c_str());
        manager->ReportSqlErrors(id);
        return 0;
    }
    uint32_t total = m_changeList.count;
    uint32_t done = 0;
    for (tagKVL_CHANGE* c = m_changeList.first; c; c = c->next) {
        std::string expected = ZOR_Utf8Repair(c->ExpectedValue ? c->ExpectedValue : "");
        std::string actual = ZOR_Utf8Repair(c->ActualValue ? c->ActualValue : "");
        ZOR_KvlValueCut::Shorten(&expected, &actual, kTextMax);
        std::string texts[] = {DbText(c->MonitorName, kTextMax), DbText(c->Description, kTextMax), expected, actual,
                               DbText(c->ObjectName, kObjectNameMax)};
        int bound = manager->BindParamUInt32(id, 1, c->MonitorType) && manager->BindParamUInt32(id, 2, c->ChangeType);
        for (uint32_t i = 0; i < 5 && bound; ++i) bound = manager->BindParamText(id, i + 3, texts[i].c_str());
        if (!bound || !manager->ExecutePrepared(id)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Error executing SQL statement: %s", insert.c_str());
            manager->ReportSqlErrors(id);
            return 0;
        }
        if (!AdvanceProgress(++done, total)) return 0;
    }
    return transaction.IsOpen() ? transaction.Commit() : 1;
}

int ZOR_KvlReport::Load(ZOR_SqlManager* manager, ZOR_KvlReporter* reporter, uint32_t reportId) {
    if (!manager) return 0;
    m_reporter = reporter;
    manager->ResetState();
    ZOR_SqlReportInfo info;
    if (!manager->GetReportInfo(reportId, &info)) return 0;
    if (info.GetReportType() != KVL_REPORT_FILE_TYPE) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::Load: invalid report type - %ld",
                   static_cast<long>(info.GetReportType()));
        return 0;
    }
    ClearAll();
    ZOR_ConfigObj state("State");
    if (!manager->LoadReportState(&state, reportId)) return 0;
    DeserializeReportState(&state);
    std::string table = ZOR_SqlManager::GetReportTableName(reportId, "_changes");
    if (!DeserializeChangeList(manager, table.c_str())) return 0;
    UpdateResults();
    m_loaded = 1;
    return 1;
}

int ZOR_KvlReport::DeserializeChangeList(ZOR_SqlManager* manager, const char* table) {
    ZOR_SqlStatementScope statement(manager);
    if (!statement.IsValid()) return 0;
    uint32_t id = statement.GetId();
    std::string select = "SELECT id, mtype, ctype, mname, descr, refval, actval, fname FROM " +
                         manager->QuoteIdentifier(table) + " ORDER BY id;";
    if (!manager->ExecuteSqlStatement(id, select.c_str())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error executing SQL statement: %s", select.c_str());
        manager->ReportSqlErrors(id);
        return 0;
    }
    uint32_t rowId = 0, monitorType = 0, changeType = 0;
    std::vector<char> monitorName(256), description(256), expected(256), actual(256), objectName(4096);
    int bound = manager->BindResultColumn(id, 1, &rowId) && manager->BindResultColumn(id, 2, &monitorType) &&
                manager->BindResultColumn(id, 3, &changeType) &&
                manager->BindResultColumn(id, 4, monitorName.data(), 256) &&
                manager->BindResultColumn(id, 5, description.data(), 256) &&
                manager->BindResultColumn(id, 6, expected.data(), 256) &&
                manager->BindResultColumn(id, 7, actual.data(), 256) &&
                manager->BindResultColumn(id, 8, objectName.data(), 4096);
    if (!bound) return 0;
    for (;;) {
        int gotRow = 0;
        if (!manager->FetchRow(id, &gotRow)) return 0;
        if (!gotRow) return 1;
        if (!AddChange(monitorType, monitorName.data(), changeType, description.data(), expected.data(), actual.data(),
                       objectName.data()))
            return 0;
    }
}
