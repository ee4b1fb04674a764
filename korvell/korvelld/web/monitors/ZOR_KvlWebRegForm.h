// The registry monitor's web file: the change-type boxes of its settings
// form, its rows (one per key, with the links of the key commands) and the
// reading and checking of its keys.
#pragma once
#include <iterator>
#include <string>
#include "web/ZOR_KvlWebMonitorKinds.h"

class ZOR_KvlWebRegForm {
public:
    // Its row of ZOR_KvlWebMonitorKinds.
    static constexpr tagKVL_WEB_MONITOR_KIND Row() {
        return {.type = KVL_MONITOR_REG,
                .changeTypes = kChangeTypes,
                .changeTypeCount = std::size(kChangeTypes),
                .addRows = &AddRows,
                .read = &Read,
                .leaveOutKept = &LeaveOutKeptKeys};
    }

private:
    static constexpr tagKVL_CHANGE_TYPE kChangeTypes[] = {{KVL_CHANGE_NEW, "Detect Created Keys and Values"},
                                                          {KVL_CHANGE_CONTENTS, "Detect Modified Keys and Values"},
                                                          {KVL_CHANGE_MISSING, "Detect Deleted Keys and Values"}};

    static void AddRows(ZOR_HttpPage* page, const char* sid, ZOR_KvlMonitor* monitor);
    static bool Read(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor, ZOR_KvlWebApply* apply, std::string* error);
    // The keys that stay as stored are left out of the check (a key just
    // added and not posted waits for its path; posted empty it is dropped).
    static void LeaveOutKeptKeys(ZOR_KvlMonitor* edited, ZOR_KvlMonitor* stored);
};
