/*
 * Builds the web pages that list, add, show, enable, disable and delete monitors, working directly
 * on the live objects of the user configuration. Handlers that read take the user lock, and copy
 * what they need when the page is written after the lock is gone. Handlers that change something,
 * except DeleteMonitor, open a ZOR_KvlUserChange, edit the lists or monitors under it and hand it
 * to SavedRedirect. DeleteMonitor goes through the controller under the client-0 lock instead. A
 * pointer to a monitor must not outlive the lock or change it was found under, so ids and names
 * are carried across.
 */
#include "web/pages/ZOR_KvlWebMonitorPages.h"
#include <algorithm>
#include <string>
#include <vector>
#include "checks/ZOR_KvlFieldCheck.h"
#include "core/ZOR_ReportCapture.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "engine/ZOR_KvlUserChange.h"
#include "http/ZOR_HttpRequest.h"
#include "http/ZOR_HttpResource.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorKinds.h"
#include "model/ZOR_KvlMonitorList.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "model/ZOR_KvlPeriodicJobs.h"
#include "product/libkvl.h"
#include "text/ZOR_ShownName.h"
#include "web/ZOR_KvlWebController.h"
#include "web/ZOR_KvlWebSrv.h"
#include "web/ZOR_KvlWebText.h"

using T = ZOR_KvlWebText;

namespace {

// Upper bound, itself excluded, for the joined text that PeriodicTests collects for one monitor,
// separators counted.
constexpr size_t kMaxTestsText = 4096;
// The length given to T::Short for the joined names. The separators are part of that text, so they
// use up some of it.
constexpr uint32_t kShownTests = 32;
// Used both to count lengths and to find the separators again, so PeriodicTests and
// PeriodicTestsCell must join with the same text.
const std::string kBreak = "<br>";

// The page text is built with %lu, which needs an unsigned long argument. uint32_t can be a
// different type, and variable arguments are not converted to fit the format.
unsigned long L(uint32_t value) { return static_cast<unsigned long>(value); }

// The three texts go into the markup unescaped, so value and command are literals at the call
// sites. The result is ready HTML and is passed as a "%s" argument, never as the format.
std::string Button(const char* value, const char* command, const char* sid) {
    return std::string("<input type='button' value='") + value + "' onClick=\"window.location = '" + command +
           "?sid=" + sid + "';\">";
}

}  // namespace

// A job refers to its monitors by name, as fields of its monitor object, so the match is by name
// and not by id. The jobs are visited in list order, and the names come back in that order.
std::vector<std::string> ZOR_KvlWebMonitorPages::PeriodicTests(ZOR_KvlWebSrv* srv, const char* monitorName) {
    std::vector<std::string> names;
    size_t length = 0;
    for (auto* it = srv->GetUserConfig()->GetPeriodicJobs()->head; it; it = it->next) {
        ZOR_KvlPeriodicJob* job = it->item;
        ZOR_Field* field = nullptr;
        if (!job->GetMonitors()->GetFieldByName(monitorName, &field) || !field) continue;
        std::string entry = ZOR_ShownName(job->GetJobName()) + (job->IsEnabled() ? "" : " (Disabled)");
        // The first name has no separator before it. For "abc" and then "de (Disabled)" the counts
        // are 3 and 4 + 13 = 17, which gives 20 for the joined text.
        size_t added = entry.size() + (names.empty() ? 0 : kBreak.size());
        // A name that does not fit is skipped, but the walk goes on, so a shorter one may still
        // get in. At length 4000 a name of 100 characters would give 4104 and is left out, while a
        // later one of 50 gives 4054 and is kept.
        if (length + added >= kMaxTestsText) continue;
        length += added;
        names.push_back(entry);
    }
    return names;
}

// Shortening has to happen before escaping, or it could cut an entity in half. The method
// therefore shortens the plain text, works out which ends of it survived, and escapes those ends
// piece by piece.
std::string ZOR_KvlWebMonitorPages::PeriodicTestsCell(const std::vector<std::string>& names) {
    if (names.empty()) return "Not Configured";
    // The names joined by "<br>" are shortened as one text; the shown pieces
    // of the names are escaped, the separators stay line breaks.
    std::string raw;
    // Marks where a real separator starts. A test name that itself contains "<br>" is not marked,
    // so it is escaped like other text.
    std::vector<bool> breakAt;
    for (const auto& name : names) {
        if (!raw.empty()) {
            breakAt.resize(raw.size() + kBreak.size(), false);
            // Only the first character of a separator is marked: "A" and "B" give "A<br>B" with
            // the mark at index 1 alone.
            breakAt[raw.size()] = true;
            raw += kBreak;
        }
        raw += name;
        // Keeps breakAt as long as raw, so piece can look up every index of raw.
        breakAt.resize(raw.size(), false);
    }
    std::string shown = T::Short(raw.c_str(), kShownTests);
    // shown is raw, or a head of raw, "..." and a tail of raw.
    size_t head = raw.size(), tail = raw.size();
    if (shown != raw) {
        head = std::string::npos;
        // Tries the longest possible head first and counts down to 0; the "+ 1" and "h-- > 0" do
        // this without an unsigned index passing below zero. For raw "abcdefghij" shown as
        // "abc...ij", h runs 5, 4, 3. At 3 the dots match, tailLen is 8 - 3 - 3 = 2, and so head
        // is 3 and tail is 8.
        for (size_t h = std::min(shown.size() >= 3 ? shown.size() - 3 : 0, raw.size()) + 1; h-- > 0;) {
            // Wraps to a huge number when shown has fewer than three characters. That does no
            // harm, because the comparison with "..." is evaluated first and fails then.
            size_t tailLen = shown.size() - h - 3;
            if (shown.compare(h, 3, "...") == 0 && raw.compare(0, h, shown, 0, h) == 0 && tailLen <= raw.size() &&
                raw.compare(raw.size() - tailLen, tailLen, shown, h + 3, tailLen) == 0) {
                head = h;
                tail = raw.size() - tailLen;
                break;
            }
        }
        // The shortened text did not have the expected form, so its separators cannot be located.
        // It is escaped as a whole, and a "<br>" in it shows as plain text.
        if (head == std::string::npos) return T::H(shown);
    }
    // Turns raw from index from up to, but not including, to into HTML: plain text is gathered and
    // escaped at each separator, and the separators are copied as markup.
    auto piece = [&](size_t from, size_t to) {
        std::string out, text;
        for (size_t i = from; i < to; ++i) {
            // A separator counts only when it lies wholly inside the range. If the head ends in
            // "<b", or the tail begins with "r>", that remnant is escaped as text instead of
            // leaving a broken tag.
            if (breakAt[i] && i + kBreak.size() <= to) {
                out += T::H(text) + kBreak;
                text.clear();
                // The loop's own ++i supplies the last of the separator's four characters.
                i += kBreak.size() - 1;
                continue;
            }
            text += raw[i];
        }
        return out + T::H(text);
    };
    if (head == raw.size()) return piece(0, raw.size());
    return piece(0, head) + "..." + piece(tail, raw.size());
}

// The lock covers just the list. The toolbar is written after it, from the count taken inside,
// which by then only decides which buttons to offer.
int ZOR_KvlWebMonitorPages::SetupMonitors(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    if (!srv->OpenPage(wd, "Configure System Tests")) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    const char* sid = ZOR_KvlWebSrv::Sid(wd);
    page->AddString("<div style='margin-top: 100px;' class='caption'>Configure System Tests</div>");
    uint32_t count = 0;
    {
        // Held for the whole table, because the rows read live monitors and PeriodicTests requires
        // this lock.
        ZOR_ScopedLock lock(srv->UserLock());
        ZOR_KvlMonitorList* list = srv->GetUserConfig()->GetMonitorList();
        // Counted in a pass of its own, since RowClass needs the total from the first row on.
        for (auto* it = list->head; it; it = it->next) ++count;
        if (count == 0) {
            srv->InfoBox(wd, ZOR_KvlWebSrv::kListBoxMargin, 0, "No system tests configured.");
        } else {
            page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='tests'>");
            page->AddString(
                "<tr><th width=250>Monitor</th><th width=80>Status</th><th>Periodic Tests</th>"
                "<th width=120>Commands</th></tr>");
            uint32_t i = 0;
            for (auto* it = list->head; it; it = it->next, ++i) {
                ZOR_KvlMonitor* m = it->item;
                // Walks the whole periodic job list once for each monitor, so the time under the
                // lock grows with monitors times jobs.
                std::string shown = PeriodicTestsCell(PeriodicTests(srv, m->GetName()));
                // shown is finished HTML with its line breaks. Escaping it again would print the
                // "<br>" as text.
                page->AddString(
                    "<tr class='%s'><td valign=top><a class='nf' href='setup_monitor?sid=%s&mid=%lu'>%s"
                    "</td><td valign=top>%s</td><td valign=top>%s</td><td valign=top>",
                    T::RowClass(i, count, "qzr"), sid, L(m->GetId()), T::HShortName(m->GetName(), 32).c_str(),
                    m->IsEnabled() ? "Enabled" : "Disabled", shown.c_str());
                if (m->IsEnabled())
                    page->AddString("<a class='nf' href='disable_monitor?sid=%s&mid=%lu'>Disable</a>", sid,
                                    L(m->GetId()));
                else
                    page->AddString("<a class='nf' href='enable_monitor?sid=%s&mid=%lu'>Enable</a>", sid,
                                    L(m->GetId()));
                page->AddString("<a class='nf' href='delete_monitor?sid=%s&mid=%lu'>Delete</a>", sid, L(m->GetId()));
                page->AddString("</td></tr>");
            }
            page->AddString("</table>");
        }
    }
    page->AddString("<div class='toolbar'>");
    page->AddString("%s", Button("Add", "add_monitor", sid).c_str());
    if (count) {
        page->AddString("%s", Button("Enable All", "enable_monitors", sid).c_str());
        page->AddString("%s", Button("Disable All", "disable_monitors", sid).c_str());
        page->AddString("%s", Button("Delete All", "delete_monitors", sid).c_str());
        page->AddString("%s", Button("Periodic Tests", "periodic_tests", sid).c_str());
    } else {
        page->AddString("%s", Button("Init Default Configuration", "init", sid).c_str());
    }
    page->AddString("%s", Button("Close", "settings", sid).c_str());
    page->AddString("</div>");
    return srv->EndPage(wd);
}

int ZOR_KvlWebMonitorPages::ShowAddForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    if (!srv->OpenPage(wd, "Add System Monitor")) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    page->AddString("<form method='POST' action='add_monitor?sid=%s'>", ZOR_KvlWebSrv::Sid(wd));
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='dialog'>");
    page->AddString("<tr><th>Add System Monitor</th></tr>");
    // The percent sign comes in through %c because the first argument is a format, where a bare
    // "%" would begin a conversion.
    page->AddString("<tr><td><table border=0 padding=0 cellpadding=0 cellspacing=0 width=100%c class='dialog_data'>",
                    '%');
    page->AddString("<tr><td>Monitor Type:</td><td><select name='monitor_type' style='width: 204px;'>");
    // The option value is the type number in decimal, the form in which AddMonitor parses it back.
    for (uint32_t type : ZOR_KvlMonitorKinds::WebOrder())
        page->AddString("<option value='%lu'>%s</option>", L(type), T::H(ZOR_KvlGetMonitorDescriptionEx(type)).c_str());
    page->AddString("</select></td></tr>");
    page->AddString(
        "<tr><td>Monitor Name:</td><td><input type='text' class='entry' name='monitor_name' maxlength=64>"
        "</td></tr>");
    page->AddString("</table></td></tr>");
    page->AddString("</table>");
    page->AddString("<input type=submit value='Add'>");
    page->AddString("<input type='button' value='Cancel' onClick=\"history.go(-1);\">");
    page->AddString("</form>");
    return srv->EndPage(wd);
}

// The name is checked before the change is opened; the duplicate test and the add then run under
// that one change. A method other than GET or POST returns 1 without doing anything.
int ZOR_KvlWebMonitorPages::AddMonitor(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t method = wd->request->GetMethod();
    if (method == ZOR_HTTP_GET) return ShowAddForm(srv, wd);
    if (method != ZOR_HTTP_POST) return 1;
    ZOR_ConfigObj* form = wd->request->GetPostData();
    const char* name = form->GetField("monitor_name");
    if (!name || !*name) return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Monitor name is empty");
    // GetField gives a C string that ends at the first NUL, so without this test a cut name would
    // be checked and stored.
    if (wd->request->HasNulInField("monitor_name"))
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Monitor name must not contain NUL characters.");
    // Kept whole or refused, as every front end does.
    std::string monitorName = name;
    std::string message;
    if (!ZOR_KvlFieldCheck::Name("Monitor", monitorName, &message))
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "%s", message.c_str());
    const char* typeText = form->GetField("monitor_type");
    char* end = nullptr;
    // Parsed in 64 bits, with 0xFFFFFFFF standing for "no valid type". "12" gives 12. A missing or
    // empty field leaves end null, "12x" leaves end at the "x", and a number too large for
    // strtoull comes back as its maximum; the next line turns these three into the marker.
    unsigned long long type = typeText && *typeText ? strtoull(typeText, &end, 10) : 0xFFFFFFFFull;
    if (!end || *end || type >= 0xFFFFFFFFull) type = 0xFFFFFFFFull;
    uint32_t id = ZOR_INVALID_ID;
    ZOR_KvlUserChange change(srv->GetController());
    ZOR_KvlMonitorList* list = srv->GetUserConfig()->GetMonitorList();
    if (list->IsMonitorExists(monitorName.c_str()))
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "The specified monitor name is already in use.");
    // Reported only after the name test, so a form with both mistakes gets the message about the
    // name.
    if (type == 0xFFFFFFFFull) return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Invalid monitor type");
    // Has to exist before AddMonitor runs, so that RefusalBox can be given what was reported
    // during the call.
    ZOR_ReportCapture reported(ZOR_LEVEL_DEBUG);
    if (!list->AddMonitor(monitorName.c_str(), static_cast<uint32_t>(type), &id))
        return srv->RefusalBox(wd, "Cannot add monitor", reported);
    ZOR_KvlMonitor* monitor = nullptr;
    // A new monitor starts disabled. SetOne and SetAll enable it only once MonitorHasFolder
    // accepts it.
    if (list->GetMonitor(id, &monitor) && monitor) monitor->SetEnabled(0);
    return ZOR_KvlWebSrv::SavedRedirect(
        srv, wd, &change, "setup_monitor?sid=" + std::string(ZOR_KvlWebSrv::Sid(wd)) + "&mid=" + std::to_string(id));
}

// Everything shown is copied into locals inside the locked block, so the page is written without
// holding either lock.
int ZOR_KvlWebMonitorPages::MonitorDetails(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t mid = ZOR_INVALID_ID;
    std::string name, updateDate, updateStatus;
    uint32_t type = 0, lastTask = ZOR_INVALID_ID;
    int enabled = 0;
    bool hasTask = false;
    char status[ZOR_NAME_SIZE] = {};
    uint32_t taskStatus = 0, changes = 0, errors = 0;
    {
        // The tasks lock is taken before the user lock. Code that needs both must keep this order,
        // or two threads could each wait for the lock the other holds.
        ZOR_ScopedLock tasks(srv->GetTaskManager()->TasksLock());
        ZOR_ScopedLock lock(srv->UserLock());
        ZOR_KvlMonitor* m = srv->FindMonitor(wd);
        if (!m) return 1;
        mid = m->GetId();
        name = m->GetName();
        updateDate = m->GetUpdateDate();
        updateStatus = m->GetUpdateStatus();
        type = m->GetType();
        enabled = m->IsEnabled();
        lastTask = m->GetLastTaskId();
        // A remembered id need not have a task any more. The four task rows are then left out,
        // while the id itself is still shown as the last task.
        ZOR_KvlTask* task = lastTask == ZOR_INVALID_ID ? nullptr : srv->GetTaskManager()->FindTask(lastTask);
        if (task) {
            hasTask = true;
            task->BuildStatusString(status, sizeof status);
            taskStatus = task->GetStatus();
            changes = task->GetChangeCount();
            errors = task->GetErrorCount();
        }
    }
    if (!srv->OpenPage(wd, "Monitor Details")) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    page->AddString("<div style='margin-top: 100px;' class='caption'>%s - Monitor Details</div>",
                    T::HName(name).c_str());
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='details'>");
    page->AddString("<tr><td style='padding-top: 8px;'>Monitor ID:</td><td style='padding-top: 8px;'>%lu</td></tr>",
                    L(mid));
    page->AddString("<tr><td>Monitor Enabled:</td><td>%s</td></tr>", enabled ? "Yes" : "No");
    page->AddString("<tr><td>Monitor Type:</td><td>%s</td></tr>", T::H(ZOR_KvlGetMonitorDescriptionEx(type)).c_str());
    page->AddString("<tr><td>Update Date:</td><td>%s</td></tr>", T::H(updateDate).c_str());
    page->AddString("<tr><td>Update Status:</td><td>%s</td></tr>", T::H(updateStatus).c_str());
    if (hasTask) {
        page->AddString("<tr><td>Status String:</td><td>%s</td></tr>", T::H(status).c_str());
        page->AddString("<tr><td>Task Status:</td><td>%lu</td></tr>", L(taskStatus));
        page->AddString("<tr><td>Change Count:</td><td>%lu</td></tr>", L(changes));
        page->AddString("<tr><td>Error Count:</td><td>%lu</td></tr>", L(errors));
    }
    std::string last = lastTask == ZOR_INVALID_ID ? "NA" : std::to_string(lastTask);
    page->AddString(
        "<tr><td style='padding-bottom: 8px;'>Last Task ID:</td><td style='padding-bottom: 8px;'>%s"
        "</td></tr>",
        last.c_str());
    page->AddString("</table>");
    page->AddString("<input type='button' value='Close' onClick=\"history.go(-1);\">");
    return srv->EndPage(wd);
}

// The folder is checked only for enabling, so disabling cannot be refused for it. The check comes
// before SetEnabled, so a refusal leaves the monitor as it was.
int ZOR_KvlWebMonitorPages::SetOne(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, int enabled) {
    ZOR_KvlUserChange change(srv->GetController());
    ZOR_KvlMonitor* m = srv->FindMonitor(wd);
    if (!m) return 1;
    std::string error;
    if (enabled && !ZOR_KvlFieldCheck::MonitorHasFolder(m, &error))
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "%s", error.c_str());
    m->SetEnabled(enabled);
    return ZOR_KvlWebSrv::SavedRedirect(srv, wd, &change, "setup_monitors?sid=" + std::string(ZOR_KvlWebSrv::Sid(wd)));
}

// Monitors without a folder are passed over with no message, hence the null error argument. With
// three monitors of which the second has no folder, "enable all" sets the first and third and
// still redirects as a success.
int ZOR_KvlWebMonitorPages::SetAll(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, int enabled) {
    ZOR_KvlUserChange change(srv->GetController());
    // One that cannot run stays disabled.
    for (auto* it = srv->GetUserConfig()->GetMonitorList()->head; it; it = it->next)
        if (!enabled || ZOR_KvlFieldCheck::MonitorHasFolder(it->item, nullptr)) it->item->SetEnabled(enabled);
    return ZOR_KvlWebSrv::SavedRedirect(srv, wd, &change, "setup_monitors?sid=" + std::string(ZOR_KvlWebSrv::Sid(wd)));
}

int ZOR_KvlWebMonitorPages::EnableMonitor(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) { return SetOne(srv, wd, 1); }
int ZOR_KvlWebMonitorPages::DisableMonitor(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) { return SetOne(srv, wd, 0); }
int ZOR_KvlWebMonitorPages::EnableMonitors(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) { return SetAll(srv, wd, 1); }
int ZOR_KvlWebMonitorPages::DisableMonitors(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) { return SetAll(srv, wd, 0); }

// Both the question and the delete look the monitor up first, so an unknown id ends here with 1
// whatever the method is.
int ZOR_KvlWebMonitorPages::DeleteMonitor(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t method = wd->request->GetMethod();
    uint32_t mid = ZOR_INVALID_ID;
    std::string name;
    {
        // Released before the delete below, which is why only the id and a copy of the name leave
        // this block.
        ZOR_ScopedLock lock(srv->UserLock());
        ZOR_KvlMonitor* m = srv->FindMonitor(wd);
        if (!m) return 1;
        mid = m->GetId();
        name = m->GetName();
    }
    const std::string sid = ZOR_KvlWebSrv::Sid(wd);
    if (method == ZOR_HTTP_POST) {
        // Held until the return, across the controller call made for this client id. No
        // ZOR_KvlUserChange is opened on this path, so the redirect is set directly.
        auto client0 = srv->LockClient0();
        if (!srv->GetController()->DeleteMonitor(KVL_WEB_CLIENT_ID, mid))
            return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Cannot save the user configuration file.");
        ZOR_KvlWebSrv::Page(wd)->RedirectTo("%s", ("setup_monitors?sid=" + sid).c_str());
        return 1;
    }
    if (method != ZOR_HTTP_GET) return 1;
    std::string warning = T::HName(name) + " - monitor will be deleted.";
    // The target repeats this command with the same id, so the confirmed request arrives at the
    // POST branch above.
    return srv->Confirm(wd, "Delete Monitor", "delete_monitor?sid=" + sid + "&mid=" + std::to_string(mid),
                        warning.c_str(), "Are you sure you want to delete the monitor?");
}

int ZOR_KvlWebMonitorPages::DeleteMonitors(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t method = wd->request->GetMethod();
    const std::string sid = ZOR_KvlWebSrv::Sid(wd);
    if (method == ZOR_HTTP_GET)
        return srv->Confirm(wd, "Delete All System Monitors", "delete_monitors?sid=" + sid,
                            "All system monitors will be deleted. All periodic tests will be deleted with them.",
                            "Are you sure you want to delete all system monitors and periodic tests?");
    if (method != ZOR_HTTP_POST) return 1;
    // Comes before the change is opened and the lists are emptied, so tasks are dealt with while
    // their monitors still exist.
    srv->DeleteAllMonitorTasks();
    ZOR_KvlUserChange change(srv->GetController());
    srv->GetUserConfig()->GetMonitorList()->DeleteAll();
    // Periodic jobs name monitors, so without this they would be left pointing at names that no
    // longer exist.
    srv->GetUserConfig()->GetPeriodicJobs()->ClearAll();
    return ZOR_KvlWebSrv::SavedRedirect(srv, wd, &change, "setup_monitors?sid=" + sid);
}
