// The command client with typed calls: the product's own objects travel in
// their configuration-object form. All other commands are the inherited
// operations.
#pragma once
#include <string>
#include "protocol/ZOR_KorvellClient.h"

class ZOR_DebugLog;
class ZOR_IxoConfig;
class ZOR_KvlConfigUser;
class ZOR_KvlMonitor;
class ZOR_KvlPeriodicJob;
class ZOR_KvlReport;

class ZOR_KorvellInterface : public ZOR_KorvellClient {
public:
    ZOR_KorvellInterface(const char* host, uint16_t port, uint32_t transportValue, uint32_t* err);
    // Through the server's local socket for a host of this machine (ZOR_KorvellClient).
    ZOR_KorvellInterface(const char* host, uint16_t port, const std::string& localSocket, uint32_t transportValue,
                         uint32_t* err);
    ~ZOR_KorvellInterface() override = default;

    using ZOR_KorvellClient::GetDebugLog;
    using ZOR_KorvellClient::GetProductConfig;
    using ZOR_KorvellClient::GetUserConfig;
    using ZOR_KorvellClient::SetProductConfig;
    using ZOR_KorvellClient::SetUserConfig;

    int GetProductConfig(ZOR_IxoConfig* config);
    int SetProductConfig(ZOR_IxoConfig* config);
    int GetUserConfig(ZOR_IxoConfig* productConfig, ZOR_KvlConfigUser* userConfig);
    int SetUserConfig(ZOR_KvlConfigUser* userConfig);
    int GetDebugLog(uint32_t lastMessageId, uint32_t count, uint32_t* logSessionId, ZOR_DebugLog* log);
    int AddMonitor(const char* monitorName, ZOR_KvlMonitor* monitor, uint32_t* monitorId);
    // *monitor receives a new monitor of the received type; the caller owns it.
    int GetMonitor(const char* monitorName, ZOR_KvlMonitor** monitor);
    int SetMonitor(const char* monitorName, ZOR_KvlMonitor* monitor);
    int GetPeriodicJob(const char* jobName, ZOR_KvlPeriodicJob* job);
    int SetPeriodicJob(const char* jobName, ZOR_KvlPeriodicJob* job);
    // Fetched in parts (any size); from a server that has no parts, whole.
    int GetTaskReport(uint32_t taskId, ZOR_KvlReport* report);
    int GetJobReport(uint32_t jobId, ZOR_KvlReport* report);

private:
    using PartCall = int (ZOR_KorvellClient::*)(uint32_t, uint32_t, uint32_t*, ZOR_ConfigObj**);
    using WholeCall = int (ZOR_KorvellClient::*)(uint32_t, ZOR_ConfigObj**);
    // method and what name the call in the log ("GetJobReport", "job").
    int FetchReport(const char* method, const char* what, uint32_t id, PartCall part, WholeCall whole,
                    ZOR_KvlReport* report);
    int FetchWhole(const char* method, const char* what, uint32_t id, WholeCall whole, ZOR_KvlReport* report);
};
