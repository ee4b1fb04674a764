/*
 * Lets the user start verification or update jobs for monitors, reset the configuration to its
 * defaults, and follow or stop the running jobs. Commands that change something act on POST only,
 * while other methods get a selection form or a confirmation. Starting work always goes through
 * RunJob, which creates one job and then one task per monitor; success ends in a redirect and
 * failure in an error box. The user lock guards walks over the monitor list when choosing
 * monitors, and the tasks lock guards reading jobs. Ids, types and texts are copied out where they
 * are needed after the lock is released.
 */
#include "web/pages/ZOR_KvlWebJobPages.h"
#include <cstdlib>
#include <sstream>
#include <string>
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlJob.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "engine/ZOR_KvlUserChange.h"
#include "http/ZOR_HttpRequest.h"
#include "http/ZOR_HttpResource.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorList.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "model/ZOR_KvlPeriodicJobs.h"
#include "web/ZOR_KvlWebJobStatus.h"
#include "web/ZOR_KvlWebSrv.h"
#include "web/ZOR_KvlWebText.h"

using T = ZOR_KvlWebText;

// Holds all that differs between "verify" and "update", so ShowSelection and StartSelected can
// serve both. The pointers refer to string literals, and nothing here is owned.
struct ZOR_KvlWebJobPages::RunKind {
    const char* command;  // "verify" or "update"
    const char* pageName;
    const char* heading;
    // Begins with a space because it is placed right after the value attribute: id 7 gives
    // value='7' checked='checked'. An empty string leaves the box unticked.
    const char* checked;  // the checkbox's extra attribute
    const char* button;
    const char* nothingSelected;
    const char* title;
    const char* operation;
    // Passed unchanged to StartTask for each monitor of the job.
    uint32_t mode;
    const char* jobError;
    const char* taskError;
};

namespace {

unsigned long U(uint32_t v) { return static_cast<unsigned long>(v); }

// Initialised by position. Nearly all members are plain strings, so two swapped entries would
// still compile and only show up as wrong text on a page. Every monitor is ticked at first.
const ZOR_KvlWebJobPages::RunKind kVerify = {"verify",
                                             "Verify Monitors",
                                             "Verify Monitors",
                                             " checked='checked'",
                                             "Verify",
                                             "Select one or more monitors to verify.",
                                             "Manual System Test",
                                             "Verification",
                                             KVL_TASK_VERIFY,
                                             "Cannot create verification job.",
                                             "Cannot start verification task."};
// Starts with no box ticked, so an update covers only monitors that were picked on purpose. Its
// mode is KVL_TASK_LEARN, the same one that Init uses for the fresh default monitors.
const ZOR_KvlWebJobPages::RunKind kUpdate = {"update",
                                             "Update Monitors",
                                             "Update Monitors",
                                             "",
                                             "Update",
                                             "Select one or more monitors to update.",
                                             "Manual Configuration Update",
                                             "Update",
                                             KVL_TASK_LEARN,
                                             "Cannot create update job.",
                                             "Cannot start update task."};

}  // namespace

// The form from ShowSelection posts back to the same command, so one address serves both steps:
// showing the choice and starting the job.
int ZOR_KvlWebJobPages::Verify(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    if (wd->request->GetMethod() == ZOR_HTTP_POST) return StartSelected(srv, wd, kVerify);
    return ShowSelection(srv, wd, kVerify);
}

int ZOR_KvlWebJobPages::Update(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    if (wd->request->GetMethod() == ZOR_HTTP_POST) return StartSelected(srv, wd, kUpdate);
    return ShowSelection(srv, wd, kUpdate);
}

// The form's action is built from kind.command, which must therefore match the command name that
// leads back to this kind.
int ZOR_KvlWebJobPages::ShowSelection(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const RunKind& kind) {
    if (!srv->OpenPage(wd, kind.pageName)) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    const char* sid = ZOR_KvlWebSrv::Sid(wd);
    page->AddString("<form method='POST' action='%s?sid=%s'>", kind.command, sid);
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='mselect'>");
    page->AddString("<tr><th>%s</th></tr>", kind.heading);
    page->AddString("<tr><td><table border=0 padding=0 cellpadding=0 cellspacing=0 class='mselect_data'>");
    {
        // Held while the rows are written, because the loop reads ids and names straight from the
        // live monitor objects.
        ZOR_ScopedLock user(srv->UserLock());
        for (auto* it = srv->GetUserConfig()->GetMonitorList()->head; it; it = it->next) {
            page->AddString(
                "<tr><td><input type='checkbox' class='mcb' name='mcb' value='%lu'%s></td>"
                "<td>%s</td></tr>",
                U(it->item->GetId()), kind.checked, T::HShortName(it->item->GetName(), 44).c_str());
        }
    }
    page->AddString("</table></td></tr></table>");
    page->AddString("<input type=submit value='%s'>", kind.button);
    page->AddString("<input type='button' value='Cancel' onClick=\"history.go(-1);\">");
    page->AddString("</form>");
    return srv->EndPage(wd);
}

// Turns the posted checkboxes into a list of monitors and starts one job for them. Entries that
// are malformed or no longer exist are skipped without a message; only when none remain does the
// user get the "nothing selected" text.
int ZOR_KvlWebJobPages::StartSelected(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const RunKind& kind) {
    // All the checkboxes share the name "mcb", and the loop below expects their values in one
    // string, separated by white space. The result is null when the field is absent.
    const char* selected = wd->request->GetPostData()->GetField("mcb");
    std::vector<MonitorRef> monitors;
    if (selected) {
        ZOR_ScopedLock user(srv->UserLock());
        ZOR_KvlMonitorList* list = srv->GetUserConfig()->GetMonitorList();
        std::istringstream tokens(selected);
        std::string token;
        while (tokens >> token) {
            // Accepts digits only, ten at most, which is the length of the largest 32-bit number,
            // 4294967295. From "3 x4 17" the ids 3 and 17 are kept. The check also keeps out a
            // minus sign, which strtoul would accept.
            if (token.find_first_not_of("0123456789") != std::string::npos || token.size() > 10) continue;
            ZOR_KvlMonitor* monitor = nullptr;
            unsigned long id = strtoul(token.c_str(), nullptr, 10);
            // Ten digits can still be too large: 9999999999 passes the length check and is stopped
            // here, before the cast would cut it down to some other id. A monitor deleted since
            // the form was shown fails the lookup.
            if (id > 0xFFFFFFFFul || !list->GetMonitor(static_cast<uint32_t>(id), &monitor) || !monitor) continue;
            // Copies the id and type instead of keeping the pointer, because the tasks are started
            // after the user lock has been released.
            monitors.emplace_back(monitor->GetId(), monitor->GetType());
        }
    }
    if (monitors.empty()) return srv->InfoBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "%s", kind.nothingSelected);
    // When RunJob returns 0 it has already put an error box on the page, so the request counts as
    // answered and there is no redirect.
    if (!RunJob(srv, wd, monitors, kind.title, kind.operation, kind.mode, kind.jobError, kind.taskError)) return 1;
    ZOR_KvlWebSrv::Page(wd)->RedirectTo("status?sid=%s", ZOR_KvlWebSrv::Sid(wd));
    return 1;
}

// Returns 1 when every monitor has its task, and 0 after writing jobError or taskError to the
// page. The job is created first because each StartTask needs its id, and CreateJob is given the
// number of tasks in advance. The first task that fails to start ends the loop, so the monitors
// after it get none.
int ZOR_KvlWebJobPages::RunJob(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const std::vector<MonitorRef>& monitors,
                               const char* title, const char* operation, uint32_t mode, const char* jobError,
                               const char* taskError) {
    ZOR_KvlTaskManager* manager = srv->GetTaskManager();
    uint32_t jobId = ZOR_INVALID_ID;
    if (!manager->CreateJob(static_cast<uint32_t>(monitors.size()), title, operation, &jobId)) {
        srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "%s", jobError);
        return 0;
    }
    for (const auto& [id, type] : monitors) {
        uint32_t taskId = ZOR_INVALID_ID;
        // Taken anew for each monitor and held until the end of the pass, so other users of this
        // lock can get in between two starts.
        auto client0 = srv->LockClient0();
        if (!manager->StartTask(KVL_WEB_CLIENT_ID, id, type, mode, jobId, &taskId)) {
            srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "%s", taskError);
            return 0;
        }
    }
    return 1;
}

// The order matters: existing monitor tasks are deleted first, then the configuration is replaced,
// and only then are tasks started for the new monitors, using the ids that ResetToDefaults
// collected.
int ZOR_KvlWebJobPages::Init(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    std::string sid = ZOR_KvlWebSrv::Sid(wd);
    // Opening the address by a link changes nothing. The reset runs only when the same address is
    // requested by POST.
    if (wd->request->GetMethod() != ZOR_HTTP_POST)
        return srv->Confirm(wd, "Init Default Configuration", "init?sid=" + sid,
                            "The current product configuration will be lost.",
                            "Are you sure you would like to reset the product configuration?");
    std::vector<MonitorRef> monitors;
    srv->DeleteAllMonitorTasks();
    // An error box is already on the page when this returns 0, so Init ends with 1 and starts no
    // job.
    if (!ResetToDefaults(srv, wd, &monitors)) return 1;
    if (!RunJob(srv, wd, monitors, "Init Default Configuration", "Update", KVL_TASK_LEARN, "Cannot create update job.",
                "Cannot start update task."))
        return 1;
    ZOR_KvlWebSrv::Page(wd)->RedirectTo("status?sid=%s", sid.c_str());
    return 1;
}

// Rebuilds the monitors and one enabled periodic test covering all of them, then saves. On success
// it returns 1 and the vector holds the id and type of each new monitor, ready for RunJob.
int ZOR_KvlWebJobPages::ResetToDefaults(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd,
                                        std::vector<MonitorRef>* monitors) {
    ZOR_KvlUserChange change(srv->GetController());
    ZOR_KvlConfigUser* config = srv->GetUserConfig();
    ZOR_KvlMonitorList* list = config->GetMonitorList();
    // Periodic tests refer to monitors by name, so the old tests are removed together with the
    // monitors they name.
    config->GetPeriodicJobs()->ClearAll();
    list->DeleteAll();
    // Needed only as an output argument. Success is judged by the return value and by the list not
    // being empty.
    uint32_t added = 0;
    // The comma operator discards the result of ErrorBox and returns 0, so the caller sees a
    // failure whatever the box returned. The same form is used for the other errors in this
    // function.
    if (!list->AddDefaultMonitors(&added) || list->Count() == 0)
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Cannot init default monitors."), 0;
    ZOR_KvlPeriodicJob* job = nullptr;
    if (!config->GetPeriodicJobs()->AddJob("Daily System Test", &job) || !job)
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Cannot create default periodic test."), 0;
    for (auto* it = list->head; it; it = it->next) {
        ZOR_ConfigObj* names = job->GetMonitors();
        // The monitor's name is the field's key and the value stays empty. A name that is already
        // there is not an error: two monitors with the same name share one field, yet both are
        // added to the vector below.
        if (!names->IsFieldExists(it->item->GetName()) && !names->AddField(it->item->GetName(), ""))
            return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Cannot setup default periodic test."), 0;
        monitors->emplace_back(it->item->GetId(), it->item->GetType());
    }
    job->SetEnabled(1);
    job->Reset();
    // Saved before the answer: a crash loses nothing that was confirmed, and
    // a configuration that cannot be saved stays as it was.
    if (change.Save()) return 1;
    // Nothing may be started for monitors whose configuration was not saved, so the caller gets an
    // empty list along with the 0.
    monitors->clear();
    return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Cannot save the user configuration file."), 0;
}

// Shows one job. Its state is copied into local variables under the tasks lock, and the page is
// written from those copies, so the job may change or vanish while the HTML is being built.
int ZOR_KvlWebJobPages::Job(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    bool present = false;
    uint32_t jid = ZOR_KvlWebSrv::UrlNumber(wd, "jid", &present);
    std::string operation, tasksText;
    bool finished = false, canceled = false;
    {
        ZOR_ScopedLock tasks(srv->GetTaskManager()->TasksLock());
        // A missing "jid" is treated like an unknown one: both leave job null and lead to the same
        // error box.
        ZOR_KvlJob* job = present ? srv->GetTaskManager()->FindJob(jid) : nullptr;
        if (!job)
            return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Invalid job ID - %s",
                                 ZOR_KvlWebSrv::UrlIdText(wd, "jid").c_str());
        ZOR_KvlWebJobStatus status = ZOR_KvlWebJobStatus::Build(srv->GetTaskManager(), job);
        operation = job->GetOperationName();
        tasksText = status.text;
        finished = job->IsComplete();
        canceled = status.canceled != 0;
    }
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    // The script and the onload handler belong to the page's head and body tag, so they are set
    // before OpenPage. An invalid id has already returned above and gets neither.
    page->AddScript("resources/job_status.js", "text/javascript");
    page->SetBodyTags("onload=\"scheduleJobStatusUpdate();\"");
    if (!srv->OpenPage(wd, "System Test")) return 0;
    // Carries the job id as an attribute, where the script can find the "jid" that the "jst" feed
    // asks for.
    page->AddString("<div id='job_status' jid='%lu'>", U(jid));
    if (finished) {
        // Cancellation shows only once the job is complete. Until then a canceled job still reads
        // as in progress.
        page->AddString("<p class='job_caption'>%s %s</p>", T::H(operation).c_str(),
                        canceled ? "Canceled" : "Completed");
        page->AddString("<p class='job_tasks_status'>%s</p>", T::H(tasksText).c_str());
        page->AddString("<img align=top src='resources/job_completed.png'>");
    } else {
        page->AddString("<p class='job_caption'>%s in Progress, Please Wait ...</p>", T::H(operation).c_str());
        page->AddString("<p class='job_tasks_status'>%s</p>", T::H(tasksText).c_str());
        page->AddString("<img align=top src='resources/job_active.gif'>");
    }
    page->AddString("</div><input type='button' value='Close' onClick=\"window.location = 'status?sid=%s';\">",
                    ZOR_KvlWebSrv::Sid(wd));
    return srv->EndPage(wd);
}

int ZOR_KvlWebJobPages::Jobs(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    page->AddScript("resources/jobs.js", "text/javascript");
    page->SetBodyTags("onload=\"scheduleJobsUpdate();\"");
    if (!srv->OpenPage(wd, "Tasks")) return 0;
    const char* sid = ZOR_KvlWebSrv::Sid(wd);
    bool anyActive = false;
    {
        ZOR_KvlTaskManager* manager = srv->GetTaskManager();
        // Unlike in Job, the rows are written while the lock is held, since each one reads
        // directly from a live job. The lock ends before the toolbar.
        ZOR_ScopedLock tasks(manager->TasksLock());
        page->AddString(
            "<div style='margin-top: 100px;' class='caption' id='jobs_status' jstatus='%lu'>"
            "Korvell Server Tasks</div>",
            U(manager->GetJobsStatus()));
        // An empty list gets a message in place of the table, and the toolbar still follows.
        if (manager->GetJobList()->Count() == 0) {
            srv->InfoBox(wd, ZOR_KvlWebSrv::kListBoxMargin, 0, "No Korvell tasks to display.");
        } else {
            page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='jobs' id='jobs_table'>");
            page->AddString(
                "<tr><th style='padding: 0px;' width=28></th><th width=100>Date</th><th width=80>Time</th>"
                "<th width=220>Name</th><th>Status</th><th width=72>Changes</th><th width=64>Errors</th>"
                "</tr>");
            for (auto* it = manager->GetJobList()->head; it; it = it->next) {
                ZOR_KvlJob* job = it->item;
                ZOR_KvlWebJobStatus status = ZOR_KvlWebJobStatus::Build(manager, job);
                // Becomes true with the first active job and stays so. It decides below whether
                // the Stop All button can be pressed.
                anyActive = anyActive || status.active;
                // The jid attribute ties the row to its job; the "jobs_status" feed gives the same
                // number as the element's id.
                page->AddString(
                    "<tr jid='%lu'><td style='text-align: center;'><img align=top src='%s'></td>"
                    "<td>%s</td><td>%s</td><td>%s</td><td>%s</td><td>%lu</td><td>%lu</td></tr>",
                    U(job->GetJobId()), status.Icon(job), T::H(job->GetCreationDate()).c_str(),
                    T::H(job->GetCreationTime()).c_str(), T::HShortName(job->GetTitle(), 32).c_str(),
                    T::H(status.text).c_str(), U(status.changes), U(status.errors));
            }
            page->AddString("</table>");
        }
    }
    page->AddString("<div class='toolbar'>");
    page->AddString(
        "<input type='button' value='Stop All' id='stop_all' "
        "onClick=\"window.location = 'stop_all?sid=%s';\"%s>",
        sid, anyActive ? "" : " disabled");
    page->AddString("<input type='button' value='Close' onClick=\"window.location = 'status?sid=%s';\">", sid);
    page->AddString("</div>");
    return srv->EndPage(wd);
}

// Asks for confirmation first and stops the tasks on POST, then returns to the task list, where
// the result can be seen.
int ZOR_KvlWebJobPages::StopAll(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    std::string sid = ZOR_KvlWebSrv::Sid(wd);
    if (wd->request->GetMethod() != ZOR_HTTP_POST)
        return srv->Confirm(wd, "Stop All Tasks", "stop_all?sid=" + sid, "All running tasks will be canceled.",
                            "Are you sure you would like to stop all tasks?");
    {
        // Takes the same lock and uses the same client id as RunJob does when starting tasks. The
        // inner block releases the lock before the redirect is written.
        auto client0 = srv->LockClient0();
        srv->GetTaskManager()->StopAllTasks(KVL_WEB_CLIENT_ID);
    }
    ZOR_KvlWebSrv::Page(wd)->RedirectTo("jobs?sid=%s", sid.c_str());
    return 1;
}
