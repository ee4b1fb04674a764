/*
 * Matches JPG files by the text of one EXIF tag. DoProcess has the reader fetch the tag's value
 * from the file and compares it with the rule's value through the base class's text operators. A
 * value is required for a description or an XML export.
 */
#include "rules/ZOR_SearchRuleExif.h"
#include <cstdio>
#include <cstring>
#include <iterator>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "rules/ZOR_ExifReader.h"
#include "scan/ZOR_FileTask.h"
#include "settings/ZOR_IxoConfigUser.h"
#include "xml/ZOR_XmlExporter.h"
#include "xml/ZOR_XmlImporter.h"

namespace {
// The operators that ImportXml passes on as allowed in XML.
const uint32_t kOperators[] = {ZOR_OP_EQ, ZOR_OP_NE, ZOR_OP_BW, ZOR_OP_NB, ZOR_OP_CS, ZOR_OP_NC, ZOR_OP_EW, ZOR_OP_NS};
}  // namespace

int ZOR_SearchRuleExif::BuildDescription(ZOR_IxoConfigUser* user, char* buf, uint32_t len) {
    if (!buf || !len) return 0;
    buf[0] = '\0';
    if (m_value.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleExif::BuildDescription: invalid rule value");
        return 0;
    }
    // Tag names come from the user configuration; without one, or for a tag it does not name, the
    // text says "Unknown".
    const char* name = user ? user->GetExifTagDescription(m_tag) : nullptr;
    snprintf(buf, len, "EXIF Tag %X (%s) %s %s", m_tag, name ? name : "Unknown", GetOpDescriptor(m_operator),
             m_value.c_str());
    return 1;
}

int ZOR_SearchRuleExif::Serialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Serialize(obj)) return 0;
    obj->AddField("Op", m_operator);
    obj->AddField("Tag", m_tag);
    if (!m_value.empty()) obj->AddField("Value", m_value.c_str());
    return 1;
}

int ZOR_SearchRuleExif::Deserialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Deserialize(obj)) return 0;
    obj->GetField("Op", &m_operator);
    obj->GetField("Tag", &m_tag);
    return ReadStoredValue(obj, "Value", &m_value, nullptr);
}

int ZOR_SearchRuleExif::ImportXml(ZOR_XmlElement* element) {
    m_operator = ZOR_OP_EQ;
    std::string text;
    if (!ImportValue(element, kOperators, std::size(kOperators), &m_operator, &text)) return 0;
    ZOR_XmlImporter importer;
    uint32_t tag = ZOR_INVALID_ID;
    // Both the text and the tag are read before either member is assigned, so a bad TAG keeps the
    // old pair together. The operator has been reset by then.
    if (!importer.GetHexProperty(element, "TAG", ZOR_INVALID_ID, &tag)) return 0;
    m_tag = tag;
    m_value = std::move(text);
    return 1;
}

int ZOR_SearchRuleExif::ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) {
    if (!exporter) return 0;
    if (m_value.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleExif::ExportXml: invalid rule value");
        return 0;
    }
    std::string element = GetElementName();
    const char* e = element.c_str();
    char tag[16];
    // Hexadecimal without a prefix, as ImportXml reads it: 271 is written as 10F.
    snprintf(tag, sizeof tag, "%X", m_tag);
    // EQ is what ImportXml starts from, so the attribute can be left out.
    if (m_operator == ZOR_OP_EQ) return exporter->AddString(indent, "<%s tag='%s'>%s</%s>", e, tag, m_value.c_str(), e);
    return exporter->AddString(indent, "<%s tag='%s' op='%s'>%s</%s>", e, tag, GetOpDescriptorEx(m_operator),
                               m_value.c_str(), e);
}

int ZOR_SearchRuleExif::DoProcess(ZOR_FileTask* task, ZOR_Event*, tagZOR_SEARCH_RESULT* result) {
    SetMatch(result, false);
    if (!task) return 0;
    // The comparison is exact, in capitals. Other files do not match under any operator, negated
    // ones included.
    if (strcmp(task->GetFileExt(), "JPG") != 0) return 1;
    char text[ZOR_PATH_SIZE];
    ZOR_ExifReader reader;
    // A file whose tag cannot be read does not match either, so NE means "has the tag, with
    // another value".
    if (!reader.GetTagValue(task->GetFullName(), m_tag, text, sizeof text)) return 1;
    int holds = CompareText(m_operator, text, m_value);
    if (holds < 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleExif: Unsupported operator - %u", m_operator);
        holds = 0;
    }
    // CompareText answers the positive form and the negation is applied here. With NE and equal
    // texts, holds is 1 and the match is false.
    SetMatch(result, IsNotOperator(m_operator) ? !holds : holds);
    return 1;
}

// Requests nothing, since the tag is read from the file by its name.
void ZOR_SearchRuleExif::GetFileInfoFlags(uint32_t*) {}
