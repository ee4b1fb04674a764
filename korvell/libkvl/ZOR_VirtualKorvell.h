// The command interface of the command protocol: one operation per command, in
// the order of the server's command table. Inputs are the request fields and
// the request object (read only: neither kept nor freed); outputs are the reply
// fields (texts into buffers of at least 256 bytes) and the reply object, which
// is new and belongs to the caller. Every operation returns 1 when it succeeded
// and all of its outputs are filled, else 0 (and no output may be trusted).
#pragma once
#include "ZOR_ConfigObj.h"
#include "ZOR_Object.h"
#include "ZOR_Types.h"

// Monitors and periodic jobs are addressed by name, while jobs, tasks and actions go by the number
// their creating call returned. Every operation is pure virtual, so a derived class cannot be
// instantiated until it implements them all. The trailing numbers run from 1 to 68 in declaration
// order; an operation inserted between two others would shift all the numbers after it.
class ZOR_VirtualKorvell : public ZOR_Object {
public:
    // Deleting through a base pointer reaches the derived destructor; override compiles only while
    // the destructor of ZOR_Object is virtual.
    ~ZOR_VirtualKorvell() override = default;

    // 0 for the client end, 1 for a server-side agent.
    virtual int IsAgent() = 0;

    // The caller frees the object received through debugLogObj, but only after a return of 1;
    // after a 0 the pointer must be neither read nor freed. The same holds for every
    // ZOR_ConfigObj** below.
    virtual int GetDebugLog(uint32_t lastMessageId, uint32_t count, uint32_t* logSessionId, ZOR_ConfigObj** debugLogObj) = 0;  // 1
    virtual int ClearDebugLog() = 0;  // 2
    // There are two results to check: the return value tells whether the operation was carried
    // out, and loginStatus, valid only after a 1, carries the status of the login itself.
    virtual int Login(const char* hostName, const char* userName, const char* password, uint32_t* loginStatus) = 0;  // 3
    virtual int GetStatus(uint32_t* status) = 0;  // 4
    virtual int GetStatusObj(ZOR_ConfigObj** statusObj) = 0;  // 5
    // No buffer size is passed, so an implementation may count on 256 bytes and no more: 255
    // characters and the closing NUL.
    virtual int GetServerInfo(char* hostName, char* version) = 0;  // 6
    virtual int GetProductConfig(ZOR_ConfigObj** config) = 0;  // 7
    virtual int SetProductConfig(ZOR_ConfigObj* config) = 0;  // 8
    virtual int GetUserConfig(ZOR_ConfigObj** config) = 0;  // 9
    virtual int SetUserConfig(ZOR_ConfigObj* config) = 0;  // 10
    virtual int GetMonitorCount(uint32_t* monitorCount) = 0;  // 11
    virtual int GetMonitorStatusList(ZOR_ConfigObj** monitorStatusListObj) = 0;  // 12
    // The index refers to a list that may change between calls, so a loop bounded by
    // GetMonitorCount must still be ready for a 0.
    virtual int GetMonitorInfo(uint32_t index, char* monitorName, uint32_t* type, uint32_t* enabled) = 0;  // 13
    // A return of 1 means that the question was answered, not that the monitor exists; that has to
    // be read from status.
    virtual int IsMonitorExists(const char* monitorName, uint32_t* status, uint32_t* type, uint32_t* enabled) = 0;  // 14
    virtual int AddDefaultMonitors(uint32_t* monitorCount) = 0;  // 15
    // The monitorId is for information only as far as this interface goes, since later calls on
    // the monitor take its name.
    virtual int AddMonitorObj(const char* monitorName, ZOR_ConfigObj* monitorObj, uint32_t* monitorId) = 0;  // 16
    virtual int GetMonitorObj(const char* monitorName, ZOR_ConfigObj** monitorObj) = 0;  // 17
    virtual int SetMonitorObj(const char* monitorName, ZOR_ConfigObj* monitorObj) = 0;  // 18
    virtual int CopyMonitor(const char* monitorName, const char* copyName) = 0;  // 19
    virtual int RenameMonitor(const char* monitorName, const char* newName) = 0;  // 20
    // One operation covers both directions through status, unlike periodic jobs and actions, which
    // have separate enable and disable calls.
    virtual int EnableMonitor(const char* monitorName, uint32_t status) = 0;  // 21
    virtual int DeleteMonitor(const char* monitorName) = 0;  // 22
    virtual int EnableAllMonitors() = 0;  // 23
    virtual int DisableAllMonitors() = 0;  // 24
    virtual int DeleteAllMonitors() = 0;  // 25
    // The jobId returned here is what StartTask takes to place a task in the job, and what the
    // job's status, report and delete calls ask for.
    virtual int CreateJob(uint32_t taskCount, const char* testName, const char* operationName, uint32_t* jobId) = 0;  // 26
    virtual int GetJobStatus(uint32_t jobId, uint32_t* totalTasks, uint32_t* completedTasks, uint32_t* errorTasks) = 0;  // 27
    virtual int DeleteJob(uint32_t jobId) = 0;  // 28
    // Returns once the task has its taskId; progress is then polled with GetTaskStatus and the
    // result fetched with GetTaskReportObj.
    virtual int StartTask(const char* monitorName, uint32_t mode, uint32_t jobId, uint32_t* taskId) = 0;  // 29
    virtual int GetTaskStatus(uint32_t taskId, uint32_t* status, char* statusString, char* progressString) = 0;  // 30
    virtual int StopTask(uint32_t taskId) = 0;  // 31
    virtual int StopAllTasks() = 0;  // 32
    virtual int GetTaskReportObj(uint32_t taskId, ZOR_ConfigObj** reportObj) = 0;  // 33
    virtual int GetJobReportObj(uint32_t jobId, ZOR_ConfigObj** reportObj) = 0;  // 34
    virtual int GetPeriodicJobCount(uint32_t* count) = 0;  // 35
    virtual int GetPeriodicJobInfo(uint32_t index, char* jobName, uint32_t* jobId, uint32_t* monitorCount, char* statusString) = 0;  // 36
    virtual int GetPeriodicJobSetup(const char* jobName, uint32_t* timeUnits, uint32_t* timeValue, uint32_t* dayOfWeek, char* timeOfDay) = 0;  // 37
    virtual int IsPeriodicJobExists(const char* jobName, uint32_t* status, uint32_t* enabled) = 0;  // 38
    virtual int GetPeriodicJobMonitors(const char* jobName, ZOR_ConfigObj** monitorsObj) = 0;  // 39
    virtual int GetPeriodicJobObj(const char* jobName, ZOR_ConfigObj** jobObj) = 0;  // 40
    virtual int SetPeriodicJobObj(const char* jobName, ZOR_ConfigObj* jobObj) = 0;  // 41
    // Takes only a name; the schedule and the monitors are given afterwards through
    // SetupPeriodicJob and PeriodicJobAddMonitor.
    virtual int AddPeriodicJob(const char* jobName, uint32_t* jobId) = 0;  // 42
    virtual int SetupPeriodicJob(const char* jobName, uint32_t timeUnits, uint32_t timeValue, uint32_t dayOfWeek, const char* timeOfDay) = 0;  // 43
    virtual int PeriodicJobAddMonitor(const char* jobName, const char* monitorName) = 0;  // 44
    virtual int PeriodicJobDeleteMonitor(const char* jobName, const char* monitorName) = 0;  // 45
    virtual int PeriodicJobDeleteAllMonitors(const char* jobName) = 0;  // 46
    virtual int EnablePeriodicJob(const char* jobName) = 0;  // 47
    virtual int DisablePeriodicJob(const char* jobName) = 0;  // 48
    virtual int EnableAllPeriodicJobs() = 0;  // 49
    virtual int DisableAllPeriodicJobs() = 0;  // 50
    virtual int DeletePeriodicJob(const char* jobName) = 0;  // 51
    virtual int DeleteAllPeriodicJobs() = 0;  // 52
    virtual int GetActionCount(uint32_t* count) = 0;  // 53
    virtual int GetActionInfo(uint32_t index, uint32_t* id, uint32_t* type, uint32_t* trigger, uint32_t* enabled, char* value) = 0;  // 54
    virtual int IsActionExists(uint32_t actionId, uint32_t* status, uint32_t* enabled) = 0;  // 55
    virtual int AddAction(uint32_t actionType, uint32_t actionTrigger, const char* actionValue, uint32_t* actionId) = 0;  // 56
    virtual int SetupAction(uint32_t actionId, uint32_t actionType, uint32_t actionTrigger, const char* actionValue) = 0;  // 57
    virtual int EnableAction(uint32_t actionId) = 0;  // 58
    virtual int DisableAction(uint32_t actionId) = 0;  // 59
    virtual int EnableAllActions() = 0;  // 60
    virtual int DisableAllActions() = 0;  // 61
    virtual int DeleteAction(uint32_t actionId) = 0;  // 62
    virtual int DeleteAllActions() = 0;  // 63
    // Five uint32_t values stand in a row, so the compiler accepts them in any order; check each
    // call against this list.
    virtual int SetupSmtpServer(const char* serverName, const char* userName, const char* password, const char* sourceAddress, uint32_t port, uint32_t connectMode, uint32_t secureConnect, uint32_t doLogin, uint32_t doVerify, uint32_t* status) = 0;  // 64
    virtual int GetSmtpServerSetup(ZOR_ConfigObj** configObj) = 0;  // 65
    // Takes no settings, so the test runs on those the server side already holds. As with Login,
    // status is a result apart from the return value.
    virtual int TestSmtpServer(uint32_t* status) = 0;  // 66
    virtual int StopServer() = 0;  // 67
    virtual int Suspend() = 0;  // 68
};
