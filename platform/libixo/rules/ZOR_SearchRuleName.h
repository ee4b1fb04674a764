// Rules on the file's names: NAME (file name), PATH (folder), FULLNAME,
// DIRNAME (last folder name) and NAMEONLY (name before the first dot); the
// rule type selects the text. Comparisons ignore ASCII case, except regular
// expressions, which match the unchanged text.
#pragma once
#include <string>
#include "rules/ZOR_SearchRule.h"
#include "text/ZOR_RegEx.h"

class ZOR_SearchRuleName : public ZOR_SearchRule {
public:
    ZOR_SearchRuleName() = default;

    uint32_t GetOperator() const { return m_operator; }
    void SetOperator(uint32_t op) { m_operator = op; }
    const char* GetValue() const { return m_value.c_str(); }
    // Upper-cased unless the operator is REGEX (set the operator first).
    void SetValue(const char* value);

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
    int BuildSubject(ZOR_FileTask* task, std::string* subject) const;
    int Compare(const std::string& subject) const;  // 1 holds, 0 fails, -1 unsupported operator

    uint32_t m_operator = ZOR_OP_EQ;
    std::string m_value;  // empty: no value
    ZOR_RegEx m_regex;
};
