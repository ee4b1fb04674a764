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
        return {.type = KVL_MONITOR_FIM,
                .changeTypes = kChangeTypes,
                .changeTypeCount = std::size(kChangeTypes),
                .script = "resources/monitor_setup_fim.js",
                .bodyTags = "onLoad=\"monitorFileTypesChanged();\"",
                .captionMargin = 50,
                .addRows = &AddRows,
                .read = &Read};
    }

private:
    static constexpr tagKVL_CHANGE_TYPE kChangeTypes[] = {
        {KVL_CHANGE_NEW, "Detect Created Files"},
        {KVL_CHANGE_CONTENTS, "Detect Modified Files"},
        {KVL_CHANGE_MISSING, "Detect Deleted Files"},
        {KVL_CHANGE_CREATION_DATE | KVL_CHANGE_MODIFICATION_DATE, "Detect File Date Changes"},
        {KVL_CHANGE_ATTRIBUTES, "Detect File Attributes Changes"},
        {KVL_CHANGE_OWNER, "Detect File Ownership Changes"}};

    static void AddRows(ZOR_HttpPage* page, const char* sid, ZOR_KvlMonitor* monitor);
    static bool Read(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor, ZOR_KvlWebApply* apply, std::string* error);
};
