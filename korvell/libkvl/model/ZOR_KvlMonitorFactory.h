// Creates an empty monitor of a kind given by code or by exact type name
// (the rows of ZOR_KvlMonitorKinds).
#pragma once
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_KvlMonitor;

class ZOR_KvlMonitorFactory : public ZOR_Object {
public:
    ZOR_KvlMonitorFactory() { m_valid = 1; }

    // NULL for a code outside 0..KVL_MONITOR_COUNT-1 or when the monitor cannot be created.
    ZOR_KvlMonitor* CreateMonitor(uint32_t type);
    // "FIM", "DVR", "REG", "SFT" or "PRT", compared with case.
    ZOR_KvlMonitor* CreateMonitor(const char* name);
};
