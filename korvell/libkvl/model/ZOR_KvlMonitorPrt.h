// Network-protocol monitor: which changes of the protocol catalogue are reported.
#pragma once
#include "model/ZOR_KvlMonitor.h"

class ZOR_KvlMonitorPrt : public ZOR_KvlMonitor {
public:
    ZOR_KvlMonitorPrt();

    int Serialize(ZOR_ConfigObj* obj) override;
    int Deserialize(ZOR_ConfigObj* obj) override;
    int ExportXml(ZOR_IxoConfig*, const char*) override { return 1; }
    int ImportXml(const char*) override { return 1; }
    int ClearAll() { return 1; }

    uint32_t GetMonitorFlags() const { return m_monitorFlags; }
    void SetMonitorFlags(uint32_t flags) { m_monitorFlags = flags; }

protected:
    int InitDefaults();

private:
    uint32_t m_monitorFlags = 0xFFFFFFFFu;
};
