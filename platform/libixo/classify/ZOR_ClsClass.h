// One class of a classification module: a name, an id, a type and the rule
// tree that decides whether a file belongs to it. The tree is read first and
// prepared (Prepare) before classification evaluates it; a tree that cannot be
// prepared claims no file.
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "rules/ZOR_ClsCategoryClass.h"
#include "rules/ZOR_SearchRuleList.h"

class ZOR_ConfigObj;
class ZOR_IxoConfig;
class ZOR_IxoConfigUser;
class ZOR_SearchRuleFactory;
class ZOR_XmlElement;
class ZOR_XmlExporter;

class ZOR_ClsClass : public ZOR_Object, public ZOR_ClsCategoryClass {
public:
    explicit ZOR_ClsClass(ZOR_IxoConfigUser* user);

    const char* GetClassName() const override { return m_hasName ? m_name.c_str() : nullptr; }
    void SetClassName(const char* name);
    uint32_t GetClassId() const { return m_classId; }
    void SetClassId(uint32_t id) { m_classId = id; }
    uint32_t GetClassType() const override { return m_classType; }
    void SetClassType(uint32_t type) { m_classType = type; }
    ZOR_SearchRuleList* GetRuleList() { return &m_rules; }

    int Prepare(ZOR_IxoConfig* cfg, ZOR_IxoConfigUser* user, ZOR_ConfigObj* params) override;
    int IsPrepared() const { return m_rulesState == RulesState::kPrepared; }
    int Evaluate(ZOR_FileTask* task, ZOR_Event* cancel) override;
    int Serialize(ZOR_ConfigObj* obj);
    int Deserialize(ZOR_ConfigObj* obj, ZOR_SearchRuleFactory* factory);
    int ImportXml(ZOR_XmlElement* elem, ZOR_SearchRuleFactory* factory);
    int ExportXml(uint32_t indent, ZOR_XmlExporter* exporter);
    int Validate() const;

private:
    enum class RulesState { kRead, kPrepared, kFailed };

    std::string m_name;
    bool m_hasName = false;
    uint32_t m_classId = 0xFFFFFFFFu;
    uint32_t m_classType = ZOR_CLS_CLASS_RULES;
    ZOR_SearchRuleList m_rules;
    RulesState m_rulesState = RulesState::kRead;
};
