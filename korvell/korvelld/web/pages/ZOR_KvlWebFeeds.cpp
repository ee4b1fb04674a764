/*
 * Builds small XML documents from the live state of monitors, jobs and periodic tests and returns
 * them as the request's answer. Each feed first collects its lines in a local string list and then
 * hands that list to Answer, which turns the resource from a page into data. Where a feed walks
 * shared objects itself, it does so inside a block that holds the matching lock, and the lock is
 * released before Answer runs.
 */
#include "web/pages/ZOR_KvlWebFeeds.h"
#include "engine/ZOR_KvlJob.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "http/ZOR_HttpResource.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "model/ZOR_KvlPeriodicJobs.h"
#include "text/ZOR_StringList.h"
#include "web/ZOR_KvlWebJobStatus.h"
#include "web/ZOR_KvlWebMonitorRow.h"
#include "web/ZOR_KvlWebSrv.h"
#include "web/ZOR_KvlWebText.h"

using T = ZOR_KvlWebText;

namespace {

// Widens to the type that %lu expects. On 64-bit Linux unsigned long is 8 bytes and uint32_t is 4,
// so passing the raw value through the variable arguments would not match the format.
unsigned long U(uint32_t v) { return static_cast<unsigned long>(v); }

}  // namespace

// Called as the last step, once the list is complete. Page content prepared earlier is dropped,
// and the result is whatever SetData returns.
int ZOR_KvlWebFeeds::Answer(tagZOR_HTTP_WEB_DATA* wd, ZOR_StringList* list) {
    ZOR_HttpResource* res = wd->resource;
    res->m_page.ClearPage();
    res->m_type = ZOR_HTTP_RESOURCE_DATA;
    res->m_data.SetContentType("text/xml");
    res->m_noCache = 1;
    return res->m_data.SetData(list);
}

int ZOR_KvlWebFeeds::Monitors(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t monitorsStatus = 0;
    auto rows = ZOR_KvlWebMonitorRow::ReadAll(srv, &monitorsStatus);
    ZOR_StringList list;
    // The count comes from the same rows that are written below, so mcount equals the number of
    // monitor elements. The temporary strings behind the c_str() pointers live until the end of
    // the statement, long enough for the call.
    list.AddFormatString("<monitors stime='%s' mcount='%lu' mstatus='%lu'>", T::X(T::Now()).c_str(),
                         static_cast<unsigned long>(rows.size()), U(monitorsStatus));
    for (const auto& row : rows) {
        // The name is shortened first and escaped second. The other order could cut an entity such
        // as &amp; in the middle and break the XML.
        list.AddFormatString(
            "<monitor id='%lu' name='%s' tid='%lu' tstatus='%lu' icon='%s' changes='%lu' "
            "errors='%lu'>%s</monitor>",
            U(row.id), T::X(T::Short(row.name.c_str(), 32)).c_str(), U(row.lastTaskId), U(row.taskStatus), row.icon,
            U(row.changes), U(row.errors), T::X(row.status).c_str());
    }
    list.AddString("</monitors>");
    return Answer(wd, &list);
}

int ZOR_KvlWebFeeds::Jst(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    bool present = false;
    uint32_t jid = ZOR_KvlWebSrv::UrlNumber(wd, "jid", &present);
    // Without a "jid" in the address, or with one that matches no job, the function returns 0
    // before the resource has been touched.
    if (!present) return 0;
    ZOR_StringList list;
    {
        // The job pointer is used only while this lock is held, so everything taken from the job
        // is formatted into the list inside the block.
        ZOR_ScopedLock tasks(srv->GetTaskManager()->TasksLock());
        ZOR_KvlJob* job = srv->GetTaskManager()->FindJob(jid);
        if (!job) return 0;
        // For a job whose operation name is "Verification" this gives "Verification Completed" or
        // "Verification in Progress, Please Wait ...".
        std::string caption = std::string(job->GetOperationName()) +
                              (job->IsComplete() ? " Completed" : " in Progress, Please Wait ...");
        ZOR_KvlWebJobStatus status = ZOR_KvlWebJobStatus::Build(srv->GetTaskManager(), job);
        list.AddFormatString("<job jid='%lu' stime='%s' ttasks='%lu' ctasks='%lu' status='%s'>%s</job>", U(jid),
                             T::X(T::Now()).c_str(), U(job->GetExpectedTasks()), U(job->GetCompletedTasks()),
                             T::X(caption).c_str(), T::X(status.text).c_str());
    }
    return Answer(wd, &list);
}

int ZOR_KvlWebFeeds::JobsStatus(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_StringList list;
    {
        ZOR_KvlTaskManager* manager = srv->GetTaskManager();
        // One lock covers the header and the loop, so jcount and jstatus describe the same list of
        // jobs as the elements that follow.
        ZOR_ScopedLock tasks(manager->TasksLock());
        list.AddFormatString("<jobs stime='%s' jcount='%lu' jstatus='%lu'>", T::X(T::Now()).c_str(),
                             U(manager->GetJobList()->Count()), U(manager->GetJobsStatus()));
        for (auto* it = manager->GetJobList()->head; it; it = it->next) {
            ZOR_KvlJob* job = it->item;
            ZOR_KvlWebJobStatus status = ZOR_KvlWebJobStatus::Build(manager, job);
            list.AddFormatString(
                "<job id='%lu' active='%lu' icon='%s' date='%s' time='%s' changes='%lu' "
                "errors='%lu'>%s</job>",
                U(job->GetJobId()), U(status.active), status.Icon(job), T::X(job->GetCreationDate()).c_str(),
                T::X(job->GetCreationTime()).c_str(), U(status.changes), U(status.errors), T::X(status.text).c_str());
        }
    }
    list.AddString("</jobs>");
    return Answer(wd, &list);
}

int ZOR_KvlWebFeeds::Ptests(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_StringList list;
    list.AddFormatString("<ptests stime='%s'>", T::X(T::Now()).c_str());
    {
        // Read only: the server itself expires the schedules (ZOR_KorvellCtrl::ExpirePeriodicJobs).
        ZOR_ScopedLock lock(srv->UserLock());
        for (auto* it = srv->GetUserConfig()->GetPeriodicJobs()->head; it; it = it->next) {
            // Zero-filled for each test, so text from the previous one cannot show up again.
            char status[256] = {};
            it->item->BuildStatusString(status, sizeof status);
            list.AddFormatString("<ptest id='%lu'>%s</ptest>", U(it->item->GetJobId()), T::X(status).c_str());
        }
    }
    list.AddString("</ptests>");
    return Answer(wd, &list);
}
