/*
 * Serves the pages that list, add, edit, switch and delete actions, all working on the action list
 * of the user configuration. Pages that only show data hold the user lock just while they read the
 * list. Handlers that alter it open a ZOR_KvlUserChange first, look the action up under it, and
 * end in SavedRedirect, which leads back to the list. Adding and editing share AddActionForm for
 * GET and ParseActionForm for POST, and the parsed result reaches the list only after the last
 * check. Most failures write their box at the point of failure, so callers simply return.
 */
#include "web/pages/ZOR_KvlWebActionPages.h"
#include <memory>
#include <new>
#include <string>
#include "checks/ZOR_KvlActionTrigger.h"
#include "checks/ZOR_KvlFieldCheck.h"
#include "core/ZOR_ReportCapture.h"
#include "engine/ZOR_KvlUserChange.h"
#include "http/ZOR_HttpRequest.h"
#include "http/ZOR_HttpResource.h"
#include "model/ZOR_KvlAction.h"
#include "model/ZOR_KvlActionList.h"
#include "model/ZOR_KvlConfigUser.h"
#include "product/ZOR_KvlTypes.h"
#include "product/libkvl.h"
#include "report/ZOR_KvlReportFormats.h"
#include "web/ZOR_KvlWebShownText.h"
#include "web/ZOR_KvlWebSrv.h"
#include "web/ZOR_KvlWebText.h"

using T = ZOR_KvlWebText;

namespace {

constexpr uint32_t kDescriptionSize = 4096;
// Limits how much of a rejected action type is repeated in the error box.
constexpr size_t kShownTypeText = 32;

struct TypeLabel {
    uint32_t type;
    const char* label;
};

// The option labels of the types that do not save a report file.
constexpr TypeLabel kTypeLabels[] = {
    {KVL_ACTION_EMAIL_HTML, "Send HTML E-Mail Notification"},
    {KVL_ACTION_EMAIL_TEXT, "Send Text E-Mail Notification"},
    {KVL_ACTION_EVENT_LOG_ERROR, "Send Error to System Event Log"},
    {KVL_ACTION_EVENT_LOG_WARNING, "Send Warning to System Event Log"},
    {KVL_ACTION_EVENT_LOG_MESSAGE, "Send Message to System Event Log"},
    {KVL_ACTION_REPORT_SQL, "Save Report to SQL Database"},
};

// "Save PDF Report File" for a report-file action.
std::string TypeOptionLabel(uint32_t type) {
    // Report formats are asked first, so a format with an action type gets its label without an
    // entry in kTypeLabels. A type known to neither yields an empty label, which would show as a
    // blank option.
    if (const tagKVL_REPORT_FORMAT* format = ZOR_KvlReportFormats::FindByActionType(type))
        return ZOR_KvlReportFormats::SaveLabel(*format);
    for (const TypeLabel& t : kTypeLabels)
        if (t.type == type) return t.label;
    return "";
}

unsigned long L(uint32_t value) { return static_cast<unsigned long>(value); }

// The texts are joined into the markup as they are, inside single quotes within a double-quoted
// handler, so value and command must contain no quotes. The callers here pass literals.
std::string Button(const char* value, const char* command, const char* sid) {
    return std::string("<input type='button' value='") + value + "' onClick=\"window.location = '" + command +
           "?sid=" + sid + "';\">";
}

std::string ListTarget(tagZOR_HTTP_WEB_DATA* wd) { return "setup_actions?sid=" + std::string(ZOR_KvlWebSrv::Sid(wd)); }

// The action that "aid" names; NULL after the invalid-id box when the
// parameter is absent, not a decimal number or names no action. The caller
// holds the user-configuration lock.
ZOR_KvlAction* FindAction(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) ZOR_REQUIRES(srv->UserLock()) {
    // The pointer returned still belongs to the list, so it may be used only while the lock is
    // held. Code that needs the action for longer clones it or keeps its id.
    uint32_t aid = 0;
    ZOR_KvlAction* action = nullptr;
    if (ZOR_KvlWebSrv::UrlId(wd, "aid", &aid) && srv->GetUserConfig()->GetActionList()->GetAction(aid, &action) &&
        action)
        return action;
    srv->InvalidIdBox(wd, "action", "aid");
    return nullptr;
}

// The page's error box for a form that cannot be stored; 0 for the parser.
int Refuse(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const std::string& text) {
    // Returning 0 lets ParseActionForm write the box and report failure in one statement.
    srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "%s", text.c_str());
    return 0;
}

}  // namespace

int ZOR_KvlWebActionPages::SetupActions(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    if (!srv->OpenPage(wd, "Setup Reports and E-Mail Notifications")) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    const char* sid = ZOR_KvlWebSrv::Sid(wd);
    page->AddString("<div style='margin-top: 100px;' class='caption'>Configure Reports and Notifications</div>");
    // Declared outside the locked block because the toolbar below needs it after the lock is
    // released.
    uint32_t count = 0;
    {
        // Held for the whole table, since the loops follow the live list and read each action in
        // place.
        ZOR_ScopedLock lock(srv->UserLock());
        ZOR_KvlActionList* list = srv->GetUserConfig()->GetActionList();
        // Counted in a pass of its own: the total decides between box and table, and RowClass
        // needs it from the first row on.
        for (auto* it = list->head; it; it = it->next) ++count;
        if (count == 0) {
            srv->InfoBox(wd, ZOR_KvlWebSrv::kListBoxMargin, 0, "No report or notification actions configured.");
        } else {
            page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='actions'>");
            page->AddString("<tr><th>Action</th><th width=80>Status</th><th width=120>Commands</th></tr>");
            uint32_t i = 0;
            for (auto* it = list->head; it; it = it->next, ++i) {
                ZOR_KvlAction* action = it->item;
                char description[kDescriptionSize] = {};
                action->BuildDescription(description, sizeof description);
                uint32_t aid = action->GetActionId();
                page->AddString(
                    "<tr class='%s'><td valign=top><a class='nf' href='setup_action?sid=%s&aid=%lu'>%s"
                    "</a></td><td>%s</td><td>",
                    T::RowClass(i, count, "fr"), sid, L(aid), T::H(description).c_str(),
                    action->IsEnabled() ? "Enabled" : "Disabled");
                // The link offers the opposite of the present state, so an enabled action shows
                // Disable.
                if (action->IsEnabled())
                    page->AddString("<a class='nf' href='disable_action?sid=%s&aid=%lu'>Disable</a>", sid, L(aid));
                else page->AddString("<a class='nf' href='enable_action?sid=%s&aid=%lu'>Enable</a>", sid, L(aid));
                page->AddString("<a class='nf' href='delete_action?sid=%s&aid=%lu'>Delete</a>", sid, L(aid));
                page->AddString("</td></tr>");
            }
            page->AddString("</table>");
        }
    }
    page->AddString("<div class='toolbar'>");
    page->AddString("%s", Button("Add", "add_action", sid).c_str());
    // With no actions, only Add and Close are shown.
    if (count) {
        page->AddString("%s", Button("Enable All", "enable_actions", sid).c_str());
        page->AddString("%s", Button("Disable All", "disable_actions", sid).c_str());
        page->AddString("%s", Button("Delete All", "delete_actions", sid).c_str());
    }
    page->AddString("%s", Button("Close", "settings", sid).c_str());
    page->AddString("</div>");
    return srv->EndPage(wd);
}

// Fills every field from the given action, so a new action shows the defaults of a freshly built
// object and an existing one its current contents. The action is only read here, and no lock is
// taken: callers pass an object of their own, not one from the list.
int ZOR_KvlWebActionPages::AddActionForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlAction* action,
                                         int isNew) {
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    const char* sid = ZOR_KvlWebSrv::Sid(wd);
    page->AddScript("resources/action_setup.js", "text/javascript");
    page->SetBodyTags("onLoad=\"actionTypeChanged();\"");
    if (!srv->OpenPage(wd, "Setup Report or E-Mail Notification Action")) return 0;
    page->AddString("<div style='margin-top: 100px;' class='caption'>%s</div>",
                    isNew ? "Add New Action" : "Setup Action");
    // The id travels in the query string, because SetupAction looks up "aid" again when the form
    // is posted. A new action has no place in the list yet and sends none.
    std::string target = isNew
                             ? "add_action?sid=" + std::string(sid)
                             : "setup_action?sid=" + std::string(sid) + "&aid=" + std::to_string(action->GetActionId());
    page->AddString("<form method='POST' action='%s'>", target.c_str());
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='action'>");
    // The value sent is the action's id, but ParseActionForm looks only at whether the field is
    // present.
    page->AddString(
        "<tr><td style='padding-top: 10px' width='200'><input type='checkbox' class='menable' name='aenable' "
        "value='%lu'%s>Enable Action:</td>",
        L(action->GetActionId()), action->IsEnabled() ? " checked='checked'" : "");
    page->AddString(
        "<td style='padding-top: 10px'><select class='action_type' name='action_type' id='action_type' "
        "onChange=\"actionTypeChanged();\">");
    // The option values are the type numbers from 0 to KVL_ACTION_COUNT - 1, so a new type appears
    // here by itself but needs a label from TypeOptionLabel.
    for (uint32_t type = 0; type < KVL_ACTION_COUNT; ++type)
        page->AddString("<option value='%lu'%s>%s</option>", L(type),
                        type == action->GetActionType() ? " selected" : "", TypeOptionLabel(type).c_str());
    page->AddString("</select></td></tr>");
    page->AddString("<tr><td id='action_value_description'>%s:</td>",
                    T::H(ZOR_KvlGetActionValueDescription(action->GetActionType())).c_str());
    page->AddString(
        "<td><input type='text' class='action_value' name='action_value' id='action_value' value='%s'>"
        "</td></tr>",
        T::H(action->GetActionValue()).c_str());
    // The length limit works only in the browser; the posted number is checked again in
    // ParseActionForm.
    page->AddString(
        "<tr><td>Execute Selected Action When:</td><td><input type='text' class='action_trigger' "
        "name='action_trigger' maxlength='4' value='%lu'>or more system changes detected.</td></tr>",
        L(action->GetActionTrigger()));
    page->AddString("</table>");
    page->AddString("<input type=submit value='Save'>");
    page->AddString("<input type='button' value='Cancel' onClick=\"window.location = 'setup_actions?sid=%s';\">", sid);
    page->AddString("</form>");
    return srv->EndPage(wd);
}

// Only the type is required. A value or trigger that was not posted keeps what the action already
// holds, and the final check then judges type, trigger and value together, because each may be
// valid alone and still not fit the others.
int ZOR_KvlWebActionPages::ParseActionForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlAction* action) {
    ZOR_HttpRequest* request = wd->request;
    ZOR_ConfigObj* form = request->GetPostData();
    std::string message;
    // Browsers send nothing for a cleared checkbox, so a missing field means disabled, not
    // unchanged.
    action->SetEnabled(form->GetField("aenable") ? 1 : 0);

    const char* typeText = form->GetField("action_type");
    if (!typeText) return Refuse(srv, wd, "Action type is missing.");
    uint32_t type = 0;
    if (!ZOR_KvlFieldCheck::ActionTypeText(typeText, &type, &message))
        return Refuse(srv, wd, "Invalid action type - " + std::string(typeText).substr(0, kShownTypeText));
    action->SetActionType(type);

    if (const char* value = form->GetField("action_value")) {
        // GetField gives a C string, which ends at the first NUL: "ab", NUL, "cd" would be stored
        // as "ab" without this test.
        if (request->HasNulInField("action_value"))
            return Refuse(srv, wd, "Action value must not contain NUL characters.");
        action->SetActionValue(ZOR_KvlWebShownText::Back(value, action->GetActionValue()).c_str());
    }
    if (const char* trigger = form->GetField("action_trigger")) {
        uint32_t count = 0;
        // The present trigger is passed along with the text, and the action is changed only once
        // the reading has succeeded.
        if (!ZOR_KvlActionTrigger::Read(ZOR_KvlActionTrigger::Front::kWebForm, trigger, &count, &message,
                                        action->GetActionTrigger()))
            return Refuse(srv, wd, message);
        action->SetActionTrigger(count);
    }
    // The value kept from before must suit a new type too.
    if (!ZOR_KvlFieldCheck::Action(type, action->GetActionTrigger(), action->GetActionValue(), &message))
        return Refuse(srv, wd, message);
    return 1;
}

int ZOR_KvlWebActionPages::AddAction(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    const uint32_t margin = ZOR_KvlWebSrv::kBoxMargin;
    // Serves both methods: on GET it supplies the defaults to show, on POST it receives the
    // fields. It never joins the list.
    ZOR_KvlAction form;
    uint32_t method = wd->request->GetMethod();
    if (method == ZOR_HTTP_GET) return AddActionForm(srv, wd, &form, 1);
    if (method != ZOR_HTTP_POST) return 1;
    // The error box is already written, so there is nothing to add.
    if (!ParseActionForm(srv, wd, &form)) return 1;
    // Filled before it joins the list, so that no half-made action is ever listed.
    std::unique_ptr<ZOR_KvlAction> created(new (std::nothrow) ZOR_KvlAction());
    // The nothrow form of new gives null when memory runs out, so this is reported in a box
    // instead of as an exception.
    if (!created || !created->IsValid()) return srv->ErrorBox(wd, margin, 1, "Cannot create action object.");
    if (!created->SetContents(&form)) return srv->ErrorBox(wd, margin, 1, "Cannot update action object.");
    // Opened only after the form has been parsed and the object filled, so a refused form never
    // starts a change.
    ZOR_KvlUserChange change(srv->GetController());
    {
        // Must exist before AddAction is called, so that what is reported during the call can be
        // shown in the refusal box.
        ZOR_ReportCapture reported(ZOR_LEVEL_DEBUG);
        if (!srv->GetUserConfig()->GetActionList()->AddAction(created.get()))
            return srv->RefusalBox(wd, "Cannot create action object.", reported);
        // The list owns the action from here on. Released only after success: on a refusal the
        // unique_ptr still deletes it.
        created.release();
    }
    return ZOR_KvlWebSrv::SavedRedirect(srv, wd, &change, ListTarget(wd));
}

// Works in two steps with the lock released between them. The action is cloned under the lock, the
// form is shown from or parsed into the clone, and the result is then copied to the stored action
// under a change. A form that fails halfway therefore leaves the stored action untouched.
int ZOR_KvlWebActionPages::SetupAction(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    std::unique_ptr<ZOR_KvlAction> copy;
    {
        ZOR_ScopedLock lock(srv->UserLock());
        ZOR_KvlAction* action = FindAction(srv, wd);
        if (!action) return 1;
        copy.reset(action->Clone());
    }
    // Tested after the block, so the box is written without holding the lock.
    if (!copy) return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Cannot update action object.");
    uint32_t method = wd->request->GetMethod();
    if (method == ZOR_HTTP_GET) return AddActionForm(srv, wd, copy.get(), 0);
    if (method != ZOR_HTTP_POST) return 1;
    if (!ParseActionForm(srv, wd, copy.get())) return 1;
    ZOR_KvlUserChange change(srv->GetController());
    {
        // Looked up anew, because the action may have been deleted while the form was being
        // parsed. The earlier pointer went out of scope with its lock for the same reason.
        ZOR_KvlAction* stored = FindAction(srv, wd);
        if (!stored) return 1;
        if (!stored->SetContents(copy.get()))
            return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Cannot update action object.");
    }
    return ZOR_KvlWebSrv::SavedRedirect(srv, wd, &change, ListTarget(wd));
}

// The lookup comes after the change is opened, as FindAction needs the user configuration locked
// and no other lock is taken here. An unknown id returns before SavedRedirect with nothing
// altered.
int ZOR_KvlWebActionPages::SetOne(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, int enabled) {
    ZOR_KvlUserChange change(srv->GetController());
    {
        ZOR_KvlAction* action = FindAction(srv, wd);
        if (!action) return 1;
        action->SetEnabled(enabled);
    }
    return ZOR_KvlWebSrv::SavedRedirect(srv, wd, &change, ListTarget(wd));
}

// With an empty list the loop does nothing and the answer is still the redirect to the list.
int ZOR_KvlWebActionPages::SetAll(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, int enabled) {
    ZOR_KvlUserChange change(srv->GetController());
    {
        for (auto* it = srv->GetUserConfig()->GetActionList()->head; it; it = it->next) it->item->SetEnabled(enabled);
    }
    return ZOR_KvlWebSrv::SavedRedirect(srv, wd, &change, ListTarget(wd));
}

int ZOR_KvlWebActionPages::EnableAction(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) { return SetOne(srv, wd, 1); }
int ZOR_KvlWebActionPages::DisableAction(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) { return SetOne(srv, wd, 0); }
int ZOR_KvlWebActionPages::EnableActions(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) { return SetAll(srv, wd, 1); }
int ZOR_KvlWebActionPages::DisableActions(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) { return SetAll(srv, wd, 0); }

// GET only asks, and POST deletes. The confirmation names this same command with the same id, so
// both branches find the action through "aid".
int ZOR_KvlWebActionPages::DeleteAction(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t method = wd->request->GetMethod();
    uint32_t aid = ZOR_INVALID_ID;
    if (method == ZOR_HTTP_POST) {
        ZOR_KvlUserChange change(srv->GetController());
        // Searched again on POST, since the action may have gone after the question was shown.
        ZOR_KvlAction* action = FindAction(srv, wd);
        if (!action) return 1;
        // Found just above under this change: the delete cannot miss.
        (void)srv->GetUserConfig()->GetActionList()->DeleteAction(action->GetActionId());
        return ZOR_KvlWebSrv::SavedRedirect(srv, wd, &change, ListTarget(wd));
    }
    if (method != ZOR_HTTP_GET) return 1;
    {
        // Covers only the lookup. The id is copied out so that the confirmation page is built
        // without the lock and without a pointer into the list.
        ZOR_ScopedLock lock(srv->UserLock());
        ZOR_KvlAction* action = FindAction(srv, wd);
        if (!action) return 1;
        aid = action->GetActionId();
    }
    return srv->Confirm(wd, "Delete Report or E-Mail Notification Action",
                        "delete_action?sid=" + std::string(ZOR_KvlWebSrv::Sid(wd)) + "&aid=" + std::to_string(aid),
                        "The selected action will be deleted.", "Are you sure you want to delete the action?");
}

// Follows the same ask-then-delete split as DeleteAction but needs no id. The GET branch takes no
// lock because it reads nothing from the list.
int ZOR_KvlWebActionPages::DeleteActions(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t method = wd->request->GetMethod();
    if (method == ZOR_HTTP_GET)
        return srv->Confirm(wd, "Delete All Reports and E-Mail Notifications",
                            "delete_actions?sid=" + std::string(ZOR_KvlWebSrv::Sid(wd)),
                            "All report and notification actions will be deleted.",
                            "Are you sure you want to delete all actions?");
    // Methods other than GET and POST leave before a change is opened.
    if (method != ZOR_HTTP_POST) return 1;
    ZOR_KvlUserChange change(srv->GetController());
    { srv->GetUserConfig()->GetActionList()->ClearAll(); }
    return ZOR_KvlWebSrv::SavedRedirect(srv, wd, &change, ListTarget(wd));
}
