// The job and task commands: create, status and delete a job, start, status and stop tasks, their reports.
#include <cstdio>
#include <memory>
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlTask.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorList.h"
#include "server/ZOR_KorvellAgent.h"
#include "server/ZOR_KorvellCtrl.h"
#include "text/ZOR_ShownName.h"

namespace {

// Passes the job and task commands to m_taskManager and shapes its answers for the client. Most
// calls carry m_clientId, so the manager knows which client is asking. StartTask first turns a
// monitor name into an id and type from the user configuration; GetTaskStatus reads the task under
// the manager's own lock and also notes in m_taskAhead what a waiting task is waiting for. Report
// commands fill a new object and give it to the caller only on success. ModeWord serves the log,
// where an unknown mode reads "INV".
const char* ModeWord(uint32_t mode) {
    if (mode == KVL_TASK_LEARN) return "LEARN";
    if (mode == KVL_TASK_VERIFY) return "VERIFY";
    return "INV";
}

// A part always starts at an entry: the task manager's mark of a whole report is past every report's end.
uint32_t PartStart(uint32_t firstEntry) {
    // Without the step down, a client asking for a part at exactly that number would be sent the
    // whole report. Every other number passes unchanged.
    return firstEntry == ZOR_KvlTaskManager::kWholeReport ? firstEntry - 1 : firstEntry;
}

// What a waiting task waits for: the task that runs, else the first one
// queued before it; "" when neither. The caller holds the task-manager lock.
std::string TaskAhead(ZOR_KvlTaskManager* manager, ZOR_KvlTask* waiting) ZOR_REQUIRES(manager->TasksLock()) {
    ZOR_KvlTask* running = nullptr;
    ZOR_KvlTask* queued = nullptr;
    bool before = true;
    // The whole list is walked, because an active task counts wherever it stands while an idle one
    // counts only ahead of the waiting task. For idle A, idle B, the waiting task and active C,
    // the answer is C; without C it is A.
    for (auto* it = manager->GetTaskList()->head; it; it = it->next) {
        ZOR_KvlTask* task = it->item;
        if (task == waiting) before = false;
        else if (task->IsActive()) running = running ? running : task;
        else if (before && !queued && task->GetStatus() == ZOR_PROCESS_IDLE) queued = task;
    }
    ZOR_KvlTask* ahead = running ? running : queued;
    if (!ahead) return "";
    // A task may have no monitor to show, in which case the text is built with an empty name.
    ZOR_KvlMonitor* monitor = ahead->GetMonitor();
    return std::string(ahead->GetMode() == KVL_TASK_LEARN ? "Learning " : "Verifying ") +
           ZOR_ShownName(monitor ? monitor->GetName() : "");
}

}  // namespace

// The task count is declared when the job is created; the tasks themselves come later through
// StartTask with this job id. *jobId is written only on success.
int ZOR_KorvellAgent::CreateJob(uint32_t taskCount, const char* testName, const char* operationName, uint32_t* jobId) {
    uint32_t id = ZOR_INVALID_ID;
    if (!m_taskManager->CreateClientJob(m_clientId, taskCount, testName, operationName, &id)) return 0;
    Log("Create Job %ld (TaskCount=%ld)", AsLong(id), AsLong(taskCount));
    *jobId = id;
    return 1;
}

int ZOR_KorvellAgent::GetJobStatus(uint32_t jobId, uint32_t* totalTasks, uint32_t* completedTasks,
                                   uint32_t* errorTasks) {
    return m_taskManager->GetJobStatus(jobId, totalTasks, completedTasks, errorTasks);
}

int ZOR_KorvellAgent::DeleteJob(uint32_t jobId) {
    if (!m_taskManager->DeleteJob(jobId)) return 0;
    Log("Delete job - %ld", AsLong(jobId));
    return 1;
}

// Always returns 0, so that StartTask can report and fail in one statement.
int ZOR_KorvellAgent::RefuseStartTask(const std::string& reason) {
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::StartTask: %s", reason.c_str());
    return 0;
}

// Works in two steps with no lock held between them: the monitor is looked up under UserLock, then
// the task manager is called with plain numbers.
int ZOR_KorvellAgent::StartTask(const char* monitorName, uint32_t mode, uint32_t jobId, uint32_t* taskId) {
    uint32_t monitorId = ZOR_INVALID_ID;
    uint32_t monitorType = ZOR_INVALID_ID;
    {
        ZOR_ScopedLock lock(m_controller->UserLock());
        ZOR_KvlMonitor* monitor = nullptr;
        if (!m_userConfig->GetMonitorList()->GetMonitor(monitorName, &monitor)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::StartTask: Invalid monitor name - %s",
                       ZOR_ShownName(monitorName).c_str());
            return 0;
        }
        // Only these two values leave the block. The monitor belongs to the configuration, so its
        // pointer must not be used once the lock is released.
        monitorId = monitor->GetId();
        monitorType = monitor->GetType();
    }
    uint32_t id = ZOR_INVALID_ID;
    std::string reason;
    // An empty reason returns 0 without a report from here; a reason that was filled in is
    // reported through RefuseStartTask.
    if (!m_taskManager->StartTask(m_clientId, monitorId, monitorType, mode, jobId, &id, &reason))
        return reason.empty() ? 0 : RefuseStartTask(reason);
    Log("Monitor '%s' start %s task %lu (JobId=%lu)", ZOR_ShownName(monitorName).c_str(), ModeWord(mode), AsULong(id),
        AsULong(jobId));
    *taskId = id;
    return 1;
}

// Gives the status as a number, as text and as a progress line. TasksLock is held to the end
// because the task pointer is used throughout and TaskAhead requires it.
int ZOR_KorvellAgent::GetTaskStatus(uint32_t taskId, uint32_t* status, char* statusString, char* progressString) {
    // Cleared before the lookup so that an unknown task, or one that is not waiting, does not
    // leave the text of an earlier call behind.
    m_taskAhead.clear();
    ZOR_ScopedLock lock(m_taskManager->TasksLock());
    ZOR_KvlTask* task = m_taskManager->FindTask(taskId);
    if (!task) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid task id - %ld", AsLong(taskId));
        return 0;
    }
    CopyText(progressString, "");
    task->GetDescription(progressString, kTextSize);
    // A task that is still ending is shown as running, whatever its own status says, and returns
    // before the waiting and failure texts are considered.
    if (IsEnding(task)) {
        *status = ZOR_STATUS_RUNNING;
        CopyText(statusString, "Running");
        return 1;
    }
    *status = task->GetStatus();
    CopyText(statusString, "");
    task->BuildStatusString(statusString, kTextSize);
    // Only an idle task has something ahead of it to name; for other statuses m_taskAhead stays
    // empty.
    if (*status == ZOR_PROCESS_IDLE) m_taskAhead = TaskAhead(m_taskManager, task);
    // A failed task's progress is its reason: the first error its run logged.
    if (*status == ZOR_PROCESS_FAILED) snprintf(progressString, kTextSize, "%s", task->GetFailureMessage().c_str());
    return 1;
}

int ZOR_KorvellAgent::StopTask(uint32_t taskId) { return m_taskManager->StopTask(m_clientId, taskId); }

int ZOR_KorvellAgent::StopAllTasks() { return m_taskManager->StopAllTasks(m_clientId); }

// No start entry is passed, which asks the manager for the report as a whole. If it refuses, the
// unique_ptr frees the object and *reportObj is left alone.
int ZOR_KorvellAgent::GetTaskReportObj(uint32_t taskId, ZOR_ConfigObj** reportObj) {
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("ReportObj"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetTaskReportObj: Cannot create report config object");
        return 0;
    }
    if (!m_taskManager->GetTaskReport(m_clientId, taskId, obj.get())) return 0;
    *reportObj = obj.release();
    return 1;
}

int ZOR_KorvellAgent::GetJobReportObj(uint32_t jobId, ZOR_ConfigObj** reportObj) {
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("ReportObj"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetJobReportObj: Cannot create report config object");
        return 0;
    }
    if (!m_taskManager->GetJobReport(m_clientId, jobId, obj.get())) return 0;
    *reportObj = obj.release();
    return 1;
}

// Gives the report from firstEntry on, with *entryCount filled in by the task manager. The start
// goes through PartStart so that no client number can be read as a request for the whole report.
int ZOR_KorvellAgent::GetTaskReportPart(uint32_t taskId, uint32_t firstEntry, uint32_t* entryCount,
                                        ZOR_ConfigObj** reportObj) {
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("ReportObj"));
    if (!obj || !m_taskManager->GetTaskReport(m_clientId, taskId, obj.get(), PartStart(firstEntry), entryCount))
        return 0;
    *reportObj = obj.release();
    return 1;
}

// Differs from GetTaskReportPart only in asking for a job's report, so a change to how parts are
// requested belongs in both.
int ZOR_KorvellAgent::GetJobReportPart(uint32_t jobId, uint32_t firstEntry, uint32_t* entryCount,
                                       ZOR_ConfigObj** reportObj) {
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("ReportObj"));
    if (!obj || !m_taskManager->GetJobReport(m_clientId, jobId, obj.get(), PartStart(firstEntry), entryCount)) return 0;
    *reportObj = obj.release();
    return 1;
}
