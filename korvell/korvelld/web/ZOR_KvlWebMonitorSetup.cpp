#include "web/ZOR_KvlWebMonitorSetup.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include "base/libixo.h"
#include "config/ZOR_ConfigObj.h"
#include "engine/ZOR_KvlUserChange.h"
#include "http/ZOR_HttpRequest.h"
#include "http/ZOR_HttpResource.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlFieldCheck.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorKinds.h"
#include "model/ZOR_KvlMonitorList.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "product/libkvl.h"
#include "text/ZOR_Utf8.h"
#include "web/ZOR_KvlWebMonitorForm.h"
#include "web/ZOR_KvlWebShownText.h"
#include "web/ZOR_KvlWebSrv.h"
#include "web/ZOR_KvlWebText.h"

using T = ZOR_KvlWebText;

namespace {

constexpr uint32_t kTextMax = 4096;

unsigned long L(uint32_t value) { return static_cast<unsigned long>(value); }

const char* const kRootKeys[] = {"HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", "HKEY_CURRENT_CONFIG", "HKEY_CURRENT_USER",
                                 "HKEY_USERS"};

const tagKVL_CHANGE_TYPE kFimTypes[] = {
    {1, "Detect Created Files"},      {2, "Detect Modified Files"},           {1024, "Detect Deleted Files"},
    {12, "Detect File Date Changes"}, {16, "Detect File Attributes Changes"}, {32, "Detect File Ownership Changes"}};
const tagKVL_CHANGE_TYPE kDrvTypes[] = {{1, "Detect Created %s"},
                                        {2, "Detect Modified %s"},
                                        {1024, "Detect Deleted %s"},
                                        {64, "Detect %s Status Changes"},
                                        {128, "Detect %s Start Type Changes"}};
const tagKVL_CHANGE_TYPE kRegTypes[] = {{1, "Detect Created Keys and Values"},
                                        {2, "Detect Modified Keys and Values"},
                                        {1024, "Detect Deleted Keys and Values"}};
const tagKVL_CHANGE_TYPE kSftTypes[] = {{1, "Detect Installed Software Packages"},
                                        {2, "Detect Modified Software Packages"},
                                        {1024, "Detect Uninstalled Software Packages"},
                                        {256, "Detect Changes in Windows Software Updates"}};
const tagKVL_CHANGE_TYPE kPrtTypes[] = {{1, "Detect Installed Network Protocols"},
                                        {2, "Detect Modified Network Protocols"},
                                        {1024, "Detect Uninstalled Network Protocols"}};

void AddChangeTypes(ZOR_HttpPage* page, ZOR_KvlMonitor* m, const char* noun = "") {
    const tagKVL_WEB_MONITOR_KIND* kind = ZOR_KvlWebMonitorSetup::Kind(m->GetType());
    uint32_t flags = ZOR_KvlWebMonitorForm::GetFlags(m);
    page->AddString(
        "<tr><td valign=top>Detect Changes:</td><td style='padding-bottom: 2px;'><ul class='change_types'>");
    for (size_t i = 0; i < kind->changeTypeCount; ++i) {
        const auto& t = kind->changeTypes[i];
        // The date box stands for two bits: ticked when either is set.
        bool on = t.value == 12 ? (flags & 12) != 0 : (flags & t.value) == t.value;
        char label[ZOR_NAME_SIZE];
        snprintf(label, sizeof label, t.label, noun);
        page->AddString("<li><input name='change_types' type='checkbox' value='%lu'%s>%s</li>", L(t.value),
                        on ? " checked='checked'" : "", label);
    }
    page->AddString("</ul></td></tr>");
}

void AddPerfSelect(ZOR_HttpPage* page, uint32_t mode, bool wide) {
    page->AddString(wide ? "<tr><td>Performance Mode:</td><td><select name='perf_mode' class='mselect' "
                           "style='width: 418px;'>"
                         : "<tr><td>Performance Mode:</td><td><select name='perf_mode' class='mselect'>");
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
void AddListFields(ZOR_HttpPage* page, const char* name, const std::vector<std::string>& shown, char sep) {
    using Form = ZOR_KvlWebMonitorForm;
    struct Text {
        std::string text;
        size_t posted = 0;
        bool goesOn = false;
    };
    std::vector<Text> texts;
    for (const auto& item : shown) {
        std::string one = Form::ShownList({item}, sep);
        size_t posted = ZOR_KvlWebShownText::AsPosted(one).size();
        if (!texts.empty() && texts.back().posted + 1 + posted <= kTextMax) {
            texts.back().text += sep + one;
            texts.back().posted += 1 + posted;
            continue;
        }
        // By characters (an invalid byte posts as three), never inside one.
        texts.push_back({});
        for (size_t i = 0; i < one.size();) {
            size_t len = std::max<size_t>(1, ZOR_Utf8SequenceLength(one, i));
            std::string piece = one.substr(i, len);
            size_t size = ZOR_KvlWebShownText::AsPosted(piece).size();
            if (texts.back().posted + size > kTextMax) texts.push_back({"", 0, true});
            texts.back().text += piece;
            texts.back().posted += size;
            i += len;
        }
    }
    if (texts.empty() || texts.back().posted > kTextMax / 2) texts.push_back({});
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string field = i == 0 ? std::string(name) : std::string(name) + "_" + std::to_string(i);
        page->AddString("%s<input class='mtext' type=text name='%s' maxlength=%lu value='%s'>", i ? "<br>" : "",
                        field.c_str(), L(kTextMax), T::H(texts[i].text).c_str());
        if (texts[i].goesOn)
            page->AddString("<input type=hidden name='%s' value='1'>", Form::GoesOnField(field).c_str());
    }
}

std::vector<std::string> FieldNames(ZOR_ConfigObj* obj) {
    std::vector<std::string> names;
    uint32_t count = obj->GetFieldCount();
    for (uint32_t i = 0; i < count; ++i) {
        ZOR_Field* field = nullptr;
        if (obj->GetFieldByIndex(i, &field) && field && field->GetName()) names.push_back(field->GetName());
    }
    return names;
}

// The keys that stay as stored are left out of the check (a key just added
// waits for its path).
void LeaveOutKeptKeys(ZOR_KvlMonitorReg* edited, ZOR_KvlMonitorReg* stored) {
    auto* keys = edited->GetRegKeys();
    auto* was = stored->GetRegKeys()->head;
    for (auto* it = keys->head; it && was; was = was->next) {
        auto* next = it->next;
        if (it->item == was->item && it->key == was->key) keys->RemoveItem(it);
        it = next;
    }
}

// The registry monitor "mid"; nullptr after the error box.
ZOR_KvlMonitorReg* FindReg(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_KvlMonitor* m = srv->FindMonitor(wd);
    if (!m) return nullptr;
    if (m->GetType() == KVL_MONITOR_REG) return static_cast<ZOR_KvlMonitorReg*>(m);
    srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Invalid monitor type - %lu", L(m->GetType()));
    return nullptr;
}

}  // namespace

// The field checks of the command port, on a copy that has what was posted;
// a form that changes nothing passes as the monitor is (a new monitor waits
// for its folder disabled).
bool ZOR_KvlWebMonitorSetup::Checked(const ZOR_KvlWebMonitorForm& posted, ZOR_KvlMonitor* m, std::string* error) {
    std::unique_ptr<ZOR_KvlMonitor> edited(m->Clone());
    if (!edited) {
        *error = "Cannot update monitor object.";
        return false;
    }
    posted.Apply(edited.get());
    ZOR_ConfigObj before("Monitor"), after("Monitor");
    if (m->Serialize(&before) && edited->Serialize(&after) && before.IsEqual(&after)) return true;
    if (m->GetType() == KVL_MONITOR_REG)
        LeaveOutKeptKeys(static_cast<ZOR_KvlMonitorReg*>(edited.get()), static_cast<ZOR_KvlMonitorReg*>(m));
    return ZOR_KvlFieldCheck::Monitor(edited.get(), error) == 1 &&
           ZOR_KvlFieldCheck::MonitorFolders(edited.get(), error) == 1;
}

// The monitor "mid" of a known kind; nullptr after the error box.
ZOR_KvlMonitor* ZOR_KvlWebMonitorSetup::FindKnown(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_KvlMonitor* m = srv->FindMonitor(wd);
    if (!m || Kind(m->GetType())) return m;
    srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Invalid monitor type - %lu", L(m->GetType()));
    return nullptr;
}

int ZOR_KvlWebMonitorSetup::SetupMonitor(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t method = wd->request->GetMethod();
    if (method == ZOR_HTTP_GET) {
        auto lock = srv->LockUser();
        ZOR_KvlMonitor* m = FindKnown(srv, wd);
        return m ? ShowForm(srv, wd, m) : 1;
    }
    if (method != ZOR_HTTP_POST) return 1;
    ZOR_KvlUserChange change(srv->GetController());
    ZOR_KvlMonitor* m = FindKnown(srv, wd);
    if (!m) return 1;
    ZOR_KvlWebMonitorForm posted;
    std::string error;
    if (!posted.Read(wd->request, m, *Kind(m->GetType()), &error) || !Checked(posted, m, &error))
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "%s", error.c_str());
    posted.Apply(m);
    return ZOR_KvlWebSrv::SavedRedirect(srv, wd, &change, "setup_monitors?sid=" + std::string(ZOR_KvlWebSrv::Sid(wd)));
}

int ZOR_KvlWebMonitorSetup::ShowForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlMonitor* m) {
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    const char* sid = ZOR_KvlWebSrv::Sid(wd);
    const tagKVL_WEB_MONITOR_KIND& kind = *Kind(m->GetType());
    if (kind.script) {
        page->AddScript(kind.script, "text/javascript");
        page->SetBodyTags(kind.bodyTags);
    }
    if (!srv->OpenPage(wd, "Configure System Test")) return 0;
    page->AddString("<div style='margin-top: %lupx;' class='caption'>Setup Monitor - %s</div>", kind.captionMargin,
                    T::H(m->GetName()).c_str());
    page->AddString("<form method='POST' action='setup_monitor?sid=%s&amp;mid=%lu'>", sid, L(m->GetId()));
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='monitor'>");
    page->AddString("<tr><td style='padding-top: 10px;'>%s:</td>",
                    T::H(ZOR_KvlGetMonitorDescription(m->GetType())).c_str());
    page->AddString(
        "<td style='padding-top: 10px'><input type='checkbox' class='menable' name='menable' value='%lu'%s>"
        "Enable Monitor</td></tr>",
        L(m->GetId()), m->IsEnabled() ? " checked='checked'" : "");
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

namespace {

void AddFimRows(ZOR_HttpPage* page, const char* /*sid*/, ZOR_KvlMonitor* monitor) {
    auto* m = static_cast<ZOR_KvlMonitorFim*>(monitor);
    AddChangeTypes(page, m);
    std::vector<std::string> dirs;
    for (auto* it = m->GetInputs()->head; it; it = it->next)
        if (it->GetKey()) dirs.push_back(it->GetKey());
    page->AddString("<tr><td>Monitor Directories:</td><td>");
    AddListFields(page, "mdirs", dirs, ';');
    page->AddString("</td></tr>");
    page->AddString("<tr><td>Exclude Directories:</td><td>");
    AddListFields(page, "edirs", FieldNames(m->GetExcludeDirs()), ';');
    page->AddString("</td></tr>");
    AddPerfSelect(page, m->GetPerfMode(), false);
    page->AddString(
        "<tr><td>Monitor File Types:</td><td><select name='mftypes' id='mftypes' class='mselect' "
        "onChange=\"monitorFileTypesChanged();\">");
    const char* modes[] = {"Monitor System Files", "Monitor All Types of Files",
                           "Monitor Files with Specified Extensions"};
    for (uint32_t i = 0; i < 3; ++i)
        page->AddString("<option value='%lu'%s>%s</option>", L(i), m->GetFileTypesMode() == i ? " selected" : "",
                        modes[i]);
    page->AddString("</select></td></tr>");
    page->AddString("<tr id='extensions_row'><td>List of Extensions:</td><td>");
    AddListFields(page, "extensions", FieldNames(m->GetExtensions()), ' ');
    page->AddString("</td></tr>");
    page->AddString("<tr><td>Signature Type:</td><td><select name='sig_type' class='mselect'>");
    for (uint32_t i = ZOR_SIGNATURE_SHA256; i <= ZOR_SIGNATURE_MD5; ++i)
        page->AddString("<option value='%lu'%s>%s</option>", L(i), m->GetSignatureType() == i ? " selected" : "",
                        ZOR_GetSignatureName(i));
    page->AddString("</select></td></tr>");
    page->AddString(
        "<tr><td>Change Limit:</td><td><input type='checkbox' name='use_max_change' value='1'%s>"
        "Use Change Limit <input class='mnumber' type=text name='max_change' maxlength=10 value='%lu'>"
        "</td></tr>",
        m->GetUseMaxChange() ? " checked='checked'" : "", L(m->GetMaxChange()));
}

void AddDrvRows(ZOR_HttpPage* page, const char* /*sid*/, ZOR_KvlMonitor* monitor) {
    auto* m = static_cast<ZOR_KvlMonitorDrv*>(monitor);
    const bool drivers = m->GetMode() == KVL_DRV_MODE_DRIVERS;
    AddChangeTypes(page, m, drivers ? "Drivers" : "Services");
    page->AddString("<tr><td>Monitor Mode:</td><td><select name='mode' id='mode' class='mselect'>");
    page->AddString("<option value='%lu'%s>Monitor Kernel Drivers</option>",
                    static_cast<unsigned long>(KVL_DRV_MODE_DRIVERS), drivers ? " selected" : "");
    page->AddString("<option value='%lu'%s>Monitor System Services</option>",
                    static_cast<unsigned long>(KVL_DRV_MODE_SERVICES),
                    m->GetMode() == KVL_DRV_MODE_SERVICES ? " selected" : "");
    page->AddString("</select></td></tr>");
    AddPerfSelect(page, m->GetPerfMode(), false);
}

void AddRegRows(ZOR_HttpPage* page, const char* sid, ZOR_KvlMonitor* monitor) {
    auto* m = static_cast<ZOR_KvlMonitorReg*>(monitor);
    AddChangeTypes(page, m);
    AddPerfSelect(page, m->GetPerfMode(), true);
    uint32_t i = 0;
    for (auto* it = m->GetRegKeys()->head; it; it = it->next, ++i) {
        page->AddString("<tr><td>Registry Key %lu:</td><td><select class='root_key' name='root_key_%lu'>", L(i + 1),
                        L(i));
        for (uint32_t r = 0; r < 5; ++r)
            page->AddString("<option value='%lu'%s>%s</option>", L(r), it->item == r ? " selected" : "", kRootKeys[r]);
        page->AddString("</select>");
        page->AddString("<input class='key_name' type=text name='key_name_%lu' maxlength=%lu value='%s'>", L(i),
                        L(kTextMax), T::H(it->GetKey() ? it->GetKey() : "").c_str());
        if (i == 0) page->AddString("<a href='reg_monitor_add_key?sid=%s&amp;mid=%lu'>Add</a>", sid, L(m->GetId()));
        else
            page->AddString("<a href='reg_monitor_del_key?sid=%s&amp;mid=%lu&amp;kid=%lu'>Del</a>", sid, L(m->GetId()),
                            L(i));
        page->AddString("</td></tr>");
    }
    if (i == 0)
        page->AddString(
            "<tr><td></td><td><a href='reg_monitor_add_key?sid=%s&amp;mid=%lu'>Add Registry Key</a></td></tr>", sid,
            L(m->GetId()));
}

// A kind with no fields beside the change types and the performance mode.
void AddSimpleRows(ZOR_HttpPage* page, const char* /*sid*/, ZOR_KvlMonitor* m) {
    AddChangeTypes(page, m);
    AddPerfSelect(page, m->GetPerfMode(), false);
}

using Form = ZOR_KvlWebMonitorForm;

constexpr tagKVL_WEB_MONITOR_KIND kWebKinds[] = {
    {KVL_MONITOR_FIM, kFimTypes, std::size(kFimTypes), "resources/monitor_setup_fim.js",
     "onLoad=\"monitorFileTypesChanged();\"", 50, &AddFimRows, &Form::ReadFim, &Form::ApplyFim},
    {KVL_MONITOR_DRV, kDrvTypes, std::size(kDrvTypes), nullptr, nullptr, 100, &AddDrvRows, &Form::ReadDrv,
     &Form::ApplyDrv},
    {KVL_MONITOR_REG, kRegTypes, std::size(kRegTypes), nullptr, nullptr, 100, &AddRegRows, &Form::ReadReg,
     &Form::ApplyReg},
    {KVL_MONITOR_SFT, kSftTypes, std::size(kSftTypes), nullptr, nullptr, 100, &AddSimpleRows, nullptr, nullptr},
    {KVL_MONITOR_PRT, kPrtTypes, std::size(kPrtTypes), nullptr, nullptr, 100, &AddSimpleRows, nullptr, nullptr},
};
static_assert(ZOR_KvlMonitorKinds::OneRowEach(kWebKinds, &tagKVL_WEB_MONITOR_KIND::type), "one row per monitor type");

}  // namespace

const tagKVL_WEB_MONITOR_KIND* ZOR_KvlWebMonitorSetup::Kind(uint32_t type) {
    return type < std::size(kWebKinds) ? &kWebKinds[type] : nullptr;
}

int ZOR_KvlWebMonitorSetup::RegAddKey(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_KvlUserChange change(srv->GetController());
    ZOR_KvlMonitorReg* m = FindReg(srv, wd);
    if (!m) return 1;
    uint32_t mid = m->GetId();
    if (!m->AddKey(0, ""))
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Cannot add registry key to monitor - %lu", L(mid));
    return ZOR_KvlWebSrv::SavedRedirect(
        srv, wd, &change, "setup_monitor?sid=" + std::string(ZOR_KvlWebSrv::Sid(wd)) + "&mid=" + std::to_string(mid));
}

int ZOR_KvlWebMonitorSetup::RegDelKey(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_KvlUserChange change(srv->GetController());
    ZOR_KvlMonitorReg* m = FindReg(srv, wd);
    if (!m) return 1;
    uint32_t mid = m->GetId();
    bool present = false;
    uint32_t kid = ZOR_KvlWebSrv::UrlNumber(wd, "kid", &present);
    if (!present) return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Cannot get registry key index.");
    auto* keys = m->GetRegKeys();
    auto* it = keys->head;
    for (uint32_t i = 0; it && i < kid; ++i) it = it->next;
    if (it) keys->RemoveItem(it);
    return ZOR_KvlWebSrv::SavedRedirect(
        srv, wd, &change, "setup_monitor?sid=" + std::string(ZOR_KvlWebSrv::Sid(wd)) + "&mid=" + std::to_string(mid));
}
