// The checks of a monitor: each field one of the values the monitor forms
// offer, the fields of each kind, its folders, its type, and a monitor of a
// whole configuration beside the stored one. A check gives 1 for a good
// value; 0 with a message that names the field and the value.
#pragma once
#include <string>
#include "core/ZOR_Types.h"

class ZOR_KvlMonitor;

class ZOR_KvlMonitorCheck {
public:
    static int PerfMode(uint32_t mode, std::string* message);
    static int FileTypesMode(uint32_t mode, std::string* message);
    static int SignatureType(uint32_t type, std::string* message);
    static int ServicesMode(uint32_t mode, std::string* message);
    static int RegistryRoot(uint32_t root, std::string* message);
    // A registry key path of a registry monitor: not empty, no control characters.
    static int RegistryKeyPath(const std::string& path, std::string* message);
    // A watched or excluded folder of a file monitor: an absolute path
    // without a ".." component (it is watched as named: links are not
    // resolved, so ".." is not taken back either).
    static int MonitorFolder(const std::string& path, std::string* message);
    // Every field of a monitor of any kind, its name included.
    static int Monitor(ZOR_KvlMonitor* monitor, std::string* message);
    // A monitor given whole to be run: a file monitor's folders are put in
    // their normal form, each once, and it has a folder. (The web console's
    // new monitor starts empty and disabled, its form fills it; a learn or
    // verify of a file monitor without a folder fails.)
    static int MonitorFolders(ZOR_KvlMonitor* monitor, std::string* message);
    // A monitor that may be enabled or copied: a file monitor has a folder.
    // (Without one it may still be renamed, disabled and deleted.)
    static int MonitorHasFolder(ZOR_KvlMonitor* monitor, std::string* message);
    // A stored monitor keeps its type: its state is of that type.
    static int MonitorType(uint32_t type, uint32_t storedType, std::string* message);
    // A monitor of a whole configuration that replaces stored (none: a new
    // monitor): its type kept, every field, and its folders as MonitorFolders
    // has them, but a stored file monitor without a folder that is only
    // renamed or disabled (not enabled) passes.
    static int ReplacingMonitor(ZOR_KvlMonitor* monitor, ZOR_KvlMonitor* stored, std::string* message);
    // The fields of one kind's own, named by the kind's row in ZOR_KvlMonitorKinds.
    static int FimMonitor(ZOR_KvlMonitor* monitor, std::string* message);
    static int ServicesMonitor(ZOR_KvlMonitor* monitor, std::string* message);
    static int RegistryMonitor(ZOR_KvlMonitor* monitor, std::string* message);
};
