// Server end of the command protocol: listens on the control port, gives each
// connection an agent from the factory, and routes every request by its
// command name to the handler of the same name, which calls the agent's
// operation of that name and builds the reply. A connection counts as logged
// in from a successful Login until a refused one; refused logins are answered
// late, later with each failure from the same address.
#pragma once
#include "command/ZOR_Server.h"
#include "protocol/ZOR_KorvellVirtualFactory.h"
#include "protocol/ZOR_KvlLoginThrottle.h"
#include "protocol/ZOR_VirtualKorvell.h"

class ZOR_KorvellServer : public ZOR_Server<ZOR_KorvellServer> {
public:
    // Limits of the connections (the host may change them, ZOR_VirtualCmdServer).
    static constexpr uint32_t kLoginTimeout = 5000;       // ms to log in
    static constexpr uint32_t kIdleTimeout = 3600000;     // ms a logged-in connection may stay silent
    static constexpr uint32_t kLoginFrameSize = 16u << 10;  // body bytes of a frame before login
    static constexpr uint32_t kPendingPerAddress = 16;      // connections of one address not logged in

    // Listens on every interface, or on address; the factory is not owned.
    ZOR_KorvellServer(ZOR_KorvellVirtualFactory* factory, uint16_t port, uint32_t* err);
    ZOR_KorvellServer(ZOR_KorvellVirtualFactory* factory, const char* address, uint16_t port, uint32_t* err);
    ~ZOR_KorvellServer() override;

    int ConnectEvent(ZOR_Client* client) override;
    int DisconnectEvent(ZOR_Client* client) override;

    // Handlers, one per command.
    int GetDebugLog(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int ClearDebugLog(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int Login(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetStatus(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetStatusObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetServerInfo(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetProductConfig(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int SetProductConfig(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetUserConfig(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int SetUserConfig(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetMonitorCount(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetMonitorStatusList(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetMonitorInfo(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int IsMonitorExists(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int AddDefaultMonitors(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int AddMonitorObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetMonitorObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int SetMonitorObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int CopyMonitor(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int RenameMonitor(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int EnableMonitor(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int DeleteMonitor(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int EnableAllMonitors(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int DisableAllMonitors(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int DeleteAllMonitors(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int CreateJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetJobStatus(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int DeleteJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int StartTask(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetTaskStatus(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int StopTask(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int StopAllTasks(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetTaskReportObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetJobReportObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetPeriodicJobCount(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetPeriodicJobInfo(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetPeriodicJobSetup(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int IsPeriodicJobExists(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetPeriodicJobMonitors(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetPeriodicJobObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int SetPeriodicJobObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int AddPeriodicJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int SetupPeriodicJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int PeriodicJobAddMonitor(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int PeriodicJobDeleteMonitor(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int PeriodicJobDeleteAllMonitors(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int EnablePeriodicJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int DisablePeriodicJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int EnableAllPeriodicJobs(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int DisableAllPeriodicJobs(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int DeletePeriodicJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int DeleteAllPeriodicJobs(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetActionCount(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetActionInfo(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int IsActionExists(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int AddAction(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int SetupAction(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int EnableAction(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int DisableAction(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int EnableAllActions(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int DisableAllActions(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int DeleteAction(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int DeleteAllActions(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int SetupSmtpServer(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int GetSmtpServerSetup(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int TestSmtpServer(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int StopServer(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);
    int Suspend(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply);

private:
    void Start();
    ZOR_VirtualKorvell* GetAgent(ZOR_Client* client);
    void WaitBeforeRefusal(ZOR_Client* client, uint32_t delay);

    ZOR_KorvellVirtualFactory* m_factory;
    ZOR_KvlLoginThrottle m_loginThrottle;
};
