// ATTR: the file's attributes (read at evaluation, links not followed) against
// a mask: EQ has every attribute of the mask, NE none of them.
#pragma once
#include <string>
#include "rules/ZOR_SearchRule.h"

class ZOR_SearchRuleAttr : public ZOR_SearchRule {
public:
    ZOR_SearchRuleAttr() = default;

    uint32_t GetOperator() const { return m_operator; }
    void SetOperator(uint32_t op) { m_operator = op; }
    uint32_t GetMask() const { return m_mask; }
    void SetMask(uint32_t mask) { m_mask = mask; }

    int BuildDescription(ZOR_IxoConfigUser* user, char* buf, uint32_t len) override;
    int Serialize(ZOR_ConfigObj* obj) override;
    int Deserialize(ZOR_ConfigObj* obj) override;
    int ImportXml(ZOR_XmlElement* element) override;
    int ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) override;
    int DoProcess(ZOR_FileTask* task, ZOR_Event* cancel, tagZOR_SEARCH_RESULT* result) override;
    void GetFileInfoFlags(uint32_t* flags) override;

private:
    std::string MaskWords() const;  // "HIDDEN SYSTEM"

    uint32_t m_operator = ZOR_OP_EQ;
    uint32_t m_mask = 0;
};
