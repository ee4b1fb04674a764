#include "model/ZOR_KvlMonitorFactory.h"
#include <cstring>
#include <memory>
#include <new>
#include "model/ZOR_KvlMonitorDrv.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorPrt.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "model/ZOR_KvlMonitorSft.h"
#include "product/libkvl.h"

namespace {

template <typename Kind>
ZOR_KvlMonitor* CreateKind(uint32_t type) {
    std::unique_ptr<Kind> monitor(new (std::nothrow) Kind());
    if (!monitor || !monitor->IsValid()) return nullptr;
    monitor->SetType(type);
    return monitor.release();
}

}  // namespace

ZOR_KvlMonitor* ZOR_KvlMonitorFactory::CreateMonitor(uint32_t type) {
    switch (type) {
    case KVL_MONITOR_FIM: return CreateMonitorFim();
    case KVL_MONITOR_DRV: return CreateMonitorDrv();
    case KVL_MONITOR_REG: return CreateMonitorReg();
    case KVL_MONITOR_SFT: return CreateMonitorSft();
    case KVL_MONITOR_PRT: return CreateMonitorPrt();
    default: return nullptr;
    }
}

ZOR_KvlMonitor* ZOR_KvlMonitorFactory::CreateMonitor(const char* name) {
    if (!name) return nullptr;
    for (uint32_t type = 0; type < KVL_MONITOR_COUNT; ++type)
        if (strcmp(name, ZOR_KvlGetMonitorName(type)) == 0) return CreateMonitor(type);
    return nullptr;
}

ZOR_KvlMonitor* ZOR_KvlMonitorFactory::CreateMonitorFim() { return CreateKind<ZOR_KvlMonitorFim>(KVL_MONITOR_FIM); }
ZOR_KvlMonitor* ZOR_KvlMonitorFactory::CreateMonitorDrv() { return CreateKind<ZOR_KvlMonitorDrv>(KVL_MONITOR_DRV); }
ZOR_KvlMonitor* ZOR_KvlMonitorFactory::CreateMonitorReg() { return CreateKind<ZOR_KvlMonitorReg>(KVL_MONITOR_REG); }
ZOR_KvlMonitor* ZOR_KvlMonitorFactory::CreateMonitorSft() { return CreateKind<ZOR_KvlMonitorSft>(KVL_MONITOR_SFT); }
ZOR_KvlMonitor* ZOR_KvlMonitorFactory::CreateMonitorPrt() { return CreateKind<ZOR_KvlMonitorPrt>(KVL_MONITOR_PRT); }
