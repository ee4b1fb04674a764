/*
 * Gives the shared state task its services-and-drivers part: the names in kDrvKind, a host scan
 * filtered by the monitor's mode, and the noun for the item.
 */
#include "monitors/services/ZOR_KvlTaskDrv.h"
#include "product/ZOR_KvlTypes.h"

namespace {
const tagKVL_STATE_KIND kDrvKind = {"ZOR_KvlTaskDrv", "DrvState", "DrvList", __FILE__};
}

ZOR_KvlTaskDrv::ZOR_KvlTaskDrv(ZOR_KvlTaskManager* manager, uint32_t mode)
    : ZOR_KvlStateTask(manager, mode, kDrvKind) {}

// StopProcess is called here because a virtual call no longer reaches this class's ScanList once
// this destructor has ended.
ZOR_KvlTaskDrv::~ZOR_KvlTaskDrv() { StopProcess(0); }

int ZOR_KvlTaskDrv::ScanList(ZOR_KvlDrvList* list) {
    return list->Scan(GetOwnMonitor().GetMode(), GetStopEvent(), GetItemPause());
}

const char* ZOR_KvlTaskDrv::GetItemName() const {
    return GetOwnMonitor().GetMode() == KVL_DRV_MODE_DRIVERS ? "Kernel Driver" : "System Service";
}
