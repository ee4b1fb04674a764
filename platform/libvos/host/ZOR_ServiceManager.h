// The services and drivers of the host: the kernel modules as drivers
// (ZOR_KernelModules) and the systemd service units as services
// (ZOR_SystemdUnits, with live states from ZOR_SystemdState when available).
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_Object.h"
#include "host/ZOR_ServiceData.h"

class ZOR_ServiceManager : public ZOR_Object {
public:
    ZOR_ServiceManager() { m_valid = 1; }

    // The drivers (type bits 1, 2, 8) and/or services (16, 32) of a type mask,
    // drivers first, each sorted by name. A source the host lacks adds nothing.
    int EnumServices(uint32_t typeMask, std::vector<tagZOR_SERVICE_INFO>* out);
    // The configuration of an enumerated entry; 0 when there is none of that name.
    int QueryServiceConfig(const std::string& name, tagZOR_SERVICE_INFO* out) const;

private:
    std::vector<tagZOR_SERVICE_INFO> m_entries;
};
