#include "ZOR_KvlTaskFactory.h"
#include <new>
#include "ZOR_KvlMonitor.h"
#include "ZOR_KvlTask.h"
#include "ZOR_KvlTaskDrv.h"
#include "ZOR_KvlTaskFim.h"
#include "ZOR_KvlTaskManager.h"
#include "ZOR_KvlTaskPrt.h"
#include "ZOR_KvlTaskReg.h"
#include "ZOR_KvlTaskSft.h"
#include "ZOR_KvlTypes.h"
#include "ZOR_Report.h"

namespace {

template <typename Kind>
ZOR_KvlTask* NewTask(ZOR_KvlTaskManager* manager, uint32_t mode) {
    return new (std::nothrow) Kind(manager, mode);
}

}  // namespace

int ZOR_KvlTaskFactory::AdoptTask(ZOR_KvlTask* created, ZOR_KvlMonitor* monitor, const char* createFailure,
                                  const char* copyFailure, ZOR_KvlTask** task) {
    if (!created || !created->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", createFailure);
        delete created;
        return 0;
    }
    ZOR_KvlMonitor* copy = created->GetMonitor();
    if (!copy || !copy->SetContent(monitor)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", copyFailure);
        delete created;
        return 0;
    }
    *task = created;
    return 1;
}

int ZOR_KvlTaskFactory::CreateTask(ZOR_KvlTaskManager* manager, ZOR_KvlMonitor* monitor,
                                   uint32_t mode, ZOR_KvlTask** task) {
    if (!monitor || !task) return 0;
    switch (monitor->GetType()) {
        case KVL_MONITOR_FIM:
            return AdoptTask(NewTask<ZOR_KvlTaskFim>(manager, mode), monitor,
                             "ZOR_KvlTaskManager::DoCreateTaskFim: cannot create FIM task object",
                             "ZOR_KvlTaskManager::DoCreateTaskFim: cannot copy monitor object", task);
        case KVL_MONITOR_DRV:
            return AdoptTask(NewTask<ZOR_KvlTaskDrv>(manager, mode), monitor,
                             "ZOR_KvlTaskManager::DoCreateTaskDrv: cannot create DRV task object",
                             "ZOR_KvlTaskManager::DoCreateTaskDrv: cannot copy monitor object", task);
        case KVL_MONITOR_REG:
            return AdoptTask(NewTask<ZOR_KvlTaskReg>(manager, mode), monitor,
                             "ZOR_KvlTaskManager::DoCreateTaskReg: cannot create REG task object",
                             "ZOR_KvlTaskManager::DoCreateTaskReg: cannot copy monitor object", task);
        case KVL_MONITOR_SFT:
            return AdoptTask(NewTask<ZOR_KvlTaskSft>(manager, mode), monitor,
                             "ZOR_KvlTaskManager::DoCreateTaskSft: cannot create SFT task object",
                             "ZOR_KvlTaskManager::DoCreateTaskSft: cannot copy monitor object", task);
        case KVL_MONITOR_PRT:
            return AdoptTask(NewTask<ZOR_KvlTaskPrt>(manager, mode), monitor,
                             "ZOR_KvlTaskManager::DoCreateTaskPrt: cannot create PRT task object",
                             "ZOR_KvlTaskManager::DoCreateTaskPrt: cannot copy monitor object", task);
        default:
            break;
    }
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::DoStartTask: unsupported monitor type - %ld",
               static_cast<long>(monitor->GetType()));
    return 0;
}
