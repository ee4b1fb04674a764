/*
 * Carries out one posted command on the manager's thread: Run picks the handler by op code, and
 * the handler takes the manager lock, turns the ids in the command into objects and answers 1 or
 * 0. Replies go back in the command itself: the new task's id, the reason of a refused start, the
 * report's entry count. Both report fetches share two steps, a size check that concerns a whole
 * report only and then the serializing.
 */
#include "engine/ZOR_KvlTaskCommands.h"
#include <string>
#include "command/ZOR_FrameCodec.h"
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlJob.h"
#include "engine/ZOR_KvlTask.h"
#include "engine/ZOR_KvlTaskCmd.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "model/ZOR_KvlMonitor.h"

namespace {

// The casts match %ld and %lu in the report formats, which uint32_t itself does not on all
// platforms.
long AsLong(uint32_t value) { return static_cast<long>(value); }
unsigned long AsULong(uint32_t value) { return static_cast<unsigned long>(value); }

constexpr uint32_t kWholeReport = ZOR_KvlTaskCmd::kWholeReport;

}  // namespace

int ZOR_KvlTaskCommands::Run(ZOR_KvlTaskCmd* cmd) {
    switch (cmd->m_opcode) {
    case KVL_CMD_START_TASK: return DoStartTask(cmd);
    case KVL_CMD_STOP_TASK: return DoStopTask(cmd);
    case KVL_CMD_STOP_ALL: return m_manager->StopAll();
    case KVL_CMD_GET_TASK_REPORT: return DoGetTaskReport(cmd);
    case KVL_CMD_GET_JOB_REPORT: return DoGetJobReport(cmd);
    case KVL_CMD_DELETE_MONITOR: return DoDeleteMonitor(cmd);
    default:
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::ThreadFunc: invalid command op code - %ld",
                   AsLong(cmd->m_opcode));
        return 0;
    }
}

int ZOR_KvlTaskCommands::DoStartTask(ZOR_KvlTaskCmd* cmd) {
    // Only a learn or a verify can run: any other mode makes no task.
    if (cmd->m_mode != KVL_TASK_LEARN && cmd->m_mode != KVL_TASK_VERIFY) {
        cmd->m_reason = "Invalid task mode - " + std::to_string(cmd->m_mode) + " (0 learn, 1 verify)";
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::DoStartTask: %s", cmd->m_reason.c_str());
        return 0;
    }
    // Manager lock first, then the config lock; both stay held while AddTask uses the monitor
    // found here.
    ZOR_ScopedLock lock(m_manager->TasksLock());
    ZOR_KvlTaskManager::UserConfigScope user(m_manager);
    ZOR_KvlMonitor* monitor = m_manager->FindMonitor(cmd->m_monitorId);
    ZOR_KvlJob* job = m_manager->FindJob(cmd->m_jobId);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::DoStartTask: Invalid job id - %ld", AsLong(cmd->m_jobId));
        cmd->m_reason = "Invalid job id - " + std::to_string(cmd->m_jobId);
        return 0;
    }
    if (!monitor) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::DoStartTask: Invalid monitor id - %ld",
                   AsLong(cmd->m_monitorId));
        cmd->m_reason = "Invalid monitor id - " + std::to_string(cmd->m_monitorId);
        // The job's announced task will never run: count it as failed.
        if (job->GetStartedTasks() < job->GetExpectedTasks())
            m_manager->CountFailedStart(job, nullptr, "Invalid Monitor");
        // That count may have completed the job and let the trim delete it, so job is not used
        // again.
        return 0;
    }
    uint32_t taskId = ZOR_INVALID_ID;
    if (!m_manager->AddTask(job, monitor, cmd->m_mode, &taskId, &cmd->m_reason)) return 0;
    cmd->m_taskId = taskId;
    return 1;
}

int ZOR_KvlTaskCommands::DoStopTask(ZOR_KvlTaskCmd* cmd) {
    ZOR_ScopedLock lock(m_manager->TasksLock());
    ZOR_KvlTask* task = m_manager->FindTask(cmd->m_taskId);
    if (!task) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::DoStopTask: invalid task id - %lu", AsULong(cmd->m_taskId));
        return 0;
    }
    // Fails for a task that has already ended. A thread still ending when the wait runs out gives
    // 1 as well, and its task completes later.
    return m_manager->CompleteTask(task, 1);
}

int ZOR_KvlTaskCommands::DoGetTaskReport(ZOR_KvlTaskCmd* cmd) {
    ZOR_ScopedLock lock(m_manager->TasksLock());
    ZOR_KvlTask* task = m_manager->FindTask(cmd->m_taskId);
    if (!task) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::DoGetTaskReport: invalid task id - %lu",
                   AsULong(cmd->m_taskId));
        return 0;
    }
    // The task's worker may still be adding entries, so the report lock is held from the size
    // check through the serializing: what was measured is what is sent.
    auto reportLock = task->LockReport();
    uint32_t sent = 0;
    if (!FitsOneReply(task->GetReport(), cmd, "task " + std::to_string(cmd->m_taskId))) return 0;
    if (!ServeReport(task->GetReport(), cmd, &sent)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::DoGetTaskReport: cannot serialize task (%ld) report object",
                   AsLong(cmd->m_taskId));
        return 0;
    }
    return 1;
}

int ZOR_KvlTaskCommands::DoGetJobReport(ZOR_KvlTaskCmd* cmd) {
    ZOR_ScopedLock lock(m_manager->TasksLock());
    ZOR_KvlJob* job = m_manager->FindJob(cmd->m_jobId);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::DoGetJobReport: invalid job id - %lu", AsULong(cmd->m_jobId));
        return 0;
    }
    uint32_t sent = 0;
    // No second lock here: tasks are merged into a job under the manager lock, which is held.
    if (!FitsOneReply(job->GetReport(), cmd, "job " + std::to_string(cmd->m_jobId))) return 0;
    if (!ServeReport(job->GetReport(), cmd, &sent)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::DoGetJobReport: cannot serialize job (%ld) report object",
                   AsLong(cmd->m_jobId));
        return 0;
    }
    // With 10 entries, a part from 6 on with 4 sent reaches 10 and is the last; one from 4 on with
    // 3 sent reaches 7 and is not. The 64-bit sum cannot wrap.
    bool last = cmd->m_first == kWholeReport || uint64_t(cmd->m_first) + sent >= cmd->m_entryCount;
    // A fetch by another client, or one made before the job is complete, does not count as the
    // owner's final fetch.
    if (last && job->IsComplete() && cmd->GetClientId() == job->GetClientId()) job->SetReportFetched();
    return 1;
}

// One reply holds the whole report, or it is not made: the codec caps the body and its records.
int ZOR_KvlTaskCommands::FitsOneReply(ZOR_KvlReport* report, ZOR_KvlTaskCmd* cmd, const std::string& what) {
    if (cmd->m_first != kWholeReport) return 1;
    uint32_t entries = report->GetEntryCount();
    uint64_t bytes = report->GetWireSize();
    // 100 entries are taken as 816 records; 8ull makes the product 64 bits wide, so a large count
    // cannot wrap to below the cap.
    uint64_t records = 8ull * entries + 16;
    if (bytes <= ZOR_FrameCodec::kMaxBodySize && records <= ZOR_FrameCodec::kMaxRecords) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR,
               "ZOR_KvlTaskManager::FitsOneReply: the report of %s is too large for one reply (%lu entries, about "
               "%llu bytes; at most %lu bytes and %lu records): it is fetched in parts",
               what.c_str(), AsULong(entries), static_cast<unsigned long long>(bytes),
               AsULong(ZOR_FrameCodec::kMaxBodySize), AsULong(ZOR_FrameCodec::kMaxRecords));
    return 0;
}

int ZOR_KvlTaskCommands::ServeReport(ZOR_KvlReport* report, ZOR_KvlTaskCmd* cmd, uint32_t* sent) {
    // Null once the caller has detached after a time-out: nobody is left to fill a report for.
    if (!cmd->m_report) return 0;
    uint32_t entries = report->GetEntryCount();
    cmd->m_entryCount = entries;
    if (cmd->m_first != kWholeReport)
        return report->SerializePart(cmd->m_report, cmd->m_first, m_manager->GetReportPartBytes(), sent);
    *sent = entries;
    return report->Serialize(cmd->m_report, nullptr);
}

int ZOR_KvlTaskCommands::DoDeleteMonitor(ZOR_KvlTaskCmd* cmd) {
    ZOR_ScopedLock lock(m_manager->TasksLock());
    uint32_t monitorId = cmd->m_monitorId;
    // Running and waiting tasks end as stopped; every task stays in its job,
    // so that the job shows what its tasks ended with.
    for (uint32_t id : m_manager->GetTaskIds()) {
        ZOR_KvlTask* task = m_manager->FindTask(id);
        if (!task || task->GetMonitorId() != monitorId) continue;
        // CompleteTask refuses an ended task with an error, so those are passed over here. The
        // loop goes by id because completing one task can delete others.
        if (task->IsActive() || task->GetStatus() == ZOR_PROCESS_IDLE) m_manager->CompleteTask(task, 1);
    }
    // Deletes files only when the monitor is no longer in the config.
    m_manager->DeleteGoneMonitorState(monitorId);
    return 1;
}
