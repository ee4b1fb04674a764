// Installed-software monitor: which changes of the package list are reported.
#pragma once
#include "model/ZOR_KvlFlagsMonitor.h"

class ZOR_KvlMonitorSft : public ZOR_KvlFlagsMonitor {
public:
    ZOR_KvlMonitorSft() : ZOR_KvlFlagsMonitor(KVL_MONITOR_SFT) {}
};
