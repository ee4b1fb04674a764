// Live states of the systemd units over D-Bus (ListUnits of the system
// manager), for the host this process runs on.
#pragma once
#include <map>
#include <string>
#include "core/ZOR_Types.h"

class ZOR_SystemdState {
public:
    // Whether live states can be asked for: the host root is "/" and systemd runs.
    static int IsAvailable();
    // Unit name -> service state (4 running, 2 starting, 3 stopping, 1 stopped);
    // 0 when the manager cannot be asked.
    static int Read(std::map<std::string, uint32_t>* states);
    static uint32_t StateOf(const std::string& activeState);
};
