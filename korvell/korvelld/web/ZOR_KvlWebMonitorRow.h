// What the status table and the "monitors" feed show of one monitor: the
// state of its most recent task.
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_ThreadSafety.h"
#include "core/ZOR_Types.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "web/ZOR_KvlWebSrv.h"

class ZOR_KvlMonitor;
class ZOR_KvlTask;

struct ZOR_KvlWebMonitorRow {
    uint32_t id = 0;
    std::string name;  // the full name; pages shorten and escape it
    uint32_t lastTaskId = ZOR_INVALID_ID;
    bool hasTask = false;
    std::string status = "Not Verified";
    uint32_t taskStatus = ZOR_STATUS_STOPPED;
    uint32_t changes = 0;
    uint32_t errors = 0;
    const char* icon = "resources/idle_16px.png";

    // Every monitor in list order, and the monitor list's change counter.
    static std::vector<ZOR_KvlWebMonitorRow> ReadAll(ZOR_KvlWebSrv* srv, uint32_t* monitorsStatus);
    // The monitor of that id with its name and its last task (NULL when the
    // task manager no longer holds it); false for an unknown id. The caller
    // holds the task-manager lock.
    static bool FindWithTask(ZOR_KvlWebSrv* srv, uint32_t monitorId, std::string* name, ZOR_KvlTask** task)
        ZOR_REQUIRES(srv->GetTaskManager()->TasksLock());
    // The caller holds the task-manager and the user-configuration lock.
    static ZOR_KvlWebMonitorRow Read(ZOR_KvlTaskManager* tasks, ZOR_KvlMonitor* monitor)
        ZOR_REQUIRES(tasks->TasksLock());
};
