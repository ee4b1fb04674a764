// CATEGORY: whether a file belongs to a category of a classification module:
// one class, every class of a group and its subgroups, or "Unknown Files"
// (no enabled class of the module claims it). Init loads the rule's own copy
// of the module named in the rule from the user configuration's modules and
// prepares the rules of the category's classes.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "rules/ZOR_SearchRule.h"

class ZOR_ClsCategoryClass;
class ZOR_ClsCategoryModule;

constexpr uint32_t ZOR_CATEGORY_NAME_MAX = 255;
constexpr char ZOR_GROUP_SEPARATOR = '\x04';

class ZOR_SearchRuleClass : public ZOR_SearchRule {
public:
    ZOR_SearchRuleClass();
    ~ZOR_SearchRuleClass() override;

    uint32_t GetOperator() const { return m_operator; }
    void SetOperator(uint32_t op) { m_operator = op; }
    const char* GetModuleName() const { return m_moduleName.c_str(); }
    const char* GetGroupName() const { return m_groupName.c_str(); }  // levels each behind 0x04
    const char* GetClassName() const { return m_className.c_str(); }
    const char* GetDisplayName() const { return m_displayName.c_str(); }
    // Each cut to 255 characters.
    void SetNames(const char* module, const char* group, const char* cls, const char* display);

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
    void Release();
    int PrepareClasses(const std::vector<ZOR_ClsCategoryClass*>& classes, ZOR_IxoConfig* cfg, ZOR_IxoConfigUser* user,
                       ZOR_ConfigObj* params) const;
    bool IsUnknownFilesCategory() const;
    // Belongs to one of the listed classes; *canceled when the event stopped the search.
    bool InCategory(ZOR_FileTask* task, ZOR_Event* cancel, bool* canceled) const;
    bool Unclaimed(ZOR_FileTask* task, ZOR_Event* cancel, bool* canceled) const;

    uint32_t m_operator = ZOR_OP_EQ;
    std::string m_moduleName;
    std::string m_groupName;
    std::string m_className;
    std::string m_displayName;
    int m_catchAll = 0;
    std::unique_ptr<ZOR_ClsCategoryModule> m_module;
    std::vector<ZOR_ClsCategoryClass*> m_classes;  // the module's
};
