// Creates the task of a monitor, with its own copy of the monitor. The task
// manager is given one; the monitor kinds' own is ZOR_KvlMonitorTaskFactory.
#pragma once
#include "core/ZOR_Types.h"

class ZOR_KvlMonitor;
class ZOR_KvlTask;
class ZOR_KvlTaskManager;

class ZOR_KvlTaskFactory {
public:
    virtual ~ZOR_KvlTaskFactory() = default;
    // 1 and the new task (the caller owns it); 0 after a report.
    virtual int CreateTask(ZOR_KvlTaskManager* manager, ZOR_KvlMonitor* monitor, uint32_t mode, ZOR_KvlTask** task) = 0;

protected:
    // Checks a new task and gives it the monitor copy; frees it on failure.
    static int AdoptTask(ZOR_KvlTask* created, ZOR_KvlMonitor* monitor, const char* createFailure,
                         const char* copyFailure, ZOR_KvlTask** task);
};
