// The parts of a user configuration that its checks read: the settings, the
// reports folder and the three lists. A check is handed these, not the
// configuration that owns them.
#pragma once
#include <string>

class ZOR_IxoConfigUser;
class ZOR_KvlActionList;
class ZOR_KvlMonitorList;
class ZOR_KvlPeriodicJobs;

struct ZOR_KvlConfigParts {
    ZOR_IxoConfigUser* settings = nullptr;
    std::string reportsDir;
    ZOR_KvlMonitorList* monitors = nullptr;
    ZOR_KvlPeriodicJobs* jobs = nullptr;
    ZOR_KvlActionList* actions = nullptr;
};
