/*
 * Tests whether the bytes at one offset of a file equal a stored sequence, or differ from it.
 * Hexadecimal text is the exchange form: GetHexPattern writes it for descriptions, saved objects
 * and XML, and both loaders turn it back with ParseHex into a local buffer before SetPattern takes
 * it over. DoProcess lets ReadAndCompare read the file and applies the operator to the answer. An
 * empty pattern never compares equal.
 */
#include "rules/ZOR_SearchRulePattern.h"
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "os/ZOR_File.h"
#include "scan/ZOR_FileTask.h"
#include "text/ZOR_Hex.h"
#include "text/ZOR_Token.h"
#include "xml/ZOR_XmlExporter.h"

namespace {

const uint32_t kOperators[] = {ZOR_OP_EQ, ZOR_OP_NE};

}  // namespace

// A refused call leaves the earlier pattern in place. Length 0 is accepted, even with a null
// pointer, and empties the pattern. Bytes past m_length keep old content, so readers must stop at
// m_length.
int ZOR_SearchRulePattern::SetPattern(const unsigned char* bytes, uint32_t length) {
    if (length > ZOR_PATTERN_MAX_BYTES || (!bytes && length)) return 0;
    if (length) memcpy(m_pattern, bytes, length);
    m_length = length;
    return 1;
}

std::string ZOR_SearchRulePattern::GetHexPattern() const {
    std::string hex;
    char byte[4];
    for (uint32_t i = 0; i < m_length; ++i) {
        snprintf(byte, sizeof byte, "%.2X", m_pattern[i]);
        if (i) hex += ' ';
        hex += byte;
    }
    return hex;
}

// The caller's buffer must hold ZOR_PATTERN_MAX_BYTES. After a failure it may be partly filled,
// and blank text succeeds with a count of 0, so callers test the count themselves.
int ZOR_SearchRulePattern::ParseHex(const std::string& text, unsigned char* out, uint32_t* count) const {
    *count = 0;
    size_t pos = 0;
    std::string word;
    while (ZOR_GetToken(text, &pos, " \t\r\n", word)) {
        for (char c : word) {
            if (!isxdigit(static_cast<unsigned char>(c))) {
                ZOR_REPORT(ZOR_LEVEL_ERROR, "Rule %s: invalid hexadecimal byte - %s", GetRuleName(), word.c_str());
                return 0;
            }
        }
        // Tested before the store: the 256th word still fits, a 257th is refused.
        if (*count == ZOR_PATTERN_MAX_BYTES) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Rule %s: pattern longer than %u bytes", GetRuleName(), ZOR_PATTERN_MAX_BYTES);
            return 0;
        }
        // The low 8 bits of the number are its last two digits.
        size_t n = word.size();
        // "1F4" gives 4 and F, so 0xF4; the single digit "A" has no high part and gives 0x0A.
        int low = ZOR_HexDigitValue(word[n - 1]);
        int high = n > 1 ? ZOR_HexDigitValue(word[n - 2]) : 0;
        out[(*count)++] = static_cast<unsigned char>(high << 4 | low);
    }
    return 1;
}

int ZOR_SearchRulePattern::BuildDescription(ZOR_IxoConfigUser*, char* buf, uint32_t len) {
    if (!buf || !len) return 0;
    snprintf(buf, len, "%sContaining HEX Pattern: %s at position %" PRIu64, m_operator ? "Not " : "",
             GetHexPattern().c_str(), m_position);
    return 1;
}

int ZOR_SearchRulePattern::Serialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Serialize(obj)) return 0;
    if (m_operator) obj->AddField("Op", m_operator);
    obj->AddField("Pattern", GetHexPattern().c_str());
    obj->AddField("Length", m_length);
    obj->AddField("Pos", m_position);
    return 1;
}

int ZOR_SearchRulePattern::Deserialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Deserialize(obj)) return 0;
    obj->GetField("Op", &m_operator);
    // This length does not last: SetPattern replaces it with the number of bytes parsed, and the
    // failure branch sets it to 0, so a stored length that disagrees with the text never reaches
    // the comparison.
    obj->GetField("Length", &m_length);
    obj->GetField("Pos", &m_position);
    std::string text;
    unsigned char bytes[ZOR_PATTERN_MAX_BYTES];
    uint32_t count = 0;
    if (!obj->GetField("Pattern", &text) || !ParseHex(text, bytes, &count) || !count) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error loading pattern rule");
        m_length = 0;
        return 0;
    }
    return SetPattern(bytes, count);
}

int ZOR_SearchRulePattern::ImportXml(ZOR_XmlElement* element) {
    m_operator = ZOR_OP_EQ;
    // ExportXml leaves out a zero position, so a missing attribute has to mean 0 even when the
    // object held another value before.
    m_position = 0;
    std::string text;
    if (!ImportValue(element, kOperators, std::size(kOperators), &m_operator, &text)) return 0;
    if (const char* pos = element->GetAttribute("POS")) {
        char* end = nullptr;
        m_position = strtoull(pos, &end, 10);
        // strtoull returns 0 for an empty string and wraps a negative number (-1 becomes
        // 18446744073709551615), so both are tested by hand; text behind the digits, as in 12x,
        // shows at end.
        if (!*pos || *end || *pos == '-') {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Rule %s: invalid position - %s", element->GetName(), pos);
            return 0;
        }
    }
    unsigned char bytes[ZOR_PATTERN_MAX_BYTES];
    uint32_t count = 0;
    if (!ParseHex(text, bytes, &count) || !count) return 0;
    return SetPattern(bytes, count);
}

int ZOR_SearchRulePattern::ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) {
    if (!exporter) return 0;
    std::string element = GetElementName();
    std::string hex = GetHexPattern();
    std::string pos = std::to_string(m_position);
    const char* e = element.c_str();
    const char* op = GetOpDescriptorEx(m_operator);
    if (m_operator && m_position)
        return exporter->AddString(indent, "<%s op='%s' pos='%s'>%s</%s>", e, op, pos.c_str(), hex.c_str(), e);
    if (m_operator) return exporter->AddString(indent, "<%s op='%s'>%s</%s>", e, op, hex.c_str(), e);
    if (m_position) return exporter->AddString(indent, "<%s pos='%s'>%s</%s>", e, pos.c_str(), hex.c_str(), e);
    return exporter->AddString(indent, "<%s>%s</%s>", e, hex.c_str(), e);
}

bool ZOR_SearchRulePattern::ReadAndCompare(ZOR_FileTask* task) const {
    if (!m_length) return false;
    uint64_t size = task->GetSize();
    // Subtracting after the first test avoids position + length, which could wrap around. With
    // size 100, position 98 and length 4, 2 bytes are left and the file is not even opened.
    if (m_position > size || size - m_position < m_length) return false;
    ZOR_File file;
    uint32_t err = 0;
    if (!file.Open(task->GetFullName(), ZOR_FILE_READ | ZOR_FILE_REGULAR, &err)) return false;
    if (!file.Seek(m_position)) return false;
    unsigned char bytes[ZOR_PATTERN_MAX_BYTES];
    uint32_t got = 0;
    if (!file.Read(bytes, m_length, &got, &err) || got != m_length) return false;
    return memcmp(bytes, m_pattern, m_length) == 0;
}

int ZOR_SearchRulePattern::DoProcess(ZOR_FileTask* task, ZOR_Event*, tagZOR_SEARCH_RESULT* result) {
    SetMatch(result, false);
    if (!task) return 0;
    bool same = ReadAndCompare(task);
    // A file too short for the pattern counts as not the same, so it matches under ZOR_OP_NE.
    // Another operator leaves the result at no match.
    if (m_operator == ZOR_OP_EQ) SetMatch(result, same);
    else if (m_operator == ZOR_OP_NE) SetMatch(result, !same);
    return 1;
}

// The rule skips files shorter than its pattern's end: it needs the size.
void ZOR_SearchRulePattern::GetFileInfoFlags(uint32_t* flags) {
    if (flags) *flags |= ZOR_FILE_INFO_SIZE;
}
