// The selection pages of the rule form (file category, file attributes, EXIF
// tag) and the XML answer that fills the category page's lists.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>
#include "classify/ZOR_ClsClass.h"
#include "classify/ZOR_ClsClassGroup.h"
#include "classify/ZOR_ClsModule.h"
#include "classify/ZOR_ClsModuleList.h"
#include "config/ZOR_Field.h"
#include "http/ZOR_HttpEscape.h"
#include "http/ZOR_HttpRequest.h"
#include "http/ZOR_HttpResource.h"
#include "http/ZOR_HttpRuleAttributes.h"
#include "http/ZOR_HttpRules.h"
#include "http/ZOR_HttpServer.h"
#include "rules/ZOR_SearchRuleAttr.h"
#include "rules/ZOR_SearchRuleClass.h"
#include "rules/ZOR_SearchRuleExif.h"
#include "rules/ZOR_SearchRuleList.h"
#include "settings/ZOR_IxoConfigUser.h"
#include "text/ZOR_Token.h"

namespace {

// Serves the pages on which a category, file attributes or an EXIF tag is chosen for a rule, and
// the XML that lists the categories of a module. On a POST a selection method checks the posted
// text against the known modules, attributes or tags, and only then changes the rule and redirects
// to its edit page; any other request gets the form. The form's action carries the session, cid
// and rule id, so the POST reaches the same rule. The category page is sent with empty category
// lists, which are filled from PluginGetCategories. A refused value shows an error box and returns
// 1, while 0 reports missing arguments or an answer that could not be built.
constexpr const char* kUnknownFiles = "Unknown Files";
// The longest category id accepted, in characters: 255 pass, 256 are refused.
constexpr size_t kIdMax = 255;

// Gives "%lu" the type it expects, since uint32_t need not be unsigned long.
unsigned long U(uint32_t value) { return static_cast<unsigned long>(value); }

// Needs wd->resource; the public methods test it before they call anything that comes here.
ZOR_HttpPage* Page(tagZOR_HTTP_WEB_DATA* wd) { return &wd->resource->m_page; }

// Without a request object the call counts as a GET, so nothing is changed.
bool IsPost(tagZOR_HTTP_WEB_DATA* wd) { return wd->request && wd->request->GetMethod() == ZOR_HTTP_POST; }

// Can be null, so callers test the result before they read a field.
ZOR_ConfigObj* Form(tagZOR_HTTP_WEB_DATA* wd) { return wd->request ? wd->request->GetPostData() : nullptr; }

// The first of the posted fields whose value held a NUL byte (the parser cuts
// the text there), or NULL.
const char* FieldWithNul(tagZOR_HTTP_WEB_DATA* wd, std::initializer_list<const char*> names) {
    // Without this test, "3" followed by a NUL and more text would be taken as a plain 3. The
    // order of the names decides which field is reported.
    for (const char* name : names)
        if (wd->request && wd->request->HasNulInField(name)) return name;
    return nullptr;
}

// A decimal number of 32 bits, nothing else.
bool ReadNumber(const char* text, uint32_t* out) {
    // Allowing digits only keeps out signs and blanks, which strtoull would accept. Ten digits are
    // enough for 4294967295 and always fit in 64 bits, so the conversion below cannot overflow.
    if (!text || !*text || strlen(text) > 10 || strspn(text, "0123456789") != strlen(text)) return false;
    unsigned long long value = strtoull(text, nullptr, 10);
    // Catches ten-digit numbers that are too large, such as 4294967296. The output is written only
    // on success.
    if (value > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

// Category ids are "/n/n...": digits and slashes only.
bool IsCategoryId(const std::string& id) {
    // Tests the characters and the length, not whether the category exists; GetCategoryById
    // settles that.
    return !id.empty() && id.size() <= kIdMax && id.find_first_not_of("0123456789/") == std::string::npos;
}

std::string GroupFullId(const ZOR_ClsClassGroup* group) {
    char id[ZOR_HTTP_RULE_VALUE_SIZE] = "";
    uint32_t len = 0;
    if (!group->BuildFullId(id, sizeof id, &len)) return "";
    return id;
}

// Unlike the id, the full name is what StoreCategory puts into the rule.
std::string GroupFullName(const ZOR_ClsClassGroup* group) {
    char name[ZOR_HTTP_RULE_VALUE_SIZE] = "";
    uint32_t len = 0;
    if (!group->BuildFullName(name, sizeof name, &len)) return "";
    return name;
}

// The registered module of that id (manual modules only when manualOnly).
ZOR_ClsModuleInfo* FindModule(ZOR_IxoConfigUser* user, uint32_t id, bool manualOnly) {
    ZOR_ClsModuleList* list = user->GetPluginList();
    if (!list) return nullptr;
    for (const auto& info : list->GetModules()) {
        if (info->GetModuleId() != id) continue;
        // The first module with the id decides: if it is not manual, the search ends without
        // looking at later entries.
        if (manualOnly && info->GetMode() != ZOR_CLS_MODE_MANUAL) return nullptr;
        // The pointer is borrowed from the user's module list, which keeps ownership.
        return info.get();
    }
    return nullptr;
}

// The deepest category chosen on the posted form ("" for none).
std::string ChosenCategory(ZOR_ConfigObj* form) {
    // Goes from the deepest list up, because each id already holds its whole path. With "/3" in
    // category_1, "/3/12" in category_2 and nothing in category_3, the result is "/3/12".
    for (const char* name : {"category_3", "category_2", "category_1"}) {
        const char* text = form->GetField(name);
        if (text && *text) return text;
    }
    return "";
}

}  // namespace

// The result is finished attribute text and must not be escaped again. The session id is escaped
// for the URL first, then the whole link for HTML, separators included.
std::string ZOR_HttpRules::FormAction(tagZOR_HTTP_WEB_DATA* wd, const char* path, ZOR_SearchRule* rule,
                                      uint32_t cid) const {
    std::string action = std::string(path) + "?sid=" + ZOR_HttpEscape::Url(wd->sessionId) +
                         "&cid=" + std::to_string(cid) + "&rid=" + RuleFullId(rule);
    return ZOR_HttpEscape::Html(action);
}

int ZOR_HttpRules::RedirectToRule(tagZOR_HTTP_WEB_DATA* wd, ZOR_SearchRule* rule, uint32_t cid) {
    // A rule without a parent list gets an empty pid.
    ZOR_SearchRuleList* parent = rule->GetParent();
    std::string pid = parent ? RuleFullId(parent) : std::string();
    // This address goes into a redirect and not into an attribute, so it has no HTML escaping,
    // unlike the one from FormAction.
    Page(wd)->RedirectTo("edit_command_rule?sid=%s&cid=%lu&pid=%s&rid=%s", ZOR_HttpEscape::Url(wd->sessionId).c_str(),
                         U(cid), pid.c_str(), RuleFullId(rule).c_str());
    return 1;
}

// On 0 the caller has to stop before it writes its form.
int ZOR_HttpRules::OpenSelectPage(tagZOR_HTTP_WEB_DATA* wd, const std::string& name) {
    ZOR_HttpPage* page = Page(wd);
    if (!page->OpenPage(name.c_str())) return 0;
    if (!m_server->AddPageHeader(wd)) return 0;
    page->AddString("<div style='margin-top: 100px;' class='caption'>%s</div>", ZOR_HttpEscape::Html(name).c_str());
    return 1;
}

// Ends the form that the caller opened, so the caller must have closed its table but not the form.
// Cancel is a plain button that goes back in the browser's history and posts nothing.
int ZOR_HttpRules::CloseSelectPage(tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_HttpPage* page = Page(wd);
    page->AddString("<input type='button' value='Cancel' onClick=\"history.go(-1);\">");
    page->AddString("</form>");
    return m_server->AddPageFooter(wd);
}

// The title matters only when the page is shown; the POST side has no use for it.
int ZOR_HttpRules::RuleSelectCategory(tagZOR_HTTP_WEB_DATA* wd, ZOR_SearchRule* rule, uint32_t cid, const char* title) {
    if (!m_valid || !wd || !wd->resource || !rule) return 0;
    if (IsPost(wd)) return TakeCategoryForm(wd, rule, cid);
    return ShowCategoryPage(wd, rule, cid, title);
}

int ZOR_HttpRules::ShowCategoryPage(tagZOR_HTTP_WEB_DATA* wd, ZOR_SearchRule* rule, uint32_t cid, const char* title) {
    ZOR_HttpPage* page = Page(wd);
    // The type number is enough here, since showing the page needs nothing from the category class
    // itself. The error box is the answer, hence the result 1.
    if (rule->GetRuleType() != ZOR_RULE_CATEGORY) {
        WrongKind(page, rule);
        return 1;
    }
    page->AddScript("resources/categories.js", "text/javascript");
    // Calls the same handler as a change of the module list, so the module selected at first is
    // handled without a click.
    page->SetBodyTags("onload=\"categoryPluginChanged();\"");
    if (!OpenSelectPage(wd, std::string(title ? title : "") + " - Select File Category")) return 0;
    page->AddString("<form name='category_form' method='POST' action='%s'>",
                    FormAction(wd, "rule_select_category", rule, cid).c_str());
    page->AddString("<table id='category' border=0 padding=0 cellpadding=0 cellspacing=0 class='category'>");
    page->AddString(
        "<tr><td%s><select id='plugin' name='plugin' class='category_select' "
        "onChange=\"categoryPluginChanged();\">",
        " style='padding-top: 10px;'");
    // Without a module list the select stays empty. Only manual modules are offered, which matches
    // the filter PostedModule applies to the answer.
    if (ZOR_ClsModuleList* list = m_user->GetPluginList()) {
        for (const auto& info : list->GetModules()) {
            if (info->GetMode() != ZOR_CLS_MODE_MANUAL) continue;
            page->AddString("<option value='%lu'>%s</option>", U(info->GetModuleId()),
                            ZOR_HttpEscape::Html(info->GetModuleName()).c_str());
        }
    }
    page->AddString("</select></td></tr>");
    // Each list passes the number of the one after it: the first passes 2, and the third passes 4,
    // for which there is no list. The names must match those read by ChosenCategory.
    for (int level = 1; level <= 3; ++level)
        page->AddString(
            "<tr><td><select id='category_%d' name='category_%d' class='category_select' "
            "onChange=\"categoryChanged(%d);\"></select></td></tr>",
            level, level, level + 1);
    page->AddString("</table>");
    page->AddString("<input id='submit_button' type=submit value='Save'>");
    return CloseSelectPage(wd);
}

// The checks all come before StoreCategory, the one call that changes the rule, so a refused form
// leaves the rule as it was.
int ZOR_HttpRules::TakeCategoryForm(tagZOR_HTTP_WEB_DATA* wd, ZOR_SearchRule* rule, uint32_t cid) {
    ZOR_HttpPage* page = Page(wd);
    if (const char* bad = FieldWithNul(wd, {"plugin", "category_1", "category_2", "category_3"})) {
        Error(page, "Invalid form field - %s", bad);
        return 1;
    }
    ZOR_ConfigObj* form = Form(wd);
    ZOR_ClsModuleInfo* info = PostedModule(page, form);
    // PostedModule returns null for a missing form too, so from here on form can be read without a
    // test.
    if (!info) return 1;
    const std::string categoryId = ChosenCategory(form);
    if (categoryId.empty()) {
        Error(page, "Select a File Category");
        return 1;
    }
    // The type number and the class must agree before the names can be stored.
    auto* category = dynamic_cast<ZOR_SearchRuleClass*>(rule);
    if (rule->GetRuleType() != ZOR_RULE_CATEGORY || !category) {
        WrongKind(page, rule);
        return 1;
    }
    if (!IsCategoryId(categoryId)) {
        Error(page, "Invalid category ID - %s", categoryId.c_str());
        return 1;
    }
    // StoreCategory has already put its error box on the page.
    if (!StoreCategory(page, category, info, categoryId)) return 1;
    return RedirectToRule(wd, rule, cid);
}

ZOR_ClsModuleInfo* ZOR_HttpRules::PostedModule(ZOR_HttpPage* page, ZOR_ConfigObj* form) {
    const char* pluginText = form ? form->GetField("plugin") : nullptr;
    // Covers a missing form and a missing field; a field posted empty goes on and is refused by
    // ReadNumber.
    if (!pluginText) {
        Error(page, "ZOR_HttpRules::CommandRuleSelectCategory: cannot access plugin id in post data");
        return nullptr;
    }
    uint32_t pluginId = 0;
    if (!ReadNumber(pluginText, &pluginId)) {
        Error(page, "ZOR_HttpRules::CommandRuleSelectCategory: Invalid plugin ID - %s", pluginText);
        return nullptr;
    }
    // The id of a registered module that is not manual is refused as if it were unknown.
    ZOR_ClsModuleInfo* info = FindModule(m_user, pluginId, true);
    if (!info) Error(page, "ZOR_HttpRules::CommandRuleSelectCategory: Invalid plugin ID - %lu", U(pluginId));
    return info;
}

int ZOR_HttpRules::StoreCategory(ZOR_HttpPage* page, ZOR_SearchRuleClass* category, ZOR_ClsModuleInfo* info,
                                 const std::string& categoryId) {
    // Loaded only for this lookup and destroyed on return, so group and cls must not be kept
    // beyond this method.
    ZOR_ClsModule module(m_user);
    if (!module.Load(info->GetFileName())) {
        Error(page, "Cannot load plugin - %s", info->GetModuleName());
        return 0;
    }
    ZOR_ClsClassGroup* group = nullptr;
    ZOR_ClsClass* cls = nullptr;
    // A group must be found in any case; cls stays null when the id names a group alone.
    if (!module.GetCategoryById(categoryId.c_str(), 0, &group, &cls) || !group) {
        Error(page, "Invalid category ID - %s", categoryId.c_str());
        return 0;
    }
    std::string groupName = GroupFullName(group);
    // For a group alone the class name is empty and the last argument of SetNames is the group's
    // own name; for a class that argument is the class name.
    const char* className = cls && cls->GetClassName() ? cls->GetClassName() : "";
    // A group chosen alone drops an earlier class, so the rule means the whole group.
    category->SetNames(info->GetModuleName(), groupName.c_str(), className, cls ? className : group->GetGroupName());
    return 1;
}

// Answers with the children of one category, or with the top groups when "cid" is absent.
int ZOR_HttpRules::PluginGetCategories(tagZOR_HTTP_WEB_DATA* wd) {
    if (!m_valid || !wd || !wd->resource || !wd->urlParams) return 0;
    uint32_t pluginId = 0, level = 0;
    // Both numbers are required, though the level is only repeated in the answer and does not
    // affect what is listed.
    if (!ReadNumber(wd->urlParams->GetField("pid"), &pluginId) || !ReadNumber(wd->urlParams->GetField("level"), &level))
        return 0;
    // Accepts modules of any mode, unlike PostedModule, because nothing is stored here.
    ZOR_ClsModuleInfo* info = FindModule(m_user, pluginId, false);
    if (!info) return 0;
    ZOR_ClsModule module(m_user);
    if (!module.Load(info->GetFileName())) return 0;
    std::string xml = "<categories pid='" + std::to_string(pluginId) + "' level='" + std::to_string(level) + "'>";
    // Escapes both parts for XML and turns a missing name into an empty element.
    auto entry = [&xml](const std::string& id, const char* name) {
        xml += "<category id='" + ZOR_HttpEscape::Xml(id) + "'>" + ZOR_HttpEscape::Xml(name ? name : "") +
               "</category>";
    };
    const char* cid = wd->urlParams->GetField("cid");
    if (!cid) {
        // The top level leaves out the group named by kUnknownFiles, so the page does not offer
        // it.
        for (const auto& group : module.GetGroupList())
            if (strcmp(group->GetGroupName(), kUnknownFiles) != 0)
                entry(GroupFullId(group.get()), group->GetGroupName());
    } else {
        ZOR_ClsClassGroup* group = nullptr;
        ZOR_ClsClass* cls = nullptr;
        // A class has nothing below it, so an id that leads to one counts as not found. Such an
        // id, or a malformed one, gives an empty categories element and not a failure.
        bool found = IsCategoryId(cid) && module.GetCategoryById(cid, 0, &group, &cls) && group && !cls;
        // Subgroups take precedence: the classes of a group are listed only when it has no
        // subgroups.
        if (found && group->GetGroupCount() > 0) {
            for (const auto& sub : group->GetGroupList()) entry(GroupFullId(sub.get()), sub->GetGroupName());
        } else if (found) {
            // A class id is the group's path plus the class number: group "/3" and class 12 give
            // "/3/12", a form that IsCategoryId accepts when it is posted back.
            std::string parent = GroupFullId(group);
            for (ZOR_ClsClass* c : group->GetClassList())
                entry(parent + "/" + std::to_string(c->GetClassId()), c->GetClassName());
        }
    }
    xml += "</categories>";
    ZOR_HttpResource* res = wd->resource;
    // The answer is XML and not a page, so the page is emptied and the resource switched to data.
    res->m_page.ClearPage();
    res->m_type = ZOR_HTTP_RESOURCE_DATA;
    res->m_data.SetContentType("text/xml");
    res->m_noCache = 1;
    return res->m_data.SetData(xml);
}

int ZOR_HttpRules::RuleSelectAttributes(tagZOR_HTTP_WEB_DATA* wd, ZOR_SearchRule* rule, uint32_t cid,
                                        const char* title) {
    if (!m_valid || !wd || !wd->resource || !rule) return 0;
    ZOR_HttpPage* page = Page(wd);
    auto* attr = dynamic_cast<ZOR_SearchRuleAttr*>(rule);
    if (rule->GetRuleType() != ZOR_RULE_ATTR || !attr) {
        Error(page, "ZOR_HttpRules::RuleSelectAttributes: Invalid rule type - %lu", U(rule->GetRuleType()));
        return 1;
    }
    if (IsPost(wd)) {
        if (FieldWithNul(wd, {"attr"})) {
            Error(page, "Invalid form field - %s", "attr");
            return 1;
        }
        ZOR_ConfigObj* form = Form(wd);
        // A missing form or field becomes an empty text, which ends in the message asking for at
        // least one attribute.
        const char* posted = form ? form->GetField("attr") : nullptr;
        std::string text = posted ? posted : "";
        uint32_t mask = 0;
        size_t pos = 0;
        std::string word;
        // All ticked boxes share the name "attr" and are read as one text split at blanks and
        // tabs. If 1 and 32 are both in the attribute table, "1 32" gives the mask 33.
        while (ZOR_GetToken(text, &pos, " \t", word)) {
            uint32_t value = 0;
            bool known = false;
            // Each word must equal one table entry exactly; a sum of several bits in one word is
            // refused unless the table lists it.
            if (ReadNumber(word.c_str(), &value))
                for (const auto& a : ZOR_HTTP_RULE_ATTRIBUTES) known = known || a.bit == value;
            // The mask is still local at this point, so one bad word leaves the rule's stored mask
            // alone.
            if (!known) {
                Error(page, "Invalid file attribute - %s", word.c_str());
                return 1;
            }
            mask |= value;
        }
        if (!mask) {
            Error(page, "Select at least one file attribute.");
            return 1;
        }
        // Replaces the whole mask, so an attribute whose box was cleared is dropped.
        attr->SetMask(mask);
        return RedirectToRule(wd, rule, cid);
    }
    if (!OpenSelectPage(wd, std::string(title ? title : "") + " - Select File Attributes")) return 0;
    page->AddString("<form name='attributes_form' method='POST' action='%s'>",
                    FormAction(wd, "rule_select_attributes", rule, cid).c_str());
    page->AddString("<table id='attributes' border=0 padding=0 cellpadding=0 cellspacing=0 class='attributes'>");
    // The running index goes on from row to row, 4 + 4 + 3 = 11 cells with entries 0 to 10. The
    // sum must equal the size of the attribute table: a larger one reads past its end, a smaller
    // one leaves entries out.
    const size_t rows[] = {4, 4, 3};
    size_t next = 0;
    for (size_t count : rows) {
        page->AddString("<tr>");
        for (size_t i = 0; i < count; ++i, ++next) {
            const auto& a = ZOR_HTTP_RULE_ATTRIBUTES[next];
            page->AddString("<td><input type='checkbox' name='attr' value='%lu' class='cenable'%s>%s</td>", U(a.bit),
                            attr->GetMask() & a.bit ? " checked" : "", a.text);
        }
        page->AddString("</tr>");
    }
    page->AddString("</table>");
    page->AddString("<input id='submit_button' type=submit value='Save'>");
    return CloseSelectPage(wd);
}

int ZOR_HttpRules::RuleSelectExifTag(tagZOR_HTTP_WEB_DATA* wd, ZOR_SearchRule* rule, uint32_t cid, const char* title) {
    if (!m_valid || !wd || !wd->resource || !rule) return 0;
    ZOR_HttpPage* page = Page(wd);
    auto* exif = dynamic_cast<ZOR_SearchRuleExif*>(rule);
    if (rule->GetRuleType() != ZOR_RULE_EXIF || !exif) {
        Error(page, "ZOR_HttpRules::RuleSelectExifTag: Invalid rule type - %lu", U(rule->GetRuleType()));
        return 1;
    }
    // Fetched before the split because the page lists these tags and the POST checks against them.
    ZOR_ConfigObj* tags = m_user->GetExifTags();
    if (IsPost(wd)) {
        if (FieldWithNul(wd, {"exif_tag"})) {
            Error(page, "Invalid form field - %s", "exif_tag");
            return 1;
        }
        ZOR_ConfigObj* form = Form(wd);
        const char* posted = form ? form->GetField("exif_tag") : nullptr;
        if (!posted || !*posted) {
            Error(page, "Select a JPEG EXIF tag.");
            return 1;
        }
        uint32_t tag = 0;
        if (!ReadNumber(posted, &tag)) {
            Error(page, "Invalid EXIF tag - %s", posted);
            return 1;
        }
        bool listed = false;
        // Compares numbers and not text, so a posted "0271" matches a listed "271". Entries whose
        // value is not a decimal number are passed over, and the loop ends at the first match.
        for (ZOR_Field* f = tags->GetFieldList()->GetHead(); f && !listed; f = f->next) {
            uint32_t value = 0;
            listed = ReadNumber(f->GetValue(), &value) && value == tag;
        }
        if (!listed) {
            Error(page, "Unknown EXIF tag - %lu", U(tag));
            return 1;
        }
        exif->SetTag(tag);
        return RedirectToRule(wd, rule, cid);
    }
    if (!OpenSelectPage(wd, std::string(title ? title : "") + " - Select JPEG EXIF Tag")) return 0;
    page->AddString("<form name='exif_form' method='POST' action='%s'>",
                    FormAction(wd, "rule_select_exif_tag", rule, cid).c_str());
    page->AddString("<table id='exif_tags' border=0 padding=0 cellpadding=0 cellspacing=0 class='exif_tags'>");
    page->AddString("<tr><td><select id='exif_tag' name='exif_tag' class='exif_tag'>");
    for (ZOR_Field* f = tags->GetFieldList()->GetHead(); f; f = f->next) {
        uint32_t value = 0;
        // Skips entries without a name and those whose value is not a decimal number; the POST
        // check could not match the latter either.
        if (!f->GetName() || !ReadNumber(f->GetValue(), &value)) continue;
        char text[ZOR_HTTP_RULE_VALUE_SIZE];
        // The label shows the tag in hex while the option posts it in decimal: a field "Make" with
        // the value 271 reads "Make (10F)" and sends 271, which is the form ReadNumber expects.
        snprintf(text, sizeof text, "%s (%lX)", f->GetName(), U(value));
        page->AddString("<option value='%lu'>%s</option>", U(value), ZOR_HttpEscape::Html(text).c_str());
    }
    page->AddString("</select></td></tr>");
    page->AddString("</table>");
    page->AddString("<input id='submit_button' type=submit value='Select'>");
    return CloseSelectPage(wd);
}
