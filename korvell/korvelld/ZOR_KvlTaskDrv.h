// One learn or verify run of a services-and-drivers monitor (type 1); the
// state file is the configuration object "DrvState".
#pragma once
#include <atomic>
#include "ZOR_KvlMonitorDrv.h"
#include "ZOR_KvlTask.h"

class ZOR_KvlDrvList;

class ZOR_KvlTaskDrv : public ZOR_KvlTask {
public:
    ZOR_KvlTaskDrv(ZOR_KvlTaskManager* manager, uint32_t mode);
    ~ZOR_KvlTaskDrv() override;

    uint32_t ThreadFunc() override;
    int StartProcess() override;
    int StopProcess(int cancel) override;
    int UpdateMonitorStatus(ZOR_KvlMonitor* monitor) override;
    ZOR_KvlMonitor* GetMonitor() override { return &m_monitor; }
    // "%lu Kernel Driver%s" (Mode 11) or "%lu System Service%s"
    int GetDescription(char* buf, uint32_t size) override;

    int DoProcessLearn();
    int DoProcessVerify();
    int SaveState(ZOR_KvlDrvList* list);

private:
    std::atomic<uint32_t> m_count{0};
    ZOR_KvlMonitorDrv m_monitor;
};
