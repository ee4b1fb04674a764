// Codes and record of the services-and-drivers source: the numbers the
// drivers monitor keeps in its records and takes as its mode.
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_Types.h"

// Service types and type masks
constexpr uint32_t ZOR_SERVICE_KERNEL_DRIVER = 1;
constexpr uint32_t ZOR_SERVICE_FILE_SYSTEM_DRIVER = 2;
constexpr uint32_t ZOR_SERVICE_DRIVER = 11;  // mask: the drivers
constexpr uint32_t ZOR_SERVICE_OWN_PROCESS = 16;
constexpr uint32_t ZOR_SERVICE_PROCESS = 48;  // mask: the services

// Current states
constexpr uint32_t ZOR_SERVICE_STOPPED = 1;
constexpr uint32_t ZOR_SERVICE_START_PENDING = 2;
constexpr uint32_t ZOR_SERVICE_STOP_PENDING = 3;
constexpr uint32_t ZOR_SERVICE_RUNNING = 4;

// Start types
constexpr uint32_t ZOR_SERVICE_SYSTEM_START = 1;
constexpr uint32_t ZOR_SERVICE_AUTO_START = 2;
constexpr uint32_t ZOR_SERVICE_DEMAND_START = 3;
constexpr uint32_t ZOR_SERVICE_DISABLED = 4;

constexpr uint32_t ZOR_SERVICE_ERROR_NORMAL = 1;

// Status and configuration of one service or driver; an empty text is "none".
struct tagZOR_SERVICE_INFO {
    std::string name;
    std::string displayName;
    uint32_t type = 0;
    uint32_t state = ZOR_SERVICE_STOPPED;
    uint32_t startType = ZOR_SERVICE_DEMAND_START;
    uint32_t errorControl = ZOR_SERVICE_ERROR_NORMAL;
    std::string binaryPath;
    std::string loadOrderGroup;
    std::string startName;
    std::vector<std::string> dependencies;
};
