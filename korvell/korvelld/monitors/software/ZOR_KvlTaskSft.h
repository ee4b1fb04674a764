// One learn or verify run of an installed-software monitor (type 3); the state
// file is the configuration object "SftState".
#pragma once
#include "engine/ZOR_KvlStateTask.h"
#include "model/ZOR_KvlMonitorSft.h"
#include "monitors/software/ZOR_KvlSftList.h"

class ZOR_KvlTaskSft : public ZOR_KvlStateTask<ZOR_KvlSftList, ZOR_KvlMonitorSft> {
public:
    ZOR_KvlTaskSft(ZOR_KvlTaskManager* manager, uint32_t mode);
    ~ZOR_KvlTaskSft() override;

protected:
    int ScanList(ZOR_KvlSftList* list) override;
    // "%lu Software Package%s"
    const char* GetItemName() const override { return "Software Package"; }
};
