/*
 * Runs learn and verify tasks grouped into jobs, and stores the report and runs the actions of a
 * completed job. One thread loops until told to stop: at most one queued command, then a pass over
 * the tasks and the periodic jobs. A task enters through AddTask, is started by StartTaskObj and
 * ends in FinishTask, which merges it into its job; the merge that completes the job leads to
 * FinishJob, then to the trim of old jobs. The lists, the counts and the config nesting depth are
 * shared under m_lock, which nested calls take again on the same thread.
 */
#include "engine/ZOR_KvlTaskManager.h"
#include <exception>
#include <new>
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Report.h"
#include "core/ZOR_ReportCapture.h"
#include "engine/ZOR_KvlJobSink.h"
#include "engine/ZOR_KvlStateFile.h"
#include "engine/ZOR_KvlTaskFactory.h"
#include "engine/ZOR_KvlTaskOwner.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "product/ZOR_ProgressObj.h"
#include "reportstore/ZOR_KvlReportManager.h"
#include "text/ZOR_ShownName.h"

namespace {

// Copies the ids so that a caller need not walk the list while acting on it: completing one task
// can trim jobs and delete other tasks. Callers look each id up again and skip those that are
// gone.
template <typename T>
std::vector<uint32_t> ItemIds(const ZOR_List<T>& list) {
    std::vector<uint32_t> ids;
    for (auto* it = list.head; it; it = it->next) ids.push_back(it->id);
    return ids;
}

long AsLong(uint32_t value) { return static_cast<long>(value); }
unsigned long AsULong(uint32_t value) { return static_cast<unsigned long>(value); }

}  // namespace

// Nested scopes take the owner's config lock once: the depth goes from 0 to 1 and locks, an inner
// scope makes it 2 and does not. The depth belongs to the whole manager, so a scope must be opened
// with the manager lock held, which also sets the order: manager lock first, config lock second.
ZOR_KvlTaskManager::UserConfigScope::UserConfigScope(ZOR_KvlTaskManager* manager) : m_manager(manager) {
    if (m_manager->m_userLockDepth++ == 0 && m_manager->m_owner) m_manager->m_owner->LockUserConfig();
}

ZOR_KvlTaskManager::UserConfigScope::~UserConfigScope() {
    if (--m_manager->m_userLockDepth == 0 && m_manager->m_owner) m_manager->m_owner->UnlockUserConfig();
}

ZOR_KvlTaskManager::ZOR_KvlTaskManager(ZOR_IxoConfig* productConfig, ZOR_KvlConfigUser* userConfig,
                                       ZOR_KvlTaskOwner* owner)
    : m_productConfig(productConfig), m_userConfig(userConfig), m_owner(owner) {
    m_status.store(ZOR_STATUS_STOPPED);
    m_valid = (m_stop.IsValid() && m_commands.IsValid()) ? 1 : 0;
}

// The thread must be stopped before Clear, since its loop uses the lists and objects that Clear
// frees.
ZOR_KvlTaskManager::~ZOR_KvlTaskManager() {
    StopProcess();
    Clear();
}

void ZOR_KvlTaskManager::SetTaskFactory(std::unique_ptr<ZOR_KvlTaskFactory> factory) {
    ZOR_ScopedLock lock(m_lock);
    if (factory) m_factory = std::move(factory);
}

// ---- thread ---------------------------------------------------------------

int ZOR_KvlTaskManager::StartProcess() { return StartThread("ZOR_KvlTaskManager"); }

// Tasks are stopped after the manager's own thread, so that its loop no longer works on them. When
// StopThread returns 0 they are left as they are; the result is 1 either way.
int ZOR_KvlTaskManager::StopProcess() {
    if (StopThread(__FILE__)) StopAll();
    return 1;
}

// Wait(0) only polls the stop request, so a stop is noticed between turns, not in the middle of a
// command or a pass. The manager lock is released on each turn, which lets callers' threads in.
uint32_t ZOR_KvlTaskManager::ThreadFunc() {
    while (Wait(0) == ZOR_WAIT_TIMEOUT) {
        if (ZOR_KvlTaskCmd* cmd = m_commands.Pop(100)) ExecuteCommand(cmd);
        // A pass that fails (out of memory) is logged and the next one runs:
        // the tasks and commands go on being served.
        try {
            ZOR_ScopedLock lock(m_lock);
            m_pass.Run();
            RunPeriodicJobs();
        } catch (const std::exception& e) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::ThreadFunc: task pass failed (%s)", e.what());
        }
        m_commands.Purge();
    }
    m_status.store(ZOR_PROCESS_COMPLETED);
    return 1;
}

void ZOR_KvlTaskManager::ExecuteCommand(ZOR_KvlTaskCmd* cmd) {
    {
        // Manager lock first: a caller detaching on time-out never waits behind it.
        ZOR_ScopedLock lock(m_lock);
        std::lock_guard<std::mutex> exec(cmd->m_execLock);
        int ok = 0;
        {
            // What the handler reports goes back with a refusal, as if its caller had reported it.
            ZOR_ReportCapture reported(ZOR_LEVEL_DEBUG);
            // The capture encloses the try block so that the report made in the catch is collected
            // too. ok stays 0 after an exception, so the command counts as failed.
            try {
                ok = m_handlers.Run(cmd);
            } catch (const std::exception& e) {
                // The command fails, its caller is answered, and the thread goes on.
                ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::ThreadFunc: command %ld failed (%s)",
                           AsLong(cmd->m_opcode), e.what());
            }
            if (!ok) cmd->m_reported = reported.Entries();
        }
        // Stored before the event is set, so that a caller woken by it reads the final result and
        // not the 10 of a command still to be executed.
        cmd->m_status.store(ok ? 1 : 0);
    }
    // Both locks are released by now, so the woken caller does not have to wait for them. It may
    // let go of the command at once, but only this thread's Purge frees it, so cmd is still valid
    // for Finished.
    cmd->m_done.Set();
    m_commands.Finished(cmd);
}

// ---- command objects ------------------------------------------------------

int ZOR_KvlTaskManager::GetTaskCmd(uint32_t clientId, ZOR_KvlTaskCmd** cmd) { return m_commands.Create(clientId, cmd); }

int ZOR_KvlTaskManager::ReleaseTaskCmd(uint32_t clientId) {
    m_commands.ReleaseClient(clientId);
    return 1;
}

uint32_t ZOR_KvlTaskManager::GetCommandCount() { return m_commands.Count(); }

int ZOR_KvlTaskManager::StartTask(uint32_t clientId, uint32_t monitorId, uint32_t monitorType, uint32_t mode,
                                  uint32_t jobId, uint32_t* taskId, std::string* reason) {
    return m_requests.StartTask(clientId, monitorId, monitorType, mode, jobId, taskId, reason);
}

int ZOR_KvlTaskManager::StopTask(uint32_t clientId, uint32_t taskId) { return m_requests.StopTask(clientId, taskId); }

int ZOR_KvlTaskManager::StopAllTasks(uint32_t clientId) { return m_requests.StopAllTasks(clientId); }

int ZOR_KvlTaskManager::GetTaskReport(uint32_t clientId, uint32_t taskId, ZOR_ConfigObj* report, uint32_t first,
                                      uint32_t* entryCount) {
    return m_requests.GetTaskReport(clientId, taskId, report, first, entryCount);
}

int ZOR_KvlTaskManager::GetJobReport(uint32_t clientId, uint32_t jobId, ZOR_ConfigObj* report, uint32_t first,
                                     uint32_t* entryCount) {
    return m_requests.GetJobReport(clientId, jobId, report, first, entryCount);
}

int ZOR_KvlTaskManager::DeleteMonitor(uint32_t clientId, uint32_t monitorId) {
    return m_requests.DeleteMonitor(clientId, monitorId);
}

// ---- look-ups -------------------------------------------------------------

ZOR_KvlJob* ZOR_KvlTaskManager::FindJob(uint32_t jobId) const {
    auto* it = m_jobs.FindById(jobId);
    return it ? it->item : nullptr;
}

// Null for an unknown id. The caller holds the manager lock for as long as it uses the pointer,
// and looks the id up again after a call that may trim jobs.
ZOR_KvlTask* ZOR_KvlTaskManager::FindTask(uint32_t taskId) const {
    auto* it = m_tasks.FindById(taskId);
    return it ? it->item : nullptr;
}

std::vector<uint32_t> ZOR_KvlTaskManager::GetTaskIds() const { return ItemIds(m_tasks); }

std::vector<uint32_t> ZOR_KvlTaskManager::GetJobIds() const { return ItemIds(m_jobs); }

// The pointer leads into the config's monitor list, not to a task's copy, so the caller keeps a
// UserConfigScope open while using it. Null means no config or no such monitor.
ZOR_KvlMonitor* ZOR_KvlTaskManager::FindMonitor(uint32_t monitorId) {
    if (!m_userConfig) return nullptr;
    ZOR_KvlMonitor* monitor = nullptr;
    return m_userConfig->GetMonitorList()->GetMonitor(monitorId, &monitor) ? monitor : nullptr;
}

ZOR_KvlMonitor* ZOR_KvlTaskManager::FindMonitor(const char* name) {
    if (!m_userConfig || !name) return nullptr;
    ZOR_KvlMonitor* monitor = nullptr;
    return m_userConfig->GetMonitorList()->GetMonitor(name, &monitor) ? monitor : nullptr;
}

// ---- tasks and jobs (the caller holds the manager lock) -------------------

int ZOR_KvlTaskManager::AddTask(ZOR_KvlJob* job, ZOR_KvlMonitor* monitor, uint32_t mode, uint32_t* taskId,
                                std::string* reason) {
    ZOR_ScopedLock lock(m_lock);
    // A task beyond the job's count would run for nobody: it is never made.
    if (job->IsComplete() || job->GetStartedTasks() >= job->GetExpectedTasks()) {
        // With 2 tasks expected and 2 already started, 2 >= 2 refuses the third; the job's counts
        // stay as they are.
        std::string why = "Job " + std::to_string(job->GetJobId()) + " already has all of its " +
                          std::to_string(job->GetExpectedTasks()) + (job->GetExpectedTasks() == 1 ? " task" : " tasks");
        ZOR_REPORT(ZOR_LEVEL_WARNING, "ZOR_KvlTaskManager::AddTask: %s, the task of monitor %s is refused", why.c_str(),
                   ZOR_ShownName(monitor->GetName()).c_str());
        if (reason) *reason = why;
        return 0;
    }
    ZOR_KvlTask* task = nullptr;
    if (!m_factory) ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::AddTask: no task factory");
    if (!m_factory || !m_factory->CreateTask(this, monitor, mode, &task)) {
        // The task was not yet counted as pending, so only the job has to be told. That may
        // complete the job and let the trim delete it, so job is not used after this call.
        CountFailedStart(job, monitor, "Cannot Create Task");
        if (reason) *reason = "Cannot create the task";
        return 0;
    }
    uint32_t id = ZOR_INVALID_ID;
    if (!m_tasks.AddItemToTail(task, &id)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::DoStartTaskFim: cannot add task to the task list");
        delete task;
        CountFailedStart(job, monitor, "Cannot Create Task");
        if (reason) *reason = "Cannot create the task";
        return 0;
    }
    task->SetTaskId(id);
    task->SetMode(mode);
    task->SetJobId(job->GetJobId());
    task->SetMonitorId(monitor->GetId());
    job->AddTaskId(id);
    // Counted as pending before the start is tried, because both outcomes take it out again:
    // StartTaskObj when the task runs, FinishTask when it cannot.
    ++m_pendingCount;
    monitor->SetLastTaskId(id);
    // A start that fails has already completed the task as failed.
    if (m_runningCount == 0 && !StartTaskObj(task)) {
        if (reason) *reason = "Cannot start the task";
        return 0;
    }
    if (taskId) *taskId = id;
    return 1;
}

int ZOR_KvlTaskManager::StartTaskObj(ZOR_KvlTask* task) {
    ZOR_ScopedLock lock(m_lock);
    if (task->GetStatus() != ZOR_PROCESS_IDLE || task->IsActive()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::DoStartTask: task (%ld) is not idle",
                   AsLong(task->GetTaskId()));
        return 0;
    }
    if (!task->StartProcess()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::DoStartTask: Cannot start task - %ld",
                   AsLong(task->GetTaskId()));
        // It can never run: complete it as failed, so that its job completes.
        task->GetProcessLog()->AddError(0, "", "%s", "Cannot Start Task");
        // Must be set before FinishTask, which reads the status to count the failure and add the
        // report entry. wasStarted is 0, so the task comes off the pending count and not the
        // running one.
        task->SetStatus(ZOR_PROCESS_FAILED);
        FinishTask(task, 0, 0);
        return 0;
    }
    task->SetActive(1);
    if (m_pendingCount) --m_pendingCount;
    ++m_runningCount;
    ZOR_KvlMonitor* copy = task->GetMonitor();
    ZOR_REPORT(ZOR_LEVEL_INFO, "Task %lu Started (%s)", AsULong(task->GetTaskId()),
               ZOR_ShownName(copy ? copy->GetName() : "").c_str());
    return 1;
}

int ZOR_KvlTaskManager::StopAll() {
    ZOR_ScopedLock lock(m_lock);
    for (uint32_t id : ItemIds(m_tasks)) {
        ZOR_KvlTask* task = FindTask(id);
        if (task && (task->IsActive() || task->GetStatus() == ZOR_PROCESS_IDLE)) CompleteTask(task, 1);
    }
    return 1;
}

// Ends a waiting or running task. One that is neither is refused, so that no task is counted or
// merged twice. IsActive tells FinishTask whether there is a thread to stop and which count to
// lower.
int ZOR_KvlTaskManager::CompleteTask(ZOR_KvlTask* task, int cancel) {
    ZOR_ScopedLock lock(m_lock);
    if (!task->IsActive() && task->GetStatus() != ZOR_PROCESS_IDLE) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::DoStopTask: task (%ld) is not active",
                   AsLong(task->GetTaskId()));
        return 0;
    }
    return FinishTask(task, cancel, task->IsActive());
}

// The task may be deleted by the trim at the end: callers do not use it afterwards.
int ZOR_KvlTaskManager::FinishTask(ZOR_KvlTask* task, int cancel, int wasStarted) {
    // A learn whose run already ended well has replaced the state file, even if a stop comes now.
    bool learned = task->GetMode() == KVL_TASK_LEARN && task->GetStatus() == ZOR_PROCESS_COMPLETED;
    // Never wait without limit under the lock: a thread that does not end in
    // time is completed by the thread loop once it has ended.
    if (wasStarted && !task->RequestStop(kStopWaitMs)) {
        if (cancel) task->SetCancelRequested(1);
        ZOR_REPORT(ZOR_LEVEL_WARNING, "ZOR_KvlTaskManager::DoStopTask: task (%ld) is still ending",
                   AsLong(task->GetTaskId()));
        // The task stays active and in the running count, and is not merged into its job yet; 1
        // only means that the stop was taken up.
        return 1;
    }
    // With cancel this turns the status into 17, so learned had to be read before it and status is
    // read after it. It also runs for a task that was never started, where there is no thread to
    // stop.
    task->StopProcess(cancel);
    task->SetActive(0);
    char when[256] = {};
    ZOR_GetDateTimeStringEx(when, sizeof when, "-", ":");
    task->SetCompletionTime(when);
    if (wasStarted) {
        if (m_runningCount) --m_runningCount;
    } else if (m_pendingCount) {
        --m_pendingCount;
    }
    uint32_t status = task->GetStatus();
    ++m_completedTaskCount;
    if (status == ZOR_PROCESS_FAILED) {
        ++m_failedTaskCount;
        task->AddFailureEntry(KVL_TASK_NO_REASON);
    }

    char text[256] = {};
    task->BuildStatusString(text, sizeof text);
    uint32_t level = status == ZOR_PROCESS_COMPLETED  ? ZOR_LEVEL_INFO
                     : status == ZOR_PROCESS_CANCELED ? ZOR_LEVEL_WARNING
                                                      : ZOR_LEVEL_ERROR;
    const uint32_t errors = task->GetErrorCount();
    const std::string first = errors ? ", the first: " + task->GetFailureMessage() : std::string();
    ZOR_REPORT(level, "Task %lu %s, Errors: %lu%s", AsULong(task->GetTaskId()), text, AsULong(errors), first.c_str());

    // Only a learn that replaced the state file describes a new baseline.
    if (learned || (task->GetMode() == KVL_TASK_LEARN && status == ZOR_PROCESS_COMPLETED)) {
        // The result goes to the monitor in the config, not to the task's copy, so the config lock
        // is needed. A monitor deleted meanwhile is not found and is skipped.
        UserConfigScope user(this);
        ZOR_KvlMonitor* monitor = FindMonitor(task->GetMonitorId());
        if (monitor) task->UpdateMonitorStatus(monitor);
    }

    // A learn of a monitor deleted while it ended leaves nothing behind.
    if (task->GetMode() == KVL_TASK_LEARN) DeleteGoneMonitorState(task->GetMonitorId());

    ZOR_KvlJob* job = FindJob(task->GetJobId());
    // FinishJob has to come before the trim: the trim keeps unfinished jobs but may delete this
    // one once it is complete.
    if (job && job->MergeTask(task)) FinishJob(job, cancel);
    TrimJobs();
    return 1;
}

// Accounts for a task that could not be made: the job counts it as failed, so that it can still
// complete. A null monitor is merged with type 0 and an empty name. The caller must not use the
// job afterwards, as the trim may have deleted it.
void ZOR_KvlTaskManager::CountFailedStart(ZOR_KvlJob* job, ZOR_KvlMonitor* monitor, const char* reason) {
    if (!job) return;
    ++m_failedTaskCount;
    if (job->MergeFailedStart(monitor ? monitor->GetType() : 0, monitor ? monitor->GetName() : "", reason)) {
        FinishJob(job, 0);
        TrimJobs();
    }
}

// The job report is brought up to date before it is stored and before the actions run. cancel is
// that of the task that completed the job: if an earlier task was stopped but the last one ended
// normally, the actions still run; if the last one was canceled, the report can still be saved but
// no action runs.
void ZOR_KvlTaskManager::FinishJob(ZOR_KvlJob* job, int cancel) {
    m_lastCompletedJob = job->GetJobId();
    ZOR_REPORT(ZOR_LEVEL_INFO, "Job %lu Completed: Errors %lu, Changes: %lu", AsULong(job->GetJobId()),
               AsULong(job->GetFailedTasks()), AsULong(job->GetChangeCount()));
    job->UpdateJobReport();
    // A failed task is stored like a change, so that it is never lost from sight.
    if (job->GetAlwaysRunActions() || job->GetReport()->GetEntryCount() > 0) {
        ZOR_KvlReportManager* reports = m_owner ? m_owner->GetReportManager() : nullptr;
        uint32_t reportId = ZOR_INVALID_ID;
        if (reports) reports->SaveReport(job->GetReport(), job->GetJobId(), &reportId);
    }
    if (cancel) return;
    ZOR_KvlJobSink* sink = m_owner ? m_owner->GetJobSink() : nullptr;
    if (!sink) return;
    UserConfigScope user(this);  // the sink reads the action list
    sink->ExecuteActions(job);
}

// A monitor that is no longer configured keeps no state file, nor one half written.
void ZOR_KvlTaskManager::DeleteGoneMonitorState(uint32_t monitorId) {
    ZOR_ScopedLock lock(m_lock);
    UserConfigScope user(this);
    // The config must be tested first: without one FindMonitor returns null for every id, and each
    // monitor would look gone.
    if (!m_userConfig || FindMonitor(monitorId)) return;
    std::string path;
    if (!ZOR_KvlTask::GetStateFilePath(m_userConfig, monitorId, &path)) return;
    ZOR_KvlStateFile::DeleteFiles(path);
}

int ZOR_KvlTaskManager::DeleteTask(ZOR_KvlTask* task) {
    ZOR_ScopedLock lock(m_lock);
    ZOR_REPORT(ZOR_LEVEL_INFO, "Delete Task - %lu", AsULong(task->GetTaskId()));
    if (auto* it = m_tasks.FindByValue(task)) m_tasks.RemoveItem(it);
    // Keep the counts true for a task deleted before it ended.
    if (task->IsActive()) {
        // A task that has ended is neither active nor idle, and FinishTask has already lowered its
        // count, so neither branch applies to it.
        if (m_runningCount) --m_runningCount;
    } else if (task->GetStatus() == ZOR_PROCESS_IDLE && m_pendingCount) {
        --m_pendingCount;
    }
    delete task;
    return 1;
}

// One pass from the oldest job, so it always ends; unfinished jobs stay, and
// so do the newest kMaxClientJobs reports that a connected client still awaits.
int ZOR_KvlTaskManager::TrimJobs() {
    ZOR_ScopedLock lock(m_lock);
    m_trim.Run();
    return 1;
}

int ZOR_KvlTaskManager::DoDeleteJob(ZOR_KvlJob* job) {
    ZOR_ScopedLock lock(m_lock);
    ZOR_REPORT(ZOR_LEVEL_INFO, "Delete Job - %lu", AsULong(job->GetJobId()));
    // All tasks are checked before the first is deleted, so a refusal leaves the job whole. An id
    // whose task is gone counts as not busy.
    bool busy = !job->IsComplete();
    for (auto* it = job->GetTaskIds()->head; it && !busy; it = it->next) {
        ZOR_KvlTask* task = FindTask(it->item);
        busy = task && (task->IsActive() || task->GetStatus() == ZOR_PROCESS_IDLE);
    }
    if (busy) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::DoDeleteJob: job %lu is still active",
                   AsULong(job->GetJobId()));
        return 0;
    }
    // DeleteTask changes the manager's task list, not the job's id list walked here, so the walk
    // stays valid.
    for (auto* it = job->GetTaskIds()->head; it; it = it->next)
        if (ZOR_KvlTask* task = FindTask(it->item)) DeleteTask(task);
    if (auto* it = m_jobs.FindByValue(job)) m_jobs.RemoveItem(it);
    ForgetJobReport(job->GetJobId());
    delete job;
    ++m_jobsStatus;
    return 1;
}

// A report that could not be saved was kept for the job's life only.
void ZOR_KvlTaskManager::ForgetJobReport(uint32_t jobId) {
    ZOR_KvlReportManager* reports = m_owner ? m_owner->GetReportManager() : nullptr;
    if (reports) reports->ForgetJob(jobId);
}

// ---- jobs (caller's thread) ------------------------------------------------

int ZOR_KvlTaskManager::CreateJob(uint32_t taskCount, const char* title, const char* operationName, uint32_t* jobId) {
    ZOR_ScopedLock lock(m_lock);
    ZOR_KvlJob* job = new (std::nothrow) ZOR_KvlJob(taskCount, title, operationName);
    uint32_t id = ZOR_INVALID_ID;
    if (!job || !job->IsValid() || !m_jobs.AddItemToTail(job, &id)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::CreateJob: cannot create job object");
        delete job;
        return 0;
    }
    job->SetJobId(id);
    // Raised whenever a job is added or removed: here, in both job deletes and in Clear.
    ++m_jobsStatus;
    if (jobId) *jobId = id;
    return 1;
}

uint32_t ZOR_KvlTaskManager::CountClientJobs(uint32_t clientId) const {
    uint32_t count = 0;
    for (auto* it = m_jobs.head; it; it = it->next) {
        const ZOR_KvlJob* job = it->item;
        if (job->GetClientId() == clientId && !job->IsClientGone() && !job->IsComplete()) ++count;
    }
    return count;
}

int ZOR_KvlTaskManager::CreateClientJob(uint32_t clientId, uint32_t taskCount, const char* title,
                                        const char* operationName, uint32_t* jobId) {
    ZOR_ScopedLock lock(m_lock);
    uint32_t open = CountClientJobs(clientId);
    if (open >= kMaxClientJobs) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::CreateJob: client %lu already has %lu open jobs",
                   AsULong(clientId), AsULong(open));
        return 0;
    }
    // A job has at most one task for each monitor that can run.
    uint32_t monitors = 0;
    {
        UserConfigScope user(this);
        monitors = m_userConfig ? m_userConfig->GetMonitorList()->Count() : 0;
    }
    // With 4 monitors a job of 4 tasks is accepted and one of 5 is refused; without a config the
    // limit is 0.
    if (taskCount > monitors) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::CreateJob: task count %lu is more than the %lu monitors",
                   AsULong(taskCount), AsULong(monitors));
        return 0;
    }
    uint32_t id = ZOR_INVALID_ID;
    if (!CreateJob(taskCount, title, operationName, &id)) return 0;
    // Done under the same lock as the creation, so no other holder of that lock sees the job
    // without its client.
    if (ZOR_KvlJob* job = FindJob(id)) job->SetClientId(clientId);
    if (jobId) *jobId = id;
    return 1;
}

// The jobs are only marked, not deleted: their tasks go on, and CountClientJobs leaves them out
// from now on.
int ZOR_KvlTaskManager::ReleaseClientJobs(uint32_t clientId) {
    ZOR_ScopedLock lock(m_lock);
    for (auto* it = m_jobs.head; it; it = it->next)
        if (it->item->GetClientId() == clientId) it->item->SetClientGone();
    return 1;
}

int ZOR_KvlTaskManager::GetJobStatus(uint32_t jobId, uint32_t* expected, uint32_t* completed, uint32_t* failed) {
    ZOR_ScopedLock lock(m_lock);
    ZOR_KvlJob* job = FindJob(jobId);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::GetJobStatus: invalid job id - %ld", AsLong(jobId));
        return 0;
    }
    if (expected) *expected = job->GetExpectedTasks();
    if (completed) *completed = job->GetCompletedTasks();
    if (failed) *failed = job->GetFailedTasks();
    return 1;
}

int ZOR_KvlTaskManager::DeleteJob(uint32_t jobId) {
    ZOR_ScopedLock lock(m_lock);
    auto* it = m_jobs.FindById(jobId);
    if (!it) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::DeleteJob: invalid job id - %ld", AsLong(jobId));
        return 0;
    }
    ZOR_KvlJob* job = it->item;
    if (!job->IsComplete()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR,
                   "ZOR_KvlTaskManager::DeleteJob: cannot delete job %lu, one or more tasks are still active",
                   AsULong(jobId));
        return 0;
    }
    m_jobs.RemoveItem(it);
    ForgetJobReport(jobId);
    delete job;
    ++m_jobsStatus;
    return 1;
}

// ---- periodic jobs ---------------------------------------------------------

int ZOR_KvlTaskManager::RunPeriodicJobs() {
    ZOR_ScopedLock lock(m_lock);
    if (!m_userConfig) return 1;
    UserConfigScope user(this);
    return m_scheduler.RunDue(m_userConfig);
}

// ---- clear -----------------------------------------------------------------

int ZOR_KvlTaskManager::Clear() {
    // The caller must have stopped the thread, as the destructor does. Jobs and tasks are then
    // freed whatever their status, which is why the counts are simply set to 0.
    m_commands.Clear();
    ZOR_ScopedLock lock(m_lock);
    while (auto* it = m_jobs.head) {
        delete it->item;
        m_jobs.RemoveItem(it);
    }
    while (auto* it = m_tasks.head) {
        delete it->item;
        m_tasks.RemoveItem(it);
    }
    m_scheduler.Clear();
    m_runningCount = 0;
    m_pendingCount = 0;
    ++m_jobsStatus;
    return 1;
}
