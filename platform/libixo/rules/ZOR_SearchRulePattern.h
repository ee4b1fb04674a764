// PATTERN: up to 256 bytes at a fixed position of the file, given in hexadecimal.
#pragma once
#include <string>
#include "rules/ZOR_SearchRule.h"

constexpr uint32_t ZOR_PATTERN_MAX_BYTES = 256;

class ZOR_SearchRulePattern : public ZOR_SearchRule {
public:
    ZOR_SearchRulePattern() = default;

    uint32_t GetOperator() const { return m_operator; }
    void SetOperator(uint32_t op) { m_operator = op; }
    uint64_t GetPosition() const { return m_position; }
    void SetPosition(uint64_t pos) { m_position = pos; }
    uint32_t GetLength() const { return m_length; }
    int SetPattern(const unsigned char* bytes, uint32_t length);  // 0 past 256 bytes
    // "4D 5A": each byte as two upper-case hex digits, blank-separated.
    std::string GetHexPattern() const;

    int BuildDescription(ZOR_IxoConfigUser* user, char* buf, uint32_t len) override;
    int Serialize(ZOR_ConfigObj* obj) override;
    int Deserialize(ZOR_ConfigObj* obj) override;
    int ImportXml(ZOR_XmlElement* element) override;
    int ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) override;
    int DoProcess(ZOR_FileTask* task, ZOR_Event* cancel, tagZOR_SEARCH_RESULT* result) override;
    void GetFileInfoFlags(uint32_t* flags) override;

private:
    // Blank-separated hex words, each giving its low 8 bits; 0 with a message
    // for a word that is not hexadecimal or more than 256 words.
    int ParseHex(const std::string& text, unsigned char* out, uint32_t* count) const;
    bool ReadAndCompare(ZOR_FileTask* task) const;

    unsigned char m_pattern[ZOR_PATTERN_MAX_BYTES] = {};
    uint32_t m_length = 0;
    uint64_t m_position = 0;
    uint32_t m_operator = ZOR_OP_EQ;
};
