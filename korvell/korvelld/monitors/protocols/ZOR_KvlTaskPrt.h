// One learn or verify run of a network-protocol monitor (type 4); the state
// file is the configuration object "PrtState".
#pragma once
#include "engine/ZOR_KvlStateTask.h"
#include "model/ZOR_KvlMonitorPrt.h"
#include "monitors/protocols/ZOR_KvlProtocolList.h"

class ZOR_KvlTaskPrt : public ZOR_KvlStateTask<ZOR_KvlProtocolList, ZOR_KvlMonitorPrt> {
public:
    ZOR_KvlTaskPrt(ZOR_KvlTaskManager* manager, uint32_t mode);
    ~ZOR_KvlTaskPrt() override;

protected:
    int ScanList(ZOR_KvlProtocolList* list) override;
    // "%lu Network Protocol%s"
    const char* GetItemName() const override { return "Network Protocol"; }
};
