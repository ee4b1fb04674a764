// The names of the command protocol, spelt once for both ends: the command
// names and the request and reply fields, grouped by the commands that use
// them. A field name means the same thing in every command that carries it.
// These texts are the wire format: a changed one breaks every other end.
#pragma once

namespace ZOR_KorvellFields {

// One command per operation of ZOR_VirtualKorvell, in the order of the
// server's command table.
namespace Command {
constexpr const char* kGetDebugLog = "GetDebugLog";
constexpr const char* kClearDebugLog = "ClearDebugLog";
constexpr const char* kLogin = "Login";
constexpr const char* kGetStatus = "GetStatus";
constexpr const char* kGetStatusObj = "GetStatusObj";
constexpr const char* kGetServerInfo = "GetServerInfo";
constexpr const char* kGetProductConfig = "GetProductConfig";
constexpr const char* kSetProductConfig = "SetProductConfig";
constexpr const char* kGetUserConfig = "GetUserConfig";
constexpr const char* kSetUserConfig = "SetUserConfig";
constexpr const char* kGetMonitorCount = "GetMonitorCount";
constexpr const char* kGetMonitorStatusList = "GetMonitorStatusList";
constexpr const char* kGetMonitorInfo = "GetMonitorInfo";
constexpr const char* kIsMonitorExists = "IsMonitorExists";
constexpr const char* kAddDefaultMonitors = "AddDefaultMonitors";
constexpr const char* kAddMonitorObj = "AddMonitorObj";
constexpr const char* kGetMonitorObj = "GetMonitorObj";
constexpr const char* kSetMonitorObj = "SetMonitorObj";
constexpr const char* kCopyMonitor = "CopyMonitor";
constexpr const char* kRenameMonitor = "RenameMonitor";
constexpr const char* kEnableMonitor = "EnableMonitor";
constexpr const char* kDeleteMonitor = "DeleteMonitor";
constexpr const char* kEnableAllMonitors = "EnableAllMonitors";
constexpr const char* kDisableAllMonitors = "DisableAllMonitors";
constexpr const char* kDeleteAllMonitors = "DeleteAllMonitors";
constexpr const char* kCreateJob = "CreateJob";
constexpr const char* kGetJobStatus = "GetJobStatus";
constexpr const char* kDeleteJob = "DeleteJob";
constexpr const char* kStartTask = "StartTask";
constexpr const char* kGetTaskStatus = "GetTaskStatus";
constexpr const char* kStopTask = "StopTask";
constexpr const char* kStopAllTasks = "StopAllTasks";
constexpr const char* kGetTaskReportObj = "GetTaskReportObj";
constexpr const char* kGetJobReportObj = "GetJobReportObj";
constexpr const char* kGetPeriodicJobCount = "GetPeriodicJobCount";
constexpr const char* kGetPeriodicJobInfo = "GetPeriodicJobInfo";
constexpr const char* kGetPeriodicJobSetup = "GetPeriodicJobSetup";
constexpr const char* kIsPeriodicJobExists = "IsPeriodicJobExists";
constexpr const char* kGetPeriodicJobMonitors = "GetPeriodicJobMonitors";
constexpr const char* kGetPeriodicJobObj = "GetPeriodicJobObj";
constexpr const char* kSetPeriodicJobObj = "SetPeriodicJobObj";
constexpr const char* kAddPeriodicJob = "AddPeriodicJob";
constexpr const char* kSetupPeriodicJob = "SetupPeriodicJob";
constexpr const char* kPeriodicJobAddMonitor = "PeriodicJobAddMonitor";
constexpr const char* kPeriodicJobDeleteMonitor = "PeriodicJobDeleteMonitor";
constexpr const char* kPeriodicJobDeleteAllMonitors = "PeriodicJobDeleteAllMonitors";
constexpr const char* kEnablePeriodicJob = "EnablePeriodicJob";
constexpr const char* kDisablePeriodicJob = "DisablePeriodicJob";
constexpr const char* kEnableAllPeriodicJobs = "EnableAllPeriodicJobs";
constexpr const char* kDisableAllPeriodicJobs = "DisableAllPeriodicJobs";
constexpr const char* kDeletePeriodicJob = "DeletePeriodicJob";
constexpr const char* kDeleteAllPeriodicJobs = "DeleteAllPeriodicJobs";
constexpr const char* kGetActionCount = "GetActionCount";
constexpr const char* kGetActionInfo = "GetActionInfo";
constexpr const char* kIsActionExists = "IsActionExists";
constexpr const char* kAddAction = "AddAction";
constexpr const char* kSetupAction = "SetupAction";
constexpr const char* kEnableAction = "EnableAction";
constexpr const char* kDisableAction = "DisableAction";
constexpr const char* kEnableAllActions = "EnableAllActions";
constexpr const char* kDisableAllActions = "DisableAllActions";
constexpr const char* kDeleteAction = "DeleteAction";
constexpr const char* kDeleteAllActions = "DeleteAllActions";
constexpr const char* kSetupSmtpServer = "SetupSmtpServer";
constexpr const char* kGetSmtpServerSetup = "GetSmtpServerSetup";
constexpr const char* kTestSmtpServer = "TestSmtpServer";
constexpr const char* kStopServer = "StopServer";
constexpr const char* kSuspend = "Suspend";
}  // namespace Command

// Request and reply fields. Those that several groups carry come first.
constexpr const char* kStatus = "Status";              // reply: 1 or 0, or a task's status; EnableMonitor: the state
constexpr const char* kEnabled = "Enabled";            // reply of the Is...Exists and Get...Info commands
constexpr const char* kCount = "Count";                // GetDebugLog request; Get...Count reply
constexpr const char* kIndex = "Index";                // the Get...Info commands: the position in the list
constexpr const char* kType = "Type";                  // GetMonitorInfo, IsMonitorExists, GetActionInfo reply
constexpr const char* kMonitorName = "MonitorName";    // the monitor commands, StartTask, PeriodicJob...Monitor
constexpr const char* kMonitorCount = "MonitorCount";  // GetMonitorCount, AddDefaultMonitors, GetPeriodicJobInfo
constexpr const char* kJobId = "JobId";                // the job commands; GetPeriodicJobInfo, AddPeriodicJob
constexpr const char* kStatusString = "StatusString";  // GetTaskStatus, GetPeriodicJobInfo reply

// Session and configurations.
constexpr const char* kLastMessageId = "LastMessageId";  // GetDebugLog: the messages after this id
constexpr const char* kLogSessionId = "LogSessionId";    // GetDebugLog reply
constexpr const char* kDebugLogObj = "DebugLogObj";      // GetDebugLog reply
constexpr const char* kHostName = "HostName";            // Login: the client's host; GetServerInfo: the server's
constexpr const char* kUserName = "UserName";            // Login; SetupSmtpServer: the SMTP account
constexpr const char* kPassword = "Password";            // Login; SetupSmtpServer: the SMTP password
constexpr const char* kLoginStatus = "LoginStatus";      // Login reply: 1 logged in, 0 refused
constexpr const char* kStatusObj = "StatusObj";          // GetStatusObj reply
constexpr const char* kVersion = "Version";              // GetServerInfo reply
constexpr const char* kConfig = "Config";                // Get/SetProductConfig, Get/SetUserConfig

// Monitors.
constexpr const char* kMonitorStatusListObj = "MonitorStatusListObj";  // GetMonitorStatusList reply
constexpr const char* kMonitorObj = "MonitorObj";  // AddMonitorObj, SetMonitorObj; GetMonitorObj reply
constexpr const char* kMonitorId = "MonitorId";    // AddMonitorObj reply
constexpr const char* kCopyName = "CopyName";      // CopyMonitor: the copy's name
constexpr const char* kNewName = "NewName";        // RenameMonitor: the new name

// Jobs and tasks.
constexpr const char* kTaskCount = "TaskCount";            // CreateJob: the tasks the job waits for
constexpr const char* kTestName = "TestName";              // CreateJob
constexpr const char* kOperationName = "OperationName";    // CreateJob
constexpr const char* kTotalTasks = "TotalTasks";          // GetJobStatus reply
constexpr const char* kCompletedTasks = "CompletedTasks";  // GetJobStatus reply
constexpr const char* kErrorTasks = "ErrorTasks";          // GetJobStatus reply
constexpr const char* kMode = "Mode";                      // StartTask: learn or verify
constexpr const char* kTaskId = "TaskId";                  // StartTask reply; the other task commands
constexpr const char* kProgressString = "ProgressString";  // GetTaskStatus reply
constexpr const char* kReportObj = "ReportObj";            // GetTaskReportObj, GetJobReportObj reply

// Periodic jobs.
constexpr const char* kJobName = "JobName";          // the periodic-job commands; GetPeriodicJobInfo reply
constexpr const char* kTimeUnits = "TimeUnits";      // SetupPeriodicJob; GetPeriodicJobSetup reply
constexpr const char* kTimeValue = "TimeValue";      // as TimeUnits
constexpr const char* kDayOfWeek = "DayOfWeek";      // as TimeUnits
constexpr const char* kTimeOfDay = "TimeOfDay";      // as TimeUnits
constexpr const char* kMonitorsObj = "MonitorsObj";  // GetPeriodicJobMonitors reply
constexpr const char* kJobObj = "JobObj";            // SetPeriodicJobObj; GetPeriodicJobObj reply

// Actions.
constexpr const char* kId = "Id";                        // GetActionInfo reply
constexpr const char* kTrigger = "Trigger";              // GetActionInfo reply
constexpr const char* kValue = "Value";                  // GetActionInfo reply
constexpr const char* kActionId = "ActionId";            // AddAction reply; the other action commands
constexpr const char* kActionType = "ActionType";        // AddAction, SetupAction
constexpr const char* kActionTrigger = "ActionTrigger";  // AddAction, SetupAction
constexpr const char* kActionValue = "ActionValue";      // AddAction, SetupAction

// SMTP: SetupSmtpServer's request (with UserName and Password); ConfigObj is
// GetSmtpServerSetup's reply.
constexpr const char* kServerName = "ServerName";
constexpr const char* kSourceAddress = "SourceAddress";
constexpr const char* kPort = "Port";
constexpr const char* kConnectMode = "ConnectMode";
constexpr const char* kSecureConnect = "SecureConnect";
constexpr const char* kDoLogin = "DoLogin";
constexpr const char* kDoVerify = "DoVerify";  // 1: one test connection before the settings are stored
constexpr const char* kReason = "Reason";      // SetupSmtpServer reply with Status 0: why, when known
constexpr const char* kConfigObj = "ConfigObj";

// The fields of GetStatusObj's object.
namespace StatusObj {
constexpr const char* kStatus = "Status";  // "Ok"
constexpr const char* kVersion = "Version";
constexpr const char* kHostName = "HostName";  // the server's
}  // namespace StatusObj

// The fields of each entry of GetMonitorStatusList's object (one entry per
// monitor, named after it).
namespace MonitorStatus {
constexpr const char* kId = "Id";
constexpr const char* kName = "Name";
constexpr const char* kType = "Type";
constexpr const char* kLastTaskId = "LastTaskId";  // ZOR_INVALID_ID before the first task
constexpr const char* kTaskStatus = "TaskStatus";
constexpr const char* kTaskStatusString = "TaskStatusString";  // "Not Verified" before the first task
constexpr const char* kChanges = "Changes";
constexpr const char* kErrors = "Errors";
}  // namespace MonitorStatus

// The fields of GetSmtpServerSetup's object, in their order; the client shows
// them as they are.
namespace SmtpSetup {
constexpr const char* kEnabled = "E-Mail Notifications";
constexpr const char* kSourceAddress = "Source E-Mail Address";
constexpr const char* kServer = "SMTP Server";
constexpr const char* kPort = "SMTP Server Port";
constexpr const char* kLogin = "SMTP Server Login";
constexpr const char* kUserName = "SMTP User Name";
constexpr const char* kPassword = "SMTP Password";  // a mask, or empty when none is stored
constexpr const char* kSecureConnect = "SMTP Secure Connect";
constexpr const char* kConnectMode = "SMTP Connect Mode";
}  // namespace SmtpSetup

}  // namespace ZOR_KorvellFields
