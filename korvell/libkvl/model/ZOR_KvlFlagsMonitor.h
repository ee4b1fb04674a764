// A monitor whose one setting of its own is which changes are reported (its
// monitor flags, all of them by default): the base of the network-protocol
// and the installed-software monitors.
#pragma once
#include "model/ZOR_KvlMonitor.h"

class ZOR_KvlFlagsMonitor : public ZOR_KvlMonitor {
public:
    int Serialize(ZOR_ConfigObj* obj) override;
    int Deserialize(ZOR_ConfigObj* obj) override;
    int ExportXml(ZOR_IxoConfig*, const char*) override { return 1; }
    int ImportXml(const char*) override { return 1; }
    int ClearAll() { return 1; }

    uint32_t GetMonitorFlags() const { return m_monitorFlags; }
    void SetMonitorFlags(uint32_t flags) { m_monitorFlags = flags; }

protected:
    explicit ZOR_KvlFlagsMonitor(uint32_t type);

private:
    uint32_t m_monitorFlags = 0xFFFFFFFFu;
};
