/*
 * Matches a file's extension against a short word list. Text from either stored form passes
 * through SetExtData, which replaces the list, and DoProcess then tries the words in order until
 * one decides.
 */
#include "rules/ZOR_SearchRuleExt.h"
#include <cstdio>
#include <iterator>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "scan/ZOR_FileTask.h"
#include "text/ZOR_Token.h"
#include "xml/ZOR_XmlExporter.h"

namespace {
const uint32_t kOperators[] = {ZOR_OP_EQ, ZOR_OP_NE, ZOR_OP_BW, ZOR_OP_NB, ZOR_OP_CS, ZOR_OP_NC, ZOR_OP_EW, ZOR_OP_NS};
}  // namespace

void ZOR_SearchRuleExt::SetExtData(const char* text) {
    m_extensions.clear();
    std::string data = text ? text : "";
    ToUpper(data);
    size_t pos = 0;
    std::string word;
    // The count is tested first, so reading stops once the list is full. For example, "jpg  png"
    // gives JPG and PNG.
    while (m_extensions.size() < ZOR_EXT_MAX_COUNT && ZOR_GetToken(data, &pos, " \t\r\n", word))
        m_extensions.push_back(word);
}

std::string ZOR_SearchRuleExt::GetExtData() const {
    std::string data;
    for (const std::string& ext : m_extensions) {
        if (!data.empty()) data += ' ';
        data += ext;
    }
    return data;
}

int ZOR_SearchRuleExt::BuildDescription(ZOR_IxoConfigUser*, char* buf, uint32_t len) {
    if (!buf || !len) return 0;
    snprintf(buf, len, "File Extension %s: %s", GetOpDescriptor(m_operator), GetExtData().c_str());
    return 1;
}

int ZOR_SearchRuleExt::Serialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Serialize(obj)) return 0;
    obj->AddField("ExtData", GetExtData().c_str());
    if (m_operator) obj->AddField("Op", m_operator);
    return 1;
}

int ZOR_SearchRuleExt::Deserialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Deserialize(obj)) return 0;
    std::string data;
    int present = 0;
    if (!ReadStoredValue(obj, "ExtData", &data, &present)) return 0;
    // An absent field leaves the current list as it was; only a failed read makes the load fail.
    if (present) SetExtData(data.c_str());
    obj->GetField("Op", &m_operator);
    return 1;
}

int ZOR_SearchRuleExt::ImportXml(ZOR_XmlElement* element) {
    m_operator = ZOR_OP_EQ;
    std::string text;
    if (!ImportValue(element, kOperators, std::size(kOperators), &m_operator, &text)) return 0;
    SetExtData(text.c_str());
    return 1;
}

int ZOR_SearchRuleExt::ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) {
    return ExportValue(indent, exporter, m_operator, ZOR_OP_EQ, GetExtData());
}

int ZOR_SearchRuleExt::DoProcess(ZOR_FileTask* task, ZOR_Event*, tagZOR_SEARCH_RESULT* result) {
    SetMatch(result, false);
    if (!task) return 0;
    std::string subject = task->GetFileExt();
    bool negating = IsNotOperator(m_operator);
    // A file without an extension has nothing to compare: it matches an empty list, and it matches
    // a negated operator whatever the list holds.
    if (subject.empty() && (m_extensions.empty() || negating)) {
        SetMatch(result, true);
        return 1;
    }
    for (const std::string& ext : m_extensions) {
        // CompareText gives the plain test even for a negated operator. With the list JPG PNG and
        // a negated operator, a PNG file holds on the second word and is refused, while a TXT file
        // holds on none and matches at the end.
        int holds = CompareText(m_operator, subject, ext);
        if (holds < 0) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleExt: Unsupported operator - %u", m_operator);
            // An unsupported operator counts as a test that does not hold, and the loop goes on.
            holds = 0;
        }
        if (holds) {
            SetMatch(result, !negating);
            return 1;
        }
    }
    SetMatch(result, negating);
    return 1;
}

void ZOR_SearchRuleExt::GetFileInfoFlags(uint32_t*) {}
