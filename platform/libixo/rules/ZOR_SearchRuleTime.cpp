/*
 * Turns one of a file's three dates into an age in days against today and tests it; the rule type
 * picks the date. Numeric operators divide the age by the unit and hand it to the size rule's
 * CompareNumber with the counts, while period operators such as "Today" hold the days against a
 * fixed limit and ignore the counts. ImportXml accepts a form for either group: an operator
 * attribute with unit and counts, or a bare period word. What Deserialize loads is checked when
 * the rule runs.
 */
#include "rules/ZOR_SearchRuleTime.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "rules/ZOR_SearchRuleSize.h"
#include "scan/ZOR_FileTask.h"
#include "xml/ZOR_XmlExporter.h"
#include "xml/ZOR_XmlImporter.h"

namespace {

const uint32_t kNumericOperators[] = {ZOR_OP_EQ, ZOR_OP_NE, ZOR_OP_LT, ZOR_OP_GT,
                                      ZOR_OP_LE, ZOR_OP_GE, ZOR_OP_IN, ZOR_OP_NI};
const tagZOR_XML_ENUM kPeriodWords[] = {
    {ZOR_OP_TODAY, "TODAY"}, {ZOR_OP_WEEK, "WEEK"}, {ZOR_OP_MONTH, "MONTH"}, {ZOR_OP_YEAR, "YEAR"}, {0, nullptr}};
// Singular, because callers append the "s". kUnitWords lists the same units in the same order, as
// the unit read from XML is stored in m_units unchanged.
const char* const kUnitNames[] = {"Day", "Week", "Month", "Year"};
const char* const kUnitWords[] = {"DAYS", "WEEKS", "MONTHS", "YEARS"};

// The first eight operators index the table, so its order follows their values. Null stands for an
// unknown operator, which BuildDescription reports.
const char* OpText(uint32_t op) {
    static const char* const kTexts[] = {"Equals",        "Less Than", "More Than",    "Less or Equal",
                                         "More or Equal", "In Range",  "Out Of Range", "Not Equal"};
    if (op < std::size(kTexts)) return kTexts[op];
    switch (op) {
    case ZOR_OP_TODAY: return "Today";
    case ZOR_OP_WEEK: return "During This Week";
    case ZOR_OP_MONTH: return "During This Month";
    case ZOR_OP_YEAR: return "During This Year";
    case ZOR_OP_FUTURE: return "in the Future";
    default: return nullptr;
    }
}

const char* UnitName(uint32_t units) { return units < std::size(kUnitNames) ? kUnitNames[units] : "INV"; }
bool IsRange(uint32_t op) { return op == ZOR_OP_IN || op == ZOR_OP_NI; }
// Holds as long as the period constants are consecutive, with TODAY lowest and FUTURE highest.
bool IsPeriod(uint32_t op) { return op >= ZOR_OP_TODAY && op <= ZOR_OP_FUTURE; }

}  // namespace

int ZOR_SearchRuleTime::BuildDescription(ZOR_IxoConfigUser*, char* buf, uint32_t len) {
    if (!buf || !len) return 0;
    buf[0] = '\0';
    const char* verb = nullptr;
    switch (GetRuleType()) {
    case ZOR_RULE_ATIME: verb = "Accessed"; break;
    case ZOR_RULE_CTIME: verb = "Created"; break;
    case ZOR_RULE_MTIME: verb = "Modified"; break;
    default:
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleTime::BuildDescription: Unsupported rule type - %u", GetRuleType());
        return 0;
    }
    const char* op = OpText(m_operator);
    if (!op) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleTime::BuildDescription: Unsupported operator type - %u", m_operator);
        return 0;
    }
    char age[96] = "";
    // Equality names a point in time, "3 Days Ago" or "1 Day Ago"; the comparisons below name a
    // span, "3 Days". For period operators age stays empty, as their text is complete.
    if (m_operator == ZOR_OP_EQ || m_operator == ZOR_OP_NE)
        snprintf(age, sizeof age, "%u %s%s Ago", m_count1, UnitName(m_units), m_count1 == 1 ? "" : "s");
    else if (m_operator >= ZOR_OP_LT && m_operator <= ZOR_OP_GE)
        snprintf(age, sizeof age, "%u %s%s", m_count1, UnitName(m_units), m_count1 == 1 ? "" : "s");
    else if (IsRange(m_operator)) snprintf(age, sizeof age, "%u To %u %ss", m_count1, m_count2, UnitName(m_units));
    snprintf(buf, len, "Files %s %s %s", verb, op, age);
    return 1;
}

int ZOR_SearchRuleTime::Serialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Serialize(obj)) return 0;
    if (m_operator) obj->AddField("Op", m_operator);
    obj->AddField("Time1", m_count1);
    obj->AddField("Time2", m_count2);
    obj->AddField("Units", m_units);
    return 1;
}

int ZOR_SearchRuleTime::Deserialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Deserialize(obj)) return 0;
    obj->GetField("Op", &m_operator);
    obj->GetField("Time1", &m_count1);
    obj->GetField("Time2", &m_count2);
    obj->GetField("Units", &m_units);
    return 1;
}

int ZOR_SearchRuleTime::ImportXml(ZOR_XmlElement* element) {
    m_operator = ZOR_OP_EQ;
    // Matters for a period word too, which brings no unit: DoProcess refuses a bad unit before it
    // looks at the operator.
    m_units = ZOR_TIME_DAYS;
    std::string text;
    if (!ReadElementText(element, &text)) return 0;
    const char* opWord = element->GetAttribute("OP");
    uint32_t op = ZOR_INVALID_ID;
    // The comparison is exact, case included. An OP attribute that is missing or not numeric
    // leaves op invalid, and the text must then be a period word.
    for (uint32_t candidate : kNumericOperators)
        if (opWord && strcmp(opWord, GetOpDescriptorEx(candidate)) == 0) op = candidate;
    if (op == ZOR_INVALID_ID) {
        ZOR_XmlImporter importer;
        uint32_t period = 0;
        if (!importer.GetEnumValue(element, kPeriodWords, ZOR_INVALID_ID, &period)) return 0;
        m_operator = period;
        return 1;
    }
    m_operator = op;
    std::string word;
    uint32_t units = 0;
    // Read as 64 bits so that an oversized count is seen: cut to 32 bits, 4294967297 would pass as
    // 1.
    uint64_t count1 = 0, count2 = 0;
    int read = ParseAmount(element, text, kUnitWords, std::size(kUnitWords), IsRange(m_operator), &units, &count1,
                           &count2, &word);
    if (read < 0) ZOR_REPORT(ZOR_LEVEL_ERROR, "Rule %s: invalid time units - %s", element->GetName(), word.c_str());
    if (read <= 0) return 0;
    if (count1 > 0xFFFFFFFFu || count2 > 0xFFFFFFFFu) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Rule %s: syntax error in the rule value.", element->GetName());
        return 0;
    }
    m_units = units;
    // Counts are stored after the last check, so refused text leaves them alone. Without a range
    // the second count keeps its value, which CompareNumber does not use for those operators.
    m_count1 = uint32_t(count1);
    if (IsRange(m_operator)) m_count2 = uint32_t(count2);
    return 1;
}

int ZOR_SearchRuleTime::ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) {
    if (!exporter) return 0;
    std::string element = GetElementName();
    const char* e = element.c_str();
    // A period goes out as the element's text without an operator attribute, the form ImportXml
    // takes as a period word.
    if (m_operator >= ZOR_OP_TODAY && m_operator <= ZOR_OP_YEAR)
        return exporter->AddString(indent, "<%s>%s</%s>", e, GetOpDescriptorEx(m_operator), e);
    char value[96];
    if (IsRange(m_operator)) snprintf(value, sizeof value, "%ss(%u...%u)", UnitName(m_units), m_count1, m_count2);
    else snprintf(value, sizeof value, "%ss(%u)", UnitName(m_units), m_count1);
    return exporter->AddString(indent, "<%s op='%s'>%s</%s>", e, GetOpDescriptorEx(m_operator), value, e);
}

int ZOR_SearchRuleTime::DoProcess(ZOR_FileTask* task, ZOR_Event*, tagZOR_SEARCH_RESULT* result) {
    SetMatch(result, false);
    if (!task) return 0;
    const tagZOR_FILE_DATE* dates = task->GetFileDate();
    const tagZOR_DATE* date = nullptr;
    switch (GetRuleType()) {
    case ZOR_RULE_ATIME: date = &dates->access.date; break;
    case ZOR_RULE_CTIME: date = &dates->creation.date; break;
    case ZOR_RULE_MTIME: date = &dates->modification.date; break;
    default: ZOR_REPORT(ZOR_LEVEL_ERROR, "Unsupported time rule type - %u", GetRuleType()); return 0;
    }
    tagZOR_DATE today{};
    ZOR_GetCurrentDate(&today);
    // Months count as 30 days and years as 365, so this is an approximation, not a calendar
    // difference: 10 January to 15 March gives 2 * 30 + 5 = 65. The signed result can fall below
    // zero, which the test for the future relies on.
    long days = (long(today.year) - date->year) * 365 + (long(today.month) - date->month) * 30 +
                (long(today.day) - date->day);
    static const double kDivisor[] = {1.0, 7.0, 30.0, 365.0};
    if (m_units >= std::size(kDivisor)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleTime::DoProcess: invalid time units - %u", m_units);
        return 0;
    }
    // Fractions are kept: 10 days are about 1.43 weeks, more than 1 and less than 2, while
    // equality with 1 week needs exactly 7 days.
    double age = double(days) / kDivisor[m_units];
    int holds = -1;
    if (IsPeriod(m_operator)) {
        switch (m_operator) {
        case ZOR_OP_TODAY: holds = days == 0; break;
        // Week, month and year reach back 7, 30 and 365 days from today, whatever the calendar
        // week or month: an age of 7 days still holds for the week, 8 does not.
        case ZOR_OP_WEEK: holds = days <= 7; break;
        case ZOR_OP_MONTH: holds = days <= 30; break;
        case ZOR_OP_YEAR: holds = days <= 365; break;
        // ZOR_OP_FUTURE ends up here, the one period operator without a case of its own.
        default: holds = days < 0; break;
        }
    } else {
        holds = ZOR_SearchRuleSize::CompareNumber(m_operator, age, double(m_count1), double(m_count2));
    }
    if (holds < 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unsupported time operator - %u", m_operator);
        return 0;
    }
    SetMatch(result, holds);
    return 1;
}

void ZOR_SearchRuleTime::GetFileInfoFlags(uint32_t* flags) {
    if (!flags) return;
    // Asks for the one date that DoProcess reads for this rule type; a new type has to be added to
    // both switches and to the one in BuildDescription.
    switch (GetRuleType()) {
    case ZOR_RULE_ATIME: *flags |= ZOR_FILE_INFO_ACCESS_DATE; break;
    case ZOR_RULE_CTIME: *flags |= ZOR_FILE_INFO_CREATION_DATE; break;
    case ZOR_RULE_MTIME: *flags |= ZOR_FILE_INFO_MODIFICATION_DATE; break;
    default: break;
    }
}
