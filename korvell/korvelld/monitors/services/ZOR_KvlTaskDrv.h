// One learn or verify run of a services-and-drivers monitor (type 1); the
// state file is the configuration object "DrvState".
#pragma once
#include "engine/ZOR_KvlStateTask.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "monitors/services/ZOR_KvlDrvList.h"

class ZOR_KvlTaskDrv : public ZOR_KvlStateTask<ZOR_KvlDrvList, ZOR_KvlMonitorDrv> {
public:
    ZOR_KvlTaskDrv(ZOR_KvlTaskManager* manager, uint32_t mode);
    ~ZOR_KvlTaskDrv() override;

protected:
    // Scans the monitor's Mode (11 drivers, 48 services).
    int ScanList(ZOR_KvlDrvList* list) override;
    // "%lu Kernel Driver%s" (Mode 11) or "%lu System Service%s"
    const char* GetItemName() const override;
};
