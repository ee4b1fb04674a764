// An ordered list of rules combined by AND or OR; itself a rule, so lists
// nest into trees. The list owns its rules.
#pragma once
#include <functional>
#include <memory>
#include <vector>
#include "rules/ZOR_SearchRule.h"

class ZOR_SearchRuleFactory;

constexpr uint32_t ZOR_RULE_LOGIC_OR = 0;
constexpr uint32_t ZOR_RULE_LOGIC_AND = 1;

class ZOR_SearchRuleList : public ZOR_SearchRule {
public:
    using RuleVector = std::vector<std::unique_ptr<ZOR_SearchRule>>;

    ZOR_SearchRuleList();
    ~ZOR_SearchRuleList() override = default;

    // A new rule of the kind registered under name, appended with the next id.
    int AddRule(ZOR_SearchRuleFactory* factory, const char* name, ZOR_SearchRule** rule);
    // A new rule of the first kind with that type id. id 0xFFFFFFFF takes the
    // next id; position 0xFFFFFFFF appends, any other inserts before that index.
    int AddRule(ZOR_SearchRuleFactory* factory, uint32_t type, ZOR_SearchRule** rule, uint32_t position, uint32_t id);
    int AddRuleList(ZOR_SearchRuleList** list);
    int DeleteRule(uint32_t id);
    int ClearAll();
    // Becomes a copy of source (through its configuration-object form).
    int SetContent(ZOR_SearchRuleList* source);

    int GetRule(uint32_t id, ZOR_SearchRule** rule) const;
    const RuleVector& GetRuleList() const { return m_rules; }
    uint32_t GetRuleCount() const { return uint32_t(m_rules.size()); }
    uint32_t GetRuleLogic() const { return m_logic; }
    void SetRuleLogic(uint32_t logic) { m_logic = logic; }
    int GetMatchRequired() const { return m_matchRequired; }
    void SetMatchRequired(int required) { m_matchRequired = required; }
    const char* GetRuleLogicDescr() const { return m_logic ? "AND" : "OR"; }

    int BuildDescription(ZOR_IxoConfigUser* user, char* buf, uint32_t len) override;
    int GetRuleById(const char* fullId, uint32_t pos, ZOR_SearchRule** rule) override;
    using ZOR_SearchRule::Init;
    int Init(ZOR_IxoConfig* cfg, ZOR_IxoConfigUser* user, ZOR_ConfigObj* params) override;
    int Serialize(ZOR_ConfigObj* obj) override;
    // Both readers without a factory use one of mode 0 (every kind).
    int Deserialize(ZOR_ConfigObj* obj) override;
    int Deserialize(ZOR_ConfigObj* obj, ZOR_SearchRuleFactory* factory);
    int ImportXml(ZOR_XmlElement* element) override;
    virtual int ImportXml(ZOR_XmlElement* element, ZOR_SearchRuleFactory* factory);
    int ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) override;
    int DoProcess(ZOR_FileTask* task, ZOR_Event* cancel, tagZOR_SEARCH_RESULT* result) override;
    void GetFileInfoFlags(uint32_t* flags) override;
    // 1 only when the evaluation succeeded and the file matches.
    int Evaluate(ZOR_FileTask* task, ZOR_Event* cancel);

private:
    uint32_t Depth() const;  // lists above this one
    int CheckRoom() const;   // 0 with a message when the list is full
    ZOR_SearchRuleList* NewNestedList();
    // Appends a nested list at depth + 1 that load fills; who names the
    // caller in the message of a list nested too deep.
    int AppendNested(uint32_t depth, const char* who, const std::function<int(ZOR_SearchRuleList*)>& load);
    ZOR_SearchRule* Append(std::unique_ptr<ZOR_SearchRule> rule);
    int DeserializeAt(ZOR_ConfigObj* obj, ZOR_SearchRuleFactory* factory, uint32_t depth);
    int ImportXmlAt(ZOR_XmlElement* element, ZOR_SearchRuleFactory* factory, uint32_t depth);

    int m_matchRequired = 0;
    uint32_t m_logic = ZOR_RULE_LOGIC_AND;
    uint32_t m_nextRuleId = 0;
    RuleVector m_rules;
};
