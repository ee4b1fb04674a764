/*
 * Matches files by the name of their owner. ImportXml, Deserialize or the setters fill in an
 * operator and a value, and DoProcess compares the owner with them; Serialize and ExportXml write
 * the same pair back out. SetValue upper-cases the value and DoProcess the owner, which is what
 * makes the comparison ignore case. An empty value means that none is set: the rule then matches
 * nothing and cannot be described or exported.
 */
#include "ZOR_SearchRuleUser.h"
#include <cstdio>
#include <iterator>
#include "ZOR_ConfigObj.h"
#include "ZOR_Directory.h"
#include "ZOR_FileTask.h"
#include "ZOR_Report.h"
#include "ZOR_XmlElement.h"
#include "ZOR_XmlExporter.h"

namespace {
const uint32_t kOperators[] = {ZOR_OP_EQ, ZOR_OP_NE, ZOR_OP_BW, ZOR_OP_NB, ZOR_OP_CS, ZOR_OP_NC, ZOR_OP_EW, ZOR_OP_NS};
}  // namespace

void ZOR_SearchRuleUser::SetValue(const char* value) {
    m_value = value ? value : "";
    ToUpper(m_value);
}

int ZOR_SearchRuleUser::BuildDescription(ZOR_IxoConfigUser*, char* buf, uint32_t len) {
    if (!buf || !len) return 0;
    buf[0] = '\0';
    if (m_value.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleUser::BuildDescription: invalid rule value");
        return 0;
    }
    snprintf(buf, len, "User Name %s: '%s'", GetOpDescriptor(m_operator), m_value.c_str());
    return 1;
}

int ZOR_SearchRuleUser::Serialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Serialize(obj)) return 0;
    obj->AddField("Op", m_operator);
    // An empty value is left out; Deserialize takes a missing one as no error and keeps the value
    // it has.
    if (!m_value.empty()) obj->AddField("Value", m_value.c_str());
    return 1;
}

int ZOR_SearchRuleUser::Deserialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Deserialize(obj)) return 0;
    obj->GetField("Op", &m_operator);
    std::string value;
    int present = 0;
    if (!ReadStoredValue(obj, "Value", &value, &present)) return 0;
    if (present) SetValue(value.c_str());
    return 1;
}

int ZOR_SearchRuleUser::ImportXml(ZOR_XmlElement* element) {
    m_operator = ZOR_OP_EQ;
    std::string text;
    if (!ReadElementText(element, &text)) return 0;
    if (!ReadOperator(element, kOperators, std::size(kOperators), &m_operator)) return 0;
    SetValue(text.c_str());
    return 1;
}

int ZOR_SearchRuleUser::ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) {
    if (!exporter) return 0;
    if (m_value.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleUser::ExportXml: invalid rule value");
        return 0;
    }
    std::string element = GetElementName();
    const char* e = element.c_str();
    // Equality is written without the op attribute, since ImportXml starts from ZOR_OP_EQ.
    if (m_operator == ZOR_OP_EQ) return exporter->AddString(indent, "<%s>%s</%s>", e, m_value.c_str(), e);
    return exporter->AddString(indent, "<%s op='%s'>%s</%s>", e, GetOpDescriptorEx(m_operator), m_value.c_str(),
                               e);
}

int ZOR_SearchRuleUser::DoProcess(ZOR_FileTask* task, ZOR_Event*, tagZOR_SEARCH_RESULT* result) {
    // Cleared before the checks, so each early return leaves no match.
    SetMatch(result, false);
    if (!task) return 0;
    // A rule without a value matches nothing.
    if (m_value.empty()) return 1;
    std::string subject = task->GetUserNameA();
    if (subject.empty()) {
        char owner[ZOR_NAME_SIZE];
        // The owner is looked up only if the task has no name; if that fails, a rule for "unknown"
        // can still match.
        subject = ZOR_GetFileUser(task->GetFullName(), owner, sizeof owner) ? owner : "Unknown";
    }
    ToUpper(subject);
    int holds = CompareText(m_operator, subject, m_value);
    if (holds < 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleUser: Unsupported operator - %u", m_operator);
        return 1;
    }
    // For a negated operator the comparison result is turned round: holds 1 gives no match, 0
    // gives a match.
    SetMatch(result, IsNotOperator(m_operator) ? !holds : holds);
    return 1;
}

void ZOR_SearchRuleUser::GetFileInfoFlags(uint32_t*) {}
