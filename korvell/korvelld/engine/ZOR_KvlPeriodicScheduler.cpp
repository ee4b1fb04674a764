/*
 * Starts a verification job for each periodic job that is due. RunDue picks the candidates and
 * resets their schedules, IsPreviousRunOpen holds back a job whose last run has not completed, and
 * Start checks the monitors, creates the job and adds one task per enabled monitor. m_runs links a
 * periodic job's id to the manager job of its last run. The manager's lock is held for the whole
 * pass, so the check for an open run and the new start cannot be separated by another thread that
 * takes this lock.
 */
#include "engine/ZOR_KvlPeriodicScheduler.h"
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlJob.h"
#include "engine/ZOR_KvlTask.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "text/ZOR_ShownName.h"

namespace {

ZOR_KvlMonitor* FindMonitor(ZOR_KvlConfigUser* userConfig, const std::string& name) {
    ZOR_KvlMonitor* monitor = nullptr;
    return userConfig->GetMonitorList()->GetMonitor(name.c_str(), &monitor) ? monitor : nullptr;
}

}  // namespace

int ZOR_KvlPeriodicScheduler::RunDue(ZOR_KvlConfigUser* userConfig) {
    if (!userConfig) return 1;
    ZOR_ScopedLock tasks(m_manager->TasksLock());
    for (auto* it = userConfig->GetPeriodicJobs()->head; it; it = it->next) {
        ZOR_KvlPeriodicJob* periodic = it->item;
        if (!periodic->IsEnabled() || periodic->IsRunning()) continue;
        // A start-now request skips the expiry and time checks, but not the check for an open run.
        if (!periodic->GetStartNow()) {
            uint64_t left = 0;
            // An expired schedule is the controller's to reset, and to save.
            if (periodic->IsExpired() || !periodic->CalcTimeLeft(&left) || left != 0) continue;
        }
        // The request is used up before the start is tried, so a skipped or failed start does not
        // repeat it on the next pass.
        periodic->SetStartNow(0);
        if (!periodic->Reset()) {
            // A job whose schedule cannot be reset is switched off and does not start.
            periodic->SetEnabled(0);
            continue;
        }
        if (IsPreviousRunOpen(periodic)) continue;
        Start(userConfig, periodic);
    }
    return 1;
}

bool ZOR_KvlPeriodicScheduler::IsPreviousRunOpen(ZOR_KvlPeriodicJob* periodic) ZOR_REQUIRES(m_manager->TasksLock()) {
    auto run = m_runs.find(periodic->GetJobId());
    if (run == m_runs.end()) return false;
    ZOR_KvlJob* job = m_manager->FindJob(run->second.jobId);
    // The id alone is not enough: the job must also have no client and carry the periodic job's
    // name. Otherwise the record is dropped and the start goes ahead.
    bool open = job && !job->IsComplete() && job->GetClientId() == ZOR_INVALID_ID &&
                std::string(job->GetTitle()) == periodic->GetJobName();
    if (!open) {
        m_runs.erase(run);
        return false;
    }
    if (!run->second.skipLogged)
        ZOR_REPORT(ZOR_LEVEL_WARNING,
                   "Periodic Job: %s - job %lu of its previous run is still queued or running, "
                   "the start is skipped until it completes",
                   ZOR_ShownName(periodic->GetJobName()).c_str(), static_cast<unsigned long>(job->GetJobId()));
    // One warning per open run, however many starts it blocks; the next Start stores a new record
    // with the flag cleared.
    run->second.skipLogged = true;
    return true;
}

int ZOR_KvlPeriodicScheduler::Start(ZOR_KvlConfigUser* userConfig, ZOR_KvlPeriodicJob* periodic)
    ZOR_REQUIRES(m_manager->TasksLock()) {
    std::vector<std::string> names;
    for (ZOR_Field* f = periodic->GetMonitors()->GetFieldList()->GetHead(); f; f = f->next)
        names.push_back(f->GetName() ? f->GetName() : "");
    if (names.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "No monitors configured for periodic job - %s",
                   ZOR_ShownName(periodic->GetJobName()).c_str());
        periodic->SetEnabled(0);
        return 0;
    }
    // All names are checked before a job exists, so a single unknown monitor disables the periodic
    // job and none of its monitors run.
    for (const std::string& name : names) {
        if (FindMonitor(userConfig, name)) continue;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Periodic Job: %s - invalid monitor name: %s",
                   ZOR_ShownName(periodic->GetJobName()).c_str(), ZOR_ShownName(name).c_str());
        periodic->SetEnabled(0);
        return 0;
    }
    // Only monitors that take part in runs are verified; a disabled one waits until it is enabled.
    std::vector<std::string> enabled;
    for (const std::string& name : names) {
        // The result is used without a null check because the loop above has found every name.
        if (FindMonitor(userConfig, name)->IsEnabled()) {
            enabled.push_back(name);
            continue;
        }
        ZOR_REPORT(ZOR_LEVEL_INFO, "Periodic Job: %s - monitor %s is disabled and does not run",
                   ZOR_ShownName(periodic->GetJobName()).c_str(), ZOR_ShownName(name).c_str());
    }
    // Unlike a missing or unknown monitor, this leaves the periodic job enabled, so it is tried
    // again when next due.
    if (enabled.empty()) {
        ZOR_REPORT(ZOR_LEVEL_WARNING, "Periodic Job: %s - no enabled monitor, nothing to verify",
                   ZOR_ShownName(periodic->GetJobName()).c_str());
        return 0;
    }
    uint32_t jobId = ZOR_INVALID_ID;
    // The count must cover exactly the monitors tried below, since the job completes only when
    // that many are counted. With 4 configured and 1 disabled, it expects 3.
    if (!m_manager->CreateJob(static_cast<uint32_t>(enabled.size()), periodic->GetJobName(), "Verification", &jobId)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlPeriodicScheduler::Start: cannot create job object");
        return 0;
    }
    ZOR_KvlJob* job = m_manager->FindJob(jobId);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlPeriodicScheduler::Start: Invalid job id - %lu",
                   static_cast<unsigned long>(jobId));
        return 0;
    }
    job->SetAlwaysRunActions(periodic->GetAlwaysExecuteActions());
    m_runs[periodic->GetJobId()] = {jobId, false};
    // Every monitor is tried; one that cannot start is counted as failed.
    int ok = 1;
    for (const std::string& name : enabled) {
        // Looked up by id in each round, so no job pointer is carried across the manager calls
        // below; if the job is gone, the remaining monitors are not started.
        job = m_manager->FindJob(jobId);
        if (!job) break;
        ZOR_KvlMonitor* monitor = FindMonitor(userConfig, name);
        if (!monitor) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlPeriodicScheduler::Start: Invalid monitor - %s",
                       ZOR_ShownName(name).c_str());
            // Fills this monitor's place in the expected count; without it the job would stay
            // incomplete and block the later periodic starts.
            m_manager->CountFailedStart(job, nullptr, ("Invalid Monitor - " + name).c_str());
            ok = 0;
            continue;
        }
        uint32_t taskId = ZOR_INVALID_ID;
        if (!m_manager->AddTask(job, monitor, KVL_TASK_VERIFY, &taskId)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlPeriodicScheduler::Start: cannot start monitor - %s",
                       ZOR_ShownName(name).c_str());
            ok = 0;
        }
    }
    // 0 means that at least one monitor did not start; tasks already added are not withdrawn.
    if (!ok) return 0;
    ZOR_REPORT(ZOR_LEVEL_INFO, "%s Periodic Job Started", ZOR_ShownName(periodic->GetJobName()).c_str());
    return 1;
}
