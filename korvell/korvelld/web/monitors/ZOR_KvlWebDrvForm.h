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
        return {.type = KVL_MONITOR_DRV,
                .changeTypes = kChangeTypes,
                .changeTypeCount = std::size(kChangeTypes),
                .addRows = &AddRows,
                .read = &Read};
    }

private:
    static constexpr tagKVL_CHANGE_TYPE kChangeTypes[] = {{KVL_CHANGE_NEW, "Detect Created %s"},
                                                          {KVL_CHANGE_CONTENTS, "Detect Modified %s"},
                                                          {KVL_CHANGE_MISSING, "Detect Deleted %s"},
                                                          {KVL_CHANGE_STATE, "Detect %s Status Changes"},
                                                          {KVL_CHANGE_START_TYPE, "Detect %s Start Type Changes"}};

    static void AddRows(ZOR_HttpPage* page, const char* sid, ZOR_KvlMonitor* monitor);
    static bool Read(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor, ZOR_KvlWebApply* apply, std::string* error);
};
