// Registry monitor: the watched keys (path and root index, in the order added)
// and which changes are reported.
#pragma once
#include "core/ZOR_List.h"
#include "model/ZOR_KvlMonitor.h"

class ZOR_KvlMonitorReg : public ZOR_KvlMonitor {
public:
    ZOR_KvlMonitorReg();
    ~ZOR_KvlMonitorReg() override;

    int IsEqual(ZOR_KvlMonitor* other, int compareId, int compareName) override;
    int Serialize(ZOR_ConfigObj* obj) override;
    int Deserialize(ZOR_ConfigObj* obj) override;
    int ExportXml(ZOR_IxoConfig*, const char*) override { return 1; }
    int ImportXml(const char*) override { return 1; }

    // Appends a key; repeated entries are kept.
    int AddKey(uint32_t root, const char* path);
    // 1 when the key exists on this computer.
    int IsKeyExists(uint32_t root, const char* path);
    static const char* GetRootKeyName(uint32_t root);
    int ClearAll();

    // Items: key = key path, value = root index. The monitor keeps ownership.
    ZOR_List<uint32_t>* GetRegKeys() { return &m_inputKeys; }
    uint32_t GetMonitorFlags() const { return m_monitorFlags; }
    void SetMonitorFlags(uint32_t flags) { m_monitorFlags = flags; }

protected:
    int InitDefaults();

private:
    ZOR_List<uint32_t> m_inputKeys;
    uint32_t m_monitorFlags = 0xFFFFFFFFu;
};
