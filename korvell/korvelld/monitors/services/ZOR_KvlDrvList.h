// The services or kernel drivers of the host that a services-and-drivers
// monitor learns and verifies: scan, configuration-object form, compare.
#pragma once
#include "engine/ZOR_KvlRecordList.h"
#include "monitors/services/ZOR_KvlDrv.h"

class ZOR_ConfigObj;
class ZOR_Event;
class ZOR_KvlMonitorDrv;
class ZOR_KvlReport;

class ZOR_KvlDrvList : public ZOR_KvlRecordList<ZOR_KvlDrv> {
public:
    ZOR_KvlDrvList();

    int AddDrv(const char* name, const char* displayName, uint32_t type, uint32_t state, ZOR_KvlDrv** drv);
    int DeleteDrv(const char* name) { return DeleteRecord(name); }
    int DeleteDrv(uint32_t id) { return DeleteRecord(id); }
    int GetDrv(const char* name, ZOR_KvlDrv** drv) { return GetRecord(name, drv); }
    int IsDrvExists(const char* name) { return IsExists(name); }

    // Appends every entry of the type mask (11 drivers, 48 services).
    int Scan(uint32_t serviceType, ZOR_Event* stopEvent, uint32_t pause);
    // This is the learned list: adds the differences to current to report and
    // removes from current every record it matches.
    int Verify(ZOR_KvlDrvList* current, ZOR_KvlMonitorDrv* monitor, ZOR_Event* stopEvent, uint32_t pause,
               ZOR_KvlReport* report, uint32_t* changes);

protected:
    // Serialised and verified as "NA" when the name is empty.
    const char* GetStoredName(const ZOR_KvlDrv& record) const override { return ZOR_KvlDrv::TextOrNA(record.Name); }
};
