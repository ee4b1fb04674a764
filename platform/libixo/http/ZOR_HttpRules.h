// The web forms of the search rules: the table of one rule list, the rows of
// the rule form, the reading of a posted form into a rule, and the pages that
// choose a file category, file attributes or an EXIF tag (with the XML answer
// that fills the category lists). A web console built on ZOR_HttpServer routes
// its paths to these operations; the object keeps no state of its own.
// Every text shown is escaped; every posted value is checked before a rule
// changes (a bad one leaves the rule as it was and shows an error box).
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_ClsModuleInfo;
class ZOR_ConfigObj;
class ZOR_HttpPage;
class ZOR_HttpServer;
class ZOR_IxoConfigUser;
class ZOR_SearchRule;
class ZOR_SearchRuleClass;
class ZOR_SearchRuleList;
struct tagZOR_HTTP_WEB_DATA;

// Size of each value buffer of GetRuleValue and its parts.
constexpr uint32_t ZOR_HTTP_RULE_VALUE_SIZE = 4096;

class ZOR_HttpRules : public ZOR_Object {
public:
    static constexpr uint32_t kErrorMargin = 200;

    // Neither is owned.
    ZOR_HttpRules(ZOR_IxoConfigUser* user, ZOR_HttpServer* server);

    // Texts and styles of the rule kinds.
    static const char* GetRuleIcon(uint32_t type);
    static const char* GetRuleValueDescription(uint32_t type);
    static const char* GetSecondValueDescription(uint32_t type);
    static const char* GetRuleUnitsDescription(uint32_t type);
    static const char* GetValueEntryStyle(uint32_t type);
    static const char* GetSelectValueStyle(uint32_t type);
    static const char* GetValueRowStyle(uint32_t type, uint32_t op);
    static const char* GetSecondValueStyle(uint32_t type, uint32_t op);
    static const char* GetUnitsRowStyle(uint32_t type, uint32_t op);
    // Whether the operator list of the type offers op: the check of a posted
    // operator before SetRuleOperator.
    static int IsRuleOperator(uint32_t type, uint32_t op);

    // The table of the list's rules with their edit and delete links.
    int ShowRuleList(ZOR_HttpPage* page, ZOR_SearchRuleList* list, const char* sid, uint32_t cid);

    // The rows of the rule form.
    int ShowRule(ZOR_HttpPage* page, ZOR_SearchRule* rule);
    int ShowRuleType(ZOR_HttpPage* page, ZOR_SearchRule* rule);
    int ShowRuleExifTag(ZOR_HttpPage* page, ZOR_SearchRule* rule);
    int ShowRuleOperator(ZOR_HttpPage* page, ZOR_SearchRule* rule);
    int ShowRuleValue(ZOR_HttpPage* page, ZOR_SearchRule* rule);
    int ShowRuleValueUnits(ZOR_HttpPage* page, ZOR_SearchRule* rule);

    // The operator of the rule (0 for the kinds without one).
    static uint32_t GetRuleOperator(ZOR_SearchRule* rule);
    // Stores op for the kinds with an operator; the others are left alone.
    static int SetRuleOperator(ZOR_SearchRule* rule, uint32_t op);

    // The rule's values as the form shows them; each buffer holds
    // ZOR_HTTP_RULE_VALUE_SIZE bytes and both start empty.
    int GetRuleValue(ZOR_SearchRule* rule, char* value1, char* value2);
    int GetRuleValueName(ZOR_SearchRule* rule, char* value1, char* value2);
    int GetRuleValueExt(ZOR_SearchRule* rule, char* value1, char* value2);
    int GetRuleValueSize(ZOR_SearchRule* rule, char* value1, char* value2);
    int GetRuleValueTime(ZOR_SearchRule* rule, char* value1, char* value2);
    int GetRuleValueAttr(ZOR_SearchRule* rule, char* value1, char* value2);
    int GetRuleValuePattern(ZOR_SearchRule* rule, char* value1, char* value2);
    int GetRuleValueText(ZOR_SearchRule* rule, char* value1, char* value2);
    int GetRuleValueClass(ZOR_SearchRule* rule, char* value1, char* value2);
    int GetRuleValueDate(ZOR_SearchRule* rule, char* value1, char* value2);
    int GetRuleValueExif(ZOR_SearchRule* rule, char* value1, char* value2);

    // Reads "rule_value", "second_value" and "rule_units" of the posted form
    // into the rule (set the operator first). 0 when a value is refused: the
    // error box is on the page and the rule is unchanged.
    int SetRuleValue(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form);
    int SetRuleValueName(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form);
    int SetRuleValueUser(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form);
    int SetRuleValueExt(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form);
    int SetRuleValueSize(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form);
    int SetRuleValueTime(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form);
    int SetRuleValueDate(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form);
    int SetRuleValuePattern(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form);
    int SetRuleValueText(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form);
    int SetRuleValueExif(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form);
    int SetRuleValueClass(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form);

    // The selection pages: a GET shows the page, a POST changes the rule and
    // redirects to its edit page. Errors are shown on the page (result 1).
    int RuleSelectCategory(tagZOR_HTTP_WEB_DATA* wd, ZOR_SearchRule* rule, uint32_t cid, const char* title);
    int RuleSelectAttributes(tagZOR_HTTP_WEB_DATA* wd, ZOR_SearchRule* rule, uint32_t cid, const char* title);
    int RuleSelectExifTag(tagZOR_HTTP_WEB_DATA* wd, ZOR_SearchRule* rule, uint32_t cid, const char* title);
    // The "categories" XML document of a module ("pid", "level", optional
    // "cid"); 0 when a parameter is missing or the module cannot be loaded.
    int PluginGetCategories(tagZOR_HTTP_WEB_DATA* wd);

private:
    int Error(ZOR_HttpPage* page, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    // The posted text of a field: 0 when absent, -1 (with the error box) when too long.
    int PostedText(ZOR_HttpPage* page, ZOR_ConfigObj* form, const char* name, std::string* out);
    // A posted decimal number of at most max: 0 absent or empty, 1 read, -1 refused (error box).
    int PostedNumber(ZOR_HttpPage* page, ZOR_ConfigObj* form, const char* name, const char* what, uint64_t max,
                     uint64_t* out);
    // The posted "rule_value" of a kind that needs one: 1 read, 0 not posted,
    // -1 refused (empty or too long; the error box is on the page).
    int RequiredText(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form, std::string* value);
    int WrongKind(ZOR_HttpPage* page, ZOR_SearchRule* rule);
    int RedirectToRule(tagZOR_HTTP_WEB_DATA* wd, ZOR_SearchRule* rule, uint32_t cid);
    // The two sides of the category page: showing it (GET) and taking its form (POST).
    int ShowCategoryPage(tagZOR_HTTP_WEB_DATA* wd, ZOR_SearchRule* rule, uint32_t cid, const char* title);
    int TakeCategoryForm(tagZOR_HTTP_WEB_DATA* wd, ZOR_SearchRule* rule, uint32_t cid);
    // The posted manual module; NULL (with the error box) when it is absent or unknown.
    ZOR_ClsModuleInfo* PostedModule(ZOR_HttpPage* page, ZOR_ConfigObj* form);
    // Stores the module's category of that id into the rule; 0 (with the error
    // box) when the module cannot be loaded or has no such category.
    int StoreCategory(ZOR_HttpPage* page, ZOR_SearchRuleClass* category, ZOR_ClsModuleInfo* info,
                      const std::string& categoryId);
    // Opens a selection page: title, header and caption.
    int OpenSelectPage(tagZOR_HTTP_WEB_DATA* wd, const std::string& name);
    int CloseSelectPage(tagZOR_HTTP_WEB_DATA* wd);
    std::string RuleFullId(ZOR_SearchRule* rule) const;
    std::string FormAction(tagZOR_HTTP_WEB_DATA* wd, const char* path, ZOR_SearchRule* rule, uint32_t cid) const;

    ZOR_IxoConfigUser* m_user;
    ZOR_HttpServer* m_server;
};
