/*
 * Carries the monitor flags through the configuration-object form, after the base class has
 * written or read its own fields; a base failure ends the call with 0.
 */
#include "model/ZOR_KvlFlagsMonitor.h"
#include "config/ZOR_ConfigObj.h"

ZOR_KvlFlagsMonitor::ZOR_KvlFlagsMonitor(uint32_t type) {
    m_valid = 0;
    SetType(type);
    m_valid = 1;
}

int ZOR_KvlFlagsMonitor::Serialize(ZOR_ConfigObj* obj) {
    if (!ZOR_KvlMonitor::Serialize(obj)) return 0;
    obj->AddField("MonitorFlags", m_monitorFlags, 0);
    return 1;
}

int ZOR_KvlFlagsMonitor::Deserialize(ZOR_ConfigObj* obj) {
    if (!ZOR_KvlMonitor::Deserialize(obj)) return 0;
    obj->GetField("MonitorFlags", &m_monitorFlags);
    return 1;
}
