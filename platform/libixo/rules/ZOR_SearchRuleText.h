// TEXT: a case-sensitive text anywhere in the file's content, read block by
// block; consecutive blocks overlap by the text's length less one, so a text
// that straddles two blocks is found.
#pragma once
#include <string>
#include "rules/ZOR_SearchRule.h"

constexpr uint32_t ZOR_TEXT_BLOCK_SIZE = 256000;

class ZOR_SearchRuleText : public ZOR_SearchRule {
public:
    ZOR_SearchRuleText() = default;

    uint32_t GetOperator() const { return m_operator; }
    void SetOperator(uint32_t op) { m_operator = op; }
    const char* GetText() const { return m_text.c_str(); }
    void SetText(const char* text) { m_text = text ? text : ""; }

    int BuildDescription(ZOR_IxoConfigUser* user, char* buf, uint32_t len) override;
    using ZOR_SearchRule::Init;
    int Init(ZOR_IxoConfig* cfg, ZOR_IxoConfigUser* user, ZOR_ConfigObj* params) override;
    int Serialize(ZOR_ConfigObj* obj) override;
    int Deserialize(ZOR_ConfigObj* obj) override;
    int ImportXml(ZOR_XmlElement* element) override;
    int ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) override;
    int DoProcess(ZOR_FileTask* task, ZOR_Event* cancel, tagZOR_SEARCH_RESULT* result) override;
    void GetFileInfoFlags(uint32_t* flags) override;

private:
    bool Find(ZOR_FileTask* task, ZOR_Event* cancel) const;

    std::string m_text;  // empty: no text
    uint32_t m_textLength = 0;
    uint32_t m_operator = ZOR_OP_CS;
};
