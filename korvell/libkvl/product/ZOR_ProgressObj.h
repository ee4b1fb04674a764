// Progress interface of a long operation: percent done, process status and
// status text, polled by another thread while the operation runs.
#pragma once
#include <string>
#include "core/ZOR_Types.h"

constexpr uint32_t ZOR_PROCESS_FAILED = 0;
constexpr uint32_t ZOR_PROCESS_COMPLETED = 1;
constexpr uint32_t ZOR_PROCESS_IDLE = 10;
constexpr uint32_t ZOR_PROCESS_RUNNING = 11;
constexpr uint32_t ZOR_PROCESS_CANCELED = 17;

class ZOR_ProgressObj {
public:
    virtual ~ZOR_ProgressObj() = default;
    virtual uint32_t GetProgress() = 0;
    virtual uint32_t GetProcessStatus() = 0;
    virtual std::string GetStatusString() = 0;
    virtual void Destroy() { delete this; }
    virtual std::string GetOperationName() { return "Operation"; }
    // Display state of the process status: 1 done, 3 idle, 4 busy, 5 failed.
    virtual uint32_t GetDisplayState() {
        switch (GetProcessStatus()) {
        case ZOR_PROCESS_COMPLETED: return 1;
        case ZOR_PROCESS_IDLE: return 3;
        case ZOR_PROCESS_RUNNING:
        case ZOR_PROCESS_CANCELED: return 4;
        default: return 5;
        }
    }
};
