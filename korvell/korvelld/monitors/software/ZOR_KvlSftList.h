// The installed software packages of the uninstall key (HKLM
// "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall") that a software
// monitor learns and verifies: scan, configuration-object form, compare.
#pragma once
#include "engine/ZOR_KvlRecordList.h"
#include "monitors/software/ZOR_KvlSft.h"

class ZOR_ConfigObj;
class ZOR_Event;
class ZOR_KvlMonitorSft;
class ZOR_KvlReport;
class ZOR_Registry;

class ZOR_KvlSftList : public ZOR_KvlRecordList<ZOR_KvlSft> {
public:
    static constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

    ZOR_KvlSftList();

    int AddSft(const char* name, const char* displayName, const char* uninstallString, ZOR_KvlSft** sft);
    int DeleteSft(const char* name) { return DeleteRecord(name); }
    int DeleteSft(uint32_t id) { return DeleteRecord(id); }
    int GetSft(const char* name, ZOR_KvlSft** sft) { return GetRecord(name, sft); }
    int IsSftExists(const char* name) { return IsExists(name); }

    // Appends every package of the uninstall key.
    int Scan(ZOR_Event* stopEvent, uint32_t pause);
    // Reads one subkey of the open uninstall key; adds it when it is a package.
    int ScanSft(const ZOR_Registry& uninstall, const char* subkey);
    // This is the learned list; see ZOR_KvlDrvList::Verify.
    int Verify(ZOR_KvlSftList* current, ZOR_KvlMonitorSft* monitor, ZOR_Event* stopEvent, uint32_t pause,
               ZOR_KvlReport* report, uint32_t* changes);
};
