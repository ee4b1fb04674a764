// The commands of the command protocol, in the order of the server's command
// table: one row each, from which ZOR_VirtualKorvell's operations, the
// client's calls, the agent's declarations and the server's handlers and
// table are made. A row is
//   X(Name, (parameters), (their names), (the field of each parameter))
// with the inputs uint32_t, const char* and ZOR_ConfigObj* (request fields
// and object, sent in order) and the outputs uint32_t*, char* (a buffer of
// ZOR_NAME_SIZE bytes) and ZOR_ConfigObj** (reply fields and object, answered
// in order). The wire name is ZOR_KorvellFields::Command::kName, the fields
// are ZOR_KorvellFields names (Field::k...). An H(Name, (parameters)) row has
// its client call and server handler written by hand: they do more than carry
// fields.
#pragma once

// The rows stay as written: the formatter would read their parameter lists as
// expressions.
// clang-format off
#define ZOR_KORVELL_COMMANDS(X, H) \
    X(GetDebugLog, (uint32_t lastMessageId, uint32_t count, uint32_t* logSessionId, ZOR_ConfigObj** debugLogObj), \
      (lastMessageId, count, logSessionId, debugLogObj), \
      (Field::kLastMessageId, Field::kCount, Field::kLogSessionId, Field::kDebugLogObj)) \
    X(ClearDebugLog, (), (), ()) \
    H(Login, (const char* hostName, const char* userName, const char* password, uint32_t* loginStatus)) \
    X(GetStatus, (uint32_t* status), (status), (Field::kStatus)) \
    X(GetStatusObj, (ZOR_ConfigObj** statusObj), (statusObj), (Field::kStatusObj)) \
    X(GetServerInfo, (char* hostName, char* version), (hostName, version), (Field::kHostName, Field::kVersion)) \
    X(GetProductConfig, (ZOR_ConfigObj** config), (config), (Field::kConfig)) \
    X(SetProductConfig, (ZOR_ConfigObj* config), (config), (Field::kConfig)) \
    X(GetUserConfig, (ZOR_ConfigObj** config), (config), (Field::kConfig)) \
    X(SetUserConfig, (ZOR_ConfigObj* config), (config), (Field::kConfig)) \
    X(GetMonitorCount, (uint32_t* monitorCount), (monitorCount), (Field::kMonitorCount)) \
    X(GetMonitorStatusList, (ZOR_ConfigObj** monitorStatusListObj), (monitorStatusListObj), \
      (Field::kMonitorStatusListObj)) \
    X(GetMonitorInfo, (uint32_t index, char* monitorName, uint32_t* type, uint32_t* enabled), \
      (index, monitorName, type, enabled), (Field::kIndex, Field::kMonitorName, Field::kType, Field::kEnabled)) \
    X(IsMonitorExists, (const char* monitorName, uint32_t* status, uint32_t* type, uint32_t* enabled), \
      (monitorName, status, type, enabled), (Field::kMonitorName, Field::kStatus, Field::kType, Field::kEnabled)) \
    X(AddDefaultMonitors, (uint32_t* monitorCount), (monitorCount), (Field::kMonitorCount)) \
    X(AddMonitorObj, (const char* monitorName, ZOR_ConfigObj* monitorObj, uint32_t* monitorId), \
      (monitorName, monitorObj, monitorId), (Field::kMonitorName, Field::kMonitorObj, Field::kMonitorId)) \
    X(GetMonitorObj, (const char* monitorName, ZOR_ConfigObj** monitorObj), (monitorName, monitorObj), \
      (Field::kMonitorName, Field::kMonitorObj)) \
    X(SetMonitorObj, (const char* monitorName, ZOR_ConfigObj* monitorObj), (monitorName, monitorObj), \
      (Field::kMonitorName, Field::kMonitorObj)) \
    X(CopyMonitor, (const char* monitorName, const char* copyName), (monitorName, copyName), \
      (Field::kMonitorName, Field::kCopyName)) \
    X(RenameMonitor, (const char* monitorName, const char* newName), (monitorName, newName), \
      (Field::kMonitorName, Field::kNewName)) \
    X(EnableMonitor, (const char* monitorName, uint32_t status), (monitorName, status), \
      (Field::kMonitorName, Field::kStatus)) \
    X(DeleteMonitor, (const char* monitorName), (monitorName), (Field::kMonitorName)) \
    X(EnableAllMonitors, (), (), ()) \
    X(DisableAllMonitors, (), (), ()) \
    X(DeleteAllMonitors, (), (), ()) \
    X(CreateJob, (uint32_t taskCount, const char* testName, const char* operationName, uint32_t* jobId), \
      (taskCount, testName, operationName, jobId), \
      (Field::kTaskCount, Field::kTestName, Field::kOperationName, Field::kJobId)) \
    X(GetJobStatus, (uint32_t jobId, uint32_t* totalTasks, uint32_t* completedTasks, uint32_t* errorTasks), \
      (jobId, totalTasks, completedTasks, errorTasks), \
      (Field::kJobId, Field::kTotalTasks, Field::kCompletedTasks, Field::kErrorTasks)) \
    X(DeleteJob, (uint32_t jobId), (jobId), (Field::kJobId)) \
    H(StartTask, (const char* monitorName, uint32_t mode, uint32_t jobId, uint32_t* taskId)) \
    X(GetTaskStatus, (uint32_t taskId, uint32_t* status, char* statusString, char* progressString), \
      (taskId, status, statusString, progressString), \
      (Field::kTaskId, Field::kStatus, Field::kStatusString, Field::kProgressString)) \
    X(StopTask, (uint32_t taskId), (taskId), (Field::kTaskId)) \
    X(StopAllTasks, (), (), ()) \
    X(GetTaskReportObj, (uint32_t taskId, ZOR_ConfigObj** reportObj), (taskId, reportObj), \
      (Field::kTaskId, Field::kReportObj)) \
    X(GetJobReportObj, (uint32_t jobId, ZOR_ConfigObj** reportObj), (jobId, reportObj), \
      (Field::kJobId, Field::kReportObj)) \
    X(GetPeriodicJobCount, (uint32_t* count), (count), (Field::kCount)) \
    X(GetPeriodicJobInfo, \
      (uint32_t index, char* jobName, uint32_t* jobId, uint32_t* monitorCount, char* statusString), \
      (index, jobName, jobId, monitorCount, statusString), \
      (Field::kIndex, Field::kJobName, Field::kJobId, Field::kMonitorCount, Field::kStatusString)) \
    X(GetPeriodicJobSetup, \
      (const char* jobName, uint32_t* timeUnits, uint32_t* timeValue, uint32_t* dayOfWeek, char* timeOfDay), \
      (jobName, timeUnits, timeValue, dayOfWeek, timeOfDay), \
      (Field::kJobName, Field::kTimeUnits, Field::kTimeValue, Field::kDayOfWeek, Field::kTimeOfDay)) \
    X(IsPeriodicJobExists, (const char* jobName, uint32_t* status, uint32_t* enabled), (jobName, status, enabled), \
      (Field::kJobName, Field::kStatus, Field::kEnabled)) \
    X(GetPeriodicJobMonitors, (const char* jobName, ZOR_ConfigObj** monitorsObj), (jobName, monitorsObj), \
      (Field::kJobName, Field::kMonitorsObj)) \
    X(GetPeriodicJobObj, (const char* jobName, ZOR_ConfigObj** jobObj), (jobName, jobObj), \
      (Field::kJobName, Field::kJobObj)) \
    X(SetPeriodicJobObj, (const char* jobName, ZOR_ConfigObj* jobObj), (jobName, jobObj), \
      (Field::kJobName, Field::kJobObj)) \
    X(AddPeriodicJob, (const char* jobName, uint32_t* jobId), (jobName, jobId), (Field::kJobName, Field::kJobId)) \
    X(SetupPeriodicJob, \
      (const char* jobName, uint32_t timeUnits, uint32_t timeValue, uint32_t dayOfWeek, const char* timeOfDay), \
      (jobName, timeUnits, timeValue, dayOfWeek, timeOfDay), \
      (Field::kJobName, Field::kTimeUnits, Field::kTimeValue, Field::kDayOfWeek, Field::kTimeOfDay)) \
    X(PeriodicJobAddMonitor, (const char* jobName, const char* monitorName), (jobName, monitorName), \
      (Field::kJobName, Field::kMonitorName)) \
    X(PeriodicJobDeleteMonitor, (const char* jobName, const char* monitorName), (jobName, monitorName), \
      (Field::kJobName, Field::kMonitorName)) \
    X(PeriodicJobDeleteAllMonitors, (const char* jobName), (jobName), (Field::kJobName)) \
    X(EnablePeriodicJob, (const char* jobName), (jobName), (Field::kJobName)) \
    X(DisablePeriodicJob, (const char* jobName), (jobName), (Field::kJobName)) \
    X(EnableAllPeriodicJobs, (), (), ()) \
    X(DisableAllPeriodicJobs, (), (), ()) \
    X(DeletePeriodicJob, (const char* jobName), (jobName), (Field::kJobName)) \
    X(DeleteAllPeriodicJobs, (), (), ()) \
    X(GetActionCount, (uint32_t* count), (count), (Field::kCount)) \
    X(GetActionInfo, \
      (uint32_t index, uint32_t* id, uint32_t* type, uint32_t* trigger, uint32_t* enabled, char* value), \
      (index, id, type, trigger, enabled, value), \
      (Field::kIndex, Field::kId, Field::kType, Field::kTrigger, Field::kEnabled, Field::kValue)) \
    X(IsActionExists, (uint32_t actionId, uint32_t* status, uint32_t* enabled), (actionId, status, enabled), \
      (Field::kActionId, Field::kStatus, Field::kEnabled)) \
    X(AddAction, (uint32_t actionType, uint32_t actionTrigger, const char* actionValue, uint32_t* actionId), \
      (actionType, actionTrigger, actionValue, actionId), \
      (Field::kActionType, Field::kActionTrigger, Field::kActionValue, Field::kActionId)) \
    X(SetupAction, (uint32_t actionId, uint32_t actionType, uint32_t actionTrigger, const char* actionValue), \
      (actionId, actionType, actionTrigger, actionValue), \
      (Field::kActionId, Field::kActionType, Field::kActionTrigger, Field::kActionValue)) \
    X(EnableAction, (uint32_t actionId), (actionId), (Field::kActionId)) \
    X(DisableAction, (uint32_t actionId), (actionId), (Field::kActionId)) \
    X(EnableAllActions, (), (), ()) \
    X(DisableAllActions, (), (), ()) \
    X(DeleteAction, (uint32_t actionId), (actionId), (Field::kActionId)) \
    X(DeleteAllActions, (), (), ()) \
    H(SetupSmtpServer, \
      (const char* serverName, const char* userName, const char* password, const char* sourceAddress, \
       uint32_t port, uint32_t connectMode, uint32_t secureConnect, uint32_t doLogin, uint32_t doVerify, \
       uint32_t* status)) \
    X(GetSmtpServerSetup, (ZOR_ConfigObj** configObj), (configObj), (Field::kConfigObj)) \
    X(TestSmtpServer, (uint32_t* status), (status), (Field::kStatus)) \
    X(StopServer, (), (), ()) \
    X(Suspend, (), (), ()) \
    X(GetTaskReportPart, (uint32_t taskId, uint32_t firstEntry, uint32_t* entryCount, ZOR_ConfigObj** reportObj), \
      (taskId, firstEntry, entryCount, reportObj), \
      (Field::kTaskId, Field::kFirstEntry, Field::kEntryCount, Field::kReportObj)) \
    X(GetJobReportPart, (uint32_t jobId, uint32_t firstEntry, uint32_t* entryCount, ZOR_ConfigObj** reportObj), \
      (jobId, firstEntry, entryCount, reportObj), \
      (Field::kJobId, Field::kFirstEntry, Field::kEntryCount, Field::kReportObj))
// clang-format on

// A row's parenthesised part without its parentheses; ZOR_KORVELL_ARGS puts
// a comma before the names unless there are none.
#define ZOR_KORVELL_UNPAREN(...) __VA_ARGS__
#define ZOR_KORVELL_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
