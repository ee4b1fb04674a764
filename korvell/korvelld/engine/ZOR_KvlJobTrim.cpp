#include "engine/ZOR_KvlJobTrim.h"
#include <map>
#include <vector>
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlJob.h"
#include "engine/ZOR_KvlTask.h"
#include "engine/ZOR_KvlTaskManager.h"

namespace {

unsigned long AsULong(uint32_t value) { return static_cast<unsigned long>(value); }

}  // namespace

void ZOR_KvlJobTrim::Run() {
    ZOR_ScopedLock tasks(m_manager->TasksLock());
    TrimByCount();
    TrimByBytes();
}

void ZOR_KvlJobTrim::TrimByCount() ZOR_REQUIRES(m_manager->TasksLock()) {
    ZOR_List<ZOR_KvlJob*>& jobs = *m_manager->GetJobList();
    if (jobs.Count() <= ZOR_KvlTaskManager::kMaxJobs) return;
    std::vector<ZOR_KvlJob*> newestFirst;
    for (auto* it = jobs.head; it; it = it->next) newestFirst.insert(newestFirst.begin(), it->item);
    std::map<uint32_t, uint32_t> kept;
    for (ZOR_KvlJob* job : newestFirst)
        if (job->IsReportAwaited() && ++kept[job->GetClientId()] > ZOR_KvlTaskManager::kMaxClientJobs)
            job->SetReportFetched();
    for (auto* it = jobs.head; it && jobs.Count() > ZOR_KvlTaskManager::kMaxJobs;) {
        auto* next = it->next;
        if (it->item->IsComplete() && !it->item->IsReportAwaited()) m_manager->DoDeleteJob(it->item);
        it = next;
    }
}

uint64_t ZOR_KvlJobTrim::ReportBytes(ZOR_KvlJob* job) ZOR_REQUIRES(m_manager->TasksLock()) {
    uint64_t bytes = job->GetReport()->GetMemoryBytes();
    for (auto* it = job->GetTaskIds()->head; it; it = it->next) {
        ZOR_KvlTask* task = m_manager->FindTask(it->item);
        if (!task) continue;
        auto reportLock = task->LockReport();
        bytes += task->GetReport()->GetMemoryBytes();
    }
    return bytes;
}

// The oldest reports go first; the newest complete job stays, so that the
// report of the last run can always be fetched, and so does every report that
// a connected client still awaits or is fetching: those may pass the budget
// until they are fetched (the count trim bounds them per connection). A
// report's size is known only once its run has ended, so no start is refused.
void ZOR_KvlJobTrim::TrimByBytes() ZOR_REQUIRES(m_manager->TasksLock()) {
    const uint64_t budget = m_manager->GetKeptReportBytes();
    const uint32_t newest = m_manager->GetLastCompletedJob();
    const ZOR_List<ZOR_KvlJob*>& jobs = *m_manager->GetJobList();
    uint64_t kept = 0;
    for (auto* it = jobs.head; it; it = it->next)
        if (it->item->IsComplete()) kept += ReportBytes(it->item);
    for (uint32_t id : m_manager->GetJobIds()) {
        if (kept <= budget) return;
        ZOR_KvlJob* job = m_manager->FindJob(id);
        if (!job || id == newest || !job->IsComplete() || job->IsReportAwaited()) continue;
        uint64_t bytes = ReportBytes(job);
        ZOR_REPORT(ZOR_LEVEL_WARNING,
                   "Job %lu: its report (%lu entries) is dropped, the kept reports are over %llu bytes", AsULong(id),
                   AsULong(job->GetReport()->GetEntryCount()), static_cast<unsigned long long>(budget));
        if (m_manager->DoDeleteJob(job)) kept -= bytes < kept ? bytes : kept;
    }
}
