// The names of the command protocol, spelt once for both ends: the command
// names and the request and reply fields, grouped by the commands that use
// them. A field name means the same thing in every command that carries it.
// These texts are the wire format: a changed one breaks every other end.
#pragma once

namespace ZOR_KorvellFields {

// The name of each command of protocol/ZOR_KorvellCommands.h, in its order
// (the server's command table). Above each, its contract: whether it needs a
// logged-in connection, what it changes (a change of a configuration is in its
// file before the reply) and the locks it takes, in the order taken. The
// locks: change (the change lock), tasks (the task manager), user (the user
// configuration), reports (the report manager), report (a task's report); no
// command takes client 0, which is the web console's. "change, user" is one
// ZOR_KvlUserChange; "queued" runs on the task manager's thread while the
// command waits holding none; "then" comes after the locks before it are
// released. The locks are in the server's order (korvelld/server/ZOR_KvlLockOrder.h).
// The login part repeats the row's access, which the server enforces.
namespace Command {
// login; changes nothing; locks: none
constexpr const char* kGetDebugLog = "GetDebugLog";
// login; empties the debug log; locks: none
constexpr const char* kClearDebugLog = "ClearDebugLog";
// no login; the connection's login and the failed logins of its address; locks: user
constexpr const char* kLogin = "Login";
// login; changes nothing; locks: none
constexpr const char* kGetStatus = "GetStatus";
// login; changes nothing; locks: none
constexpr const char* kGetStatusObj = "GetStatusObj";
// login; changes nothing; locks: none
constexpr const char* kGetServerInfo = "GetServerInfo";
// login; changes nothing; locks: none
constexpr const char* kGetProductConfig = "GetProductConfig";
// login; the product configuration and its file; locks: none
constexpr const char* kSetProductConfig = "SetProductConfig";
// login; changes nothing (passwords go masked); locks: user
constexpr const char* kGetUserConfig = "GetUserConfig";
// login; the user configuration; locks: change, user; then per monitor it leaves out tasks (queued; a stop
// takes user, report, reports)
constexpr const char* kSetUserConfig = "SetUserConfig";
// login; changes nothing; locks: user
constexpr const char* kGetMonitorCount = "GetMonitorCount";
// login; changes nothing; locks: tasks, user
constexpr const char* kGetMonitorStatusList = "GetMonitorStatusList";
// login; changes nothing; locks: user
constexpr const char* kGetMonitorInfo = "GetMonitorInfo";
// login; changes nothing; locks: user
constexpr const char* kIsMonitorExists = "IsMonitorExists";
// login; fills an empty monitor list; locks: change, user
constexpr const char* kAddDefaultMonitors = "AddDefaultMonitors";
// login; adds a monitor; locks: change, user
constexpr const char* kAddMonitorObj = "AddMonitorObj";
// login; changes nothing; locks: user
constexpr const char* kGetMonitorObj = "GetMonitorObj";
// login; a monitor's settings; locks: change, user
constexpr const char* kSetMonitorObj = "SetMonitorObj";
// login; adds the copy; locks: change, user
constexpr const char* kCopyMonitor = "CopyMonitor";
// login; a monitor's name; locks: change, user
constexpr const char* kRenameMonitor = "RenameMonitor";
// login; a monitor's enabled state; locks: change, user
constexpr const char* kEnableMonitor = "EnableMonitor";
// login; stops the monitor's tasks, removes it and its state file; locks: user; then tasks (queued; a stop takes
// user, report, reports); then change, user; then tasks, user
constexpr const char* kDeleteMonitor = "DeleteMonitor";
// login; every monitor's enabled state; locks: change, user
constexpr const char* kEnableAllMonitors = "EnableAllMonitors";
// login; every monitor's enabled state; locks: change, user
constexpr const char* kDisableAllMonitors = "DisableAllMonitors";
// login; stops their tasks and removes every monitor; locks: user; then per monitor tasks (queued; a stop takes
// user, report, reports); then change, user
constexpr const char* kDeleteAllMonitors = "DeleteAllMonitors";
// login; adds a job of this connection; locks: tasks, user
constexpr const char* kCreateJob = "CreateJob";
// login; changes nothing; locks: tasks
constexpr const char* kGetJobStatus = "GetJobStatus";
// login; removes a complete job and its kept report; locks: tasks, reports
constexpr const char* kDeleteJob = "DeleteJob";
// login; queues a task of the monitor in the job (none beyond the job's task count: refused with a Reason);
// locks: user; then tasks (queued), user
constexpr const char* kStartTask = "StartTask";
// login; changes nothing; locks: tasks
constexpr const char* kGetTaskStatus = "GetTaskStatus";
// login; stops the task; its job may complete and store its report; locks: tasks (queued), user, report, reports
constexpr const char* kStopTask = "StopTask";
// login; stops every task, as StopTask; locks: tasks (queued), user, report, reports
constexpr const char* kStopAllTasks = "StopAllTasks";
// login; changes nothing; locks: tasks (queued), report
constexpr const char* kGetTaskReportObj = "GetTaskReportObj";
// login; marks a complete job's report fetched by its connection; locks: tasks (queued)
constexpr const char* kGetJobReportObj = "GetJobReportObj";
// login; changes nothing; locks: user
constexpr const char* kGetPeriodicJobCount = "GetPeriodicJobCount";
// login; changes nothing; locks: user
constexpr const char* kGetPeriodicJobInfo = "GetPeriodicJobInfo";
// login; changes nothing; locks: user
constexpr const char* kGetPeriodicJobSetup = "GetPeriodicJobSetup";
// login; changes nothing; locks: user
constexpr const char* kIsPeriodicJobExists = "IsPeriodicJobExists";
// login; changes nothing; locks: user
constexpr const char* kGetPeriodicJobMonitors = "GetPeriodicJobMonitors";
// login; changes nothing; locks: user
constexpr const char* kGetPeriodicJobObj = "GetPeriodicJobObj";
// login; a periodic job (its run state kept); locks: change, user
constexpr const char* kSetPeriodicJobObj = "SetPeriodicJobObj";
// login; adds a periodic job; locks: change, user
constexpr const char* kAddPeriodicJob = "AddPeriodicJob";
// login; a periodic job's schedule; locks: change, user
constexpr const char* kSetupPeriodicJob = "SetupPeriodicJob";
// login; a periodic job's monitors; locks: change, user
constexpr const char* kPeriodicJobAddMonitor = "PeriodicJobAddMonitor";
// login; a periodic job's monitors; locks: change, user
constexpr const char* kPeriodicJobDeleteMonitor = "PeriodicJobDeleteMonitor";
// login; a periodic job's monitors; locks: change, user
constexpr const char* kPeriodicJobDeleteAllMonitors = "PeriodicJobDeleteAllMonitors";
// login; a periodic job's enabled state; locks: change, user
constexpr const char* kEnablePeriodicJob = "EnablePeriodicJob";
// login; a periodic job's enabled state; locks: change, user
constexpr const char* kDisablePeriodicJob = "DisablePeriodicJob";
// login; every periodic job's enabled state; locks: change, user
constexpr const char* kEnableAllPeriodicJobs = "EnableAllPeriodicJobs";
// login; every periodic job's enabled state; locks: change, user
constexpr const char* kDisableAllPeriodicJobs = "DisableAllPeriodicJobs";
// login; removes a periodic job; locks: change, user
constexpr const char* kDeletePeriodicJob = "DeletePeriodicJob";
// login; removes every periodic job; locks: change, user
constexpr const char* kDeleteAllPeriodicJobs = "DeleteAllPeriodicJobs";
// login; changes nothing; locks: user
constexpr const char* kGetActionCount = "GetActionCount";
// login; changes nothing; locks: user
constexpr const char* kGetActionInfo = "GetActionInfo";
// login; changes nothing; locks: user
constexpr const char* kIsActionExists = "IsActionExists";
// login; adds an action; locks: change, user
constexpr const char* kAddAction = "AddAction";
// login; an action's settings; locks: change, user
constexpr const char* kSetupAction = "SetupAction";
// login; an action's enabled state; locks: change, user
constexpr const char* kEnableAction = "EnableAction";
// login; an action's enabled state; locks: change, user
constexpr const char* kDisableAction = "DisableAction";
// login; every action's enabled state; locks: change, user
constexpr const char* kEnableAllActions = "EnableAllActions";
// login; every action's enabled state; locks: change, user
constexpr const char* kDisableAllActions = "DisableAllActions";
// login; removes an action; locks: change, user
constexpr const char* kDeleteAction = "DeleteAction";
// login; removes every action; locks: change, user
constexpr const char* kDeleteAllActions = "DeleteAllActions";
// login; the SMTP settings, mail switched on; locks: none during the test connection; then change, user
constexpr const char* kSetupSmtpServer = "SetupSmtpServer";
// login; changes nothing (the password goes masked); locks: user
constexpr const char* kGetSmtpServerSetup = "GetSmtpServerSetup";
// login; changes nothing; makes a test connection; locks: user, released before it connects
constexpr const char* kTestSmtpServer = "TestSmtpServer";
// login; asks the server to stop; locks: none
constexpr const char* kStopServer = "StopServer";
// login; changes nothing (logs only); locks: none
constexpr const char* kSuspend = "Suspend";
// login; changes nothing; locks: tasks (queued), report
constexpr const char* kGetTaskReportPart = "GetTaskReportPart";
// login; marks a complete job's report fetched by its connection once its last entry is; locks: tasks (queued)
constexpr const char* kGetJobReportPart = "GetJobReportPart";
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
constexpr const char* kTaskAhead = "TaskAhead";            // GetTaskStatus reply of a waiting task, when known
constexpr const char* kReportObj = "ReportObj";            // the Get...Report... replies
constexpr const char* kFirstEntry = "FirstEntry";          // Get...ReportPart: the first entry of the part
constexpr const char* kEntryCount = "EntryCount";          // Get...ReportPart reply: the report's entries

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
constexpr const char* kConfigObj = "ConfigObj";

// Why the server refused: in every "ERR" reply that it can explain, and in
// SetupSmtpServer's reply with Status 0, when known.
constexpr const char* kReason = "Reason";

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
