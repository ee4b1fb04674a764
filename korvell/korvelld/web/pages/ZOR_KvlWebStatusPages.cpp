/*
 * Builds the server's status pages and the report view of one monitor. Root and Status both run
 * through ShowStatus, which prepares the page, opens it, lets AddStatusTable write the caption,
 * table and toolbar, and closes it. Monitor takes another path: it copies a task's state and
 * report under locks and hands the copies to the report pages once the locks are gone.
 */
#include "web/pages/ZOR_KvlWebStatusPages.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "http/ZOR_HttpResource.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorList.h"
#include "report/ZOR_KvlReport.h"
#include "text/ZOR_ShownName.h"
#include "web/ZOR_KvlWebMonitorRow.h"
#include "web/ZOR_KvlWebSrv.h"
#include "web/ZOR_KvlWebText.h"
#include "web/pages/ZOR_KvlWebReportPages.h"

using T = ZOR_KvlWebText;

// Passing false keeps this page in its public form even for a visitor whose session is valid.
int ZOR_KvlWebStatusPages::Root(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    return ShowStatus(srv, wd, nullptr, false);
}

// The true only permits the session form; AddStatusTable still asks wd->sessionValid before it
// writes links or command buttons.
int ZOR_KvlWebStatusPages::Status(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    return ShowStatus(srv, wd, "Status", true);
}

int ZOR_KvlWebStatusPages::ShowStatus(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const char* name,
                                      bool withSession) {
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    // The script and the body's onload are set before OpenPage, and if that returns 0 no table is
    // added.
    page->AddScript("resources/monitors.js", "text/javascript");
    page->SetBodyTags("onload=\"scheduleMonitorsUpdate();\"");
    if (!srv->OpenPage(wd, name)) return 0;
    AddStatusTable(srv, wd, withSession);
    return srv->EndPage(wd);
}

int ZOR_KvlWebStatusPages::AddStatusTable(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, bool withSession) {
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    bool session = withSession && wd->sessionValid;
    // Without a session the caption's sid attribute reads "NA", so the public form never carries a
    // session id.
    const char* sid = session ? ZOR_KvlWebSrv::Sid(wd) : "NA";
    uint32_t monitorsStatus = 0;
    auto rows = ZOR_KvlWebMonitorRow::ReadAll(srv, &monitorsStatus);
    page->AddString(
        "<div style='margin-top: 100px;' class='caption' id='monitors_status' mstatus='%lu' sid='%s'>"
        "Korvell Server Status</div>",
        static_cast<unsigned long>(monitorsStatus), sid);
    // Rows, row classes and toolbar all follow this one count from a single ReadAll, so they
    // cannot disagree within a page.
    uint32_t count = static_cast<uint32_t>(rows.size());
    if (count == 0) {
        srv->InfoBox(wd, ZOR_KvlWebSrv::kListBoxMargin, 0, "No system tests configured in the Korvell server.");
    } else {
        page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='monitors' id='monitors_table'>");
        page->AddString(
            "<tr><th style='padding: 0px;' width=28></th><th width=250>Monitor</th><th>Status</th>"
            "<th width=80>Changes</th><th width=80>Errors</th></tr>");
        for (uint32_t i = 0; i < count; ++i) {
            const auto& row = rows[i];
            std::string shortName = T::HShortName(row.name.c_str(), 32);
            std::string nameCell = shortName;
            // The name becomes a link only when a report is worth opening: with a task, 0 errors
            // and 3 changes give a link, while 0 and 0 leave plain text.
            if (session && row.hasTask && (row.errors || row.changes))
                nameCell = "<a class='nf' href='monitor?sid=" + std::string(sid) + "&mid=" + std::to_string(row.id) +
                           "'>" + shortName + "</a>";
            page->AddString(
                "<tr class='%s' mid='%lu'><td style='text-align: center;'><img align=top src='%s'></td>"
                "<td>%s</td><td>%s</td><td>%lu</td><td>%lu</td></tr>",
                T::RowClass(i, count, "qzr"), static_cast<unsigned long>(row.id), row.icon, nameCell.c_str(),
                T::H(row.status).c_str(), static_cast<unsigned long>(row.changes),
                static_cast<unsigned long>(row.errors));
        }
        page->AddString("</table>");
    }
    // The public form ends here, so every button below can rely on sid being a real session id.
    if (!session) {
        page->AddString(
            "<div class='toolbar'><input type='button' value='Login' "
            "onClick=\"window.location = 'login';\"></div>");
        return 1;
    }
    page->AddString("<div class='toolbar'>");
    if (count) {
        page->AddString("<input type='button' value='Verify' onClick=\"window.location = 'verify?sid=%s';\">", sid);
        page->AddString("<input type='button' value='Update' onClick=\"window.location = 'update?sid=%s';\">", sid);
    } else {
        page->AddString(
            "<input type='button' value='Init Default Configuration' "
            "onClick=\"window.location = 'init?sid=%s';\">",
            sid);
    }
    page->AddString("<input type='button' value='Tasks' onClick=\"window.location = 'jobs?sid=%s';\">", sid);
    page->AddString("<input type='button' value='Reports' onClick=\"window.location = 'view_reports?sid=%s';\">", sid);
    page->AddString("</div>");
    return 1;
}

int ZOR_KvlWebStatusPages::Monitor(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t mid = 0;
    bool given = ZOR_KvlWebSrv::UrlId(wd, "mid", &mid);
    ZOR_KvlWebTaskView view;
    ZOR_KvlReport report;
    std::string name;
    {
        // Held from the lookup to the end of the copying, because task is a bare pointer into what
        // the task manager keeps; it must not be used after this block.
        ZOR_ScopedLock tasks(srv->GetTaskManager()->TasksLock());
        ZOR_KvlTask* task = nullptr;
        // A missing or unreadable mid is caught before the lookup, so the initial 0 is never
        // searched for as an id.
        if (!given || !ZOR_KvlWebMonitorRow::FindWithTask(srv, mid, &name, &task))
            return srv->InvalidIdBox(wd, "monitor", "mid");
        // A monitor without a task since the server started has no report to show.
        if (!task)
            return srv->InfoBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "%s - monitor is idle", ZOR_ShownName(name).c_str());
        view = ZOR_KvlWebTaskView::Read(task);
        // The report lock is taken inside the tasks lock, so code that needs both must keep this
        // order or risk a deadlock. The named variable holds it until SetContents has finished.
        auto lock = task->LockReport();
        if (!report.SetContents(task->GetReport())) return 0;
    }
    // Both arguments are local copies, so the page is written without holding up the tasks.
    return ZOR_KvlWebReportPages::ShowReportView(srv, wd, &view, &report);
}
