// USER: the name of the file's owner (upper-cased, so ASCII case is ignored).
#pragma once
#include <string>
#include "ZOR_SearchRule.h"

class ZOR_SearchRuleUser : public ZOR_SearchRule {
public:
    ZOR_SearchRuleUser() = default;

    uint32_t GetOperator() const { return m_operator; }
    // Stored unchecked; an operator that CompareText does not support shows up only in DoProcess,
    // which logs it and reports no match.
    void SetOperator(uint32_t op) { m_operator = op; }
    const char* GetValue() const { return m_value.c_str(); }
    // Null becomes the empty string, which means no value: BuildDescription and ExportXml then
    // return 0, and DoProcess matches nothing.
    void SetValue(const char* value);  // upper-cased

    int BuildDescription(ZOR_IxoConfigUser* user, char* buf, uint32_t len) override;
    int Serialize(ZOR_ConfigObj* obj) override;
    int Deserialize(ZOR_ConfigObj* obj) override;
    int ImportXml(ZOR_XmlElement* element) override;
    int ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) override;
    int DoProcess(ZOR_FileTask* task, ZOR_Event* cancel, tagZOR_SEARCH_RESULT* result) override;
    void GetFileInfoFlags(uint32_t* flags) override;

private:
    uint32_t m_operator = ZOR_OP_EQ;
    std::string m_value;  // empty: no value
};
