// The systemd service units of the host, read from their unit files in
// "/etc/systemd/system", "/run/systemd/system" and "/lib/systemd/system"
// under the host root (the first folder that holds a unit wins): type 16,
// display name = Description, binary path = ExecStart, start name = User
// (else "root"), dependencies = Requires and Wants, start type 2 when a
// ".wants" folder links it, 4 when it is masked (linked to /dev/null), else
// 3. The unit's drop-ins ("*.conf" in "<name>.d" folders) are applied after
// its unit file, in the order systemd applies them. Templates ("name@.service") and aliases (links to another unit's
// name) are not units of their own. Every state is 1 (stopped); ZOR_SystemdState supplies the live ones.
#pragma once
#include <string>
#include <vector>
#include "host/ZOR_ServiceData.h"

class ZOR_SystemdUnits {
public:
    // Sorted by name; empty when the host has none of the folders.
    static std::vector<tagZOR_SERVICE_INFO> Read();
    // Fills the fields of a unit file followed by its drop-ins into info,
    // each text with sections of its own.
    static void ParseUnitFiles(const std::vector<std::string>& texts, tagZOR_SERVICE_INFO* info);
    // The texts of a unit's drop-ins, in the order they apply: every "*.conf"
    // of "<name>.d", of the folders of its dashed prefixes ("a-b-.service.d",
    // "a-.service.d") and of "service.d", in each unit folder. A file name
    // found first (higher folder, then the more specific name) hides the same
    // name elsewhere; one linked to /dev/null gives an empty text (masked);
    // the texts follow in the byte order of the file names.
    static std::vector<std::string> ReadDropIns(const std::string& hostRoot, const std::string& unitName);

private:
    static const std::vector<std::string>& UnitFolders();
    // "a-b-c.service" gives "a-b-c.service.d", "a-b-.service.d", "a-.service.d".
    static std::vector<std::string> DropInFolderNames(const std::string& unitName);
};
