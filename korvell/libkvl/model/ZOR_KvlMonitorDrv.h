// Services-and-drivers monitor: which service-control-manager entries are
// listed (Mode) and which changes are reported.
#pragma once
#include "model/ZOR_KvlMonitor.h"

class ZOR_KvlMonitorDrv : public ZOR_KvlMonitor {
public:
    ZOR_KvlMonitorDrv();

    int Serialize(ZOR_ConfigObj* obj) override;
    int Deserialize(ZOR_ConfigObj* obj) override;
    // This kind has no XML file form: both calls report success and touch nothing, in line with
    // xmlForm being false in its ZOR_KvlMonitorKinds row.
    int ExportXml(ZOR_IxoConfig*, const char*) override { return 1; }
    int ImportXml(const char*) override { return 1; }
    int ClearAll() { return 1; }

    uint32_t GetMode() const { return m_mode; }
    void SetMode(uint32_t mode) { m_mode = mode; }
    uint32_t GetMonitorFlags() const { return m_monitorFlags; }
    void SetMonitorFlags(uint32_t flags) { m_monitorFlags = flags; }

protected:
    int InitDefaults();

private:
    // InitDefaults assigns these same values again, so a new default must be changed in both
    // places.
    uint32_t m_mode = KVL_DRV_MODE_DRIVERS;
    uint32_t m_monitorFlags = ~KVL_CHANGE_STATE;
};
