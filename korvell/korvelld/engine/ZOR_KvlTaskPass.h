// One pass of the task manager's thread over its tasks and jobs: completes
// the tasks whose run has ended, closes the jobs whose missing tasks will
// never come, cancels the work that closed connections left beyond their
// share, and starts the next waiting task. The caller holds the manager lock.
#pragma once
#include "core/ZOR_Types.h"

class ZOR_KvlTaskManager;

class ZOR_KvlTaskPass {
public:
    explicit ZOR_KvlTaskPass(ZOR_KvlTaskManager* manager) : m_manager(manager) {}

    void Run();

private:
    void CompleteEndedTasks();
    // Completes the jobs whose missing tasks will never come (client gone, or none started in time).
    void CloseAbandonedJobs();
    // Work left by closed connections: the oldest kMaxClientJobs of their open
    // jobs go on; the tasks still waiting in newer ones are canceled.
    void CancelLeftTasks();
    void StartNextTask();

    ZOR_KvlTaskManager* m_manager;
};
