// The loaded kernel modules of "<host root>/proc/modules" as drivers: type 1,
// running, start type 1 when "/etc/modules" or "/etc/modules-load.d/*.conf"
// loads them at boot (else 3), binary path from the running kernel's
// "modules.dep", dependencies the modules that its "modules.dep" line needs
// (not the "used by" column of /proc/modules).
#pragma once
#include <string>
#include <vector>
#include "host/ZOR_ServiceData.h"

class ZOR_KernelModules {
public:
    // Sorted by name; empty on a host without /proc/modules.
    static std::vector<tagZOR_SERVICE_INFO> Read();
    // Module names as the kernel writes them ("-" becomes "_").
    static std::string NormalizeName(const std::string& name);

private:
    static std::string GetKernelRelease();
    static std::vector<std::string> ReadBootModules();
};
