/*
 * Turns a report into a tree of config objects and back, whole or in parts. Serialize and
 * SerializePart both add a "State" and a "ChangeList" object, the second stopping when an estimate
 * of the wire size reaches the caller's limit. Deserialize clears the report and fills it from one
 * such object; AppendPart then adds the entries of further parts. All of them work on the members
 * of m_report, and ReadEntries and WriteEntries must agree on the field names.
 */
#include "report/ZOR_KvlReportObjectForm.h"
#include <cstring>
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "report/ZOR_KvlReport.h"
#include "report/ZOR_KvlReporter.h"

namespace {

// The fields of a change in its object form, with their wire form (a record:
// kind, name length, name, value).
constexpr const char* kNumberFields[] = {"MonitorType", "ChangeType"};
// WriteEntries pairs these names by position with its own array of texts, and ReadEntries asks for
// them by literal name, so a change here touches both.
constexpr const char* kTextFields[] = {"MonitorName", "Description", "ExpectedValue", "ActualValue", "ObjectName"};
constexpr uint64_t kRecordHead = 3;  // kind u8, name length u16

size_t TextSize(const char* text) { return text ? strlen(text) : 0; }

// The index counts because its digits are the entry's name. Entry 0 comes to 8 for its own record,
// 35 for the two numbers and 91 for the five text fields, 134 in all, plus the length of its
// texts.
uint64_t EntryWireSize(const tagKVL_CHANGE* c, uint32_t index) {
    uint64_t size = kRecordHead + std::to_string(index).size() + 4;
    for (const char* name : kNumberFields) size += kRecordHead + strlen(name) + 4;
    for (const char* name : kTextFields) size += kRecordHead + strlen(name) + 4;
    return size + TextSize(c->MonitorName) + TextSize(c->Description) + TextSize(c->ExpectedValue) +
           TextSize(c->ActualValue) + TextSize(c->ObjectName);
}

// The header part of the object form: State with its texts, and the change list's own record.
constexpr uint64_t kHeaderWireSize = 4096;

// A change's texts are kept whole: two values that differ late still read apart.
std::string ReadWhole(ZOR_ConfigObj* obj, const char* name) {
    std::string value;
    // The lookup result is not tested, so a missing text does not fail the entry, whereas
    // ReadEntries refuses an entry without its numbers.
    obj->GetField(name, &value);
    return value;
}

}  // namespace

int ZOR_KvlReportObjectForm::Serialize(ZOR_ConfigObj* obj, ZOR_KvlReporter* reporter) {
    m_report->m_reporter = reporter;
    if (!obj) return 0;
    ZOR_ConfigObj* state = obj->AddConfigObj("State");
    if (!state) return 0;
    m_report->SerializeReportState(state);
    return WriteEntries(obj->AddConfigObj("ChangeList"));
}

// To send a report in parts, start with first at 0 and add the returned sent to it for each
// further call.
int ZOR_KvlReportObjectForm::SerializePart(ZOR_ConfigObj* obj, uint32_t first, uint64_t maxBytes, uint32_t* sent) {
    m_report->m_reporter = nullptr;
    if (!obj) return 0;
    ZOR_ConfigObj* state = obj->AddConfigObj("State");
    if (!state) return 0;
    m_report->SerializeReportState(state);
    // A limit of 10000 leaves 5904 for entries. The comparison keeps the unsigned subtraction from
    // wrapping for a limit below the header size.
    uint64_t room = maxBytes > kHeaderWireSize ? maxBytes - kHeaderWireSize : 0;
    return WriteEntries(obj->AddConfigObj("ChangeList"), first, room, sent);
}

uint64_t ZOR_KvlReportObjectForm::WireSize(const ZOR_KvlReport& report) {
    uint64_t size = kHeaderWireSize;
    uint32_t index = 0;
    // The index follows the list so that longer entry names are counted, as WriteEntries does.
    for (const tagKVL_CHANGE* c = report.m_changeList.first; c; c = c->next) size += EntryWireSize(c, index++);
    return size;
}

// Entries from first on while they fit maxBytes; the first of them always goes.
int ZOR_KvlReportObjectForm::WriteEntries(ZOR_ConfigObj* list, uint32_t first, uint64_t maxBytes, uint32_t* sent) {
    if (!list) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::SerializeChangeList: change list config object is invalid");
        return 0;
    }
    uint32_t total = m_report->m_changeList.count;
    uint32_t index = first;
    uint64_t used = 0;
    // Set early so that a failure further down leaves 0 here and not an old value.
    if (sent) *sent = 0;
    // The pool holds the entries in their list's order.
    for (; index < total; ++index) {
        // Names and positions are those of the whole report: a part that starts at 40 names its
        // first item "40".
        const tagKVL_CHANGE* c = &m_report->m_changePool[index];
        used += EntryWireSize(c, index);
        // With room for 500 and entries of 200 each, the sum reaches 600 at the third, so two go.
        // The second condition sends an oversized first entry anyway; otherwise a caller would get
        // 0 entries and never move on.
        if (used > maxBytes && index > first) break;
        ZOR_ConfigObj* item = list->AddConfigObj(std::to_string(index).c_str());
        if (!item) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::SerializeChangeList: cannot add change config object");
            return 0;
        }
        item->AddField(kNumberFields[0], c->MonitorType);
        item->AddField(kNumberFields[1], c->ChangeType);
        const char* texts[] = {c->MonitorName, c->Description, c->ExpectedValue, c->ActualValue, c->ObjectName};
        // Null texts go out as empty ones. The 5 is the length of both arrays.
        for (size_t i = 0; i < 5; ++i) item->AddField(kTextFields[i], texts[i] ? texts[i] : "");
        if (!m_report->AdvanceProgress(index + 1, total)) return 0;
    }
    // When first is at or past the total the loop does not run, and sent is 0 with a return of 1.
    if (sent) *sent = index - first;
    return 1;
}

int ZOR_KvlReportObjectForm::Deserialize(ZOR_ConfigObj* obj, ZOR_KvlReporter* reporter) {
    // Clearing comes before the checks, so a null or incomplete object leaves the report without
    // its old contents.
    m_report->ClearAll();
    m_report->m_reporter = reporter;
    ZOR_ConfigObj* state = nullptr;
    ZOR_ConfigObj* list = nullptr;
    if (!obj || !obj->GetField("State", &state) || !obj->GetField("ChangeList", &list)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::Deserialize: error loading report state");
        return 0;
    }
    m_report->DeserializeReportState(state);
    if (!ReadEntries(list)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::Deserialize: error loading report state");
        return 0;
    }
    m_report->UpdateResults();
    m_report->m_loaded = 1;
    return 1;
}

// Neither clears the report nor reads "State", so the first part must have gone through
// Deserialize. Entries join in the order of the calls, and the results are updated after each
// part.
int ZOR_KvlReportObjectForm::AppendPart(ZOR_ConfigObj* obj) {
    ZOR_ConfigObj* list = nullptr;
    if (!obj || !obj->GetField("ChangeList", &list) || !ReadEntries(list)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReport::AppendPart: error loading the report's entries");
        return 0;
    }
    m_report->UpdateResults();
    return 1;
}

int ZOR_KvlReportObjectForm::ReadEntries(ZOR_ConfigObj* list) {
    uint32_t total = list->GetFieldCount();
    uint32_t done = 0;
    for (ZOR_Field* f = list->GetFieldList()->GetHead(); f; f = f->next) {
        // The kind must be tested before the cast below, which is valid only for object fields.
        if (f->GetKind() != ZOR_FIELD_OBJECT) return 0;
        auto* item = static_cast<ZOR_ConfigObj*>(f);
        uint32_t monitorType = 0, changeType = 0;
        if (!item->GetField("MonitorType", &monitorType) || !item->GetField("ChangeType", &changeType)) return 0;
        std::string monitorName = ReadWhole(item, "MonitorName");
        std::string description = ReadWhole(item, "Description");
        std::string expected = ReadWhole(item, "ExpectedValue");
        std::string actual = ReadWhole(item, "ActualValue");
        std::string objectName = ReadWhole(item, "ObjectName");
        if (!m_report->AddChange(monitorType, monitorName.c_str(), changeType, description.c_str(), expected.c_str(),
                                 actual.c_str(), objectName.c_str()))
            return 0;
        // The total is the number of fields in this list, so progress while reading a part is
        // counted within that part.
        if (!m_report->AdvanceProgress(++done, total)) return 0;
    }
    return 1;
}
