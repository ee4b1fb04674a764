/*
 * Shows the settings form of a monitor and stores what comes back. A GET renders the form under
 * the user lock. A POST reads the fields, tries them on a clone and only then applies them to the
 * live monitor, so a rejected form leaves it untouched. The kind's row supplies the script, the
 * rows and the reading, and FindKnown turns away a monitor without such a row before it is used.
 * Adding a registry key only redraws the form from a clone, while deleting one changes the stored
 * list at once.
 */
#include "web/ZOR_KvlWebMonitorSetup.h"
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include "checks/ZOR_KvlFieldCheck.h"
#include "config/ZOR_ConfigObj.h"
#include "engine/ZOR_KvlUserChange.h"
#include "http/ZOR_HttpRequest.h"
#include "http/ZOR_HttpResource.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorList.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "product/libkvl.h"
#include "text/ZOR_Utf8.h"
#include "web/ZOR_KvlWebMonitorForm.h"
#include "web/ZOR_KvlWebMonitorKinds.h"
#include "web/ZOR_KvlWebShownText.h"
#include "web/ZOR_KvlWebSrv.h"
#include "web/ZOR_KvlWebText.h"

using T = ZOR_KvlWebText;

namespace {

unsigned long L(uint32_t value) { return static_cast<unsigned long>(value); }

// The registry monitor "mid"; nullptr after the error box.
ZOR_KvlMonitorReg* FindReg(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) ZOR_REQUIRES(srv->UserLock()) {
    ZOR_KvlMonitor* m = srv->FindMonitor(wd);
    if (!m) return nullptr;
    if (m->GetType() == KVL_MONITOR_REG) return static_cast<ZOR_KvlMonitorReg*>(m);
    srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Invalid monitor type - %lu", L(m->GetType()));
    return nullptr;
}

}  // namespace

// The monitor's kind must be known, as the row found is used without a null test. All boxes share
// one field name, so the browser posts the field once for each ticked box, with that box's whole
// bit mask as the value.
void ZOR_KvlWebMonitorSetup::AddChangeTypes(ZOR_HttpPage* page, ZOR_KvlMonitor* m, const char* noun) {
    const tagKVL_WEB_MONITOR_KIND* kind = ZOR_KvlWebMonitorKinds::Find(m->GetType());
    uint32_t flags = ZOR_KvlWebMonitorForm::GetFlags(m);
    page->AddString(
        "<tr><td valign=top>Detect Changes:</td><td style='padding-bottom: 2px;'><ul class='change_types'>");
    for (size_t i = 0; i < kind->changeTypeCount; ++i) {
        const auto& t = kind->changeTypes[i];
        bool on = ZOR_KvlWebMonitorForm::ShownTicked(flags, t.value);
        char label[ZOR_NAME_SIZE];
        // The label is itself the format: it may hold one %s for the noun and no other conversion,
        // and a literal percent sign must be doubled. A label without %s ignores the noun.
        snprintf(label, sizeof label, t.label, noun);
        page->AddString("<li><input name='change_types' type='checkbox' value='%lu'%s>%s</li>", L(t.value),
                        on ? " checked='checked'" : "", label);
    }
    page->AddString("</ul></td></tr>");
}

void ZOR_KvlWebMonitorSetup::AddPerfSelect(ZOR_HttpPage* page, uint32_t mode, bool wide) {
    page->AddString(wide ? "<tr><td>Performance Mode:</td><td><select name='perf_mode' class='mselect' "
                           "style='width: 418px;'>"
                         : "<tr><td>Performance Mode:</td><td><select name='perf_mode' class='mselect'>");
    // The position in this array is the value posted, so the order must match the mode codes 0 to
    // 2. A mode outside them marks no option, and the browser then preselects the first.
    const char* names[] = {"Full Speed", "Medium Speed", "Low Speed"};
    for (uint32_t i = 0; i < 3; ++i)
        page->AddString("<option value='%lu'%s>%s</option>", L(i), mode == i ? " selected" : "", names[i]);
    page->AddString("</select></td></tr>");
}

// Input fields "name", "name_1", "name_2", ... that show every item, joined
// by sep (ZOR_KvlWebMonitorForm::ShownList): each field takes whole items
// while what it posts stays within what the server reads of a field; an item
// longer than that goes on in the fields after it, each marked with a
// hidden field. A last field over half full gets an empty one after it, so
// that there is room for one more item.
void ZOR_KvlWebMonitorSetup::AddListFields(ZOR_HttpPage* page, const char* name, const std::vector<std::string>& shown,
                                           char sep) {
    using Form = ZOR_KvlWebMonitorForm;
    // One input field in the making. The size counted is that of the text as the browser will post
    // it, which differs from text.size() when control characters or invalid bytes are present.
    struct Text {
        std::string text;
        size_t posted = 0;
        bool goesOn = false;
    };
    std::vector<Text> texts;
    for (const auto& item : shown) {
        std::string one = Form::ShownList({item}, sep);
        size_t posted = ZOR_KvlWebShownText::AsPosted(one).size();
        // The 1 is the separator. With 4000 bytes in the field, an item of 95 still fits (4000 + 1
        // + 95 = 4096), while one of 96 starts a new field.
        if (!texts.empty() && texts.back().posted + 1 + posted <= kTextMax) {
            texts.back().text += sep + one;
            texts.back().posted += 1 + posted;
            continue;
        }
        // By characters (an invalid byte posts as three), never inside one.
        texts.push_back({});
        for (size_t i = 0; i < one.size();) {
            // At least one byte is taken, so a sequence length of 0 cannot stall the loop.
            size_t len = std::max<size_t>(1, ZOR_Utf8SequenceLength(one, i));
            std::string piece = one.substr(i, len);
            size_t size = ZOR_KvlWebShownText::AsPosted(piece).size();
            // Only fields opened here are marked as going on. An item of 10000 ASCII bytes fills
            // fields of 4096, 4096 and 1808, the last two marked, so that the reader joins them
            // instead of seeing three items.
            if (texts.back().posted + size > kTextMax) texts.push_back({"", 0, true});
            texts.back().text += piece;
            texts.back().posted += size;
            i += len;
        }
    }
    // An empty list gets its one field here. Otherwise the limit is 2048: a last field of 2049
    // posted bytes is followed by an empty one, a field of 2048 is not.
    if (texts.empty() || texts.back().posted > kTextMax / 2) texts.push_back({});
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string field = i == 0 ? std::string(name) : std::string(name) + "_" + std::to_string(i);
        // The browser counts maxlength in UTF-16 units, which never outnumber the UTF-8 bytes
        // counted above, so a field filled to the limit is still within it.
        page->AddString("%s<input class='mtext' type=text name='%s' maxlength=%lu value='%s'>", i ? "<br>" : "",
                        field.c_str(), L(kTextMax), T::H(texts[i].text).c_str());
        if (texts[i].goesOn)
            page->AddString("<input type=hidden name='%s' value='1'>", Form::GoesOnField(field).c_str());
    }
}

std::vector<std::string> ZOR_KvlWebMonitorSetup::FieldNames(ZOR_ConfigObj* obj) {
    std::vector<std::string> names;
    uint32_t count = obj->GetFieldCount();
    for (uint32_t i = 0; i < count; ++i) {
        ZOR_Field* field = nullptr;
        if (obj->GetFieldByIndex(i, &field) && field && field->GetName()) names.push_back(field->GetName());
    }
    return names;
}

// Has the signature of a kind's addRows, so that a row can point straight at it; the session id is
// there for that alone.
void ZOR_KvlWebMonitorSetup::AddPlainRows(ZOR_HttpPage* page, const char* /*sid*/, ZOR_KvlMonitor* m) {
    AddChangeTypes(page, m);
    AddPerfSelect(page, m->GetPerfMode(), false);
}

// The field checks of the command port, on a copy that has what was posted;
// a form that changes nothing passes as the monitor is (a new monitor waits
// for its folder disabled).
bool ZOR_KvlWebMonitorSetup::Checked(const ZOR_KvlWebMonitorForm& posted, ZOR_KvlMonitor* m, std::string* error) {
    std::unique_ptr<ZOR_KvlMonitor> edited(m->Clone());
    if (!edited) {
        *error = "Cannot update monitor object.";
        return false;
    }
    // Applied to the copy alone; the live monitor is the yardstick for the comparison below.
    posted.Apply(edited.get());
    ZOR_ConfigObj before("Monitor"), after("Monitor");
    // If either side fails to serialize, nothing is known to be equal and the full checks run.
    if (m->Serialize(&before) && edited->Serialize(&after) && before.IsEqual(&after)) return true;
    const tagKVL_WEB_MONITOR_KIND* kind = ZOR_KvlWebMonitorKinds::Find(m->GetType());
    // This must follow the comparison, because it alters the copy. What it takes out is not lost:
    // SetupMonitor applies the posted fields to the live monitor and never stores this copy.
    if (kind && kind->leaveOutKept) kind->leaveOutKept(edited.get(), m);
    // The folders are looked at only once the plain fields have passed, so the error text is that
    // of the first check that failed.
    return ZOR_KvlFieldCheck::Monitor(edited.get(), error) == 1 &&
           ZOR_KvlFieldCheck::MonitorFolders(edited.get(), error) == 1;
}

// The monitor "mid" of a known kind; nullptr after the error box.
ZOR_KvlMonitor* ZOR_KvlWebMonitorSetup::FindKnown(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_KvlMonitor* m = srv->FindMonitor(wd);
    // A null from FindMonitor is handed on without a second error box.
    if (!m || ZOR_KvlWebMonitorKinds::Find(m->GetType())) return m;
    srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Invalid monitor type - %lu", L(m->GetType()));
    return nullptr;
}

int ZOR_KvlWebMonitorSetup::SetupMonitor(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t method = wd->request->GetMethod();
    if (method == ZOR_HTTP_GET) {
        // Held until the page is built, since ShowForm reads the live monitor throughout.
        ZOR_ScopedLock lock(srv->UserLock());
        ZOR_KvlMonitor* m = FindKnown(srv, wd);
        return m ? ShowForm(srv, wd, m) : 1;
    }
    if (method != ZOR_HTTP_POST) return 1;
    // Spans the lookup, the checks and the save. Only the successful path hands it to
    // SavedRedirect; the error returns just let it go out of scope.
    ZOR_KvlUserChange change(srv->GetController());
    ZOR_KvlMonitor* m = FindKnown(srv, wd);
    if (!m) return 1;
    ZOR_KvlWebMonitorForm posted;
    std::string error;
    // Checked runs only after Read has succeeded, because it applies what was read. The message
    // goes through "%s" so that a percent sign in it is not taken for a conversion.
    if (!posted.Read(wd->request, m, *ZOR_KvlWebMonitorKinds::Find(m->GetType()), &error) ||
        !Checked(posted, m, &error))
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "%s", error.c_str());
    posted.Apply(m);
    return ZOR_KvlWebSrv::SavedRedirect(srv, wd, &change, "setup_monitors?sid=" + std::string(ZOR_KvlWebSrv::Sid(wd)));
}

int ZOR_KvlWebMonitorSetup::ShowForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlMonitor* m) {
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    const char* sid = ZOR_KvlWebSrv::Sid(wd);
    const tagKVL_WEB_MONITOR_KIND& kind = *ZOR_KvlWebMonitorKinds::Find(m->GetType());
    // The script and the body tags go into the top of the page, so they are set before OpenPage.
    if (kind.script) {
        page->AddScript(kind.script, "text/javascript");
        page->SetBodyTags(kind.bodyTags);
    }
    if (!srv->OpenPage(wd, "Configure System Test")) return 0;
    page->AddString("<div style='margin-top: %lupx;' class='caption'>Setup Monitor - %s</div>", kind.captionMargin,
                    T::HName(m->GetName()).c_str());
    page->AddString("<form method='POST' action='setup_monitor?sid=%s&amp;mid=%lu'>", sid, L(m->GetId()));
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='monitor'>");
    page->AddString("<tr><td style='padding-top: 10px;'>%s:</td>",
                    T::H(ZOR_KvlGetMonitorDescription(m->GetType())).c_str());
    page->AddString(
        "<td style='padding-top: 10px'><input type='checkbox' class='menable' name='menable' value='%lu'%s>"
        "Enable Monitor</td></tr>",
        L(m->GetId()), m->IsEnabled() ? " checked='checked'" : "");
    // Called without a null test: every kind shown here must give its addRows, even if only
    // AddPlainRows.
    kind.addRows(page, sid, m);
    page->AddString("</table>");
    page->AddString("<input type=submit value='Save'>");
    page->AddString(
        "<input type='button' value='Details' onClick=\"window.location = 'monitor_details?sid=%s&mid=%lu';\">", sid,
        L(m->GetId()));
    page->AddString("<input type='button' value='Close' onClick=\"window.location = 'setup_monitors?sid=%s';\">", sid);
    page->AddString("</form>");
    return srv->EndPage(wd);
}

int ZOR_KvlWebMonitorSetup::RegAddKey(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    // The form gets one more empty row; nothing is stored until the form is saved.
    std::unique_ptr<ZOR_KvlMonitor> shown;
    {
        // The lock covers just the lookup and the copying; the form is then drawn from the clone,
        // which no other thread sees.
        ZOR_ScopedLock lock(srv->UserLock());
        ZOR_KvlMonitorReg* m = FindReg(srv, wd);
        if (!m) return 1;
        shown.reset(m->Clone());
    }
    auto* reg = static_cast<ZOR_KvlMonitorReg*>(shown.get());
    uint32_t rows = ZOR_KvlWebSrv::UrlNumber(wd, "rows");
    // The URL's "rows" keeps empty rows already on screen. With 3 stored keys and rows=5, six are
    // wanted and three empty ones are added; rows=5000 is capped at 100 and gives 101.
    uint32_t wanted = std::min<uint32_t>(std::max(rows, reg->GetRegKeys()->Count()), kMaxShownKeys) + 1;
    while (reg->GetRegKeys()->Count() < wanted)
        if (!reg->AddKey(0, ""))
            return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Cannot add registry key to monitor - %lu",
                                 L(reg->GetId()));
    return ShowForm(srv, wd, reg);
}

int ZOR_KvlWebMonitorSetup::RegDelKey(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_KvlUserChange change(srv->GetController());
    ZOR_KvlMonitorReg* m = FindReg(srv, wd);
    if (!m) return 1;
    uint32_t mid = m->GetId();
    bool present = false;
    // A missing or malformed number also reads as 0, which is the index of the first key; the flag
    // keeps such a request from deleting that key.
    uint32_t kid = ZOR_KvlWebSrv::UrlNumber(wd, "kid", &present);
    if (!present) return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Cannot get registry key index.");
    auto* keys = m->GetRegKeys();
    auto* it = keys->head;
    // The index is a position in the stored list: 2 removes the third key. Past the end the walk
    // stops at null, nothing is removed and the form is shown again.
    for (uint32_t i = 0; it && i < kid; ++i) it = it->next;
    if (it) keys->RemoveItem(it);
    return ZOR_KvlWebSrv::SavedRedirect(
        srv, wd, &change, "setup_monitor?sid=" + std::string(ZOR_KvlWebSrv::Sid(wd)) + "&mid=" + std::to_string(mid));
}
