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
        return {KVL_MONITOR_REG, kChangeTypes, std::size(kChangeTypes), nullptr, nullptr, 100,
                &AddRows,        &Read,        &LeaveOutKeptKeys};
    }

private:
    static constexpr tagKVL_CHANGE_TYPE kChangeTypes[] = {{1, "Detect Created Keys and Values"},
                                                          {2, "Detect Modified Keys and Values"},
                                                          {1024, "Detect Deleted Keys and Values"}};

    static void AddRows(ZOR_HttpPage* page, const char* sid, ZOR_KvlMonitor* monitor);
    static bool Read(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor, ZOR_KvlWebApply* apply, std::string* error);
    // The keys that stay as stored are left out of the check (a key just
    // added waits for its path).
    static void LeaveOutKeptKeys(ZOR_KvlMonitor* edited, ZOR_KvlMonitor* stored);
};
