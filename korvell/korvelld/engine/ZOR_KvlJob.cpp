/*
 * Counts the tasks of a job towards the announced number and gathers their results in one report.
 * Ended tasks, failed starts and abandoned tasks all raise the same completed count, and the call
 * that makes it equal the expected count returns 1. The counters have no lock of their own, so
 * callers must serialise access.
 */
#include "engine/ZOR_KvlJob.h"
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlTask.h"
#include "model/ZOR_KvlMonitor.h"
#include "product/ZOR_ProgressObj.h"

ZOR_KvlJob::ZOR_KvlJob(uint32_t expectedTasks, const char* title, const char* operationName)
    : m_expectedTasks(expectedTasks),
      m_title(title ? std::string(title).substr(0, 255) : std::string()),
      m_operationName(operationName ? std::string(operationName).substr(0, 255) : std::string()) {
    ZOR_GetDateString(m_creationDate, sizeof m_creationDate);
    ZOR_GetTimeString(m_creationTime, sizeof m_creationTime);
    m_valid = m_report.IsValid() && m_taskIds.IsValid() ? 1 : 0;
}

int ZOR_KvlJob::MergeTask(ZOR_KvlTask* task) {
    // A task beyond the announced count leaves a complete job as it is.
    if (IsComplete()) return RefuseExtraTask();
    int failed = task->GetStatus() == ZOR_PROCESS_FAILED;
    // Must come before AddChanges, so that the entry is already in the task's report when that is
    // appended to the job's.
    if (failed) task->AddFailureEntry(KVL_TASK_NO_REASON);
    {
        auto lock = task->LockReport();
        task->GetReport()->UpdateResults(KVL_REPORT_DEFAULT_TITLE, m_title.c_str());
        m_report.AddChanges(task->GetReport());
    }
    return CountTask(failed);
}

int ZOR_KvlJob::MergeFailedStart(uint32_t monitorType, const char* monitorName, const char* reason) {
    if (IsComplete()) return RefuseExtraTask();
    // Counted as started too, otherwise AbandonUnstarted would count the same task again.
    ++m_startedTasks;
    AddFailureEntry(monitorType, monitorName, reason);
    return CountTask(1);
}

int ZOR_KvlJob::AbandonUnstarted(const char* reason) {
    if (m_startedTasks >= m_expectedTasks || IsComplete()) return 0;
    // One entry for them all, whatever their number.
    uint32_t unstarted = m_expectedTasks - m_startedTasks;
    // With 5 tasks expected and 2 started, the text ends in "(3 tasks)" and both counts below rise
    // by 3. If only one of the two has ended, 4 of 5 are complete and the job stays open.
    std::string text = std::string(reason ? reason : "") + " (" + std::to_string(unstarted) + " task" +
                       (unstarted == 1 ? "" : "s") + ")";
    AddFailureEntry(0, "", text.c_str());
    m_startedTasks = m_expectedTasks;
    m_failedTasks += unstarted;
    m_completedTasks += unstarted;
    return IsComplete();
}

uint32_t ZOR_KvlJob::GetAgeMs() const {
    // The steady clock keeps the age right when the system time is changed; the result stops at
    // UINT32_MAX instead of wrapping.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_createdAt);
    return ms.count() > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(ms.count());
}

int ZOR_KvlJob::UpdateJobReport() { return m_report.UpdateResults(KVL_REPORT_DEFAULT_TITLE, m_title.c_str()); }

// A failed run is listed in the job report, so that neither the stored
// report nor a notification reads as "No Changes Detected".
int ZOR_KvlJob::AddFailureEntry(uint32_t monitorType, const char* monitorName, const char* reason) {
    return m_report.AddFailedTask(monitorType, monitorName, reason);
}

// IsComplete tests for equality, so counting one task more would make a complete job incomplete
// again.
int ZOR_KvlJob::RefuseExtraTask() {
    ZOR_REPORT(ZOR_LEVEL_WARNING, "ZOR_KvlJob::MergeTask: job %lu is already complete, task not counted",
               static_cast<unsigned long>(m_jobId));
    return 0;
}

int ZOR_KvlJob::CountTask(int failed) {
    if (failed) ++m_failedTasks;
    ++m_completedTasks;
    return IsComplete();
}
