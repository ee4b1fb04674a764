#include "monitors/ZOR_KvlMonitorTaskFactory.h"
#include <new>
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlTask.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "model/ZOR_KvlMonitor.h"
#include "monitors/drv/ZOR_KvlTaskDrv.h"
#include "monitors/fim/ZOR_KvlTaskFim.h"
#include "monitors/prt/ZOR_KvlTaskPrt.h"
#include "monitors/reg/ZOR_KvlTaskReg.h"
#include "monitors/sft/ZOR_KvlTaskSft.h"
#include "product/ZOR_KvlTypes.h"

namespace {

template <typename Kind>
ZOR_KvlTask* NewTask(ZOR_KvlTaskManager* manager, uint32_t mode) {
    return new (std::nothrow) Kind(manager, mode);
}

}  // namespace

int ZOR_KvlMonitorTaskFactory::CreateTask(ZOR_KvlTaskManager* manager, ZOR_KvlMonitor* monitor,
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
