// The network-protocol catalogue that a protocol monitor learns and
// verifies: scan, configuration-object form, compare.
#pragma once
#include "engine/ZOR_KvlRecordList.h"
#include "monitors/protocols/ZOR_KvlProtocol.h"

class ZOR_ConfigObj;
class ZOR_Event;
class ZOR_KvlMonitorPrt;
class ZOR_KvlReport;

class ZOR_KvlProtocolList : public ZOR_KvlRecordList<ZOR_KvlProtocol> {
public:
    ZOR_KvlProtocolList();

    int AddProtocol(const char* name, ZOR_KvlProtocol** protocol);
    int DeleteProtocol(const char* name) { return DeleteRecord(name); }
    int DeleteProtocol(uint32_t id) { return DeleteRecord(id); }
    int GetProtocol(const char* name, ZOR_KvlProtocol** protocol) { return GetRecord(name, protocol); }
    int IsProtocolExists(const char* name) { return IsExists(name); }

    // Replaces the content with the catalogue; the first entry of a name wins.
    int Scan(ZOR_Event* stopEvent, uint32_t pause);
    // This is the learned list; see ZOR_KvlDrvList::Verify.
    int Verify(ZOR_KvlProtocolList* current, ZOR_KvlMonitorPrt* monitor, ZOR_Event* stopEvent, uint32_t pause,
               ZOR_KvlReport* report, uint32_t* changes);
};
