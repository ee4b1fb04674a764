// The systemd service units of the host, read from their unit files in
// "/etc/systemd/system", "/run/systemd/system" and "/lib/systemd/system"
// under the host root (the first folder that holds a unit wins): type 16,
// display name = Description, binary path = ExecStart, start name = User
// (else "root"), dependencies = Requires and Wants, start type 2 when a
// ".wants" folder links it, 4 when it is masked (linked to /dev/null), else
// 3. Templates ("name@.service") and aliases (links to another unit's name)
// are not units of their own. Every state is 1 (stopped); ZOR_SystemdState
// supplies the live ones.
#pragma once
#include <string>
#include <vector>
#include "ZOR_ServiceData.h"

class ZOR_SystemdUnits {
public:
    // Sorted by name; empty when the host has none of the folders.
    static std::vector<tagZOR_SERVICE_INFO> Read();
    // Fills the fields of a unit file's text into info.
    static void ParseUnitFile(const std::string& text, tagZOR_SERVICE_INFO* info);

private:
    static const std::vector<std::string>& UnitFolders();
};
