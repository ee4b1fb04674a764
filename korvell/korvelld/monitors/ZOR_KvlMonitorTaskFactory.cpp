/*
 * Creates the task object for a monitor by using the monitor's type as an index into a table of
 * creation functions. CreateTask refuses a type beyond the table, builds the failure messages for
 * that kind and hands the new task, which may be null, to AdoptTask together with the monitor.
 */
#include "monitors/ZOR_KvlMonitorTaskFactory.h"
#include <iterator>
#include <new>
#include <string>
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlTask.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorKinds.h"
#include "monitors/files/ZOR_KvlTaskFim.h"
#include "monitors/protocols/ZOR_KvlTaskPrt.h"
#include "monitors/registry/ZOR_KvlTaskReg.h"
#include "monitors/services/ZOR_KvlTaskDrv.h"
#include "monitors/software/ZOR_KvlTaskSft.h"
#include "product/ZOR_KvlTypes.h"

namespace {

template <typename Kind>
ZOR_KvlTask* NewTask(ZOR_KvlTaskManager* manager, uint32_t mode) {
    // The nothrow form gives null instead of an exception when memory runs out, so CreateTask
    // needs no try block.
    return new (std::nothrow) Kind(manager, mode);
}

// The task of each monitor kind, one row per kind in type order.
struct TaskKind {
    KVL_MONITOR_TYPE type;
    const char* creator;  // names the messages: "DoCreateTaskFim"
    ZOR_KvlTask* (*create)(ZOR_KvlTaskManager* manager, uint32_t mode);
};

// A row's position matters, because CreateTask takes the row by type without searching; a new kind
// needs its row at the index equal to its type value.
constexpr TaskKind kTaskKinds[] = {
    {KVL_MONITOR_FIM, "DoCreateTaskFim", &NewTask<ZOR_KvlTaskFim>},
    {KVL_MONITOR_DRV, "DoCreateTaskDrv", &NewTask<ZOR_KvlTaskDrv>},
    {KVL_MONITOR_REG, "DoCreateTaskReg", &NewTask<ZOR_KvlTaskReg>},
    {KVL_MONITOR_SFT, "DoCreateTaskSft", &NewTask<ZOR_KvlTaskSft>},
    {KVL_MONITOR_PRT, "DoCreateTaskPrt", &NewTask<ZOR_KvlTaskPrt>},
};
static_assert(ZOR_KvlMonitorKinds::OneRowEach(kTaskKinds, &TaskKind::type), "one task per monitor type");

}  // namespace

int ZOR_KvlMonitorTaskFactory::CreateTask(ZOR_KvlTaskManager* manager, ZOR_KvlMonitor* monitor, uint32_t mode,
                                          ZOR_KvlTask** task) {
    if (!monitor || !task) return 0;
    uint32_t type = monitor->GetType();
    // With five rows, types 0 to 4 pass and 5 is refused before it can index past the table.
    if (type >= std::size(kTaskKinds)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::DoStartTask: unsupported monitor type - %ld",
                   static_cast<long>(type));
        return 0;
    }
    const TaskKind& kind = kTaskKinds[type];
    // For file integrity this gives "ZOR_KvlTaskManager::DoCreateTaskFim: cannot copy monitor
    // object". The strings are locals, so the pointers passed to AdoptTask are good only during
    // that call.
    std::string at = std::string("ZOR_KvlTaskManager::") + kind.creator + ": ";
    std::string createFailure = at + "cannot create " + ZOR_KvlMonitorKinds::Find(type)->tag + " task object";
    std::string copyFailure = at + "cannot copy monitor object";
    return AdoptTask(kind.create(manager, mode), monitor, createFailure.c_str(), copyFailure.c_str(), task);
}
