// EXIF: the text of one EXIF tag of a JPG image against a value (case-sensitive).
#pragma once
#include <string>
#include "rules/ZOR_SearchRule.h"

// Keeps one operator, one tag number and one text as the settings of a rule, and overrides the
// base rule's calls that describe, store, load and run it.
class ZOR_SearchRuleExif : public ZOR_SearchRule {
public:
    ZOR_SearchRuleExif() = default;

    uint32_t GetOperator() const { return m_operator; }
    void SetOperator(uint32_t op) { m_operator = op; }
    uint32_t GetTag() const { return m_tag; }
    void SetTag(uint32_t tag) { m_tag = tag; }
    const char* GetValue() const { return m_value.c_str(); }
    // Null is stored as the empty string, the form for no value, so GetValue never returns null.
    // Its pointer lasts only until m_value changes.
    void SetValue(const char* value) { m_value = value ? value : ""; }

    int BuildDescription(ZOR_IxoConfigUser* user, char* buf, uint32_t len) override;
    int Serialize(ZOR_ConfigObj* obj) override;
    int Deserialize(ZOR_ConfigObj* obj) override;
    int ImportXml(ZOR_XmlElement* element) override;
    int ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) override;
    int DoProcess(ZOR_FileTask* task, ZOR_Event* cancel, tagZOR_SEARCH_RESULT* result) override;
    void GetFileInfoFlags(uint32_t* flags) override;

private:
    uint32_t m_operator = ZOR_OP_EQ;
    // A new rule has no tag until SetTag gives it one.
    uint32_t m_tag = ZOR_INVALID_ID;
    std::string m_value;  // empty: no value
};
