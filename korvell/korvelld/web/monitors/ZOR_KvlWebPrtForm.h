// The protocols monitor's web file: the change-type boxes of its settings
// form; it has no fields beside them and the performance mode.
#pragma once
#include <iterator>
#include "web/ZOR_KvlWebMonitorKinds.h"

class ZOR_KvlWebPrtForm {
public:
    // Its row of ZOR_KvlWebMonitorKinds.
    static constexpr tagKVL_WEB_MONITOR_KIND Row() {
        return {.type = KVL_MONITOR_PRT,
                .changeTypes = kChangeTypes,
                .changeTypeCount = std::size(kChangeTypes),
                .addRows = &AddRows};
    }

private:
    static constexpr tagKVL_CHANGE_TYPE kChangeTypes[] = {{KVL_CHANGE_NEW, "Detect Installed Network Protocols"},
                                                          {KVL_CHANGE_CONTENTS, "Detect Modified Network Protocols"},
                                                          {KVL_CHANGE_MISSING, "Detect Uninstalled Network Protocols"}};

    static void AddRows(ZOR_HttpPage* page, const char* sid, ZOR_KvlMonitor* monitor);
};
