/*
 * Gives the services-and-drivers monitor its defaults and carries its two settings to and from
 * configuration fields, after the base class has handled its own.
 */
#include "model/ZOR_KvlMonitorDrv.h"
#include "config/ZOR_ConfigObj.h"

ZOR_KvlMonitorDrv::ZOR_KvlMonitorDrv() {
    m_valid = 0;
    InitDefaults();
    m_valid = 1;
}

int ZOR_KvlMonitorDrv::InitDefaults() {
    SetType(KVL_MONITOR_DRV);
    m_mode = KVL_DRV_MODE_DRIVERS;
    // Every bit is set except those of KVL_CHANGE_STATE.
    m_monitorFlags = ~KVL_CHANGE_STATE;
    return 1;
}

int ZOR_KvlMonitorDrv::Serialize(ZOR_ConfigObj* obj) {
    if (!ZOR_KvlMonitor::Serialize(obj)) return 0;
    obj->AddField("Mode", m_mode, 0);
    obj->AddField("MonitorFlags", m_monitorFlags, 0);
    return 1;
}

int ZOR_KvlMonitorDrv::Deserialize(ZOR_ConfigObj* obj) {
    if (!ZOR_KvlMonitor::Deserialize(obj)) return 0;
    obj->GetField("Mode", &m_mode);
    obj->GetField("MonitorFlags", &m_monitorFlags);
    return 1;
}
