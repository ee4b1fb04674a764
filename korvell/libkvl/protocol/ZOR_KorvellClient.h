// Client end of the command protocol: one object is one connection to a
// server's control port; each operation sends one request and waits up to
// 60000 ms for its reply. One call at a time per object.
#pragma once
#include <memory>
#include <string>

#include "command/ZOR_Client.h"
#include "command/ZOR_Message.h"
#include "protocol/ZOR_KorvellCall.h"
#include "protocol/ZOR_VirtualKorvell.h"

class ZOR_KorvellClient : public ZOR_VirtualKorvell {
public:
    static constexpr uint32_t kReplyTimeout = 60000;
    static constexpr uint16_t kNoPort = 65535;

    // transportValue goes to the transport unchanged (the connect time-out in ms);
    // *err tells why the connection could not be made.
    ZOR_KorvellClient(const char* host, uint16_t port, uint32_t transportValue, uint32_t* err);
    ~ZOR_KorvellClient() override;
    ZOR_KorvellClient(const ZOR_KorvellClient&) = delete;
    ZOR_KorvellClient& operator=(const ZOR_KorvellClient&) = delete;

    const char* GetName() const { return m_host.c_str(); }
    const char* GetFullName() const { return m_fullName.c_str(); }
    uint16_t GetPort() const { return m_port; }

    int IsAgent() override { return 0; }
    int GetDebugLog(uint32_t lastMessageId, uint32_t count, uint32_t* logSessionId,
                    ZOR_ConfigObj** debugLogObj) override;
    int ClearDebugLog() override;
    int Login(const char* hostName, const char* userName, const char* password, uint32_t* loginStatus) override;
    int GetStatus(uint32_t* status) override;
    int GetStatusObj(ZOR_ConfigObj** statusObj) override;
    int GetServerInfo(char* hostName, char* version) override;
    int GetProductConfig(ZOR_ConfigObj** config) override;
    int SetProductConfig(ZOR_ConfigObj* config) override;
    int GetUserConfig(ZOR_ConfigObj** config) override;
    int SetUserConfig(ZOR_ConfigObj* config) override;
    int GetMonitorCount(uint32_t* monitorCount) override;
    int GetMonitorStatusList(ZOR_ConfigObj** monitorStatusListObj) override;
    int GetMonitorInfo(uint32_t index, char* monitorName, uint32_t* type, uint32_t* enabled) override;
    int IsMonitorExists(const char* monitorName, uint32_t* status, uint32_t* type, uint32_t* enabled) override;
    int AddDefaultMonitors(uint32_t* monitorCount) override;
    int AddMonitorObj(const char* monitorName, ZOR_ConfigObj* monitorObj, uint32_t* monitorId) override;
    int GetMonitorObj(const char* monitorName, ZOR_ConfigObj** monitorObj) override;
    int SetMonitorObj(const char* monitorName, ZOR_ConfigObj* monitorObj) override;
    int CopyMonitor(const char* monitorName, const char* copyName) override;
    int RenameMonitor(const char* monitorName, const char* newName) override;
    int EnableMonitor(const char* monitorName, uint32_t status) override;
    int DeleteMonitor(const char* monitorName) override;
    int EnableAllMonitors() override;
    int DisableAllMonitors() override;
    int DeleteAllMonitors() override;
    int CreateJob(uint32_t taskCount, const char* testName, const char* operationName, uint32_t* jobId) override;
    int GetJobStatus(uint32_t jobId, uint32_t* totalTasks, uint32_t* completedTasks, uint32_t* errorTasks) override;
    int DeleteJob(uint32_t jobId) override;
    int StartTask(const char* monitorName, uint32_t mode, uint32_t jobId, uint32_t* taskId) override;
    int GetTaskStatus(uint32_t taskId, uint32_t* status, char* statusString, char* progressString) override;
    int StopTask(uint32_t taskId) override;
    int StopAllTasks() override;
    int GetTaskReportObj(uint32_t taskId, ZOR_ConfigObj** reportObj) override;
    int GetJobReportObj(uint32_t jobId, ZOR_ConfigObj** reportObj) override;
    int GetPeriodicJobCount(uint32_t* count) override;
    int GetPeriodicJobInfo(uint32_t index, char* jobName, uint32_t* jobId, uint32_t* monitorCount,
                           char* statusString) override;
    int GetPeriodicJobSetup(const char* jobName, uint32_t* timeUnits, uint32_t* timeValue, uint32_t* dayOfWeek,
                            char* timeOfDay) override;
    int IsPeriodicJobExists(const char* jobName, uint32_t* status, uint32_t* enabled) override;
    int GetPeriodicJobMonitors(const char* jobName, ZOR_ConfigObj** monitorsObj) override;
    int GetPeriodicJobObj(const char* jobName, ZOR_ConfigObj** jobObj) override;
    int SetPeriodicJobObj(const char* jobName, ZOR_ConfigObj* jobObj) override;
    int AddPeriodicJob(const char* jobName, uint32_t* jobId) override;
    int SetupPeriodicJob(const char* jobName, uint32_t timeUnits, uint32_t timeValue, uint32_t dayOfWeek,
                         const char* timeOfDay) override;
    int PeriodicJobAddMonitor(const char* jobName, const char* monitorName) override;
    int PeriodicJobDeleteMonitor(const char* jobName, const char* monitorName) override;
    int PeriodicJobDeleteAllMonitors(const char* jobName) override;
    int EnablePeriodicJob(const char* jobName) override;
    int DisablePeriodicJob(const char* jobName) override;
    int EnableAllPeriodicJobs() override;
    int DisableAllPeriodicJobs() override;
    int DeletePeriodicJob(const char* jobName) override;
    int DeleteAllPeriodicJobs() override;
    int GetActionCount(uint32_t* count) override;
    int GetActionInfo(uint32_t index, uint32_t* id, uint32_t* type, uint32_t* trigger, uint32_t* enabled,
                      char* value) override;
    int IsActionExists(uint32_t actionId, uint32_t* status, uint32_t* enabled) override;
    int AddAction(uint32_t actionType, uint32_t actionTrigger, const char* actionValue, uint32_t* actionId) override;
    int SetupAction(uint32_t actionId, uint32_t actionType, uint32_t actionTrigger, const char* actionValue) override;
    int EnableAction(uint32_t actionId) override;
    int DisableAction(uint32_t actionId) override;
    int EnableAllActions() override;
    int DisableAllActions() override;
    int DeleteAction(uint32_t actionId) override;
    int DeleteAllActions() override;
    int SetupSmtpServer(const char* serverName, const char* userName, const char* password, const char* sourceAddress,
                        uint32_t port, uint32_t connectMode, uint32_t secureConnect, uint32_t doLogin,
                        uint32_t doVerify, uint32_t* status) override;
    // From the reply of the last SetupSmtpServer.
    const char* GetSmtpSetupReason() override { return m_smtpSetupReason.c_str(); }
    int GetSmtpServerSetup(ZOR_ConfigObj** configObj) override;
    int TestSmtpServer(uint32_t* status) override;
    int StopServer() override;
    int Suspend() override;

private:
    ZOR_KorvellCall Call(const char* command);

    uint32_t m_replyTimeout = kReplyTimeout;
    ZOR_Message m_request;
    ZOR_Message m_reply;
    std::unique_ptr<ZOR_Client> m_connection;  // owns the message transport
    std::string m_host;
    std::string m_fullName;
    uint16_t m_port = kNoPort;
    std::string m_smtpSetupReason;
};
