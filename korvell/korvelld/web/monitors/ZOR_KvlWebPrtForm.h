// The protocols monitor's web file: the change-type boxes of its settings
// form; it has no fields beside them and the performance mode.
#pragma once
#include <iterator>
#include "web/ZOR_KvlWebMonitorKinds.h"

class ZOR_KvlWebPrtForm {
public:
    // Its row of ZOR_KvlWebMonitorKinds.
    static constexpr tagKVL_WEB_MONITOR_KIND Row() {
        return {KVL_MONITOR_PRT, kChangeTypes, std::size(kChangeTypes), nullptr, nullptr, 100, &AddRows,
                nullptr,         nullptr};
    }

private:
    static constexpr tagKVL_CHANGE_TYPE kChangeTypes[] = {{1, "Detect Installed Network Protocols"},
                                                          {2, "Detect Modified Network Protocols"},
                                                          {1024, "Detect Uninstalled Network Protocols"}};

    static void AddRows(ZOR_HttpPage* page, const char* sid, ZOR_KvlMonitor* monitor);
};
