/*
 * Converts a file's size to the rule's unit, fractions kept, and compares it with one bound, or
 * two for the range operators. ImportXml and Deserialize fill operator, unit and bounds.
 * Deserialize takes stored values over unchecked, so DoProcess and BuildDescription test the
 * numbers that serve as table indexes before use. CompareNumber keeps no state, and the time rule
 * calls it too.
 */
#include "rules/ZOR_SearchRuleSize.h"
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "scan/ZOR_FileTask.h"
#include "xml/ZOR_XmlExporter.h"

namespace {

const uint32_t kOperators[] = {ZOR_OP_EQ, ZOR_OP_NE, ZOR_OP_LT, ZOR_OP_GT, ZOR_OP_LE, ZOR_OP_GE, ZOR_OP_IN, ZOR_OP_NI};
// Indexed by operator number, so the order must follow the constants' values, not the order of
// kOperators: "Not Equal" stands last, at 7.
const char* const kOpTexts[] = {"Equals",        "Less Than", "More Than",    "Less or Equal",
                                "More or Equal", "In Range",  "Out Of Range", "Not Equal"};
const char* const kUnitNames[] = {"Bytes", "KBytes", "MBytes", "GBytes"};
// Same order as kUnitNames and the ZOR_SIZE_ constants: the unit that ParseAmount reports is
// stored in m_units as it is.
const char* const kUnitWords[] = {"BYTES", "KBYTES", "MBYTES", "GBYTES"};

const char* UnitName(uint32_t units) { return units < std::size(kUnitNames) ? kUnitNames[units] : "inv"; }

bool IsRange(uint32_t op) { return op == ZOR_OP_IN || op == ZOR_OP_NI; }

}  // namespace

// Callers must test for a negative result before using it as a truth value, since -1 would count
// as true. EQ and NE compare exactly, without tolerance.
int ZOR_SearchRuleSize::CompareNumber(uint32_t op, double value, double bound1, double bound2) {
    switch (op) {
    case ZOR_OP_EQ: return value == bound1;
    case ZOR_OP_NE: return value != bound1;
    case ZOR_OP_LT: return value < bound1;
    case ZOR_OP_GT: return value > bound1;
    case ZOR_OP_LE: return value <= bound1;
    case ZOR_OP_GE: return value >= bound1;
    case ZOR_OP_IN: return bound1 <= value && value <= bound2;
    // The complement of IN: for bounds 10 and 20, the values 10 and 20 themselves are inside. With
    // the bounds swapped, IN never holds and NI holds for every size.
    case ZOR_OP_NI: return value < bound1 || value > bound2;
    default: return -1;
    }
}

int ZOR_SearchRuleSize::BuildDescription(ZOR_IxoConfigUser*, char* buf, uint32_t len) {
    if (!buf || !len) return 0;
    // Emptied first, so a refused operator leaves an empty string, not old text.
    buf[0] = '\0';
    if (m_operator >= std::size(kOpTexts)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleSize::BuildDescription: Unsupported operator type - %u", m_operator);
        return 0;
    }
    char size[128];
    if (IsRange(m_operator))
        snprintf(size, sizeof size, "%" PRIu64 " To %" PRIu64 " %s", m_size1, m_size2, UnitName(m_units));
    else snprintf(size, sizeof size, "%" PRIu64 " %s", m_size1, UnitName(m_units));
    snprintf(buf, len, "Files With Size %s %s", kOpTexts[m_operator], size);
    return 1;
}

int ZOR_SearchRuleSize::Serialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Serialize(obj)) return 0;
    if (m_operator) obj->AddField("Op", m_operator);
    obj->AddField("Size1", m_size1);
    obj->AddField("Size2", m_size2);
    obj->AddField("Units", m_units);
    return 1;
}

int ZOR_SearchRuleSize::Deserialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Deserialize(obj)) return 0;
    obj->GetField("Op", &m_operator);
    obj->GetField("Size1", &m_size1);
    obj->GetField("Size2", &m_size2);
    obj->GetField("Units", &m_units);
    return 1;
}

int ZOR_SearchRuleSize::ImportXml(ZOR_XmlElement* element) {
    m_operator = ZOR_OP_EQ;
    m_units = ZOR_SIZE_BYTES;
    std::string text;
    if (!ImportValue(element, kOperators, std::size(kOperators), &m_operator, &text)) return 0;
    std::string word;
    uint32_t units = 0;
    // A negative result means an unknown unit word, which is reported here. The unit goes through
    // a local and reaches m_units after success.
    int read = ParseAmount(element, text, kUnitWords, std::size(kUnitWords), IsRange(m_operator), &units, &m_size1,
                           &m_size2, &word);
    if (read < 0) ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid size units - %s", word.c_str());
    if (read <= 0) return 0;
    m_units = units;
    return 1;
}

int ZOR_SearchRuleSize::ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) {
    if (!exporter) return 0;
    char value[128];
    // Gives, for example, KBytes(10...20) for a range and Bytes(512) for one bound.
    if (IsRange(m_operator))
        snprintf(value, sizeof value, "%s(%" PRIu64 "...%" PRIu64 ")", UnitName(m_units), m_size1, m_size2);
    else snprintf(value, sizeof value, "%s(%" PRIu64 ")", UnitName(m_units), m_size1);
    return ExportValue(indent, exporter, m_operator, ZOR_OP_EQ, value);
}

int ZOR_SearchRuleSize::DoProcess(ZOR_FileTask* task, ZOR_Event*, tagZOR_SEARCH_RESULT* result) {
    SetMatch(result, false);
    if (!task) return 0;
    // Powers of two, so scaling adds no rounding. 1536 bytes are 1.5 KBytes: more than 1, less
    // than 2 and equal to neither.
    static const double kScale[] = {1.0, 1.0 / 1024, 1.0 / (1024 * 1024), 1.0 / (1024.0 * 1024 * 1024)};
    if (m_units >= std::size(kScale)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleSize::DoProcess: invalid size units - %u", m_units);
        return 0;
    }
    double size = double(task->GetSize()) * kScale[m_units];
    int holds = CompareNumber(m_operator, size, double(m_size1), double(m_size2));
    if (holds < 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unsupported size operator - %u", m_operator);
        return 0;
    }
    SetMatch(result, holds);
    return 1;
}

void ZOR_SearchRuleSize::GetFileInfoFlags(uint32_t* flags) {
    if (flags) *flags |= ZOR_FILE_INFO_SIZE;
}
