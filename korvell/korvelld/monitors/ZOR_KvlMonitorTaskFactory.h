// The task of each monitor kind: file integrity, services and drivers,
// registry, installed software and network protocols, one row per kind.
#pragma once
#include "engine/ZOR_KvlTaskFactory.h"

class ZOR_KvlMonitorTaskFactory : public ZOR_KvlTaskFactory {
public:
    int CreateTask(ZOR_KvlTaskManager* manager, ZOR_KvlMonitor* monitor, uint32_t mode, ZOR_KvlTask** task) override;
};
