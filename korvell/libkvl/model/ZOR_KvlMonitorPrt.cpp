/*
 * Sets up the network-protocol monitor with every flag bit on, then saves and loads those flags
 * after the base monitor's fields; a failure in the base part ends either step with 0.
 */
#include "model/ZOR_KvlMonitorPrt.h"
#include "config/ZOR_ConfigObj.h"

ZOR_KvlMonitorPrt::ZOR_KvlMonitorPrt() {
    m_valid = 0;
    InitDefaults();
    m_valid = 1;
}

int ZOR_KvlMonitorPrt::InitDefaults() {
    SetType(KVL_MONITOR_PRT);
    m_monitorFlags = 0xFFFFFFFFu;
    return 1;
}

int ZOR_KvlMonitorPrt::Serialize(ZOR_ConfigObj* obj) {
    if (!ZOR_KvlMonitor::Serialize(obj)) return 0;
    obj->AddField("MonitorFlags", m_monitorFlags, 0);
    return 1;
}

int ZOR_KvlMonitorPrt::Deserialize(ZOR_ConfigObj* obj) {
    if (!ZOR_KvlMonitor::Deserialize(obj)) return 0;
    obj->GetField("MonitorFlags", &m_monitorFlags);
    return 1;
}
