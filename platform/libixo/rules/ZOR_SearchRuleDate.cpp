/*
 * Compares one of a file's dates, chosen by the rule type, with one or two calendar dates. The
 * dates are held as text for storage and XML, and ParseDates derives from them the calendar fields
 * used in descriptions and the day numbers used in comparisons. Init, Deserialize and ImportXml
 * all end in ParseDates, so one of them must succeed after the texts or the operator change.
 * GetFileInfoFlags asks for the same date that DoProcess later reads from the task.
 */
#include "rules/ZOR_SearchRuleDate.h"
#include <cstdio>
#include <iterator>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "rules/ZOR_SearchRuleSize.h"
#include "scan/ZOR_FileTask.h"
#include "text/ZOR_Token.h"
#include "xml/ZOR_XmlExporter.h"
#include "xml/ZOR_XmlImporter.h"

namespace {

// The entry with the null name ends the table.
const tagZOR_XML_ENUM kOperators[] = {{ZOR_OP_EQ, "EQ"}, {ZOR_OP_NE, "NE"}, {ZOR_OP_LT, "LT"},
                                      {ZOR_OP_GT, "GT"}, {ZOR_OP_LE, "LE"}, {ZOR_OP_GE, "GE"},
                                      {ZOR_OP_IN, "IN"}, {ZOR_OP_NI, "NI"}, {0, nullptr}};
// Indexed by the operator's value, so the order must follow the operator constants and not the
// order of the table above.
const char* const kOpTexts[] = {"On",          "Before",   "After",        "Before or On",
                                "After or On", "In Range", "Out Of Range", "Not On"};
constexpr size_t kMaxDateText = 11;

bool IsRange(uint32_t op) { return op == ZOR_OP_IN || op == ZOR_OP_NI; }

// The decimal digits at the start of text (0 when there are none).
int LeadingNumber(const char* text) {
    int value = 0;
    // Stopping after four digits keeps the value at 9999 or less, which fits the int16_t date
    // fields.
    for (int i = 0; i < 4 && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

uint32_t DayNumber(const tagZOR_DATE& date) {
    // 2024-03-15 becomes 20240315. A later day always gives a larger number; the gaps between
    // months do not matter, because the numbers are only compared and never subtracted.
    return uint32_t(date.year) * 10000u + uint32_t(date.month) * 100u + uint32_t(date.day);
}

std::string DateText(const tagZOR_DATE& date) {
    char text[32];
    snprintf(text, sizeof text, "%.2d-%s-%.4d", date.day, ZOR_GetMonthName(date.month), date.year);
    return text;
}

bool TooLong(const std::string& text) {
    // A looser limit than the exact length ParseDate demands: 11 characters pass here and are
    // refused there.
    if (text.size() <= kMaxDateText) return false;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid reference date string - %s", text.c_str());
    return true;
}

}  // namespace

void ZOR_SearchRuleDate::SetDateTexts(const char* date1, const char* date2) {
    m_text1 = date1 ? date1 : "";
    m_text2 = date2 ? date2 : "";
}

int ZOR_SearchRuleDate::ParseDate(const std::string& text, tagZOR_DATE* date, uint32_t* dayNumber) {
    // The fixed length makes the offsets 0, 5 and 8 below valid for year, month and day.
    if (text.size() != 10) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid reference date string - %s", text.c_str());
        return 0;
    }
    tagZOR_DATE parsed{};
    parsed.year = int16_t(LeadingNumber(text.c_str()));
    parsed.month = int16_t(LeadingNumber(text.c_str() + 5));
    parsed.day = int16_t(LeadingNumber(text.c_str() + 8));
    // LeadingNumber gives 0 both for "00" and for a part without digits, so this one test refuses
    // either. The outputs are written only after it.
    if (!parsed.year || !parsed.month || !parsed.day) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid reference date string - %s", text.c_str());
        return 0;
    }
    *date = parsed;
    *dayNumber = DayNumber(parsed);
    return 1;
}

int ZOR_SearchRuleDate::ParseDates() {
    if (m_text1.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid reference date string");
        return 0;
    }
    if (!ParseDate(m_text1, &m_date1, &m_day1)) return 0;
    // The second date is needed only for IN and NI. For the other operators its text is kept but
    // not parsed, and may be empty.
    if (IsRange(m_operator) && !ParseDate(m_text2, &m_date2, &m_day2)) return 0;
    return 1;
}

int ZOR_SearchRuleDate::BuildDescription(ZOR_IxoConfigUser*, char* buf, uint32_t len) {
    if (!buf || !len) return 0;
    buf[0] = '\0';
    const char* verb = nullptr;
    switch (GetRuleType()) {
    case ZOR_RULE_ADATE: verb = "Last Accessed"; break;
    case ZOR_RULE_CDATE: verb = "Created"; break;
    case ZOR_RULE_MDATE: verb = "Modified"; break;
    default:
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleDate::BuildDescription: Unsupported rule type - %u", GetRuleType());
        return 0;
    }
    // SetOperator accepts any number, so the index is checked before the table is used.
    if (m_operator >= std::size(kOpTexts)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleDate::BuildDescription: Unsupported operator type - %u", m_operator);
        return 0;
    }
    // Built from the parsed dates and not from the texts, so texts just given to SetDateTexts show
    // up only after Init.
    std::string dates = DateText(m_date1);
    if (IsRange(m_operator)) dates += " To " + DateText(m_date2);
    snprintf(buf, len, "Files %s %s %s", verb, kOpTexts[m_operator], dates.c_str());
    return 1;
}

int ZOR_SearchRuleDate::Init(ZOR_IxoConfig*, ZOR_IxoConfigUser*, ZOR_ConfigObj*) { return ParseDates(); }

int ZOR_SearchRuleDate::Serialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Serialize(obj)) return 0;
    if (m_operator) obj->AddField("Op", m_operator);
    obj->AddField("Time1", m_text1.c_str());
    obj->AddField("Time2", m_text2.c_str());
    return 1;
}

int ZOR_SearchRuleDate::Deserialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Deserialize(obj)) return 0;
    obj->GetField("Op", &m_operator);
    std::string text;
    if (obj->GetField("Time1", &text)) {
        // The length is checked before the member changes, so an overlong text does not replace
        // the current one.
        if (TooLong(text)) return 0;
        m_text1 = text;
    }
    if (obj->GetField("Time2", &text)) {
        if (TooLong(text)) return 0;
        m_text2 = text;
    }
    // Runs after the operator is read, since the operator decides whether a second date is
    // required. A record with an unusable date fails to load here, before Init.
    return ParseDates();
}

int ZOR_SearchRuleDate::ImportXml(ZOR_XmlElement* element) {
    if (!element) return 0;
    ZOR_XmlImporter importer;
    uint32_t op = ZOR_OP_EQ;
    if (!importer.GetEnumProperty(element, "OP", kOperators, ZOR_OP_EQ, &op, 1)) return 0;
    m_operator = op;
    std::string text;
    if (!ReadElementText(element, &text)) return 0;
    size_t pos = 0;
    std::string first, second;
    ZOR_GetToken(text, &pos, '.', first);
    // Only a range needs the second part; "2024-01-01...2024-01-31", the form ExportXml writes,
    // holds both ends. For other operators anything after the first part is ignored.
    if (IsRange(m_operator) && !ZOR_GetToken(text, &pos, '.', second)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Rule %s: syntax error in the rule value.", element->GetName());
        return 0;
    }
    // Both parts are checked before either is stored.
    if (TooLong(first) || TooLong(second)) return 0;
    m_text1 = first;
    m_text2 = second;
    return ParseDates();
}

int ZOR_SearchRuleDate::ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) {
    if (!exporter) return 0;
    std::string value = m_text1;
    if (IsRange(m_operator)) value += "..." + m_text2;
    // The string must outlive e, which points into it.
    std::string element = GetElementName();
    const char* e = element.c_str();
    return exporter->AddString(indent, "<%s op='%s'>%s</%s>", e, GetOpDescriptorEx(m_operator), value.c_str(), e);
}

int ZOR_SearchRuleDate::DoProcess(ZOR_FileTask* task, ZOR_Event*, tagZOR_SEARCH_RESULT* result) {
    SetMatch(result, false);
    if (!task) return 0;
    // The dates come from the task; the file itself is not opened or queried here.
    const tagZOR_FILE_DATE* dates = task->GetFileDate();
    const tagZOR_DATE* date = nullptr;
    switch (GetRuleType()) {
    case ZOR_RULE_ADATE: date = &dates->access.date; break;
    case ZOR_RULE_CDATE: date = &dates->creation.date; break;
    case ZOR_RULE_MDATE: date = &dates->modification.date; break;
    default: ZOR_REPORT(ZOR_LEVEL_ERROR, "Unsupported date rule type - %u", GetRuleType()); return 0;
    }
    // A negative answer means the operator is not known, as distinct from 0 for a comparison that
    // does not hold.
    int holds = ZOR_SearchRuleSize::CompareNumber(m_operator, DayNumber(*date), m_day1, m_day2);
    if (holds < 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unsupported date operator - %u", m_operator);
        return 0;
    }
    SetMatch(result, holds);
    return 1;
}

void ZOR_SearchRuleDate::GetFileInfoFlags(uint32_t* flags) {
    if (!flags) return;
    switch (GetRuleType()) {
    // The cases must pair with those of DoProcess, or the date compared would not be the one
    // requested.
    case ZOR_RULE_ADATE: *flags |= ZOR_FILE_INFO_ACCESS_DATE; break;
    case ZOR_RULE_CDATE: *flags |= ZOR_FILE_INFO_CREATION_DATE; break;
    case ZOR_RULE_MDATE: *flags |= ZOR_FILE_INFO_MODIFICATION_DATE; break;
    default: break;
    }
}
