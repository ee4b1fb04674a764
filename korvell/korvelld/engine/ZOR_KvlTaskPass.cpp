/*
 * Moves tasks and jobs forward by one step each time Run is called, under a single hold of the
 * manager lock. Ended tasks are completed first, so that the running count can fall to zero and
 * the last step can start a successor in the same pass. Steps that may delete tasks or jobs walk a
 * copy of the ids and look each one up again.
 */
#include "engine/ZOR_KvlTaskPass.h"
#include <string>
#include <vector>
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlJob.h"
#include "engine/ZOR_KvlTask.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "product/ZOR_ProgressObj.h"

namespace {

unsigned long AsULong(uint32_t value) { return static_cast<unsigned long>(value); }

}  // namespace

void ZOR_KvlTaskPass::Run() {
    // Cancelling comes before starting, so a waiting task that is due to be canceled cannot be
    // started first. The manager calls made below take this lock again, which works because it is
    // recursive.
    ZOR_ScopedLock tasks(m_manager->TasksLock());
    CompleteEndedTasks();
    CloseAbandonedJobs();
    CancelLeftTasks();
    StartNextTask();
}

void ZOR_KvlTaskPass::CompleteEndedTasks() ZOR_REQUIRES(m_manager->TasksLock()) {
    if (m_manager->m_runningCount == 0) return;
    for (uint32_t id : m_manager->GetTaskIds()) {
        ZOR_KvlTask* task = m_manager->FindTask(id);
        if (!task || !task->IsActive()) continue;
        // A run that an exception ended never set its status: it failed, and the next task runs.
        if (task->GetStatus() == ZOR_PROCESS_RUNNING && !task->IsRunning()) {
            task->GetProcessLog()->AddError(0, "", "%s", "The Task Ended Unexpectedly");
            task->SetStatus(ZOR_PROCESS_FAILED);
        }
        // The task's own cancel request decides whether it ends as canceled.
        if (task->GetStatus() != ZOR_PROCESS_RUNNING) m_manager->CompleteTask(task, task->IsCancelRequested());
    }
}

void ZOR_KvlTaskPass::CloseAbandonedJobs() ZOR_REQUIRES(m_manager->TasksLock()) {
    uint32_t startLimit = m_manager->m_jobStartTimeout.load();
    bool closed = false;
    for (uint32_t id : m_manager->GetJobIds()) {
        ZOR_KvlJob* job = m_manager->FindJob(id);
        // A job whose tasks have all been started is left for those tasks to complete.
        if (!job || job->IsComplete() || job->GetStartedTasks() >= job->GetExpectedTasks()) continue;
        bool gone = job->IsClientGone();
        // With the default limit of 60000 ms, a job without a started task is late from 60001 ms
        // on. One started task of three is enough to keep a connected client's job open at any
        // age.
        bool late = job->GetStartedTasks() == 0 && job->GetAgeMs() > startLimit;
        if (!gone && !late) continue;
        ZOR_REPORT(ZOR_LEVEL_WARNING, "Job %lu: %lu of %lu tasks never started (%s), counted as failed",
                   AsULong(job->GetJobId()), AsULong(job->GetExpectedTasks() - job->GetStartedTasks()),
                   AsULong(job->GetExpectedTasks()), gone ? "its client has disconnected" : "none started in time");
        std::string reason = std::string("Task Never Started - ") +
                             (gone ? "its client has disconnected" : "none started in time");
        if (job->AbandonUnstarted(reason.c_str())) m_manager->FinishJob(job, 0);
        closed = true;
    }
    if (closed) m_manager->TrimJobs();
}

void ZOR_KvlTaskPass::CancelLeftTasks() ZOR_REQUIRES(m_manager->TasksLock()) {
    uint32_t going = 0;
    for (uint32_t jobId : m_manager->GetJobIds()) {
        ZOR_KvlJob* job = m_manager->FindJob(jobId);
        // The count goes up only for open jobs whose client is gone, because the earlier tests
        // skip the others. It is shared by all closed connections: with a limit of 8, the ninth
        // such job is the first to lose its waiting tasks.
        if (!job || job->IsComplete() || !job->IsClientGone() || ++going <= ZOR_KvlTaskManager::kMaxClientJobs)
            continue;
        std::vector<uint32_t> waiting;
        for (auto* it = job->GetTaskIds()->head; it; it = it->next) {
            ZOR_KvlTask* task = m_manager->FindTask(it->item);
            if (task && !task->IsActive() && task->GetStatus() == ZOR_PROCESS_IDLE) waiting.push_back(it->item);
        }
        if (waiting.empty()) continue;
        ZOR_REPORT(ZOR_LEVEL_WARNING,
                   "Job %lu: its client has disconnected and %lu older jobs of closed connections are open: "
                   "its %lu waiting %s canceled",
                   AsULong(jobId), AsULong(ZOR_KvlTaskManager::kMaxClientJobs), AsULong(uint32_t(waiting.size())),
                   waiting.size() == 1 ? "task is" : "tasks are");
        // Completing a task may complete and delete its job: only ids are kept.
        for (uint32_t taskId : waiting)
            if (ZOR_KvlTask* task = m_manager->FindTask(taskId)) m_manager->CompleteTask(task, 1);
    }
}

void ZOR_KvlTaskPass::StartNextTask() ZOR_REQUIRES(m_manager->TasksLock()) {
    // A start that fails completes its task, so the loop always moves on.
    while (m_manager->m_runningCount == 0 && m_manager->m_pendingCount != 0) {
        ZOR_KvlTask* next = nullptr;
        for (auto* it = m_manager->m_tasks.head; it && !next; it = it->next)
            if (!it->item->IsActive() && it->item->GetStatus() == ZOR_PROCESS_IDLE) next = it->item;
        // The pending count promised a task but none is idle. Without the reset the loop would
        // spin forever while holding the lock.
        if (!next) {
            m_manager->m_pendingCount = 0;
            return;
        }
        m_manager->StartTaskObj(next);
    }
}
