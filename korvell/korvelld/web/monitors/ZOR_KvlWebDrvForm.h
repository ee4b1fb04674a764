// The services monitor's web file: the change-type boxes of its settings
// form (of drivers or of services, by its mode), its rows and the reading
// and checking of its mode.
#pragma once
#include <iterator>
#include <string>
#include "web/ZOR_KvlWebMonitorKinds.h"

class ZOR_KvlWebDrvForm {
public:
    // Its row of ZOR_KvlWebMonitorKinds.
    static constexpr tagKVL_WEB_MONITOR_KIND Row() {
        return {KVL_MONITOR_DRV, kChangeTypes, std::size(kChangeTypes), nullptr, nullptr, 100, &AddRows,
                &Read,           nullptr};
    }

private:
    static constexpr tagKVL_CHANGE_TYPE kChangeTypes[] = {{1, "Detect Created %s"},
                                                          {2, "Detect Modified %s"},
                                                          {1024, "Detect Deleted %s"},
                                                          {64, "Detect %s Status Changes"},
                                                          {128, "Detect %s Start Type Changes"}};

    static void AddRows(ZOR_HttpPage* page, const char* sid, ZOR_KvlMonitor* monitor);
    static bool Read(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor, ZOR_KvlWebApply* apply, std::string* error);
};
