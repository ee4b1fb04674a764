// The command interface of the command protocol: one operation per command, in
// the order of the server's command table. Inputs are the request fields and
// the request object (read only: neither kept nor freed); outputs are the reply
// fields (texts into buffers of at least 256 bytes) and the reply object, which
// is new and belongs to the caller. Every operation returns 1 when it succeeded
// and all of its outputs are filled, else 0 (and no output may be trusted).
#pragma once
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_VirtualKorvell : public ZOR_Object {
public:
    ~ZOR_VirtualKorvell() override = default;

    // 0 for the client end, 1 for a server-side agent.
    virtual int IsAgent() = 0;

    virtual int GetDebugLog(uint32_t lastMessageId, uint32_t count, uint32_t* logSessionId,
                            ZOR_ConfigObj** debugLogObj) = 0;
    virtual int ClearDebugLog() = 0;
    virtual int Login(const char* hostName, const char* userName, const char* password, uint32_t* loginStatus) = 0;
    virtual int GetStatus(uint32_t* status) = 0;
    virtual int GetStatusObj(ZOR_ConfigObj** statusObj) = 0;
    virtual int GetServerInfo(char* hostName, char* version) = 0;
    virtual int GetProductConfig(ZOR_ConfigObj** config) = 0;
    virtual int SetProductConfig(ZOR_ConfigObj* config) = 0;
    virtual int GetUserConfig(ZOR_ConfigObj** config) = 0;
    virtual int SetUserConfig(ZOR_ConfigObj* config) = 0;
    virtual int GetMonitorCount(uint32_t* monitorCount) = 0;
    virtual int GetMonitorStatusList(ZOR_ConfigObj** monitorStatusListObj) = 0;
    virtual int GetMonitorInfo(uint32_t index, char* monitorName, uint32_t* type, uint32_t* enabled) = 0;
    virtual int IsMonitorExists(const char* monitorName, uint32_t* status, uint32_t* type, uint32_t* enabled) = 0;
    virtual int AddDefaultMonitors(uint32_t* monitorCount) = 0;
    virtual int AddMonitorObj(const char* monitorName, ZOR_ConfigObj* monitorObj, uint32_t* monitorId) = 0;
    virtual int GetMonitorObj(const char* monitorName, ZOR_ConfigObj** monitorObj) = 0;
    virtual int SetMonitorObj(const char* monitorName, ZOR_ConfigObj* monitorObj) = 0;
    virtual int CopyMonitor(const char* monitorName, const char* copyName) = 0;
    virtual int RenameMonitor(const char* monitorName, const char* newName) = 0;
    virtual int EnableMonitor(const char* monitorName, uint32_t status) = 0;
    virtual int DeleteMonitor(const char* monitorName) = 0;
    virtual int EnableAllMonitors() = 0;
    virtual int DisableAllMonitors() = 0;
    virtual int DeleteAllMonitors() = 0;
    virtual int CreateJob(uint32_t taskCount, const char* testName, const char* operationName, uint32_t* jobId) = 0;
    virtual int GetJobStatus(uint32_t jobId, uint32_t* totalTasks, uint32_t* completedTasks, uint32_t* errorTasks) = 0;
    virtual int DeleteJob(uint32_t jobId) = 0;
    virtual int StartTask(const char* monitorName, uint32_t mode, uint32_t jobId, uint32_t* taskId) = 0;
    virtual int GetTaskStatus(uint32_t taskId, uint32_t* status, char* statusString, char* progressString) = 0;
    virtual int StopTask(uint32_t taskId) = 0;
    virtual int StopAllTasks() = 0;
    virtual int GetTaskReportObj(uint32_t taskId, ZOR_ConfigObj** reportObj) = 0;
    virtual int GetJobReportObj(uint32_t jobId, ZOR_ConfigObj** reportObj) = 0;
    virtual int GetPeriodicJobCount(uint32_t* count) = 0;
    virtual int GetPeriodicJobInfo(uint32_t index, char* jobName, uint32_t* jobId, uint32_t* monitorCount,
                                   char* statusString) = 0;
    virtual int GetPeriodicJobSetup(const char* jobName, uint32_t* timeUnits, uint32_t* timeValue, uint32_t* dayOfWeek,
                                    char* timeOfDay) = 0;
    virtual int IsPeriodicJobExists(const char* jobName, uint32_t* status, uint32_t* enabled) = 0;
    virtual int GetPeriodicJobMonitors(const char* jobName, ZOR_ConfigObj** monitorsObj) = 0;
    virtual int GetPeriodicJobObj(const char* jobName, ZOR_ConfigObj** jobObj) = 0;
    virtual int SetPeriodicJobObj(const char* jobName, ZOR_ConfigObj* jobObj) = 0;
    virtual int AddPeriodicJob(const char* jobName, uint32_t* jobId) = 0;
    virtual int SetupPeriodicJob(const char* jobName, uint32_t timeUnits, uint32_t timeValue, uint32_t dayOfWeek,
                                 const char* timeOfDay) = 0;
    virtual int PeriodicJobAddMonitor(const char* jobName, const char* monitorName) = 0;
    virtual int PeriodicJobDeleteMonitor(const char* jobName, const char* monitorName) = 0;
    virtual int PeriodicJobDeleteAllMonitors(const char* jobName) = 0;
    virtual int EnablePeriodicJob(const char* jobName) = 0;
    virtual int DisablePeriodicJob(const char* jobName) = 0;
    virtual int EnableAllPeriodicJobs() = 0;
    virtual int DisableAllPeriodicJobs() = 0;
    virtual int DeletePeriodicJob(const char* jobName) = 0;
    virtual int DeleteAllPeriodicJobs() = 0;
    virtual int GetActionCount(uint32_t* count) = 0;
    virtual int GetActionInfo(uint32_t index, uint32_t* id, uint32_t* type, uint32_t* trigger, uint32_t* enabled,
                              char* value) = 0;
    virtual int IsActionExists(uint32_t actionId, uint32_t* status, uint32_t* enabled) = 0;
    virtual int AddAction(uint32_t actionType, uint32_t actionTrigger, const char* actionValue, uint32_t* actionId) = 0;
    virtual int SetupAction(uint32_t actionId, uint32_t actionType, uint32_t actionTrigger,
                            const char* actionValue) = 0;
    virtual int EnableAction(uint32_t actionId) = 0;
    virtual int DisableAction(uint32_t actionId) = 0;
    virtual int EnableAllActions() = 0;
    virtual int DisableAllActions() = 0;
    virtual int DeleteAction(uint32_t actionId) = 0;
    virtual int DeleteAllActions() = 0;
    virtual int SetupSmtpServer(const char* serverName, const char* userName, const char* password,
                                const char* sourceAddress, uint32_t port, uint32_t connectMode, uint32_t secureConnect,
                                uint32_t doLogin, uint32_t doVerify, uint32_t* status) = 0;
    // Why the last SetupSmtpServer answered Status 0, "" when not known.
    virtual const char* GetSmtpSetupReason() { return ""; }
    virtual int GetSmtpServerSetup(ZOR_ConfigObj** configObj) = 0;
    virtual int TestSmtpServer(uint32_t* status) = 0;
    virtual int StopServer() = 0;
    virtual int Suspend() = 0;
};
