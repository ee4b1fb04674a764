/*
 * Tests one part of a file's path, chosen by the rule type, against a stored value. Except with a
 * regular expression, value and subject are both upper-cased, so the operator must be set before
 * the value. Init has to run before DoProcess so that a regular expression is compiled. DoProcess
 * then builds the subject, has Compare run the plain test and applies any negation last.
 */
#include "rules/ZOR_SearchRuleName.h"
#include <cstdio>
#include <cstring>
#include <iterator>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "scan/ZOR_FileTask.h"
#include "text/ZOR_Wildcard.h"
#include "xml/ZOR_XmlExporter.h"

namespace {

const uint32_t kOperators[] = {ZOR_OP_EQ, ZOR_OP_NE, ZOR_OP_BW, ZOR_OP_NB,    ZOR_OP_CS,
                               ZOR_OP_NC, ZOR_OP_EW, ZOR_OP_NS, ZOR_OP_REGEX, ZOR_OP_WILDCARD};

// Text after the last '/' of a folder; empty when it ends with one or holds none.
std::string LastFolder(const char* dir) {
    const char* slash = strrchr(dir, '/');
    return slash ? std::string(slash + 1) : std::string();
}

}  // namespace

void ZOR_SearchRuleName::SetValue(const char* value) {
    m_value = value ? value : "";
    // A regular expression keeps its case because upper-casing would change its meaning: \d (a
    // digit) would become \D (anything but a digit).
    if (m_operator != ZOR_OP_REGEX) ToUpper(m_value);
}

int ZOR_SearchRuleName::BuildDescription(ZOR_IxoConfigUser*, char* buf, uint32_t len) {
    if (!buf || !len) return 0;
    // The caller gets an empty string, not old buffer contents, when the description fails below.
    buf[0] = '\0';
    if (m_value.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleName::BuildDescription: invalid rule value");
        return 0;
    }
    const char* format = nullptr;
    switch (GetRuleType()) {
    case ZOR_RULE_NAME: format = "File Name %s: '%s'"; break;
    case ZOR_RULE_PATH: format = "File Path %s: '%s'"; break;
    case ZOR_RULE_FULLNAME: format = "Full Name %s: '%s'"; break;
    case ZOR_RULE_DIRNAME: format = "Directory Name %s: '%s'"; break;
    case ZOR_RULE_NAMEONLY: format = "Name Only %s: '%s'"; break;
    default:
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleName::BuildDescription: Unsupported rule type - %u", GetRuleType());
        return 0;
    }
    snprintf(buf, len, format, GetOpDescriptor(m_operator), m_value.c_str());
    return 1;
}

int ZOR_SearchRuleName::Init(ZOR_IxoConfig*, ZOR_IxoConfigUser*, ZOR_ConfigObj*) {
    // The old expression is dropped first, so changing the value or operator and calling Init
    // again leaves no outdated one behind.
    m_regex.Free();
    if (m_value.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "File name pattern is empty.");
        // An empty value fails here, and with it the Init of the whole list that holds the rule.
        return 0;
    }
    if (m_operator != ZOR_OP_REGEX) return 1;
    std::string error;
    if (!m_regex.Compile(m_value.c_str(), &error)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid RegEx Pattern: %s (%s)", m_value.c_str(), error.c_str());
        return 0;
    }
    return 1;
}

int ZOR_SearchRuleName::Serialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Serialize(obj)) return 0;
    obj->AddField("Op", m_operator);
    if (!m_value.empty()) obj->AddField("Value", m_value.c_str());
    return 1;
}

int ZOR_SearchRuleName::Deserialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Deserialize(obj)) return 0;
    // The operator is read before the value because SetValue looks at it to decide on
    // upper-casing.
    obj->GetField("Op", &m_operator);
    std::string value;
    int present = 0;
    if (!ReadStoredValue(obj, "Value", &value, &present)) return 0;
    if (present) SetValue(value.c_str());
    return 1;
}

int ZOR_SearchRuleName::ImportXml(ZOR_XmlElement* element) {
    // Starts from the same operator that ExportXml hands to ExportValue as its fixed argument; the
    // two should change together.
    m_operator = ZOR_OP_EQ;
    std::string text;
    if (!ImportValue(element, kOperators, std::size(kOperators), &m_operator, &text)) return 0;
    SetValue(text.c_str());
    return 1;
}

int ZOR_SearchRuleName::ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) {
    if (m_value.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleName::ExportXml: invalid rule value");
        return 0;
    }
    return ExportValue(indent, exporter, m_operator, ZOR_OP_EQ, m_value);
}

int ZOR_SearchRuleName::BuildSubject(ZOR_FileTask* task, std::string* subject) const {
    switch (GetRuleType()) {
    case ZOR_RULE_NAME: *subject = task->GetFileName(); break;
    case ZOR_RULE_PATH: *subject = task->GetDirName(); break;
    case ZOR_RULE_FULLNAME: *subject = task->GetFullName(); break;
    case ZOR_RULE_DIRNAME: *subject = LastFolder(task->GetDirName()); break;
    case ZOR_RULE_NAMEONLY: {
        // The name is cut at its first dot: "archive.tar.gz" gives "archive", and ".profile" gives
        // an empty subject.
        const char* name = task->GetFileName();
        *subject = std::string(name, strcspn(name, "."));
        break;
    }
    default:
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleName::DoProcess: Invalid rule type - %u", GetRuleType());
        return 0;
    }
    // Must follow the same condition as SetValue, or value and subject would differ in case.
    if (m_operator != ZOR_OP_REGEX) ToUpper(*subject);
    return 1;
}

int ZOR_SearchRuleName::Compare(const std::string& subject) const {
    if (m_operator == ZOR_OP_REGEX) {
        std::string error;
        int rc = m_regex.Match(subject.c_str(), subject.size(), &error);
        // Zero or more is a real answer from the match. A negative code is an evaluation error,
        // which is reported and treated as no match so that processing can go on.
        if (rc >= 0) return rc;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot Evaluate RegEx: %s (%s)", m_value.c_str(), error.c_str());
        ZOR_REPORT(ZOR_LEVEL_ERROR, "RegEx Error Value: %s", subject.c_str());
        return 0;
    }
    if (m_operator == ZOR_OP_WILDCARD) return ZOR_MatchFileName(subject.c_str(), m_value.c_str());
    int holds = CompareText(m_operator, subject, m_value);
    if (holds >= 0) return holds;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleName: Unsupported operator - %u", m_operator);
    // Kept apart from 0 because a negated operator would turn 0 into a match.
    return -1;
}

int ZOR_SearchRuleName::DoProcess(ZOR_FileTask* task, ZOR_Event*, tagZOR_SEARCH_RESULT* result) {
    SetMatch(result, false);
    if (!task) return 0;
    std::string subject;
    if (!BuildSubject(task, &subject)) return 0;
    // A rule without a value (never prepared) matches nothing.
    if (m_value.empty()) return 1;
    int holds = Compare(subject);
    if (holds < 0) return 1;
    // Compare gives the plain test, so a negated operator is reversed here: 1 becomes no match and
    // 0 becomes a match.
    SetMatch(result, IsNotOperator(m_operator) ? !holds : holds);
    return 1;
}

// Adds no flags: the names come straight from the file task.
void ZOR_SearchRuleName::GetFileInfoFlags(uint32_t*) {}
