// A small web console of the rule-editor pages for tests: an HTTP server on
// 127.0.0.1 that serves one rule tree built by the test ("rules" shows a
// list, "edit_command_rule" and "delete_command_rule" change it) and routes
// the selection pages and the category answer to ZOR_HttpRules. The
// classification modules are the built defaults (<build>/plugins) plus any
// module file the test registers; the scripts come from tests/web/rule_pages.
// Every request but the scripts needs the one session id of the server.
#pragma once
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include "classify/ZOR_ClsModule.h"
#include "classify/ZOR_ClsModuleList.h"
#include "config/ZOR_ConfigObj.h"
#include "hostroot/ScopedTempDir.h"
#include "http/ZOR_HttpEscape.h"
#include "http/ZOR_HttpRequest.h"
#include "http/ZOR_HttpResource.h"
#include "http/ZOR_HttpRules.h"
#include "http/ZOR_HttpServer.h"
#include "rules/ZOR_SearchRuleFactory.h"
#include "rules/ZOR_SearchRuleList.h"
#include "settings/ZOR_IxoConfig.h"
#include "settings/ZOR_IxoConfigUser.h"

// Serves one in-memory rule tree as web pages and lets the pages change it. HandleHttpRequest
// splits the URL, answers scripts, checks the session id, takes the tree lock and then hands the
// request to a page method here or to m_rules. A successful save, type change or delete ends in a
// redirect, so the browser loads a fresh page from the changed tree. A test builds the tree with
// Add and AddModule, calls Start and opens links made with Url and Query. Once requests can run,
// the test and the request threads share the tree and the configuration through m_lock.
class RuleEditorServer : public ZOR_HttpServer {
public:
    // Query and Back put this id into the links they build, and HandleHttpRequest compares the
    // whole string.
    static constexpr const char* kSid = "5e55101d0123456789abcdef01234567";
    // Goes into links but is not checked on the way in: Cid passes on whatever number the URL
    // holds.
    static constexpr uint32_t kCid = 7;
    static constexpr const char* kTitle = "Rule Editor";

    RuleEditorServer() : m_user(&m_product), m_rules(&m_user, this) {
        namespace fs = std::filesystem;
        // The folder has to exist before the loop, because copy_file does not create it.
        fs::create_directories(m_root.File("plugins"));
        std::error_code ec;
        // With ec, a missing plugins folder gives an empty loop instead of an exception, and a
        // module that cannot be copied is skipped.
        for (const auto& e : fs::directory_iterator(std::string(KORVELL_BINARY_DIR) + "/plugins", ec))
            if (e.path().extension() == ".qzv")
                fs::copy_file(e.path(), m_root.File("plugins") + "/" + e.path().filename().string(), ec);
        // The root is named after its plugins folder is filled and before the Init calls, so what
        // they look up under it is already there.
        m_product.SetRootDir(m_root.Path().c_str());
        m_user.InitDefaultPlugins();
        m_user.InitDefaultExifTags();
    }
    // StopAll is called here because in the base destructor the tree, m_rules and the lock would
    // be gone and this class's HandleHttpRequest would no longer be the one called.
    ~RuleEditorServer() override { StopAll(); }

    // Listens on a free port of 127.0.0.1; 0 when it cannot.
    uint16_t Start() {
        uint32_t err = 0;
        return StartProcess(0, &err) ? GetPort() : 0;
    }
    // The slash is added here, so path comes without one: "rules" ends up as "/rules", while
    // "/rules" would become "//rules", which matches no route. The cast is needed because GetPort
    // is not const.
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(const_cast<RuleEditorServer*>(this)->GetPort()) + "/" + path;
    }

    // The tree and the configuration; hold HoldTree() while requests may run.
    std::unique_lock<std::mutex> HoldTree() { return std::unique_lock<std::mutex>(m_lock); }
    // The three pointers stay owned by the server and end with it.
    ZOR_SearchRuleList* Root() { return &m_tree; }
    ZOR_IxoConfigUser* User() { return &m_user; }
    ZOR_HttpRules* Rules() { return &m_rules; }
    // A new rule of the type at the end of list (the root by default).
    ZOR_SearchRule* Add(uint32_t type, ZOR_SearchRuleList* list = nullptr) {
        // Starts as null, so the caller gets null if AddRule sets nothing. The list owns the rule,
        // so the caller must not delete it. The last two arguments of AddRule are position and id,
        // as ChangeType uses them.
        ZOR_SearchRule* rule = nullptr;
        (list ? list : &m_tree)->AddRule(&m_factory, type, &rule, 0xFFFFFFFFu, 0xFFFFFFFFu);
        return rule;
    }
    // Registers a module file (XML or the stored form) as a manual module; its id.
    uint32_t AddModule(const std::string& path) {
        ZOR_ClsModule module(&m_user);
        if (!module.Load(path.c_str())) return 0xFFFFFFFFu;
        module.SetFileName(path.c_str());
        if (!m_user.GetPluginList()->AddModule(&module)) return 0xFFFFFFFFu;
        // The id is read from the last entry of the list, not from the local module, so this
        // relies on AddModule appending at the end.
        return m_user.GetPluginList()->GetModules().back()->GetModuleId();
    }
    // An unknown name gives the same value as a failed AddModule, so tests can check both alike.
    uint32_t ModuleId(const char* name) {
        ZOR_ClsModuleInfo* info = nullptr;
        return m_user.GetPluginList()->GetModule(name, &info) ? info->GetModuleId() : 0xFFFFFFFFu;
    }
    static std::string FullId(ZOR_SearchRule* rule) {
        // Starts empty, so the result is "" if BuildFullId writes nothing.
        char id[256] = "";
        uint32_t len = 0;
        rule->BuildFullId(id, sizeof id, &len);
        return id;
    }
    // The query of a rule's pages.
    static std::string Query(ZOR_SearchRule* rule) {
        // The result is a raw query with plain "&" signs. EditRule and DeleteRule escape it when
        // they write it into an HTML attribute; the redirect in ChangeType takes it as it is.
        std::string q = std::string("sid=") + kSid + "&cid=" + std::to_string(kCid) + "&rid=" + FullId(rule);
        if (rule->GetParent()) q += "&pid=" + FullId(rule->GetParent());
        return q;
    }

    // Returns 0 when nothing is served, as for an unknown path or a refused script. Routes that
    // need no rule come before FindRule, so an unknown path without a valid "rid" is answered with
    // the rule id error and not with 0.
    int HandleHttpRequest(ZOR_HttpRequest* request, ZOR_HttpResource* resource) override {
        ZOR_ConfigObj params("UrlParams");
        // wd borrows params and the two arguments, so it must not be kept after this call. Its
        // session fields are filled once the id has been checked.
        tagZOR_HTTP_WEB_DATA wd{request, resource, &params, 0, {}};
        std::string url = request->GetUrl();
        size_t question = url.find('?');
        // Without a "?" the whole URL is the path. "/rules?pid=3" gives the path "/rules" and the
        // query "pid=3".
        std::string path = url.substr(0, question);
        if (question != std::string::npos) ParseQuery(url.substr(question + 1), &params);
        resource->m_type = ZOR_HTTP_RESOURCE_PAGE;
        resource->m_page.SetTitle(kTitle);
        // Comes before the session check because EditRule links its script without a session id.
        // 11 is the length of "/resources/", so "/resources/rule_form.js" leaves "rule_form.js".
        if (path.rfind("/resources/", 0) == 0) return ServeScript(resource, path.substr(11));
        const char* sid = params.GetField("sid");
        if (!sid || std::string(sid) != kSid) return AddErrorMessage(Page(&wd), 200, 1, "Session ID is invalid.");
        snprintf(wd.sessionId, sizeof wd.sessionId, "%s", sid);
        wd.sessionValid = 1;
        // Held until this method returns, so the rule found below cannot be deleted by another
        // request in the meantime. The mutex is not recursive: a handler that called HoldTree
        // again would block forever, and so would a test that holds it while waiting for its own
        // request.
        auto hold = HoldTree();
        if (path == "/rules") return RuleTable(&wd);
        if (path == "/plugin_get_categories") return m_rules.PluginGetCategories(&wd);
        ZOR_SearchRule* rule = FindRule(&wd);
        if (!rule) return AddErrorMessage(Page(&wd), 200, 1, "Invalid rule id.");
        if (path == "/edit_command_rule") return IsPost(&wd) ? SaveRule(&wd, rule) : EditRule(&wd, rule);
        if (path == "/delete_command_rule") return DeleteRule(&wd, rule);
        if (path == "/rule_select_category") return m_rules.RuleSelectCategory(&wd, rule, Cid(&wd), kTitle);
        if (path == "/rule_select_attributes") return m_rules.RuleSelectAttributes(&wd, rule, Cid(&wd), kTitle);
        if (path == "/rule_select_exif_tag") return m_rules.RuleSelectExifTag(&wd, rule, Cid(&wd), kTitle);
        return 0;
    }
    // Opens the content div that AddPageFooter closes, so a page needs both.
    int AddPageHeader(tagZOR_HTTP_WEB_DATA* wd) override {
        return Page(wd)->AddString("<div id='header'>Rule Editor</div><div id='content'>");
    }
    int AddPageFooter(tagZOR_HTTP_WEB_DATA* wd) override { return Page(wd)->AddString("</div>"); }

private:
    static ZOR_HttpPage* Page(tagZOR_HTTP_WEB_DATA* wd) { return &wd->resource->m_page; }
    static bool IsPost(tagZOR_HTTP_WEB_DATA* wd) { return wd->request->GetMethod() == ZOR_HTTP_POST; }
    // A missing "cid" and one without leading digits both give 0; "12x" gives 12.
    static uint32_t Cid(tagZOR_HTTP_WEB_DATA* wd) {
        const char* text = wd->urlParams->GetField("cid");
        return text ? static_cast<uint32_t>(strtoul(text, nullptr, 10)) : 0;
    }
    // Adds the pairs that have both a name and a value. "a=1&b=&c=x%20y" gives a = "1" and c = "x
    // y"; b is skipped, so an empty parameter looks like a missing one. Values are decoded, names
    // are taken as they stand.
    static void ParseQuery(const std::string& query, ZOR_ConfigObj* params) {
        size_t pos = 0;
        while (pos < query.size()) {
            size_t amp = query.find('&', pos);
            std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
            pos = amp == std::string::npos ? query.size() : amp + 1;
            size_t eq = pair.find('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == pair.size()) continue;
            params->AddField(pair.substr(0, eq).c_str(), ZOR_HttpEscape::UrlDecode(pair.substr(eq + 1), true).c_str());
        }
    }
    int ServeScript(ZOR_HttpResource* resource, const std::string& name) {
        // Without a slash or a leading dot the name stays a single file in the resources folder:
        // ".." and "a/b" are refused. A script with a digit, capital or hyphen in its name would
        // need a wider set here.
        if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_.") != std::string::npos ||
            name[0] == '.')
            return 0;
        std::string file = std::string(KORVELL_SOURCE_DIR) + "/tests/web/rule_pages/resources/" + name;
        if (!resource->m_data.LoadFile(file.c_str())) return 0;
        // The page is emptied and the type switched after the file has loaded, so a failed load
        // leaves the page as HandleHttpRequest prepared it.
        resource->m_page.ClearPage();
        resource->m_type = ZOR_HTTP_RESOURCE_DATA;
        resource->m_data.SetContentType("application/javascript");
        return 1;
    }
    // The rule named by "rid"; never the root list itself.
    ZOR_SearchRule* FindRule(tagZOR_HTTP_WEB_DATA* wd) {
        const char* rid = wd->urlParams->GetField("rid");
        ZOR_SearchRule* rule = nullptr;
        // The root is refused because Back, ChangeType and DeleteRule use the rule's parent
        // without a test, and the root stands in no list.
        if (!rid || !m_tree.GetRuleById(rid, 0, &rule) || rule == &m_tree) return nullptr;
        return rule;
    }
    std::string Back(ZOR_SearchRule* rule) const {
        return std::string("rules?sid=") + kSid + "&cid=" + std::to_string(kCid) + "&pid=" + FullId(rule->GetParent());
    }
    int RuleTable(tagZOR_HTTP_WEB_DATA* wd) {
        const char* pid = wd->urlParams->GetField("pid");
        ZOR_SearchRule* found = &m_tree;
        if (pid && !m_tree.GetRuleById(pid, 0, &found)) found = nullptr;
        // The cast of null is null, so an unknown id and the id of a rule that is not a list end
        // in the same error. Without "pid" the root is shown.
        auto* list = dynamic_cast<ZOR_SearchRuleList*>(found);
        if (!list) return AddErrorMessage(Page(wd), 200, 1, "Invalid rule list id.");
        ZOR_HttpPage* page = Page(wd);
        page->OpenPage("Rules");
        AddPageHeader(wd);
        page->AddString("<div class='caption' id='list_id'>%s</div>", ZOR_HttpEscape::Html(FullId(list)).c_str());
        m_rules.ShowRuleList(page, list, wd->sessionId, Cid(wd));
        return AddPageFooter(wd);
    }
    int EditRule(tagZOR_HTTP_WEB_DATA* wd, ZOR_SearchRule* rule) {
        ZOR_HttpPage* page = Page(wd);
        page->AddScript("resources/rule_form.js", "text/javascript");
        page->OpenPage("Edit Rule");
        AddPageHeader(wd);
        std::string action = "edit_command_rule?" + Query(rule);
        page->AddString("<form id='rule_form' method='POST' action='%s'>", ZOR_HttpEscape::Html(action).c_str());
        // A posted "1" sends SaveRule to ChangeType, and the operator and value fields are then
        // not used.
        page->AddString("<input type='hidden' id='type_changed' name='type_changed' value='0'>");
        page->AddString("<table id='rule_table' class='rule_form' data-type='%lu' data-label='%s'>",
                        static_cast<unsigned long>(rule->GetRuleType()),
                        ZOR_HttpRules::GetRuleValueDescription(rule->GetRuleType()));
        m_rules.ShowRule(page, rule);
        page->AddString("</table>");
        page->AddString("<input id='submit_button' type=submit value='Save'>");
        page->AddString("</form>");
        return AddPageFooter(wd);
    }
    int SaveRule(tagZOR_HTTP_WEB_DATA* wd, ZOR_SearchRule* rule) {
        ZOR_ConfigObj* form = wd->request->GetPostData();
        ZOR_HttpPage* page = Page(wd);
        // Fields are read as C strings, which end at the first NUL, so a value containing one
        // would be cut short unnoticed. This check therefore precedes the reads.
        for (const char* name : {"rule_type", "rule_operator", "rule_value", "second_value", "rule_units"})
            if (wd->request->HasNulInField(name)) return AddErrorMessage(page, 200, 1, "Invalid form field - %s", name);
        const char* changed = form->GetField("type_changed");
        if (changed && std::string(changed) == "1") return ChangeType(wd, rule);
        if (const char* text = form->GetField("rule_operator")) {
            char* end = nullptr;
            unsigned long op = strtoul(text, &end, 10);
            // Refuses an empty text, trailing characters such as "2x", and a number that is no
            // operator of this rule type.
            if (!*text || *end || !ZOR_HttpRules::IsRuleOperator(rule->GetRuleType(), static_cast<uint32_t>(op)))
                return AddErrorMessage(page, 200, 1, "Invalid rule operator - %s", text);
            // The operator is set before the value, so the old one is kept to undo that step when
            // SetRuleValue refuses the value.
            uint32_t old = ZOR_HttpRules::GetRuleOperator(rule);
            ZOR_HttpRules::SetRuleOperator(rule, static_cast<uint32_t>(op));
            if (!m_rules.SetRuleValue(page, rule, form)) {
                ZOR_HttpRules::SetRuleOperator(rule, old);
                return 1;
            }
        } else if (!m_rules.SetRuleValue(page, rule, form)) {
            return 1;
        }
        // The address goes in as an argument, not as the format, so a percent sign in it is not
        // read as a conversion.
        return page->RedirectTo("%s", Back(rule).c_str());
    }
    // A new rule of the posted kind in the place and with the id of the old one.
    int ChangeType(tagZOR_HTTP_WEB_DATA* wd, ZOR_SearchRule* rule) {
        const char* text = wd->request->GetPostData()->GetField("rule_type");
        char* end = nullptr;
        unsigned long type = text ? strtoul(text, &end, 10) : 0;
        // A throwaway rule tests the type before the old rule is deleted, so a bad type leaves the
        // tree unchanged. end is read after text is known to be non-null, since strtoul has not
        // run otherwise.
        ZOR_SearchRule* probe = text && *text && !*end ? m_factory.CreateRule(static_cast<uint32_t>(type)) : nullptr;
        if (!probe) return AddErrorMessage(Page(wd), 200, 1, "Invalid rule type - %s", text ? text : "");
        delete probe;
        ZOR_SearchRuleList* parent = rule->GetParent();
        // Id and position are taken while the rule still exists. For the second of three rules the
        // loop stops at position 1, and the new rule goes in there under the same id. The loop
        // needs no end test because the rule is in its parent's list.
        uint32_t id = rule->GetRuleId(), position = 0;
        while (parent->GetRuleList()[position].get() != rule) ++position;
        parent->DeleteRule(id);
        ZOR_SearchRule* fresh = nullptr;
        parent->AddRule(&m_factory, static_cast<uint32_t>(type), &fresh, position, id);
        return Page(wd)->RedirectTo("edit_command_rule?%s", Query(fresh).c_str());
    }
    int DeleteRule(tagZOR_HTTP_WEB_DATA* wd, ZOR_SearchRule* rule) {
        ZOR_HttpPage* page = Page(wd);
        if (IsPost(wd)) {
            // Built before the deletion, because Back reads the rule and its parent.
            std::string back = Back(rule);
            rule->GetParent()->DeleteRule(rule->GetRuleId());
            return page->RedirectTo("%s", back.c_str());
        }
        page->OpenPage("Delete Rule");
        AddPageHeader(wd);
        page->AddString("<form method='POST' action='%s'>",
                        ZOR_HttpEscape::Html("delete_command_rule?" + Query(rule)).c_str());
        page->AddString("<p>Delete this rule?</p>");
        page->AddString("<input type=submit value='Yes'>");
        page->AddString("<input type='button' value='No' onClick=\"history.go(-1);\">");
        page->AddString("</form>");
        return AddPageFooter(wd);
    }

    // The order of the members counts: m_user takes the address of m_product, and m_rules that of
    // m_user. m_root comes first and is therefore removed last, after the objects that were given
    // its path.
    ScopedTempDir m_root;
    ZOR_IxoConfig m_product{200};
    ZOR_IxoConfigUser m_user;
    ZOR_SearchRuleFactory m_factory{0};
    ZOR_SearchRuleList m_tree;
    ZOR_HttpRules m_rules;
    std::mutex m_lock;  // the tree, while a request reads or changes it
};
