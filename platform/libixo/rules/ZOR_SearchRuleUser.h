// USER: the name of the file's owner (upper-cased, so ASCII case is ignored).
// Stored like the name rules: "Op" and "Value".
#pragma once
#include "rules/ZOR_SearchRuleName.h"

class ZOR_SearchRuleUser : public ZOR_SearchRuleName {
public:
    ZOR_SearchRuleUser() = default;

    void SetValue(const char* value);  // upper-cased

    int BuildDescription(ZOR_IxoConfigUser* user, char* buf, uint32_t len) override;
    using ZOR_SearchRuleName::Init;
    int Init(ZOR_IxoConfig* cfg, ZOR_IxoConfigUser* user, ZOR_ConfigObj* params) override;
    int Deserialize(ZOR_ConfigObj* obj) override;
    int ImportXml(ZOR_XmlElement* element) override;
    int ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) override;
    int DoProcess(ZOR_FileTask* task, ZOR_Event* cancel, tagZOR_SEARCH_RESULT* result) override;
};
