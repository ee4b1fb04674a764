/*
 * Answers web requests for saved reports and for the last report of a monitor's task: listing,
 * viewing, showing properties, exporting and deleting. The handlers copy what they need while
 * holding the lock of the report manager or the task, and build the HTML from the copy once the
 * lock is released. ViewReport leads into ShowReportView, which can also take the snapshot of a
 * task made by ZOR_KvlWebTaskView::Read. SaveReport and MonitorReport work in two steps at one
 * address: a request that is not a POST gets the format form, and the POST from that form runs
 * Export. The deleting handlers likewise ask for confirmation first and act on the POST.
 */
#include "web/pages/ZOR_KvlWebReportPages.h"
#include <chrono>
#include <optional>
#include <thread>
#include "config/ZOR_Field.h"
#include "core/ZOR_DateTime.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "http/ZOR_HttpEscape.h"
#include "http/ZOR_HttpRequest.h"
#include "http/ZOR_HttpResource.h"
#include "log/ZOR_ProcessLog.h"
#include "log/ZOR_ProcessOp.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorList.h"
#include "report/ZOR_KvlEscape.h"
#include "report/ZOR_KvlReport.h"
#include "report/ZOR_KvlReportFormats.h"
#include "report/ZOR_KvlReporter.h"
#include "reportstore/ZOR_KvlReportManager.h"
#include "text/ZOR_OneLine.h"
#include "text/ZOR_ShownName.h"
#include "web/ZOR_KvlWebMonitorRow.h"
#include "web/ZOR_KvlWebSrv.h"
#include "web/ZOR_KvlWebText.h"

using T = ZOR_KvlWebText;

namespace {

// Pause between two status checks while Export waits, so a finished export is noticed about 100 ms
// late at worst.
constexpr uint32_t kExportPollMs = 100;

// The pages print numbers with %lu, which needs an unsigned long argument. Its width can differ
// from uint32_t, so numbers are converted here before they go into a variable argument list.
unsigned long U(uint32_t v) { return static_cast<unsigned long>(v); }

// A name or value of a change: whole, on one line, unlike any other (the
// cell wraps it).
std::string Shown(const char* text) { return ZOR_KvlEscape::HtmlShown(text); }
std::string Shown(const std::string& text) { return ZOR_KvlEscape::HtmlShown(text); }

// The cell of a name or value wraps it anywhere and keeps its blanks as written.
constexpr const char* kWrap = " style='overflow-wrap: anywhere; white-space: pre-wrap;'";

}  // namespace

// Takes a snapshot of the task for ShowReportView, so that the page is written without going back
// to the task or its log.
ZOR_KvlWebTaskView ZOR_KvlWebTaskView::Read(ZOR_KvlTask* task) {
    ZOR_KvlWebTaskView view;
    view.monitorId = task->GetMonitorId();
    // Zeroed first, so the status is an empty string if nothing gets written into the buffer.
    char text[ZOR_NAME_SIZE] = {};
    task->BuildStatusString(text, sizeof text);
    view.status = text;
    view.changes = task->GetChangeCount();
    ZOR_ProcessLog* log = task->GetProcessLog();
    // Held until the return, so the operation list cannot change under the walk below.
    auto lock = log->LockOperations();
    for (auto* it = log->GetOperationList()->head; it; it = it->next) {
        ZOR_ProcessOp* op = it->item;
        // The values fill the members of the error entry by position: date, time, description,
        // name. Reordering those members means reordering this line.
        view.errors.push_back({op->GetDate(), op->GetTime(), op->GetDescription(), op->GetName()});
    }
    return view;
}

// Returns nullptr for a code that names no format. Export relies on that to reject a posted code
// before any file is started.
const char* ZOR_KvlWebReportPages::FormatExtension(uint32_t code) {
    const tagKVL_REPORT_FORMAT* format = ZOR_KvlReportFormats::FindByOutputType(code);
    return format ? format->extension : nullptr;
}

std::string ZOR_KvlWebReportPages::SafeFileName(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters. The cast keeps them, so UTF-8 names stay whole.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::string(" \\/:*?\"<>|").find(c) != std::string::npos) c = '_';
    }
    // Never a hidden file or a parent-folder name.
    if (!out.empty() && out[0] == '.') out[0] = '_';
    return out;
}

// Copies the report into out while the reports are locked, so callers work on their own object
// afterwards. Returns 0 when the ID is unknown and also when the copy fails; callers cannot tell
// the two apart.
int ZOR_KvlWebReportPages::CopySavedReport(ZOR_KvlWebSrv* srv, uint32_t rid, ZOR_KvlReport* out) {
    ZOR_KvlReportManager* manager = srv->GetReportManager();
    auto lock = manager->LockReports();
    ZOR_KvlReport* report = nullptr;
    if (!manager->GetReport(rid, &report) || !report) return 0;
    return out->SetContents(report);
}

// Lists the index entries without loading the reports themselves. The entries are copied first, so
// the lock is not held while the HTML is built.
int ZOR_KvlWebReportPages::ViewReports(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    std::vector<ZOR_KvlReportInfo> entries;
    {
        ZOR_KvlReportManager* manager = srv->GetReportManager();
        auto lock = manager->LockReports();
        for (auto* it = manager->GetReportIndex()->head; it; it = it->next) entries.push_back(*it->item);
    }
    // When the page cannot be opened nothing more is written and 0 is returned; the other page
    // builders here do the same.
    if (!srv->OpenPage(wd, "Korvell Server Reports")) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    const char* sid = ZOR_KvlWebSrv::Sid(wd);
    page->AddString("<div style='margin-top: 100px;' class='caption'>Korvell Server Reports</div>");
    // An empty list gets a notice and a Close button in place of the table and "Delete All", and
    // the page still has to be ended.
    if (entries.empty()) {
        srv->InfoBox(wd, ZOR_KvlWebSrv::kListBoxMargin, 0, "No Korvell reports to display.");
        page->AddString("<div class='toolbar'>");
        page->AddString("<input type='button' value='Close' onClick=\"window.location = 'status?sid=%s';\">", sid);
        page->AddString("</div>");
        return srv->EndPage(wd);
    }
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='reports_header'>");
    page->AddString(
        "<tr><th width=40>ID</th><th>Command</th><th width=100>Date</th><th width=100>Time</th>"
        "<th width=100>Changes</th><th width=116>Tools</th></tr>");
    page->AddString("</table>");
    page->AddString("<div class='reports'>");
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='reports'>");
    uint32_t count = static_cast<uint32_t>(entries.size());
    for (uint32_t i = 0; i < count; ++i) {
        // With 3 entries, i = 0 shows entries[2] and i = 2 shows entries[0]. As i stays below
        // count, the unsigned index cannot wrap.
        const ZOR_KvlReportInfo& e = entries[count - 1 - i];  // newest first
        // A width set on the first row holds for the whole column, so later rows leave it out. The
        // header is a table of its own and carries its own widths.
        const char* w40 = i == 0 ? " width=40" : "";
        const char* w100 = i == 0 ? " width=100" : "";
        unsigned long rid = U(e.ReportId);
        // The ID is passed twice: plain in the link, and padded to four digits as the link text,
        // so 7 reads 0007 while 12345 is shown in full.
        page->AddString(
            "<tr class='%s'><td%s><a class='nf' href='view_report?sid=%s&rid=%lu'>%.4lu</a></td>"
            "<td>%s</td><td%s>%s</td><td%s>%s</td><td%s>%lu</td><td%s>",
            T::RowClass(i, count, "qzr", "nr"), w40, sid, rid, rid, T::HShortName(e.Label.c_str(), 42).c_str(), w100,
            T::H(e.Date).c_str(), w100, T::H(e.Time).c_str(), w100, U(e.TotalChanges), w100);
        page->AddString(
            "<a href='save_report?sid=%s&rid=%lu'><img title='Save Report' align=top "
            "src='resources/save_16px.png'></a>",
            sid, rid);
        page->AddString(
            "<a href='report_details?sid=%s&rid=%lu'><img title='Report Properties' align=top "
            "src='resources/details_16px.png'></a>",
            sid, rid);
        page->AddString(
            "<a href='delete_report?sid=%s&rid=%lu'><img title='Delete Report' align=top "
            "src='resources/delete_16px.png'></a>",
            sid, rid);
        // Closes the Tools cell, which the first call for this row left open for the three links.
        page->AddString("</td></tr>");
    }
    page->AddString("</table>");
    page->AddString("</div>");
    page->AddString("<div class='toolbar'>");
    page->AddString(
        "<input type='button' value='Delete All' onClick=\"window.location = 'delete_all_reports?sid=%s';\">", sid);
    page->AddString("<input type='button' value='Close' onClick=\"window.location = 'status?sid=%s';\">", sid);
    page->AddString("</div>");
    return srv->EndPage(wd);
}

// Tells three cases apart: no "rid" at all, a "rid" that is not accepted as a number, and a number
// for which no report can be copied.
int ZOR_KvlWebReportPages::ReportDetails(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    bool present = false;
    uint32_t rid = ZOR_KvlWebSrv::UrlNumber(wd, "rid", &present);
    // The raw field is tested first because the flag from UrlNumber is also unset for a malformed
    // ID, and would not tell that from a missing one.
    if (!wd->urlParams->GetField("rid"))
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Report ID is missing - %lu", 0ul);
    if (!present)
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Invalid report ID - %s",
                             ZOR_KvlWebSrv::UrlIdText(wd, "rid").c_str());
    ZOR_KvlReport report;
    if (!CopySavedReport(srv, rid, &report))
        return srv->InfoBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Cannot access report - %lu", U(rid));
    if (!srv->OpenPage(wd, "Report Properties")) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    page->AddString("<div style='margin-top: 100px;' class='caption'>Report Properties</div>");
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='results'>");
    page->AddString("<tr><th width=120>Property</th><th>Value</th></tr>");
    ZOR_ConfigObj* results = report.GetResults();
    // The rows follow the fields of the results object, so a new result field shows up without a
    // change here. A field that cannot be fetched is skipped.
    for (uint32_t i = 0; i < results->GetFieldCount(); ++i) {
        ZOR_Field* field = nullptr;
        if (!results->GetFieldByIndex(i, &field) || !field) continue;
        page->AddString("<tr><td>%s</td><td>%s</td></tr>", T::H(field->GetName()).c_str(),
                        T::HName(field->GetValue()).c_str());
    }
    page->AddString("</table>");
    page->AddString("<div class='toolbar'><input type='button' value='Close' onClick=\"history.go(-1);\"></div>");
    return srv->EndPage(wd);
}

// A missing, malformed or unknown ID ends in the same message. The null task passed on makes
// ShowReportView take its status and counts from the report itself.
int ZOR_KvlWebReportPages::ViewReport(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    bool present = false;
    uint32_t rid = ZOR_KvlWebSrv::UrlNumber(wd, "rid", &present);
    ZOR_KvlReport report;
    if (!present || !CopySavedReport(srv, rid, &report))
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Invalid report ID - %s",
                             ZOR_KvlWebSrv::UrlIdText(wd, "rid").c_str());
    return ShowReportView(srv, wd, nullptr, &report);
}

// The task is null for a saved report. With a task, the status and change count come from its
// snapshot, and the logged errors and the Export button can appear; the list of changes comes from
// the report in both cases.
int ZOR_KvlWebReportPages::ShowReportView(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const ZOR_KvlWebTaskView* task,
                                          ZOR_KvlReport* report) {
    uint32_t changes = report->GetChangeCount();
    // A saved report without a failed task tells its count, also 0; one
    // with a failure names it.
    uint32_t count = report->GetChangeCount();
    // Without a failed task this gives "0 Changes Detected", "1 Change Detected" or "5 Changes
    // Detected".
    std::string status = task ? task->status
                         : report->GetFailedTaskCount()
                             ? report->BuildSummaryText()
                             : std::to_string(count) + " Change" + (count == 1 ? "" : "s") + " Detected";
    // A failed task is an error even when it logged nothing.
    uint32_t errors = task ? static_cast<uint32_t>(task->errors.size()) : 0;
    // The larger of the two counts is shown: 0 logged errors with 1 failed task gives 1, and 3
    // logged with 1 failed gives 3, so a failure that was also logged does not raise the number.
    if (errors < report->GetFailedTaskCount()) errors = report->GetFailedTaskCount();
    // The count of the task replaces that of the report in the table. The Export button below
    // still goes by the report, since that is what would be exported.
    if (task) changes = task->changes;
    // The shortened name serves as page title and heading; the Name row below is built from the
    // full one.
    std::string shortName = ZOR_ShownName(T::Short(report->GetTestName(), 32));
    if (!srv->OpenPage(wd, shortName.c_str())) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    const char* sid = ZOR_KvlWebSrv::Sid(wd);
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='monitor_status'>");
    page->AddString("<tr><th>%s</th></tr>", T::H(shortName).c_str());
    // AddString takes a format string, so the percent sign of "100%" is passed as a %c argument.
    page->AddString(
        "<tr><td><table border=0 padding=0 cellpadding=0 cellspacing=0 width=100%c "
        "class='monitor_status_data'>",
        '%');
    page->AddString("<tr><td>Name:</td><td%s>%s</td></tr>", kWrap, T::HName(report->GetTestName()).c_str());
    page->AddString("<tr><td>Status:</td><td>%s</td></tr>", T::H(status).c_str());
    page->AddString("<tr><td>Errors:</td><td>%lu</td></tr>", U(errors));
    page->AddString("<tr><td>Changes:</td><td>%lu</td></tr>", U(changes));
    page->AddString("</table></td></tr>");
    page->AddString("</table>");
    // Goes by the logged errors, not by the count shown above. A failed task that logged nothing
    // raises the count but has no row to show here.
    if (task && !task->errors.empty()) {
        page->AddString("<div style='margin-top: 20px;' class='caption'>Process Errors:</div>");
        page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='errors_header'>");
        page->AddString(
            "<tr><th style='padding: 0px;' width=28></th><th width=100>Date</th><th width=80>Time</th>"
            "<th width=260>Description</th><th>Name</th></tr>");
        page->AddString("</table>");
        page->AddString("<div class='errors'>");
        page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='errors'>");
        uint32_t n = static_cast<uint32_t>(task->errors.size());
        for (uint32_t i = 0; i < n; ++i) {
            const auto& e = task->errors[i];
            page->AddString(
                "<tr class='%s'><td width=28 style='text-align: center;'><img align=top src='%s'></td>"
                "<td width=100>%s</td><td width=80>%s</td><td width=260%s>%s</td><td%s>%s</td></tr>",
                T::RowClass(i, n, nullptr), "resources/error_16px.png", T::H(e.date).c_str(), T::H(e.time).c_str(),
                kWrap, Shown(e.description).c_str(), kWrap, Shown(e.name).c_str());
        }
        page->AddString("</table>");
        page->AddString("</div>");
    }
    uint32_t listed = report->GetEntryCount();  // the changes and the failed tasks
    // Failed tasks are entries too, so a report with 0 changes and 1 failed task still gets this
    // table, though no Export button.
    if (listed) {
        page->AddString("<div style='margin-top: 20px;' class='caption'>Detected Changes:</div>");
        page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='changes_header'>");
        page->AddString(
            "<tr><th style='padding: 0px;' width=28></th><th width=140>Monitor</th>"
            "<th width=260>Description</th><th>Name</th></tr>");
        page->AddString("</table>");
        page->AddString("<div class='changes'>");
        page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='changes'>");
        uint32_t i = 0;
        // The row number i moves along with the list, because RowClass needs the position and the
        // total to pick the style.
        for (tagKVL_CHANGE* c = report->GetChangeList()->first; c; c = c->next, ++i) {
            const char* cls = T::RowClass(i, listed, nullptr);
            std::string name = Shown(c->ObjectName);
            // REF is the expected value and VAL the actual one. They are shown as a pair, so an
            // entry with only one of them falls to the plain row with just its description.
            if (c->ExpectedValue && c->ActualValue) {
                page->AddString(
                    "<tr class='%s'><td width=28 style='text-align: center;'><img align=top src='%s'></td>"
                    "<td width=140%s>%s</td><td width=260%s>%s<br>REF: %s<br>VAL: %s</td><td%s>%s</td></tr>",
                    cls, "resources/warning_16px.png", kWrap, Shown(c->MonitorName).c_str(), kWrap,
                    Shown(ZOR_KvlReport::DescribeEntry(c)).c_str(), Shown(c->ExpectedValue).c_str(),
                    Shown(c->ActualValue).c_str(), kWrap, name.c_str());
            } else {
                page->AddString(
                    "<tr class='%s'><td width=28 style='text-align: center;'><img align=top src='%s'></td>"
                    "<td width=140%s>%s</td><td width=260%s>%s</td><td%s>%s</td></tr>",
                    cls, "resources/warning_16px.png", kWrap, Shown(c->MonitorName).c_str(), kWrap,
                    Shown(ZOR_KvlReport::DescribeEntry(c)).c_str(), kWrap, name.c_str());
            }
        }
        page->AddString("</table>");
        page->AddString("</div>");
    }
    page->AddString("<div style='margin-bottom: 20px;'>");
    // Only a report that holds changes has anything to export.
    if (task && report->GetChangeCount())
        page->AddString(
            "<input type='button' value='Export' "
            "onClick=\"window.location = 'monitor_report?sid=%s&mid=%lu';\">",
            sid, U(task->monitorId));
    page->AddString("<input type='button' value='Close' onClick=\"window.location = 'status?sid=%s';\">", sid);
    page->AddString("</div>");
    return srv->EndPage(wd);
}

// The format form shared by SaveReport and MonitorReport. The action has to carry the session and
// the ID, as the form posts nothing but the format. It is escaped because it contains '&' and sits
// in an attribute.
int ZOR_KvlWebReportPages::ShowExportForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const std::string& title,
                                          const std::string& action) {
    if (!srv->OpenPage(wd, title.c_str())) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    page->AddString("<form method='POST' action='%s'>", T::H(action).c_str());
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='dialog'>");
    page->AddString("<tr><th>%s</th></tr>", T::H(title).c_str());
    page->AddString("<tr><td><table border=0 padding=0 cellpadding=0 cellspacing=0 width=100%c class='dialog_data'>",
                    '%');
    page->AddString("<tr><td>Report Format:</td>");
    page->AddString("<td><select name='report_format'>");
    // The option value is the number of the output type, which Export parses back and looks up
    // again. The first format in this order is the one a browser preselects.
    for (const tagKVL_REPORT_FORMAT* f : ZOR_KvlReportFormats::WebOrder())
        page->AddString("<option value='%lu'>%s</option>", U(f->outputType), f->name);
    page->AddString("</select></td></tr>");
    page->AddString("</table></td></tr>");
    page->AddString("</table>");
    page->AddString("<input type=submit value='Export'>");
    page->AddString("<input type='button' value='Cancel' onClick=\"history.go(-1);\">");
    page->AddString("</form>");
    return srv->EndPage(wd);
}

// The report is copied anew on both requests, so one deleted while the form was open ends in the
// error box and not in an export.
int ZOR_KvlWebReportPages::SaveReport(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    bool present = false;
    uint32_t rid = ZOR_KvlWebSrv::UrlNumber(wd, "rid", &present);
    ZOR_KvlReport report;
    if (!present || !CopySavedReport(srv, rid, &report))
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Invalid report ID - %s",
                             ZOR_KvlWebSrv::UrlIdText(wd, "rid").c_str());
    std::string sid = ZOR_KvlWebSrv::Sid(wd);
    std::string title = "Export Report";
    if (wd->request->GetMethod() != ZOR_HTTP_POST)
        return ShowExportForm(srv, wd, title, "save_report?sid=" + sid + "&rid=" + std::to_string(rid));
    // The largest 32-bit ID has 10 digits, so 16 bytes hold it with its terminator.
    char number[16];
    snprintf(number, sizeof number, "%.4lu", U(rid));
    // For host "alpha" and ID 7 this gives "korvell_report_alpha_0007". Export adds the extension
    // and replaces characters unfit for a file name.
    std::string base = std::string("korvell_report_") + report.GetHostName() + "_" + number;
    return Export(srv, wd, &report, title, base, "view_reports?sid=" + sid);
}

// Exports the last report of a running or finished task without going through the saved reports.
// What is needed from the task is gathered in the locked block; the pages and the export follow
// after it.
int ZOR_KvlWebReportPages::MonitorReport(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t mid = 0;
    bool given = ZOR_KvlWebSrv::UrlId(wd, "mid", &mid);
    ZOR_KvlReport report;
    std::string name;
    std::optional<std::string> failure;
    {
        // Covers both the lookup and the use of the task pointer, which must not be kept beyond
        // this block. The report lock is taken inside this one, so code needing both should keep
        // that order.
        ZOR_ScopedLock tasks(srv->GetTaskManager()->TasksLock());
        ZOR_KvlTask* task = nullptr;
        // The lookup is skipped when no usable "mid" was given, so mid is not used with its
        // initial 0.
        if (!given || !ZOR_KvlWebMonitorRow::FindWithTask(srv, mid, &name, &task))
            return srv->InvalidIdBox(wd, "monitor", "mid");
        if (!task)
            return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "%s - monitor is idle", ZOR_ShownName(name).c_str());
        auto lock = task->LockReport();
        ZOR_KvlReport* last = task->GetReport();
        // Both counts must be 0 here, as a report with 0 changes and 1 failed task has something
        // to tell: the reason of the failure.
        if (last->GetChangeCount() == 0 && last->GetFailedTaskCount() == 0)
            return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "No changes detected in - %s",
                                 ZOR_ShownName(name).c_str());
        // Without changes just the reason is kept and nothing is copied. With changes the report
        // is copied for export, even if a task failed as well.
        if (last->GetChangeCount() == 0) failure = FailureReason(last);
        else if (!report.SetContents(last))
            return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Cannot export report file.");
    }
    std::string sid = ZOR_KvlWebSrv::Sid(wd);
    std::string title = ZOR_ShownName(name) + " - Export Report";
    // Tested by presence and not by content, since a failure without a known reason gives an empty
    // string and must still end here.
    if (failure) return ShowFailure(srv, wd, title, name, *failure, mid);
    // Where the Close button of the result page leads: back to the monitor, while SaveReport leads
    // back to the report list.
    std::string again = "monitor?sid=" + sid + "&mid=" + std::to_string(mid);
    if (wd->request->GetMethod() != ZOR_HTTP_POST)
        return ShowExportForm(srv, wd, title, "monitor_report?sid=" + sid + "&mid=" + std::to_string(mid));
    tagZOR_DATE_TIME now{};
    ZOR_GetCurrentDateTime(&now);
    char stamp[64];
    // Zero padding keeps the parts at fixed width, so 7:08:09 becomes "070809", and the names for
    // one monitor sort by time. Two exports get different names unless made within the same
    // second.
    snprintf(stamp, sizeof stamp, "_%.4ld%.2ld%.2ld_%.2ld%.2ld%.2ld", static_cast<long>(now.date.year),
             static_cast<long>(now.date.month), static_cast<long>(now.date.day), static_cast<long>(now.time.hour),
             static_cast<long>(now.time.minute), static_cast<long>(now.time.second));
    return Export(srv, wd, &report, title, name + stamp, again);
}

// Returns the reason of the first entry that has one, and an empty string when none does. The
// result is a string of its own, so it stays usable after MonitorReport lets go of the report
// lock.
std::string ZOR_KvlWebReportPages::FailureReason(ZOR_KvlReport* report) {
    for (tagKVL_CHANGE* c = report->GetChangeList()->first; c; c = c->next)
        if (const char* reason = ZOR_KvlReport::GetFailureReason(c)) return reason;
    return "";
}

// Writes the error box into a page of its own, with a Close button back to the monitor. An empty
// reason gives the sentence without the colon and the text after it.
int ZOR_KvlWebReportPages::ShowFailure(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const std::string& title,
                                       const std::string& name, const std::string& reason, uint32_t mid) {
    if (!srv->OpenPage(wd, title.c_str())) return 0;
    if (reason.empty())
        srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "%s - the last task failed.", ZOR_ShownName(name).c_str());
    else
        srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "%s - the last task failed: %s", ZOR_ShownName(name).c_str(),
                      ZOR_OneLine(reason).c_str());
    ZOR_KvlWebSrv::Page(wd)->AddString(
        "<center><input style='margin-top: 20px;' type='button' value='Close' "
        "onClick=\"window.location = 'monitor?sid=%s&mid=%lu';\"></center>",
        ZOR_KvlWebSrv::Sid(wd), U(mid));
    return srv->EndPage(wd);
}

// Checks the posted format, writes the file into the reports folder, waits for the end and then
// shows a link to it. baseName comes without an extension, and closeTarget is where the Close
// button leads.
int ZOR_KvlWebReportPages::Export(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlReport* report,
                                  const std::string& title, const std::string& baseName,
                                  const std::string& closeTarget) {
    const char* formatText = wd->request->GetPostData()->GetField("report_format");
    if (!formatText || !*formatText)
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Cannot get report format post data.");
    // Text without digits parses as 0. The number is not trusted by itself: the format lookup in
    // the next step decides whether it counts.
    uint32_t code = static_cast<uint32_t>(strtoul(formatText, nullptr, 10));
    const char* extension = FormatExtension(code);
    if (!extension) return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Invalid report format - %lu", U(code));
    // A file name as messages show names: nothing in it hides or turns the text.
    std::string fileName = SafeFileName(ZOR_ShownName(baseName) + "." + extension);
    std::string folder;
    ZOR_KvlConfigUser* userConfig = nullptr;
    {
        // The folder is copied into a string under the lock. The lock is released before the
        // export, so other users of the configuration are not held up while it runs.
        ZOR_ScopedLock user(srv->UserLock());
        folder = srv->GetUserConfig()->GetReportsDir();
        userConfig = srv->GetUserConfig();
    }
    std::string path = folder + "/" + fileName;
    {
        // The reporter lives in this block only, so it is gone before the result page is written.
        ZOR_KvlReporter reporter(srv->GetProductConfig(), userConfig);
        if (!reporter.StartExport(report, code, path.c_str()))
            return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Cannot export report file.");
        // The export runs on after StartExport returns. Waiting here keeps the report and the
        // reporter, which belong to this call and its caller, alive until the process has ended.
        while (reporter.GetProcessStatus() == ZOR_PROCESS_RUNNING)
            std::this_thread::sleep_for(std::chrono::milliseconds(kExportPollMs));
        // The loop also ends when the process stops early, so any state but completed counts as a
        // failure and no link is shown.
        if (reporter.GetProcessStatus() != ZOR_PROCESS_COMPLETED)
            return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Cannot export report file.");
    }
    // Opened only after the export has succeeded, so the error boxes above never land in a
    // half-written page.
    if (!srv->OpenPage(wd, title.c_str())) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='dialog'>");
    page->AddString("<tr><th>%s</th></tr>", T::H(title).c_str());
    // Report files are served only with the session.
    std::string href = "reports/" + ZOR_HttpEscape::Url(fileName) + "?sid=" + ZOR_KvlWebSrv::Sid(wd);
    page->AddString("<tr><td><center><a href='%s'>%s</a></center></td></tr>", T::H(href).c_str(),
                    T::H(fileName).c_str());
    page->AddString("</table>");
    // The target stands in a JavaScript string inside an HTML attribute. A browser undoes the HTML
    // escaping first, so the script escaping has to be applied first and the HTML escaping around
    // it.
    page->AddString("<input type='button' value='Close' onClick=\"window.location = '%s';\">",
                    T::H(ZOR_HttpEscape::Js(closeTarget)).c_str());
    return srv->EndPage(wd);
}

// The ID is checked against the index on both requests, so an unknown report gets the error box
// and not the question.
int ZOR_KvlWebReportPages::DeleteReport(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    bool present = false;
    uint32_t rid = ZOR_KvlWebSrv::UrlNumber(wd, "rid", &present);
    ZOR_KvlReportManager* manager = srv->GetReportManager();
    {
        auto lock = manager->LockReports();
        if (!present || !manager->GetReportIndex()->GetInfo(rid))
            return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Invalid report ID - %s",
                                 ZOR_KvlWebSrv::UrlIdText(wd, "rid").c_str());
    }
    std::string sid = ZOR_KvlWebSrv::Sid(wd);
    // Following the link in the list gets no further than this question; the deletion below needs
    // a POST.
    if (wd->request->GetMethod() != ZOR_HTTP_POST)
        return srv->Confirm(wd, "Delete Report", "delete_report?sid=" + sid + "&rid=" + std::to_string(rid), nullptr,
                            "Are you sure you would like to delete the report?");
    if (!manager->DeleteReport(rid, 1))
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Cannot delete report - %lu", U(rid));
    // Success has no page of its own: the browser is sent back to the list, which is then built
    // afresh from the index.
    ZOR_KvlWebSrv::Page(wd)->RedirectTo("view_reports?sid=%s", sid.c_str());
    return 1;
}

// Same two steps as DeleteReport, but with no ID to check, so the question is asked even when
// there are no reports.
int ZOR_KvlWebReportPages::DeleteAllReports(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    std::string sid = ZOR_KvlWebSrv::Sid(wd);
    if (wd->request->GetMethod() != ZOR_HTTP_POST)
        return srv->Confirm(wd, "Delete Reports", "delete_all_reports?sid=" + sid, nullptr,
                            "Are you sure you would like to delete all reports?");
    if (!srv->GetReportManager()->DeleteAllReports())
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Cannot delete reports");
    ZOR_KvlWebSrv::Page(wd)->RedirectTo("view_reports?sid=%s", sid.c_str());
    return 1;
}
