/*
 * Tests a file's attribute bits against a mask and moves that mask between a stored record, XML
 * and readable text. One word table serves both ImportXml, which turns words into bits, and
 * MaskWords, which turns bits back into words for the description and the export. DoProcess needs
 * only the operator and the mask, so a rule is ready as soon as they are set.
 */
#include "rules/ZOR_SearchRuleAttr.h"
#include <cstdio>
#include <iterator>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "os/ZOR_Directory.h"
#include "scan/ZOR_FileTask.h"
#include "text/ZOR_Token.h"
#include "xml/ZOR_XmlExporter.h"

namespace {

const uint32_t kOperators[] = {ZOR_OP_EQ, ZOR_OP_NE};

struct AttributeWord {
    const char* word;
    uint32_t bit;
};
const AttributeWord kWords[] = {
    {"ARCHIVE", 0x20},      {"COMPRESSED", 0x800}, {"ENCRYPTED", 0x4000}, {"HIDDEN", 0x2},
    {"NORMAL", 0x80},       {"OFFLINE", 0x1000},   {"READONLY", 0x1},     {"REPARSE-POINT", 0x400},
    {"SPARSE-FILE", 0x200}, {"SYSTEM", 0x4},       {"TEMPORARY", 0x100},
};

}  // namespace

std::string ZOR_SearchRuleAttr::MaskWords() const {
    std::string words;
    for (const AttributeWord& w : kWords) {
        if (!(m_mask & w.bit)) continue;
        if (!words.empty()) words += ' ';
        words += w.word;
    }
    return words;
}

int ZOR_SearchRuleAttr::BuildDescription(ZOR_IxoConfigUser*, char* buf, uint32_t len) {
    if (!buf || !len) return 0;
    // The text is cut to len - 1 characters and stays terminated when the buffer is short.
    snprintf(buf, len, "%sHaving Attributes: %s", m_operator ? "Not " : "", MaskWords().c_str());
    return 1;
}

int ZOR_SearchRuleAttr::Serialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Serialize(obj)) return 0;
    obj->AddField("Mask", m_mask);
    obj->AddField("Operator", m_operator);
    return 1;
}

int ZOR_SearchRuleAttr::Deserialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Deserialize(obj)) return 0;
    obj->GetField("Mask", &m_mask);
    obj->GetField("Operator", &m_operator);
    return 1;
}

int ZOR_SearchRuleAttr::ImportXml(ZOR_XmlElement* element) {
    m_operator = ZOR_OP_EQ;
    m_mask = 0;
    std::string text;
    if (!ImportValue(element, kOperators, std::size(kOperators), &m_operator, &text)) return 0;
    size_t pos = 0;
    std::string word;
    // Bits gather in a local, so an unknown word leaves m_mask at 0 and not half filled. "hidden
    // system" gives 0x2 | 0x4 = 0x6.
    uint32_t mask = 0;
    while (ZOR_GetToken(text, &pos, " \t\r\n", word)) {
        ToUpper(word);
        const AttributeWord* found = nullptr;
        for (const AttributeWord& w : kWords)
            if (word == w.word) found = &w;
        if (!found) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Unsupported file attribute - %s", word.c_str());
            return 0;
        }
        mask |= found->bit;
    }
    m_mask = mask;
    return 1;
}

int ZOR_SearchRuleAttr::ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) {
    if (!exporter) return 0;
    return ExportValue(indent, exporter, m_operator == ZOR_OP_EQ ? ZOR_OP_EQ : ZOR_OP_NE, ZOR_OP_EQ, MaskWords());
}

int ZOR_SearchRuleAttr::DoProcess(ZOR_FileTask* task, ZOR_Event*, tagZOR_SEARCH_RESULT* result) {
    SetMatch(result, false);
    if (!task) return 0;
    tagZOR_DIR_ENTRY info;
    uint32_t err = 0;
    // Unreadable attributes count as no match under both operators, but not as a failed
    // evaluation.
    if (!ZOR_GetFileInfo(task->GetFullName(), 0, &info, &err)) return 1;
    uint32_t attributes = info.attributes;
    // NE is not the complement of EQ. With mask 0x6, attributes 0x26 match EQ, 0x20 match NE, and
    // 0x22 match neither. A mask of 0 satisfies both.
    SetMatch(result, m_operator == ZOR_OP_EQ ? (attributes & m_mask) == m_mask : (attributes & m_mask) == 0);
    return 1;
}

void ZOR_SearchRuleAttr::GetFileInfoFlags(uint32_t* flags) {
    if (flags) *flags |= ZOR_FILE_INFO_ATTRIBUTES;
}
