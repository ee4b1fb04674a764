/*
 * Turns a kind's name or type number into a new rule object. Init fills the registry from one of
 * two fixed tables, and both CreateRule forms scan it in order, call the entry's creator and pass
 * the result through Stamp. Stamp matters because several kinds share one class, which learns its
 * kind only from the type set there. The caller owns the rule it gets.
 */
#include "rules/ZOR_SearchRuleFactory.h"
#include <cstring>
#include <iterator>
#include <new>
#include "core/ZOR_Report.h"
#include "rules/ZOR_SearchRuleAttr.h"
#include "rules/ZOR_SearchRuleClass.h"
#include "rules/ZOR_SearchRuleDate.h"
#include "rules/ZOR_SearchRuleExif.h"
#include "rules/ZOR_SearchRuleExt.h"
#include "rules/ZOR_SearchRuleList.h"
#include "rules/ZOR_SearchRuleName.h"
#include "rules/ZOR_SearchRulePattern.h"
#include "rules/ZOR_SearchRuleSize.h"
#include "rules/ZOR_SearchRuleText.h"
#include "rules/ZOR_SearchRuleTime.h"
#include "rules/ZOR_SearchRuleUser.h"

namespace {

// Allocates a rule of kind T; a rule that is not valid is reported and dropped.
template <typename T>
ZOR_SearchRule* Create(const char* className) {
    // The nothrow form makes a failed allocation come back as null, so it takes the same path as
    // an object that reports itself not valid. Deleting null does nothing, so one exit serves both
    // cases.
    T* rule = new (std::nothrow) T();
    if (rule && rule->IsValid()) return rule;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create %s", className);
    delete rule;
    return nullptr;
}

// These wrappers give Create the plain function-pointer signature the registry stores. They ignore
// the kind name passed in, since the class name is needed only for the error message.
ZOR_SearchRule* CreateList(const char*) { return Create<ZOR_SearchRuleList>("ZOR_SearchRuleList"); }
// Serves five kinds: NAME, PATH, FULLNAME, DIRNAME and NAMEONLY. The object behaves differently
// for each according to its rule type.
ZOR_SearchRule* CreateName(const char*) { return Create<ZOR_SearchRuleName>("ZOR_SearchRuleName"); }
ZOR_SearchRule* CreateExt(const char*) { return Create<ZOR_SearchRuleExt>("ZOR_SearchRuleExt"); }
ZOR_SearchRule* CreateSize(const char*) { return Create<ZOR_SearchRuleSize>("ZOR_SearchRuleSize"); }
ZOR_SearchRule* CreateTime(const char*) { return Create<ZOR_SearchRuleTime>("ZOR_SearchRuleTime"); }
ZOR_SearchRule* CreateDate(const char*) { return Create<ZOR_SearchRuleDate>("ZOR_SearchRuleDate"); }
ZOR_SearchRule* CreatePattern(const char*) { return Create<ZOR_SearchRulePattern>("ZOR_SearchRulePattern"); }
ZOR_SearchRule* CreateClass(const char*) { return Create<ZOR_SearchRuleClass>("ZOR_SearchRuleClass"); }
ZOR_SearchRule* CreateText(const char*) { return Create<ZOR_SearchRuleText>("ZOR_SearchRuleText"); }
ZOR_SearchRule* CreateExif(const char*) { return Create<ZOR_SearchRuleExif>("ZOR_SearchRuleExif"); }
ZOR_SearchRule* CreateUser(const char*) { return Create<ZOR_SearchRuleUser>("ZOR_SearchRuleUser"); }
ZOR_SearchRule* CreateAttr(const char*) { return Create<ZOR_SearchRuleAttr>("ZOR_SearchRuleAttr"); }

// One row of the built-in tables; Init passes its three fields to RegisterRule.
struct Kind {
    const char* name;
    uint32_t type;
    ZOR_SEARCH_RULE_CREATOR creator;
};

// The reduced set. A name found only in the full table, such as PATTERN, makes CreateRule return
// null on a factory built from this one.
const Kind kSimpleKinds[] = {
    {"EXTENSION", ZOR_RULE_EXTENSION, CreateExt}, {"NAME", ZOR_RULE_NAME, CreateName},
    {"PATH", ZOR_RULE_PATH, CreateName},          {"FULLNAME", ZOR_RULE_FULLNAME, CreateName},
    {"DIRNAME", ZOR_RULE_DIRNAME, CreateName},    {"NAMEONLY", ZOR_RULE_NAMEONLY, CreateName},
    {"SIZE", ZOR_RULE_SIZE, CreateSize},          {"CATEGORY", ZOR_RULE_CATEGORY, CreateClass},
    {"RULES", ZOR_RULE_RULES, CreateList},
};

// Names must be unique here, because RegisterRule refuses a repeated one and Init stops there. A
// new kind needs a row here before configuration or XML can name it.
const Kind kAllKinds[] = {
    {"EXTENSION", ZOR_RULE_EXTENSION, CreateExt}, {"NAME", ZOR_RULE_NAME, CreateName},
    {"PATH", ZOR_RULE_PATH, CreateName},          {"FULLNAME", ZOR_RULE_FULLNAME, CreateName},
    {"DIRNAME", ZOR_RULE_DIRNAME, CreateName},    {"NAMEONLY", ZOR_RULE_NAMEONLY, CreateName},
    {"SIZE", ZOR_RULE_SIZE, CreateSize},          {"PATTERN", ZOR_RULE_PATTERN, CreatePattern},
    {"CATEGORY", ZOR_RULE_CATEGORY, CreateClass}, {"TEXT", ZOR_RULE_TEXT, CreateText},
    {"EXIF", ZOR_RULE_EXIF, CreateExif},          {"ATIME", ZOR_RULE_ATIME, CreateTime},
    {"CTIME", ZOR_RULE_CTIME, CreateTime},        {"MTIME", ZOR_RULE_MTIME, CreateTime},
    {"ADATE", ZOR_RULE_ADATE, CreateDate},        {"CDATE", ZOR_RULE_CDATE, CreateDate},
    {"MDATE", ZOR_RULE_MDATE, CreateDate},        {"USER", ZOR_RULE_USER, CreateUser},
    {"ATTR", ZOR_RULE_ATTR, CreateAttr},          {"RULES", ZOR_RULE_RULES, CreateList},
};

}  // namespace

ZOR_SearchRuleFactory::ZOR_SearchRuleFactory(uint32_t mode) {
    Init(mode);
    m_valid = 1;
}

int ZOR_SearchRuleFactory::Init(uint32_t mode) {
    const Kind* kinds = mode == ZOR_RULE_FACTORY_SIMPLE ? kSimpleKinds : kAllKinds;
    // The count has to be chosen by the same test as the table, because kinds is a bare pointer
    // that no longer knows its array's size.
    size_t count = mode == ZOR_RULE_FACTORY_SIMPLE ? std::size(kSimpleKinds) : std::size(kAllKinds);
    for (size_t i = 0; i < count; ++i) {
        // Init adds to what is registered already. Calling it again on a filled factory fails at
        // the first row, EXTENSION, as a duplicate, so ClearAll must come first. Rows added before
        // a failure stay.
        if (!RegisterRule(kinds[i].name, kinds[i].type, kinds[i].creator)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleFactory::Init: Unable to register rule - %s", kinds[i].name);
            return 0;
        }
    }
    return 1;
}

int ZOR_SearchRuleFactory::RegisterRule(const char* name, uint32_t type, ZOR_SEARCH_RULE_CREATOR creator) {
    if (!name || !*name) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleFactory::RegisterRule: Invalid rule name");
        return 0;
    }
    // Only names are checked for duplicates. Several entries may carry the same type, and lookup
    // by type then takes the earliest one.
    for (const tagZOR_SEARCH_RULE_FACTORY& entry : m_registry) {
        if (strcmp(entry.name, name) == 0) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleFactory::RegisterRule: Duplicate rule name - %s", name);
            return 0;
        }
    }
    tagZOR_SEARCH_RULE_FACTORY entry{};
    entry.creator = creator;
    // The entry starts zeroed and at most 255 characters are copied, so the last byte of the name
    // stays a terminator.
    strncpy(entry.name, name, sizeof entry.name - 1);
    entry.type = type;
    try {
        // If the vector cannot grow, push_back leaves the registry as it was, and the caller gets
        // 0 instead of an exception.
        m_registry.push_back(entry);
    } catch (const std::bad_alloc&) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot alloc %zu bytes of memory", sizeof entry);
        return 0;
    }
    return 1;
}

ZOR_SearchRule* ZOR_SearchRuleFactory::Stamp(ZOR_SearchRule* rule, const tagZOR_SEARCH_RULE_FACTORY& entry) {
    // A creator that failed has already reported it, so null is just passed on.
    if (!rule) return nullptr;
    rule->SetRuleName(entry.name);
    rule->SetRuleType(entry.type);
    return rule;
}

ZOR_SearchRule* ZOR_SearchRuleFactory::CreateRule(const char* name) {
    if (!name) return nullptr;
    for (const tagZOR_SEARCH_RULE_FACTORY& entry : m_registry)
        if (strcmp(entry.name, name) == 0 && entry.creator) return Stamp(entry.creator(entry.name), entry);
    return nullptr;
}

ZOR_SearchRule* ZOR_SearchRuleFactory::CreateRule(uint32_t type) {
    for (const tagZOR_SEARCH_RULE_FACTORY& entry : m_registry)
        if (entry.type == type && entry.creator) return Stamp(entry.creator(entry.name), entry);
    return nullptr;
}

int ZOR_SearchRuleFactory::ClearAll() {
    // Until Init or RegisterRule runs again, both CreateRule forms return null. Rules made earlier
    // are not affected, as they belong to their callers.
    m_registry.clear();
    return 1;
}
