/*
 * Keeps a tree of file-matching rules and evaluates it by AND or OR. Rules enter through a
 * factory, or as nested lists built directly, and get an id and a parent pointer when they are
 * added. Loading from a configuration object or XML walks down recursively, passing along one
 * factory and the current depth so that nesting stays bounded. Init, DoProcess, Serialize and
 * ExportXml visit the rules in list order and stop at the first failure; a nested list takes part
 * through the same virtual calls as any other rule.
 */
#include "rules/ZOR_SearchRuleList.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "rules/ZOR_SearchRuleFactory.h"
#include "text/ZOR_Token.h"
#include "xml/ZOR_XmlExporter.h"

namespace {

// A decimal id token; 0 when it is not one.
int ParseId(const char* text, uint32_t* id) {
    // An empty token must be refused here, since strtoul would turn it into a valid-looking 0.
    if (!text || !*text) return 0;
    char* end = nullptr;
    unsigned long value = strtoul(text, &end, 10);
    // The whole token has to be digits up to its end, so "12x" fails. The range test matters where
    // unsigned long has 64 bits: 4294967296 would otherwise be cut down to id 0.
    if (*end || value > 0xFFFFFFFFul) return 0;
    *id = uint32_t(value);
    return 1;
}

}  // namespace

ZOR_SearchRuleList::ZOR_SearchRuleList() { SetRuleType(ZOR_RULE_RULES); }

uint32_t ZOR_SearchRuleList::Depth() const {
    uint32_t depth = 0;
    // The root gives 0 and a list inside a list inside the root gives 2. The result is right only
    // once the parent pointers are set.
    for (ZOR_SearchRuleList* p = GetParent(); p; p = p->GetParent()) ++depth;
    return depth;
}

int ZOR_SearchRuleList::CheckRoom() const {
    if (m_rules.size() < ZOR_RULE_MAX_RULES) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleList: more than %u rules in one list", ZOR_RULE_MAX_RULES);
    return 0;
}

ZOR_SearchRuleList* ZOR_SearchRuleList::NewNestedList() {
    // Returns an unowned pointer that both callers put straight into a unique_ptr. The list has no
    // parent or id until it is added.
    auto* list = new (std::nothrow) ZOR_SearchRuleList();
    if (!list || !list->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create rule list object");
        delete list;
        return nullptr;
    }
    return list;
}

ZOR_SearchRule* ZOR_SearchRuleList::Append(std::unique_ptr<ZOR_SearchRule> rule) {
    // Ids grow with each append and are independent of the position in the vector, so they stay
    // the same when other rules are removed.
    rule->SetRuleId(m_nextRuleId++);
    rule->SetParent(this);
    m_rules.push_back(std::move(rule));
    // The returned pointer stays good while the rule is in the list, because a growing vector
    // moves the owning pointers and not the rules themselves.
    return m_rules.back().get();
}

int ZOR_SearchRuleList::AddRule(ZOR_SearchRuleFactory* factory, const char* name, ZOR_SearchRule** rule) {
    if (!name || !*name) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleList::AddRule: invalid rule name");
        return 0;
    }
    if (!CheckRoom()) return 0;
    // A missing factory and an unknown name both end as null here and share one error path. The
    // unique_ptr owns the rule until Append takes it.
    std::unique_ptr<ZOR_SearchRule> created(factory ? factory->CreateRule(name) : nullptr);
    if (!created) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid rule name - %s", name);
        return 0;
    }
    ZOR_SearchRule* added = Append(std::move(created));
    if (rule) *rule = added;
    return 1;
}

int ZOR_SearchRuleList::AddRule(ZOR_SearchRuleFactory* factory, uint32_t type, ZOR_SearchRule** rule, uint32_t position,
                                uint32_t id) {
    std::unique_ptr<ZOR_SearchRule> created(factory ? factory->CreateRule(type) : nullptr);
    if (!created || !created->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create search rule");
        return 0;
    }
    if (!CheckRoom()) return 0;
    // A position equal to the size is allowed and adds at the end: with 3 rules, 0 to 3 are
    // accepted and 4 is refused. On refusal the new rule is freed on return.
    if (position != ZOR_INVALID_ID && position > m_rules.size()) return 0;
    // The next id is taken only after the checks have passed, so a refused call uses up none. An
    // id given by the caller is used as it stands and does not move the counter.
    if (id == ZOR_INVALID_ID) id = m_nextRuleId++;
    created->SetRuleId(id);
    created->SetParent(this);
    // The raw pointer must be taken before the move below, which leaves created empty.
    ZOR_SearchRule* added = created.get();
    if (position == ZOR_INVALID_ID) m_rules.push_back(std::move(created));
    else m_rules.insert(m_rules.begin() + position, std::move(created));
    if (rule) *rule = added;
    return 1;
}

int ZOR_SearchRuleList::AddRuleList(ZOR_SearchRuleList** list) {
    if (!CheckRoom()) return 0;
    std::unique_ptr<ZOR_SearchRule> nested(NewNestedList());
    if (!nested) return 0;
    auto* added = static_cast<ZOR_SearchRuleList*>(Append(std::move(nested)));
    if (list) *list = added;
    return 1;
}

int ZOR_SearchRuleList::DeleteRule(uint32_t id) {
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if ((*it)->GetRuleId() == id) {
            m_rules.erase(it);
            // Erasing destroys the rule and invalidates the iterator, so the search must end here.
            // The id counter is not lowered.
            return 1;
        }
    }
    return 0;
}

int ZOR_SearchRuleList::ClearAll() {
    m_rules.clear();
    // Numbering starts again at 0, so ids and rule pointers kept from before the call must not be
    // used afterwards.
    m_nextRuleId = 0;
    return 1;
}

int ZOR_SearchRuleList::GetRule(uint32_t id, ZOR_SearchRule** rule) const {
    for (const auto& r : m_rules) {
        if (r->GetRuleId() == id) {
            // The output is written only when the id is found, so a caller that passes rule must
            // check the return value.
            if (rule) *rule = r.get();
            return 1;
        }
    }
    return 0;
}

int ZOR_SearchRuleList::SetContent(ZOR_SearchRuleList* source) {
    if (!source) return 0;
    ZOR_SearchRuleFactory factory(ZOR_RULE_FACTORY_COPY);
    ZOR_ConfigObj obj("Rules");
    // The source is fully written out before this list is cleared, so a failure here leaves the
    // list untouched.
    if (!source->Serialize(&obj)) return 0;
    return Deserialize(&obj, &factory);
}

int ZOR_SearchRuleList::BuildDescription(ZOR_IxoConfigUser*, char* buf, uint32_t len) {
    if (!buf || !len) return 0;
    // Counts direct children only; a nested list counts as one, whatever it holds.
    uint32_t count = GetRuleCount();
    snprintf(buf, len, "%u - Nested File Matching Rule%s", count, count == 1 ? "" : "s");
    return 1;
}

int ZOR_SearchRuleList::GetRuleById(const char* fullId, uint32_t pos, ZOR_SearchRule** rule) {
    if (rule) *rule = nullptr;
    if (!fullId) return 0;
    char token[32];
    // Only the root skips a leading token, and its value is not checked. For "0/2/1" the root
    // drops "0" and looks up child 2, which, if it is a list, has a parent and so goes straight on
    // to "1".
    if (!GetParent() && !ZOR_GetToken(fullId, &pos, '/', token, sizeof token)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleList::GetRuleById: invalid rule id - %s", fullId);
        return 0;
    }
    if (!ZOR_GetToken(fullId, &pos, '/', token, sizeof token)) {
        // No token is left, so the path ends at this list.
        if (rule) *rule = this;
        return 1;
    }
    uint32_t id = 0;
    ZOR_SearchRule* child = nullptr;
    if (!ParseId(token, &id) || !GetRule(id, &child)) return 0;
    // pos now stands behind the child's id, so the child reads on from there in the same string.
    return child->GetRuleById(fullId, pos, rule);
}

int ZOR_SearchRuleList::Init(ZOR_IxoConfig* cfg, ZOR_IxoConfigUser* user, ZOR_ConfigObj* params) {
    for (const auto& rule : m_rules) {
        // A nested list prepares its own rules through this same call. After a failure, the rules
        // before the failing one remain initialised.
        if (!rule->Init(cfg, user, params)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to init rule %s", rule->GetRuleName());
            return 0;
        }
    }
    return 1;
}

void ZOR_SearchRuleList::GetFileInfoFlags(uint32_t* flags) {
    for (const auto& rule : m_rules) rule->GetFileInfoFlags(flags);
}

int ZOR_SearchRuleList::DoProcess(ZOR_FileTask* task, ZOR_Event* cancel, tagZOR_SEARCH_RESULT* result) {
    SetMatch(result, false);
    // When a match is required, an empty list matches nothing. Without this test an empty AND list
    // would match every file, as 0 matched equals 0 rules; an empty OR list never matches.
    if (m_matchRequired && m_rules.empty()) return 1;
    size_t matched = 0;
    for (const auto& rule : m_rules) {
        tagZOR_SEARCH_RESULT local;
        local.match = 0;
        if (!rule->DoProcess(task, cancel, &local)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Error processing rule %s", rule->GetRuleName());
            return 0;
        }
        if (local.match == ZOR_SEARCH_MATCH) {
            ++matched;
            // One match settles OR, just as one miss settles AND below. With three AND rules where
            // the second misses, matched stays 1, differs from 3, and the third rule is never run.
            if (m_logic == ZOR_RULE_LOGIC_OR) break;
        } else if (m_logic == ZOR_RULE_LOGIC_AND) {
            break;
        }
        // Cancelling counts as success with no match, the result set at the top. A rule that
        // settles the outcome leaves the loop before this test.
        if (IsCanceled(cancel)) return 1;
    }
    bool match = false;
    if (m_logic == ZOR_RULE_LOGIC_OR) match = matched > 0;
    else if (m_logic == ZOR_RULE_LOGIC_AND) match = matched == m_rules.size();
    SetMatch(result, match);
    return 1;
}

int ZOR_SearchRuleList::Evaluate(ZOR_FileTask* task, ZOR_Event* cancel) {
    tagZOR_SEARCH_RESULT result;
    return DoProcess(task, cancel, &result) && result.match == ZOR_SEARCH_MATCH;
}

// ---- configuration-object form

int ZOR_SearchRuleList::Serialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    obj->AddField("RuleType", uint32_t(ZOR_RULE_RULES));
    obj->AddField("Logic", m_logic);
    ZOR_ConfigObj* rules = obj->AddConfigObj("Rules");
    if (!rules) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleList::SerializeRuleList: unable to create rule list");
        return 0;
    }
    for (const auto& rule : m_rules) {
        char name[16];
        // The child object's name is the rule's id in decimal; 16 bytes hold the longest,
        // 4294967295, with its terminator.
        snprintf(name, sizeof name, "%u", rule->GetRuleId());
        ZOR_ConfigObj* child = rules->AddConfigObj(name);
        if (!child) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleList::SerializeRuleList: unable to create rule object");
            return 0;
        }
        if (!rule->Serialize(child)) return 0;
    }
    return 1;
}

int ZOR_SearchRuleList::Deserialize(ZOR_ConfigObj* obj) {
    ZOR_SearchRuleFactory factory(ZOR_RULE_FACTORY_ALL);
    return Deserialize(obj, &factory);
}

int ZOR_SearchRuleList::Deserialize(ZOR_ConfigObj* obj, ZOR_SearchRuleFactory* factory) {
    // Starting from the real depth keeps the nesting limit correct when a list already inside a
    // tree is loaded.
    return DeserializeAt(obj, factory, Depth());
}

int ZOR_SearchRuleList::DeserializeAt(ZOR_ConfigObj* obj, ZOR_SearchRuleFactory* factory, uint32_t depth) {
    // Clearing comes before the null test, so a call with a null object also empties the list. If
    // loading fails later, the rules read so far stay.
    ClearAll();
    if (!obj) return 0;
    uint32_t type = 0;
    if (obj->GetField("RuleType", &type)) SetRuleType(type);
    obj->GetField("Logic", &m_logic);
    ZOR_ConfigObj* rules = nullptr;
    if (!obj->GetField("Rules", &rules)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleList::DeserializeRuleList: Cannot access rule list object");
        return 0;
    }
    for (ZOR_Field* f = rules->GetFieldList()->GetHead(); f; f = f->next) {
        // The kind test makes the cast below valid; any plain field among the rules makes the load
        // fail.
        if (f->GetKind() != ZOR_FIELD_OBJECT) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleList::DeserializeRuleList: Cannot access rule name");
            return 0;
        }
        if (!CheckRoom()) return 0;
        auto* child = static_cast<ZOR_ConfigObj*>(f);
        uint32_t childType = 0xFFFFFFFFu;
        // Lists must be recognised before Name is asked for, because Serialize writes no Name for
        // them. This branch also keeps the caller's factory and the depth count, which the plain
        // Deserialize override does not take.
        if (child->GetField("RuleType", &childType) && childType == ZOR_RULE_RULES) {
            if (!AppendNested(depth, "DeserializeRuleList", [&](ZOR_SearchRuleList* nested) {
                    return nested->DeserializeAt(child, factory, depth + 1);
                }))
                return 0;
            continue;
        }
        std::string name;
        if (!child->GetField("Name", &name)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleList::DeserializeRuleList: Cannot access rule name");
            return 0;
        }
        ZOR_SearchRule* rule = nullptr;
        if (!AddRule(factory, name.c_str(), &rule)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create rule - %s", name.c_str());
            return 0;
        }
        if (!rule->Deserialize(child)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot load rule - %s", name.c_str());
            return 0;
        }
    }
    return 1;
}

int ZOR_SearchRuleList::AppendNested(uint32_t depth, const char* who,
                                     const std::function<int(ZOR_SearchRuleList*)>& load) {
    // The root is at depth 0, so with a limit of N the deepest list allowed is at depth N. This is
    // what bounds the recursion of both readers.
    if (depth + 1 > ZOR_RULE_MAX_DEPTH) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleList::%s: rule lists nested deeper than %u", who,
                   ZOR_RULE_MAX_DEPTH);
        return 0;
    }
    std::unique_ptr<ZOR_SearchRuleList> nested(NewNestedList());
    if (!nested) return 0;
    // The parent is set before loading so that the tree above is already visible to the nested
    // list's own methods.
    nested->SetParent(this);
    // A list that fails to load is destroyed here and never appears in this one; it also uses up
    // no id.
    if (!load(nested.get())) return 0;
    Append(std::move(nested));
    return 1;
}

// ---- XML form

int ZOR_SearchRuleList::ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) {
    if (!exporter) return 0;
    if (!exporter->AddString(indent, "<rules logic='%s'>", GetRuleLogicDescr())) return 0;
    // Children are written one indent deeper, and nested lists write their own rules element in
    // the same way.
    for (const auto& rule : m_rules)
        if (!rule->ExportXml(indent + 1, exporter)) return 0;
    return exporter->AddString(indent, "</rules>");
}

int ZOR_SearchRuleList::ImportXml(ZOR_XmlElement* element) {
    ZOR_SearchRuleFactory factory(ZOR_RULE_FACTORY_ALL);
    return ImportXml(element, &factory);
}

int ZOR_SearchRuleList::ImportXml(ZOR_XmlElement* element, ZOR_SearchRuleFactory* factory) {
    return ImportXmlAt(element, factory, Depth());
}

int ZOR_SearchRuleList::ImportXmlAt(ZOR_XmlElement* element, ZOR_SearchRuleFactory* factory, uint32_t depth) {
    if (!element) return 0;
    // A missing attribute means AND, whatever the list was set to before. The rules already
    // present are kept, and imported ones are added after them.
    m_logic = ZOR_RULE_LOGIC_AND;
    const char* logic = element->GetAttribute("LOGIC");
    if (logic) {
        std::string word = logic;
        // Upper-casing makes "or" and "Or" equal to "OR"; any other word fails the import.
        ToUpper(word);
        if (word == "AND") {
            m_logic = ZOR_RULE_LOGIC_AND;
        } else if (word == "OR") {
            m_logic = ZOR_RULE_LOGIC_OR;
        } else {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Unsupported rules logic - %s", logic);
            return 0;
        }
    }
    for (uint32_t i = 0; i < element->GetElementCount(); ++i) {
        ZOR_XmlElement* child = nullptr;
        if (!element->GetElementByPos(i, &child)) return 0;
        if (strcmp(child->GetName(), "RULES") == 0) {
            // AppendNested does not check the number of rules, so the limit for nested lists has
            // to be tested here. AddRule does it for the other kinds.
            if (!CheckRoom()) return 0;
            if (!AppendNested(depth, "ImportXml", [&](ZOR_SearchRuleList* nested) {
                    return nested->ImportXmlAt(child, factory, depth + 1);
                }))
                return 0;
            continue;
        }
        ZOR_SearchRule* rule = nullptr;
        // The element's name is the kind's name in the factory, so an element with an unregistered
        // name stops the import.
        if (!AddRule(factory, child->GetName(), &rule)) return 0;
        if (!rule->ImportXml(child)) return 0;
    }
    return 1;
}
