// One learn or verify run of a network-protocol monitor (type 4); the state file is the configuration object "PrtState".
#pragma once
#include <atomic>
#include "ZOR_KvlMonitorPrt.h"
#include "ZOR_KvlTask.h"

class ZOR_KvlProtocolList;

class ZOR_KvlTaskPrt : public ZOR_KvlTask {
public:
    ZOR_KvlTaskPrt(ZOR_KvlTaskManager* manager, uint32_t mode);
    ~ZOR_KvlTaskPrt() override;

    uint32_t ThreadFunc() override;
    int StartProcess() override;
    int StopProcess(int cancel) override;
    int UpdateMonitorStatus(ZOR_KvlMonitor* monitor) override;
    ZOR_KvlMonitor* GetMonitor() override { return &m_monitor; }
    // "%lu Network Protocol%s"
    int GetDescription(char* buf, uint32_t size) override;

    int DoProcessLearn();
    int DoProcessVerify();
    int SaveState(ZOR_KvlProtocolList* list);

private:
    std::atomic<uint32_t> m_count{0};
    ZOR_KvlMonitorPrt m_monitor;
};
