// The file monitor's web file: the change-type boxes of its settings form,
// its rows (folders, excluded folders, file types and extensions, signature
// type, change limit) and the reading and checking of those fields.
#pragma once
#include <iterator>
#include <string>
#include "web/ZOR_KvlWebMonitorKinds.h"

class ZOR_KvlWebFimForm {
public:
    // Its row of ZOR_KvlWebMonitorKinds.
    static constexpr tagKVL_WEB_MONITOR_KIND Row() {
        return {KVL_MONITOR_FIM,
                kChangeTypes,
                std::size(kChangeTypes),
                "resources/monitor_setup_fim.js",
                "onLoad=\"monitorFileTypesChanged();\"",
                50,
                &AddRows,
                &Read,
                nullptr};
    }

private:
    static constexpr tagKVL_CHANGE_TYPE kChangeTypes[] = {{1, "Detect Created Files"},
                                                          {2, "Detect Modified Files"},
                                                          {1024, "Detect Deleted Files"},
                                                          {12, "Detect File Date Changes"},
                                                          {16, "Detect File Attributes Changes"},
                                                          {32, "Detect File Ownership Changes"}};

    static void AddRows(ZOR_HttpPage* page, const char* sid, ZOR_KvlMonitor* monitor);
    static bool Read(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor, ZOR_KvlWebApply* apply, std::string* error);
};
