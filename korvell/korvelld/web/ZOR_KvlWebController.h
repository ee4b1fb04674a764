// What the web console's pages need of the server controller that owns the
// console: the user configuration and its changes (ZOR_KvlUserConfigOwner),
// the engine, the stored reports, the debug log, the deletion of a monitor
// and the port checks of the restart.
#pragma once
#include <cstdint>
#include <string>
#include "engine/ZOR_KvlUserConfigOwner.h"

class ZOR_DebugLog;
class ZOR_KvlReportManager;
class ZOR_KvlTaskManager;

class ZOR_KvlWebController : public ZOR_KvlUserConfigOwner {
public:
    virtual const char* GetServerVersion() const = 0;
    virtual ZOR_DebugLog* GetDebugLog() = 0;
    virtual ZOR_KvlTaskManager* GetTaskManager() = 0;
    virtual ZOR_KvlReportManager* GetReportManager() = 0;
    // Deletes a monitor, its task, its place in the periodic jobs and its
    // state file (saved before it returns). The caller holds neither the
    // task-manager nor the user-configuration lock.
    virtual int DeleteMonitor(uint32_t clientId, uint32_t monitorId) = 0;
    // The servers restart on the controller's next turn.
    virtual void SetRestartFlag() = 0;
    // The ports a start of the servers gives for these settings.
    virtual void ResolveStartPorts(int useCustomControl, uint16_t control, int useCustomWeb, uint16_t web,
                                   uint16_t* controlOut, uint16_t* webOut) = 0;
    // The same for the stored user configuration.
    virtual void GetStartPorts(uint16_t* control, uint16_t* web) = 0;
    // 1 when both servers can start on these ports; 0 with the reason, for the user.
    virtual int CheckStartPorts(uint16_t control, uint16_t web, std::string* problem) = 0;
    // 1 when both servers can start on the ports these settings give, now
    // and at a start without port options; 0 with the reason, for the user.
    virtual int CheckPortChoice(int useCustomControl, uint16_t control, int useCustomWeb, uint16_t web,
                                std::string* problem) = 0;

protected:
    ~ZOR_KvlWebController() = default;
};
