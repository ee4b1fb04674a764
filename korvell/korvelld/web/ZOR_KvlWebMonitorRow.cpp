/*
 * Reduces each monitor and its last task to plain values, so a page can print them once the locks
 * are released. ReadAll takes the task-manager lock, then the user lock, and has Read fill one row
 * per monitor while both are held. FindWithTask follows the same order, since its caller already
 * holds the first lock; taking them the other way round could deadlock.
 */
#include "web/ZOR_KvlWebMonitorRow.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorList.h"
#include "web/ZOR_KvlWebSrv.h"

std::vector<ZOR_KvlWebMonitorRow> ZOR_KvlWebMonitorRow::ReadAll(ZOR_KvlWebSrv* srv, uint32_t* monitorsStatus) {
    std::vector<ZOR_KvlWebMonitorRow> rows;
    ZOR_ScopedLock tasks(srv->GetTaskManager()->TasksLock());
    ZOR_ScopedLock user(srv->UserLock());
    ZOR_KvlMonitorList* list = srv->GetUserConfig()->GetMonitorList();
    *monitorsStatus = list->GetMonitorsStatus();
    for (auto* it = list->head; it; it = it->next) rows.push_back(Read(srv->GetTaskManager(), it->item));
    return rows;
}

ZOR_KvlWebMonitorRow ZOR_KvlWebMonitorRow::Read(ZOR_KvlTaskManager* tasks, ZOR_KvlMonitor* monitor) {
    ZOR_KvlWebMonitorRow row;
    row.id = monitor->GetId();
    row.name = monitor->GetName();
    row.lastTaskId = monitor->GetLastTaskId();
    ZOR_KvlTask* task = row.lastTaskId == ZOR_INVALID_ID ? nullptr : tasks->FindTask(row.lastTaskId);
    // No last task, or one the task manager has dropped: the row keeps its defaults, "Not
    // Verified" with the idle icon.
    if (!task) return row;
    row.hasTask = true;
    char text[ZOR_NAME_SIZE] = {};
    if (task->IsActive()) {
        uint32_t mode = task->GetMode();
        const char* word = mode == KVL_TASK_LEARN ? "Learning" : mode == KVL_TASK_VERIFY ? "Verifying" : "INV";
        task->GetDescription(text, sizeof text);
        row.status = std::string(word) + ": " + text;
    } else {
        task->BuildStatusString(text, sizeof text);
        row.status = text;
    }
    row.taskStatus = task->GetStatus();
    row.changes = task->GetChangeCount();
    row.errors = task->GetErrorCount();
    // The order ranks the icons: running hides counts so far, and errors hide changes, so a
    // completed task with 1 error and 3 changes shows the error icon. A stopped task with neither
    // stays idle.
    if (row.taskStatus == ZOR_PROCESS_COMPLETED && row.errors == 0 && row.changes == 0)
        row.icon = "resources/ready_16px.png";
    else if (row.taskStatus == ZOR_STATUS_RUNNING) row.icon = "resources/task_active.gif";
    else if (row.errors) row.icon = "resources/error_16px.png";
    else if (row.changes) row.icon = "resources/warning_16px.png";
    return row;
}

bool ZOR_KvlWebMonitorRow::FindWithTask(ZOR_KvlWebSrv* srv, uint32_t monitorId, std::string* name, ZOR_KvlTask** task) {
    ZOR_ScopedLock user(srv->UserLock());
    ZOR_KvlMonitor* monitor = nullptr;
    if (!srv->GetUserConfig()->GetMonitorList()->GetMonitor(monitorId, &monitor) || !monitor) return false;
    *name = monitor->GetName();
    uint32_t taskId = monitor->GetLastTaskId();
    *task = taskId == ZOR_INVALID_ID ? nullptr : srv->GetTaskManager()->FindTask(taskId);
    return true;
}
