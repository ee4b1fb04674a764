// Network-protocol monitor: which changes of the protocol catalogue are reported.
#pragma once
#include "model/ZOR_KvlFlagsMonitor.h"

class ZOR_KvlMonitorPrt : public ZOR_KvlFlagsMonitor {
public:
    ZOR_KvlMonitorPrt() : ZOR_KvlFlagsMonitor(KVL_MONITOR_PRT) {}
};
