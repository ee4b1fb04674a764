/*
 * Makes a monitor through the create function of its kind's row; the caller owns the result, and
 * an unknown kind gives nullptr.
 */
#include "model/ZOR_KvlMonitorFactory.h"
#include "model/ZOR_KvlMonitorKinds.h"

ZOR_KvlMonitor* ZOR_KvlMonitorFactory::CreateMonitor(uint32_t type) {
    const tagKVL_MONITOR_KIND* kind = ZOR_KvlMonitorKinds::Find(type);
    return kind ? kind->create() : nullptr;
}

ZOR_KvlMonitor* ZOR_KvlMonitorFactory::CreateMonitor(const char* name) {
    const tagKVL_MONITOR_KIND* kind = ZOR_KvlMonitorKinds::FindName(name);
    return kind ? kind->create() : nullptr;
}
