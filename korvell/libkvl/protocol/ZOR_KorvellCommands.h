// The commands of the command protocol, in the order of the server's command
// table: one row each, from which ZOR_VirtualKorvell's operations, the
// client's calls, the agent's declarations and the server's handlers and
// table are made. A row is
//   X(Name, access, (parameters), (their names), (the field of each parameter))
// with the inputs uint32_t, const char* and ZOR_ConfigObj* (request fields
// and object, sent in order) and the outputs uint32_t*, char* (a buffer of
// ZOR_NAME_SIZE bytes) and ZOR_ConfigObj** (reply fields and object, answered
// in order). The wire name is ZOR_KorvellFields::Command::kName, the fields
// are ZOR_KorvellFields names (Field::k...). An H(Name, access, (parameters))
// row has its client call and server handler written by hand: they do more
// than carry fields. The access is who may call the command
// (ZOR_KorvellAccess): kLoggedIn only a connection that has logged in, kPublic
// any; the server checks it before the handler runs. Every macro that reads
// the rows names all of their columns, so a row without its access does not
// build.
#pragma once

// Who may call a command.
enum class ZOR_KorvellAccess {
    kPublic,    // any connection
    kLoggedIn,  // a connection whose last Login was accepted
};

// The rows stay as written: the formatter would read their parameter lists as
// expressions.
// clang-format off
#define ZOR_KORVELL_COMMANDS(X, H) \
    X(GetDebugLog, kLoggedIn, (uint32_t lastMessageId, uint32_t count, uint32_t* logSessionId, ZOR_ConfigObj** debugLogObj), \
      (lastMessageId, count, logSessionId, debugLogObj), \
      (Field::kLastMessageId, Field::kCount, Field::kLogSessionId, Field::kDebugLogObj)) \
    X(ClearDebugLog, kLoggedIn, (), (), ()) \
    H(Login, kPublic, (const char* hostName, const char* userName, const char* password, uint32_t* loginStatus)) \
    X(GetStatus, kLoggedIn, (uint32_t* status), (status), (Field::kStatus)) \
    X(GetStatusObj, kLoggedIn, (ZOR_ConfigObj** statusObj), (statusObj), (Field::kStatusObj)) \
    X(GetServerInfo, kLoggedIn, (char* hostName, char* version), (hostName, version), (Field::kHostName, Field::kVersion)) \
    X(GetProductConfig, kLoggedIn, (ZOR_ConfigObj** config), (config), (Field::kConfig)) \
    X(SetProductConfig, kLoggedIn, (ZOR_ConfigObj* config), (config), (Field::kConfig)) \
    X(GetUserConfig, kLoggedIn, (ZOR_ConfigObj** config), (config), (Field::kConfig)) \
    X(SetUserConfig, kLoggedIn, (ZOR_ConfigObj* config), (config), (Field::kConfig)) \
    X(GetMonitorCount, kLoggedIn, (uint32_t* monitorCount), (monitorCount), (Field::kMonitorCount)) \
    X(GetMonitorStatusList, kLoggedIn, (ZOR_ConfigObj** monitorStatusListObj), (monitorStatusListObj), \
      (Field::kMonitorStatusListObj)) \
    X(GetMonitorInfo, kLoggedIn, (uint32_t index, char* monitorName, uint32_t* type, uint32_t* enabled), \
      (index, monitorName, type, enabled), (Field::kIndex, Field::kMonitorName, Field::kType, Field::kEnabled)) \
    X(IsMonitorExists, kLoggedIn, (const char* monitorName, uint32_t* status, uint32_t* type, uint32_t* enabled), \
      (monitorName, status, type, enabled), (Field::kMonitorName, Field::kStatus, Field::kType, Field::kEnabled)) \
    X(AddDefaultMonitors, kLoggedIn, (uint32_t* monitorCount), (monitorCount), (Field::kMonitorCount)) \
    X(AddMonitorObj, kLoggedIn, (const char* monitorName, ZOR_ConfigObj* monitorObj, uint32_t* monitorId), \
      (monitorName, monitorObj, monitorId), (Field::kMonitorName, Field::kMonitorObj, Field::kMonitorId)) \
    X(GetMonitorObj, kLoggedIn, (const char* monitorName, ZOR_ConfigObj** monitorObj), (monitorName, monitorObj), \
      (Field::kMonitorName, Field::kMonitorObj)) \
    X(SetMonitorObj, kLoggedIn, (const char* monitorName, ZOR_ConfigObj* monitorObj), (monitorName, monitorObj), \
      (Field::kMonitorName, Field::kMonitorObj)) \
    X(CopyMonitor, kLoggedIn, (const char* monitorName, const char* copyName), (monitorName, copyName), \
      (Field::kMonitorName, Field::kCopyName)) \
    X(RenameMonitor, kLoggedIn, (const char* monitorName, const char* newName), (monitorName, newName), \
      (Field::kMonitorName, Field::kNewName)) \
    X(EnableMonitor, kLoggedIn, (const char* monitorName, uint32_t status), (monitorName, status), \
      (Field::kMonitorName, Field::kStatus)) \
    X(DeleteMonitor, kLoggedIn, (const char* monitorName), (monitorName), (Field::kMonitorName)) \
    X(EnableAllMonitors, kLoggedIn, (), (), ()) \
    X(DisableAllMonitors, kLoggedIn, (), (), ()) \
    X(DeleteAllMonitors, kLoggedIn, (), (), ()) \
    X(CreateJob, kLoggedIn, (uint32_t taskCount, const char* testName, const char* operationName, uint32_t* jobId), \
      (taskCount, testName, operationName, jobId), \
      (Field::kTaskCount, Field::kTestName, Field::kOperationName, Field::kJobId)) \
    X(GetJobStatus, kLoggedIn, (uint32_t jobId, uint32_t* totalTasks, uint32_t* completedTasks, uint32_t* errorTasks), \
      (jobId, totalTasks, completedTasks, errorTasks), \
      (Field::kJobId, Field::kTotalTasks, Field::kCompletedTasks, Field::kErrorTasks)) \
    X(DeleteJob, kLoggedIn, (uint32_t jobId), (jobId), (Field::kJobId)) \
    X(StartTask, kLoggedIn, (const char* monitorName, uint32_t mode, uint32_t jobId, uint32_t* taskId), \
      (monitorName, mode, jobId, taskId), (Field::kMonitorName, Field::kMode, Field::kJobId, Field::kTaskId)) \
    H(GetTaskStatus, kLoggedIn, (uint32_t taskId, uint32_t* status, char* statusString, char* progressString)) \
    X(StopTask, kLoggedIn, (uint32_t taskId), (taskId), (Field::kTaskId)) \
    X(StopAllTasks, kLoggedIn, (), (), ()) \
    X(GetTaskReportObj, kLoggedIn, (uint32_t taskId, ZOR_ConfigObj** reportObj), (taskId, reportObj), \
      (Field::kTaskId, Field::kReportObj)) \
    X(GetJobReportObj, kLoggedIn, (uint32_t jobId, ZOR_ConfigObj** reportObj), (jobId, reportObj), \
      (Field::kJobId, Field::kReportObj)) \
    X(GetPeriodicJobCount, kLoggedIn, (uint32_t* count), (count), (Field::kCount)) \
    X(GetPeriodicJobInfo, kLoggedIn, \
      (uint32_t index, char* jobName, uint32_t* jobId, uint32_t* monitorCount, char* statusString), \
      (index, jobName, jobId, monitorCount, statusString), \
      (Field::kIndex, Field::kJobName, Field::kJobId, Field::kMonitorCount, Field::kStatusString)) \
    X(GetPeriodicJobSetup, kLoggedIn, \
      (const char* jobName, uint32_t* timeUnits, uint32_t* timeValue, uint32_t* dayOfWeek, char* timeOfDay), \
      (jobName, timeUnits, timeValue, dayOfWeek, timeOfDay), \
      (Field::kJobName, Field::kTimeUnits, Field::kTimeValue, Field::kDayOfWeek, Field::kTimeOfDay)) \
    X(IsPeriodicJobExists, kLoggedIn, (const char* jobName, uint32_t* status, uint32_t* enabled), (jobName, status, enabled), \
      (Field::kJobName, Field::kStatus, Field::kEnabled)) \
    X(GetPeriodicJobMonitors, kLoggedIn, (const char* jobName, ZOR_ConfigObj** monitorsObj), (jobName, monitorsObj), \
      (Field::kJobName, Field::kMonitorsObj)) \
    X(GetPeriodicJobObj, kLoggedIn, (const char* jobName, ZOR_ConfigObj** jobObj), (jobName, jobObj), \
      (Field::kJobName, Field::kJobObj)) \
    X(SetPeriodicJobObj, kLoggedIn, (const char* jobName, ZOR_ConfigObj* jobObj), (jobName, jobObj), \
      (Field::kJobName, Field::kJobObj)) \
    X(AddPeriodicJob, kLoggedIn, (const char* jobName, uint32_t* jobId), (jobName, jobId), (Field::kJobName, Field::kJobId)) \
    X(SetupPeriodicJob, kLoggedIn, \
      (const char* jobName, uint32_t timeUnits, uint32_t timeValue, uint32_t dayOfWeek, const char* timeOfDay), \
      (jobName, timeUnits, timeValue, dayOfWeek, timeOfDay), \
      (Field::kJobName, Field::kTimeUnits, Field::kTimeValue, Field::kDayOfWeek, Field::kTimeOfDay)) \
    X(PeriodicJobAddMonitor, kLoggedIn, (const char* jobName, const char* monitorName), (jobName, monitorName), \
      (Field::kJobName, Field::kMonitorName)) \
    X(PeriodicJobDeleteMonitor, kLoggedIn, (const char* jobName, const char* monitorName), (jobName, monitorName), \
      (Field::kJobName, Field::kMonitorName)) \
    X(PeriodicJobDeleteAllMonitors, kLoggedIn, (const char* jobName), (jobName), (Field::kJobName)) \
    X(EnablePeriodicJob, kLoggedIn, (const char* jobName), (jobName), (Field::kJobName)) \
    X(DisablePeriodicJob, kLoggedIn, (const char* jobName), (jobName), (Field::kJobName)) \
    X(EnableAllPeriodicJobs, kLoggedIn, (), (), ()) \
    X(DisableAllPeriodicJobs, kLoggedIn, (), (), ()) \
    X(DeletePeriodicJob, kLoggedIn, (const char* jobName), (jobName), (Field::kJobName)) \
    X(DeleteAllPeriodicJobs, kLoggedIn, (), (), ()) \
    X(GetActionCount, kLoggedIn, (uint32_t* count), (count), (Field::kCount)) \
    X(GetActionInfo, kLoggedIn, \
      (uint32_t index, uint32_t* id, uint32_t* type, uint32_t* trigger, uint32_t* enabled, char* value), \
      (index, id, type, trigger, enabled, value), \
      (Field::kIndex, Field::kId, Field::kType, Field::kTrigger, Field::kEnabled, Field::kValue)) \
    X(IsActionExists, kLoggedIn, (uint32_t actionId, uint32_t* status, uint32_t* enabled), (actionId, status, enabled), \
      (Field::kActionId, Field::kStatus, Field::kEnabled)) \
    X(AddAction, kLoggedIn, (uint32_t actionType, uint32_t actionTrigger, const char* actionValue, uint32_t* actionId), \
      (actionType, actionTrigger, actionValue, actionId), \
      (Field::kActionType, Field::kActionTrigger, Field::kActionValue, Field::kActionId)) \
    X(SetupAction, kLoggedIn, (uint32_t actionId, uint32_t actionType, uint32_t actionTrigger, const char* actionValue), \
      (actionId, actionType, actionTrigger, actionValue), \
      (Field::kActionId, Field::kActionType, Field::kActionTrigger, Field::kActionValue)) \
    X(EnableAction, kLoggedIn, (uint32_t actionId), (actionId), (Field::kActionId)) \
    X(DisableAction, kLoggedIn, (uint32_t actionId), (actionId), (Field::kActionId)) \
    X(EnableAllActions, kLoggedIn, (), (), ()) \
    X(DisableAllActions, kLoggedIn, (), (), ()) \
    X(DeleteAction, kLoggedIn, (uint32_t actionId), (actionId), (Field::kActionId)) \
    X(DeleteAllActions, kLoggedIn, (), (), ()) \
    H(SetupSmtpServer, kLoggedIn, \
      (const char* serverName, const char* userName, const char* password, const char* sourceAddress, \
       uint32_t port, uint32_t connectMode, uint32_t secureConnect, uint32_t doLogin, uint32_t doVerify, \
       uint32_t* status)) \
    X(GetSmtpServerSetup, kLoggedIn, (ZOR_ConfigObj** configObj), (configObj), (Field::kConfigObj)) \
    X(TestSmtpServer, kLoggedIn, (uint32_t* status), (status), (Field::kStatus)) \
    X(StopServer, kLoggedIn, (), (), ()) \
    X(Suspend, kLoggedIn, (), (), ()) \
    X(GetTaskReportPart, kLoggedIn, (uint32_t taskId, uint32_t firstEntry, uint32_t* entryCount, ZOR_ConfigObj** reportObj), \
      (taskId, firstEntry, entryCount, reportObj), \
      (Field::kTaskId, Field::kFirstEntry, Field::kEntryCount, Field::kReportObj)) \
    X(GetJobReportPart, kLoggedIn, (uint32_t jobId, uint32_t firstEntry, uint32_t* entryCount, ZOR_ConfigObj** reportObj), \
      (jobId, firstEntry, entryCount, reportObj), \
      (Field::kJobId, Field::kFirstEntry, Field::kEntryCount, Field::kReportObj))
// clang-format on

// A row's parenthesised part without its parentheses; ZOR_KORVELL_ARGS puts
// a comma before the names unless there are none.
#define ZOR_KORVELL_UNPAREN(...) __VA_ARGS__
#define ZOR_KORVELL_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
