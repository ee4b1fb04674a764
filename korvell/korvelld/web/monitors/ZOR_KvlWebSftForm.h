// The software monitor's web file: the change-type boxes of its settings
// form; it has no fields beside them and the performance mode.
#pragma once
#include <iterator>
#include "web/ZOR_KvlWebMonitorKinds.h"

class ZOR_KvlWebSftForm {
public:
    // Its row of ZOR_KvlWebMonitorKinds.
    static constexpr tagKVL_WEB_MONITOR_KIND Row() {
        return {.type = KVL_MONITOR_SFT,
                .changeTypes = kChangeTypes,
                .changeTypeCount = std::size(kChangeTypes),
                .addRows = &AddRows};
    }

private:
    static constexpr tagKVL_CHANGE_TYPE kChangeTypes[] = {
        {KVL_CHANGE_NEW, "Detect Installed Software Packages"},
        {KVL_CHANGE_CONTENTS, "Detect Modified Software Packages"},
        {KVL_CHANGE_MISSING, "Detect Uninstalled Software Packages"},
        {KVL_CHANGE_SOFTWARE_UPDATE, "Detect Changes in Windows Software Updates"}};

    static void AddRows(ZOR_HttpPage* page, const char* sid, ZOR_KvlMonitor* monitor);
};
