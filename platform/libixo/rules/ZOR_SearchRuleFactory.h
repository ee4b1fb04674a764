// The registry of rule kinds: creates a rule from its type name or type id.
#pragma once
#include <vector>
#include "core/ZOR_Object.h"
#include "rules/ZOR_SearchRule.h"

using ZOR_SEARCH_RULE_CREATOR = ZOR_SearchRule* (*)(const char* name);

struct tagZOR_SEARCH_RULE_FACTORY {
    ZOR_SEARCH_RULE_CREATOR creator;
    char name[256];
    uint32_t type;
};

// Factory modes: 2 registers only the name, extension, size, category and
// list kinds; any other mode every kind.
constexpr uint32_t ZOR_RULE_FACTORY_ALL = 0;
constexpr uint32_t ZOR_RULE_FACTORY_COPY = 1;
constexpr uint32_t ZOR_RULE_FACTORY_SIMPLE = 2;

class ZOR_SearchRuleFactory : public ZOR_Object {
public:
    explicit ZOR_SearchRuleFactory(uint32_t mode = ZOR_RULE_FACTORY_ALL);
    ~ZOR_SearchRuleFactory() override = default;

    int Init(uint32_t mode);
    int RegisterRule(const char* name, uint32_t type, ZOR_SEARCH_RULE_CREATOR creator);
    // Exact, case-sensitive name; NULL when none is registered or it cannot be made.
    ZOR_SearchRule* CreateRule(const char* name);
    ZOR_SearchRule* CreateRule(uint32_t type);
    const std::vector<tagZOR_SEARCH_RULE_FACTORY>& GetRuleList() const { return m_registry; }
    int ClearAll();

private:
    static ZOR_SearchRule* Stamp(ZOR_SearchRule* rule, const tagZOR_SEARCH_RULE_FACTORY& entry);

    std::vector<tagZOR_SEARCH_RULE_FACTORY> m_registry;
};
