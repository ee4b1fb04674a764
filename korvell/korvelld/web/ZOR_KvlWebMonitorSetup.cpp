#include "ZOR_KvlWebMonitorSetup.h"
#include <cstdlib>
#include <string>
#include <vector>
#include "ZOR_ConfigObj.h"
#include "ZOR_HttpRequest.h"
#include "ZOR_HttpResource.h"
#include "ZOR_KvlConfigUser.h"
#include "ZOR_KvlMonitor.h"
#include "ZOR_KvlMonitorDrv.h"
#include "ZOR_KvlMonitorFim.h"
#include "ZOR_KvlMonitorList.h"
#include "ZOR_KvlMonitorPrt.h"
#include "ZOR_KvlMonitorReg.h"
#include "ZOR_KvlMonitorSft.h"
#include "ZOR_KvlWebMonitorPages.h"
#include "ZOR_KvlWebSrv.h"
#include "ZOR_KvlWebText.h"
#include "libkvl.h"

using T = ZOR_KvlWebText;

namespace {

constexpr uint32_t kTextMax = 4096;

unsigned long L(uint32_t value) { return static_cast<unsigned long>(value); }

struct ChangeType {
    uint32_t value;
    const char* label;  // %s: "Drivers" or "Services" for the services monitor
};

const ChangeType kFimTypes[] = {{1, "Detect Created Files"},          {2, "Detect Modified Files"},
                                {1024, "Detect Deleted Files"},       {12, "Detect File Date Changes"},
                                {16, "Detect File Attributes Changes"}, {32, "Detect File Ownership Changes"}};
const ChangeType kDrvTypes[] = {{1, "Detect Created %s"},
                                {2, "Detect Modified %s"},
                                {1024, "Detect Deleted %s"},
                                {64, "Detect %s Status Changes"},
                                {128, "Detect %s Start Type Changes"}};
const ChangeType kRegTypes[] = {{1, "Detect Created Keys and Values"},
                                {2, "Detect Modified Keys and Values"},
                                {1024, "Detect Deleted Keys and Values"}};
const ChangeType kSftTypes[] = {{1, "Detect Installed Software Packages"},
                                {2, "Detect Modified Software Packages"},
                                {1024, "Detect Uninstalled Software Packages"},
                                {256, "Detect Changes in Windows Software Updates"}};
const ChangeType kPrtTypes[] = {{1, "Detect Installed Network Protocols"},
                                {2, "Detect Modified Network Protocols"},
                                {1024, "Detect Uninstalled Network Protocols"}};

const char* const kRootKeys[] = {"HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", "HKEY_CURRENT_CONFIG",
                                 "HKEY_CURRENT_USER", "HKEY_USERS"};

uint32_t Flags(ZOR_KvlMonitor* m) {
    switch (m->GetType()) {
        case 0: return static_cast<ZOR_KvlMonitorFim*>(m)->GetMonitorFlags();
        case 1: return static_cast<ZOR_KvlMonitorDrv*>(m)->GetMonitorFlags();
        case 2: return static_cast<ZOR_KvlMonitorReg*>(m)->GetMonitorFlags();
        case 3: return static_cast<ZOR_KvlMonitorSft*>(m)->GetMonitorFlags();
        case 4: return static_cast<ZOR_KvlMonitorPrt*>(m)->GetMonitorFlags();
        default: return 0;
    }
}

void SetFlags(ZOR_KvlMonitor* m, uint32_t flags) {
    switch (m->GetType()) {
        case 0: static_cast<ZOR_KvlMonitorFim*>(m)->SetMonitorFlags(flags); break;
        case 1: static_cast<ZOR_KvlMonitorDrv*>(m)->SetMonitorFlags(flags); break;
        case 2: static_cast<ZOR_KvlMonitorReg*>(m)->SetMonitorFlags(flags); break;
        case 3: static_cast<ZOR_KvlMonitorSft*>(m)->SetMonitorFlags(flags); break;
        case 4: static_cast<ZOR_KvlMonitorPrt*>(m)->SetMonitorFlags(flags); break;
        default: break;
    }
}

template <size_t N>
void AddChangeTypes(ZOR_HttpPage* page, const ChangeType (&types)[N], uint32_t flags, const char* noun = "") {
    page->AddString("<tr><td valign=top>Detect Changes:</td><td style='padding-bottom: 2px;'><ul class='change_types'>");
    for (const auto& t : types) {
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

// Items joined while the text stays below the limit.
std::string Joined(const std::vector<std::string>& items, const char* sep) {
    std::string text;
    for (const auto& item : items) {
        std::string next = text.empty() ? item : text + sep + item;
        if (next.size() >= kTextMax) break;
        text = next;
    }
    return text;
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

std::vector<std::string> Split(const char* text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = text; *p; ++p) {
        if (*p == sep) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += *p;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

bool Number(ZOR_ConfigObj* form, const char* name, uint32_t* value) {
    const char* text = form->GetField(name);
    if (!text) return false;
    *value = static_cast<uint32_t>(strtoul(text, nullptr, 10));
    return true;
}

void ParseChangeTypes(ZOR_ConfigObj* form, ZOR_KvlMonitor* m) {
    const char* text = form->GetField("change_types");
    uint32_t flags = 0;
    if (text)
        for (const auto& part : Split(text, ' ')) flags |= static_cast<uint32_t>(strtoul(part.c_str(), nullptr, 10));
    SetFlags(m, flags);
}

void ParsePerf(ZOR_ConfigObj* form, ZOR_KvlMonitor* m) {
    uint32_t mode = 0;
    if (Number(form, "perf_mode", &mode)) m->SetPerfMode(mode);
}

int Find(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, uint32_t mid, ZOR_KvlMonitor** m) {
    if (srv->GetUserConfig()->GetMonitorList()->GetMonitor(mid, m) && *m) return 1;
    srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Invalid monitor ID - %lu", L(mid));
    return 0;
}

// The registry monitor "mid"; nullptr after the error box.
ZOR_KvlMonitorReg* FindReg(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, uint32_t mid) {
    ZOR_KvlMonitor* m = nullptr;
    if (!Find(srv, wd, mid, &m)) return nullptr;
    if (m->GetType() == 2) return static_cast<ZOR_KvlMonitorReg*>(m);
    srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Invalid monitor type - %lu", L(m->GetType()));
    return nullptr;
}

}  // namespace

int ZOR_KvlWebMonitorSetup::SetupMonitor(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t mid = ZOR_KvlWebSrv::UrlNumber(wd, "mid");
    uint32_t method = wd->request->GetMethod();
    {
        auto lock = srv->LockUser();
        ZOR_KvlMonitor* m = nullptr;
        if (!Find(srv, wd, mid, &m)) return 1;
        if (m->GetType() > 4)
            return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Invalid monitor type - %lu", L(m->GetType()));
        if (method == ZOR_HTTP_GET) return ShowForm(srv, wd, m);
        if (method != ZOR_HTTP_POST) return 1;
        ZOR_ConfigObj* form = wd->request->GetPostData();
        const char* enable = form->GetField("menable");
        m->SetEnabled(enable && std::to_string(mid) == enable ? 1 : 0);
        switch (m->GetType()) {
            case 0: ParseFimForm(form, m); break;
            case 1: ParseDrvForm(form, m); break;
            case 2: ParseRegForm(form, m); break;
            default: ParseSimpleForm(form, m); break;
        }
    }
    return ZOR_KvlWebMonitorPages::SavedRedirect(srv, wd, "setup_monitors?sid=" + std::string(ZOR_KvlWebSrv::Sid(wd)));
}

int ZOR_KvlWebMonitorSetup::ShowForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlMonitor* m) {
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    const char* sid = ZOR_KvlWebSrv::Sid(wd);
    bool fim = m->GetType() == 0;
    if (fim) {
        page->AddScript("resources/monitor_setup_fim.js", "text/javascript");
        page->SetBodyTags("onLoad=\"monitorFileTypesChanged();\"");
    }
    if (!srv->OpenPage(wd, "Configure System Test")) return 0;
    page->AddString("<div style='margin-top: %lupx;' class='caption'>Setup Monitor - %s</div>", fim ? 50ul : 100ul,
                    T::H(m->GetName()).c_str());
    page->AddString("<form method='POST' action='setup_monitor?sid=%s&amp;mid=%lu'>", sid, L(m->GetId()));
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='monitor'>");
    page->AddString("<tr><td style='padding-top: 10px;'>%s:</td>", T::H(ZOR_KvlGetMonitorDescription(m->GetType())).c_str());
    page->AddString("<td style='padding-top: 10px'><input type='checkbox' class='menable' name='menable' value='%lu'%s>"
                    "Enable Monitor</td></tr>",
                    L(m->GetId()), m->IsEnabled() ? " checked='checked'" : "");
    switch (m->GetType()) {
        case 0: AddFimForm(page, m); break;
        case 1: AddDrvForm(page, m); break;
        case 2: AddRegForm(page, sid, m); break;
        default: AddSimpleForm(page, m); break;
    }
    page->AddString("</table>");
    page->AddString("<input type=submit value='Save'>");
    page->AddString("<input type='button' value='Details' onClick=\"window.location = 'monitor_details?sid=%s&mid=%lu';\">",
                    sid, L(m->GetId()));
    page->AddString("<input type='button' value='Close' onClick=\"window.location = 'setup_monitors?sid=%s';\">", sid);
    page->AddString("</form>");
    return srv->EndPage(wd);
}

void ZOR_KvlWebMonitorSetup::AddFimForm(ZOR_HttpPage* page, ZOR_KvlMonitor* monitor) {
    auto* m = static_cast<ZOR_KvlMonitorFim*>(monitor);
    AddChangeTypes(page, kFimTypes, m->GetMonitorFlags());
    std::vector<std::string> dirs;
    for (auto* it = m->GetInputs()->head; it; it = it->next)
        if (it->GetKey()) dirs.push_back(it->GetKey());
    page->AddString("<tr><td>Monitor Directories:</td><td><input class='mtext' type=text name='mdirs' maxlength=%lu "
                    "value='%s'></td></tr>",
                    L(kTextMax), T::H(Joined(dirs, ";")).c_str());
    page->AddString("<tr><td>Exclude Directories:</td><td><input class='mtext' type=text name='edirs' maxlength=%lu "
                    "value='%s'></td></tr>",
                    L(kTextMax), T::H(Joined(FieldNames(m->GetExcludeDirs()), ";")).c_str());
    AddPerfSelect(page, m->GetPerfMode(), false);
    page->AddString("<tr><td>Monitor File Types:</td><td><select name='mftypes' id='mftypes' class='mselect' "
                    "onChange=\"monitorFileTypesChanged();\">");
    const char* modes[] = {"Monitor System Files", "Monitor All Types of Files", "Monitor Files with Specified Extensions"};
    for (uint32_t i = 0; i < 3; ++i)
        page->AddString("<option value='%lu'%s>%s</option>", L(i), m->GetFileTypesMode() == i ? " selected" : "",
                        modes[i]);
    page->AddString("</select></td></tr>");
    page->AddString("<tr id='extensions_row'><td>List of Extensions:</td><td><input class='mtext' type=text "
                    "name='extensions' maxlength=%lu value='%s'></td></tr>",
                    L(kTextMax), T::H(Joined(FieldNames(m->GetExtensions()), " ")).c_str());
}

void ZOR_KvlWebMonitorSetup::AddDrvForm(ZOR_HttpPage* page, ZOR_KvlMonitor* monitor) {
    auto* m = static_cast<ZOR_KvlMonitorDrv*>(monitor);
    AddChangeTypes(page, kDrvTypes, m->GetMonitorFlags(), m->GetMode() == 11 ? "Drivers" : "Services");
    page->AddString("<tr><td>Monitor Mode:</td><td><select name='mode' id='mode' class='mselect'>");
    page->AddString("<option value='%lu'%s>Monitor Kernel Drivers</option>", 11ul, m->GetMode() == 11 ? " selected" : "");
    page->AddString("<option value='%lu'%s>Monitor System Services</option>", 48ul,
                    m->GetMode() == 48 ? " selected" : "");
    page->AddString("</select></td></tr>");
    AddPerfSelect(page, m->GetPerfMode(), false);
}

void ZOR_KvlWebMonitorSetup::AddRegForm(ZOR_HttpPage* page, const char* sid, ZOR_KvlMonitor* monitor) {
    auto* m = static_cast<ZOR_KvlMonitorReg*>(monitor);
    AddChangeTypes(page, kRegTypes, m->GetMonitorFlags());
    AddPerfSelect(page, m->GetPerfMode(), true);
    uint32_t i = 0;
    for (auto* it = m->GetRegKeys()->head; it; it = it->next, ++i) {
        page->AddString("<tr><td>Registry Key %lu:</td><td><select class='root_key' name='root_key_%lu'>", L(i + 1), L(i));
        for (uint32_t r = 0; r < 5; ++r)
            page->AddString("<option value='%lu'%s>%s</option>", L(r), it->item == r ? " selected" : "", kRootKeys[r]);
        page->AddString("</select>");
        page->AddString("<input class='key_name' type=text name='key_name_%lu' maxlength=%lu value='%s'>", L(i),
                        L(kTextMax), T::H(it->GetKey() ? it->GetKey() : "").c_str());
        if (i == 0)
            page->AddString("<a href='reg_monitor_add_key?sid=%s&amp;mid=%lu'>Add</a>", sid, L(m->GetId()));
        else
            page->AddString("<a href='reg_monitor_del_key?sid=%s&amp;mid=%lu&amp;kid=%lu'>Del</a>", sid, L(m->GetId()),
                            L(i));
        page->AddString("</td></tr>");
    }
    if (i == 0)
        page->AddString("<tr><td></td><td><a href='reg_monitor_add_key?sid=%s&amp;mid=%lu'>Add Registry Key</a></td></tr>",
                        sid, L(m->GetId()));
}

void ZOR_KvlWebMonitorSetup::AddSimpleForm(ZOR_HttpPage* page, ZOR_KvlMonitor* m) {
    if (m->GetType() == 3) AddChangeTypes(page, kSftTypes, Flags(m));
    else AddChangeTypes(page, kPrtTypes, Flags(m));
    AddPerfSelect(page, m->GetPerfMode(), false);
}

void ZOR_KvlWebMonitorSetup::ParseFimForm(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor) {
    auto* m = static_cast<ZOR_KvlMonitorFim*>(monitor);
    if (const char* dirs = form->GetField("mdirs")) {
        m->GetInputs()->Clear();
        for (const auto& dir : Split(dirs, ';')) m->AddDir(dir.c_str());
    }
    if (const char* dirs = form->GetField("edirs")) {
        m->GetExcludeDirs()->Clear();
        for (const auto& dir : Split(dirs, ';')) m->AddExcludeDir(dir.c_str());
    }
    ParsePerf(form, m);
    uint32_t mode = 0;
    if (Number(form, "mftypes", &mode)) m->SetFileTypesMode(mode);
    if (const char* exts = form->GetField("extensions")) {
        m->GetExtensions()->Clear();
        for (auto ext : Split(exts, ' ')) {
            for (char& c : ext) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            m->AddExtension(ext.c_str());
        }
    }
    ParseChangeTypes(form, m);
}

void ZOR_KvlWebMonitorSetup::ParseDrvForm(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor) {
    auto* m = static_cast<ZOR_KvlMonitorDrv*>(monitor);
    uint32_t mode = 0;
    if (Number(form, "mode", &mode)) m->SetMode(mode);
    ParsePerf(form, m);
    ParseChangeTypes(form, m);
}

void ZOR_KvlWebMonitorSetup::ParseRegForm(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor) {
    auto* m = static_cast<ZOR_KvlMonitorReg*>(monitor);
    ParsePerf(form, m);
    uint32_t i = 0;
    for (auto* it = m->GetRegKeys()->head; it; it = it->next, ++i) {
        uint32_t root = 0;
        if (Number(form, ("root_key_" + std::to_string(i)).c_str(), &root)) it->item = root;
        const char* path = form->GetField(("key_name_" + std::to_string(i)).c_str());
        if (path && *path) {
            it->key = std::string(path).substr(0, kTextMax - 1);
            it->hasKey = true;
        }
    }
    ParseChangeTypes(form, m);
}

void ZOR_KvlWebMonitorSetup::ParseSimpleForm(ZOR_ConfigObj* form, ZOR_KvlMonitor* m) {
    ParsePerf(form, m);
    ParseChangeTypes(form, m);
}

int ZOR_KvlWebMonitorSetup::RegAddKey(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t mid = ZOR_KvlWebSrv::UrlNumber(wd, "mid");
    {
        auto lock = srv->LockUser();
        ZOR_KvlMonitorReg* m = FindReg(srv, wd, mid);
        if (!m) return 1;
        if (!m->AddKey(0, ""))
            return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Cannot add registry key to monitor - %lu", L(mid));
    }
    return ZOR_KvlWebMonitorPages::SavedRedirect(
        srv, wd, "setup_monitor?sid=" + std::string(ZOR_KvlWebSrv::Sid(wd)) + "&mid=" + std::to_string(mid));
}

int ZOR_KvlWebMonitorSetup::RegDelKey(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t mid = ZOR_KvlWebSrv::UrlNumber(wd, "mid");
    {
        auto lock = srv->LockUser();
        ZOR_KvlMonitorReg* m = FindReg(srv, wd, mid);
        if (!m) return 1;
        bool present = false;
        uint32_t kid = ZOR_KvlWebSrv::UrlNumber(wd, "kid", &present);
        if (!present) return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Cannot get registry key index.");
        auto* keys = m->GetRegKeys();
        auto* it = keys->head;
        for (uint32_t i = 0; it && i < kid; ++i) it = it->next;
        if (it) keys->RemoveItem(it);
    }
    return ZOR_KvlWebMonitorPages::SavedRedirect(
        srv, wd, "setup_monitor?sid=" + std::string(ZOR_KvlWebSrv::Sid(wd)) + "&mid=" + std::to_string(mid));
}
