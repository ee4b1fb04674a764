// EXTENSION: the file's extension against a list of up to eight extensions
// (upper-cased, so the comparison ignores ASCII case).
#pragma once
#include <string>
#include <vector>
#include "rules/ZOR_SearchRule.h"

constexpr uint32_t ZOR_EXT_MAX_COUNT = 8;

class ZOR_SearchRuleExt : public ZOR_SearchRule {
public:
    ZOR_SearchRuleExt() = default;

    uint32_t GetOperator() const { return m_operator; }
    void SetOperator(uint32_t op) { m_operator = op; }
    // Upper-cased and split at blanks; the first eight words are kept.
    void SetExtData(const char* text);
    std::string GetExtData() const;  // the extensions joined by single blanks
    uint32_t GetExtCount() const { return uint32_t(m_extensions.size()); }

    int BuildDescription(ZOR_IxoConfigUser* user, char* buf, uint32_t len) override;
    int Serialize(ZOR_ConfigObj* obj) override;
    int Deserialize(ZOR_ConfigObj* obj) override;
    int ImportXml(ZOR_XmlElement* element) override;
    int ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) override;
    int DoProcess(ZOR_FileTask* task, ZOR_Event* cancel, tagZOR_SEARCH_RESULT* result) override;
    void GetFileInfoFlags(uint32_t* flags) override;

private:
    uint32_t m_operator = ZOR_OP_EQ;
    std::vector<std::string> m_extensions;
};
