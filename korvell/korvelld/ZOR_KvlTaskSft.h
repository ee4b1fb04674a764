// One learn or verify run of a installed-software monitor (type 3); the state file is the configuration object "SftState".
#pragma once
#include <atomic>
#include "ZOR_KvlMonitorSft.h"
#include "ZOR_KvlTask.h"

class ZOR_KvlSftList;

class ZOR_KvlTaskSft : public ZOR_KvlTask {
public:
    ZOR_KvlTaskSft(ZOR_KvlTaskManager* manager, uint32_t mode);
    ~ZOR_KvlTaskSft() override;

    uint32_t ThreadFunc() override;
    int StartProcess() override;
    int StopProcess(int cancel) override;
    int UpdateMonitorStatus(ZOR_KvlMonitor* monitor) override;
    ZOR_KvlMonitor* GetMonitor() override { return &m_monitor; }
    // "%lu Software Package%s"
    int GetDescription(char* buf, uint32_t size) override;

    int DoProcessLearn();
    int DoProcessVerify();
    int SaveState(ZOR_KvlSftList* list);

private:
    std::atomic<uint32_t> m_count{0};
    ZOR_KvlMonitorSft m_monitor;
};
