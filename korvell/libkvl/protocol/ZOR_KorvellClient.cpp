#include "protocol/ZOR_KorvellClient.h"

#include "core/ZOR_Report.h"
#include "protocol/ZOR_KorvellFields.h"

namespace {
namespace Command = ZOR_KorvellFields::Command;
namespace Field = ZOR_KorvellFields;
}  // namespace

ZOR_KorvellClient::ZOR_KorvellClient(const char* host, uint16_t port, uint32_t transportValue, uint32_t* err) {
    ZOR_VirtualTcpSock* sock = ZOR_CreateTransport(nullptr, host, port, transportValue, err);
    if (!sock) return;
    auto* trans = new ZOR_MsgTrans(sock);
    if (!trans->IsValid()) {
        ZOR_GetReportFunction("ZOR_KorvellClient", __LINE__)(ZOR_LEVEL_DEBUG, "Cannot create MsgTransport");
        delete trans;
        return;
    }
    m_connection = std::make_unique<ZOR_Client>(trans, 0);
    m_port = port;
    m_host = host;
    m_fullName = m_host + ":" + std::to_string(port);
    m_valid = 1;
}

ZOR_KorvellClient::~ZOR_KorvellClient() = default;

ZOR_KorvellCall ZOR_KorvellClient::Call(const char* command) {
    return ZOR_KorvellCall(m_connection.get(), &m_request, &m_reply, m_replyTimeout, command);
}

int ZOR_KorvellClient::GetDebugLog(uint32_t lastMessageId, uint32_t count, uint32_t* logSessionId,
                                   ZOR_ConfigObj** debugLogObj) {
    ZOR_KorvellCall call = Call(Command::kGetDebugLog);
    call.Param(Field::kLastMessageId, lastMessageId).Param(Field::kCount, count);
    return call.Run() && call.Result(Field::kLogSessionId, logSessionId) &&
           call.Result(Field::kDebugLogObj, debugLogObj);
}

int ZOR_KorvellClient::ClearDebugLog() {
    return Call(Command::kClearDebugLog).Run();
}

int ZOR_KorvellClient::Login(const char* hostName, const char* userName, const char* password, uint32_t* loginStatus) {
    ZOR_KorvellCall call = Call(Command::kLogin);
    call.Param(Field::kHostName, hostName).Param(Field::kUserName, userName).Param(Field::kPassword, password);
    return call.Run() && call.Result(Field::kLoginStatus, loginStatus);
}

int ZOR_KorvellClient::GetStatus(uint32_t* status) {
    ZOR_KorvellCall call = Call(Command::kGetStatus);
    return call.Run() && call.Result(Field::kStatus, status);
}

int ZOR_KorvellClient::GetStatusObj(ZOR_ConfigObj** statusObj) {
    ZOR_KorvellCall call = Call(Command::kGetStatusObj);
    return call.Run() && call.Result(Field::kStatusObj, statusObj);
}

int ZOR_KorvellClient::GetServerInfo(char* hostName, char* version) {
    ZOR_KorvellCall call = Call(Command::kGetServerInfo);
    return call.Run() && call.Result(Field::kHostName, hostName) && call.Result(Field::kVersion, version);
}

int ZOR_KorvellClient::GetProductConfig(ZOR_ConfigObj** config) {
    ZOR_KorvellCall call = Call(Command::kGetProductConfig);
    return call.Run() && call.Result(Field::kConfig, config);
}

int ZOR_KorvellClient::SetProductConfig(ZOR_ConfigObj* config) {
    ZOR_KorvellCall call = Call(Command::kSetProductConfig);
    call.Param(Field::kConfig, config);
    return call.Run();
}

int ZOR_KorvellClient::GetUserConfig(ZOR_ConfigObj** config) {
    ZOR_KorvellCall call = Call(Command::kGetUserConfig);
    return call.Run() && call.Result(Field::kConfig, config);
}

int ZOR_KorvellClient::SetUserConfig(ZOR_ConfigObj* config) {
    ZOR_KorvellCall call = Call(Command::kSetUserConfig);
    call.Param(Field::kConfig, config);
    return call.Run();
}

int ZOR_KorvellClient::GetMonitorCount(uint32_t* monitorCount) {
    ZOR_KorvellCall call = Call(Command::kGetMonitorCount);
    return call.Run() && call.Result(Field::kMonitorCount, monitorCount);
}

int ZOR_KorvellClient::GetMonitorStatusList(ZOR_ConfigObj** monitorStatusListObj) {
    ZOR_KorvellCall call = Call(Command::kGetMonitorStatusList);
    return call.Run() && call.Result(Field::kMonitorStatusListObj, monitorStatusListObj);
}

int ZOR_KorvellClient::GetMonitorInfo(uint32_t index, char* monitorName, uint32_t* type, uint32_t* enabled) {
    ZOR_KorvellCall call = Call(Command::kGetMonitorInfo);
    call.Param(Field::kIndex, index);
    return call.Run() && call.Result(Field::kMonitorName, monitorName) && call.Result(Field::kType, type) &&
           call.Result(Field::kEnabled, enabled);
}

int ZOR_KorvellClient::IsMonitorExists(const char* monitorName, uint32_t* status, uint32_t* type, uint32_t* enabled) {
    ZOR_KorvellCall call = Call(Command::kIsMonitorExists);
    call.Param(Field::kMonitorName, monitorName);
    return call.Run() && call.Result(Field::kStatus, status) && call.Result(Field::kType, type) &&
           call.Result(Field::kEnabled, enabled);
}

int ZOR_KorvellClient::AddDefaultMonitors(uint32_t* monitorCount) {
    ZOR_KorvellCall call = Call(Command::kAddDefaultMonitors);
    return call.Run() && call.Result(Field::kMonitorCount, monitorCount);
}

int ZOR_KorvellClient::AddMonitorObj(const char* monitorName, ZOR_ConfigObj* monitorObj, uint32_t* monitorId) {
    ZOR_KorvellCall call = Call(Command::kAddMonitorObj);
    call.Param(Field::kMonitorName, monitorName).Param(Field::kMonitorObj, monitorObj);
    return call.Run() && call.Result(Field::kMonitorId, monitorId);
}

int ZOR_KorvellClient::GetMonitorObj(const char* monitorName, ZOR_ConfigObj** monitorObj) {
    ZOR_KorvellCall call = Call(Command::kGetMonitorObj);
    call.Param(Field::kMonitorName, monitorName);
    return call.Run() && call.Result(Field::kMonitorObj, monitorObj);
}

int ZOR_KorvellClient::SetMonitorObj(const char* monitorName, ZOR_ConfigObj* monitorObj) {
    ZOR_KorvellCall call = Call(Command::kSetMonitorObj);
    call.Param(Field::kMonitorName, monitorName).Param(Field::kMonitorObj, monitorObj);
    return call.Run();
}

int ZOR_KorvellClient::CopyMonitor(const char* monitorName, const char* copyName) {
    ZOR_KorvellCall call = Call(Command::kCopyMonitor);
    call.Param(Field::kMonitorName, monitorName).Param(Field::kCopyName, copyName);
    return call.Run();
}

int ZOR_KorvellClient::RenameMonitor(const char* monitorName, const char* newName) {
    ZOR_KorvellCall call = Call(Command::kRenameMonitor);
    call.Param(Field::kMonitorName, monitorName).Param(Field::kNewName, newName);
    return call.Run();
}

int ZOR_KorvellClient::EnableMonitor(const char* monitorName, uint32_t status) {
    ZOR_KorvellCall call = Call(Command::kEnableMonitor);
    call.Param(Field::kMonitorName, monitorName).Param(Field::kStatus, status);
    return call.Run();
}

int ZOR_KorvellClient::DeleteMonitor(const char* monitorName) {
    ZOR_KorvellCall call = Call(Command::kDeleteMonitor);
    call.Param(Field::kMonitorName, monitorName);
    return call.Run();
}

int ZOR_KorvellClient::EnableAllMonitors() {
    return Call(Command::kEnableAllMonitors).Run();
}

int ZOR_KorvellClient::DisableAllMonitors() {
    return Call(Command::kDisableAllMonitors).Run();
}

int ZOR_KorvellClient::DeleteAllMonitors() {
    return Call(Command::kDeleteAllMonitors).Run();
}

int ZOR_KorvellClient::CreateJob(uint32_t taskCount, const char* testName, const char* operationName, uint32_t* jobId) {
    ZOR_KorvellCall call = Call(Command::kCreateJob);
    call.Param(Field::kTaskCount, taskCount)
        .Param(Field::kTestName, testName)
        .Param(Field::kOperationName, operationName);
    return call.Run() && call.Result(Field::kJobId, jobId);
}

int ZOR_KorvellClient::GetJobStatus(uint32_t jobId, uint32_t* totalTasks, uint32_t* completedTasks,
                                    uint32_t* errorTasks) {
    ZOR_KorvellCall call = Call(Command::kGetJobStatus);
    call.Param(Field::kJobId, jobId);
    return call.Run() && call.Result(Field::kTotalTasks, totalTasks) &&
           call.Result(Field::kCompletedTasks, completedTasks) && call.Result(Field::kErrorTasks, errorTasks);
}

int ZOR_KorvellClient::DeleteJob(uint32_t jobId) {
    ZOR_KorvellCall call = Call(Command::kDeleteJob);
    call.Param(Field::kJobId, jobId);
    return call.Run();
}

int ZOR_KorvellClient::StartTask(const char* monitorName, uint32_t mode, uint32_t jobId, uint32_t* taskId) {
    ZOR_KorvellCall call = Call(Command::kStartTask);
    call.Param(Field::kMonitorName, monitorName).Param(Field::kMode, mode).Param(Field::kJobId, jobId);
    return call.Run() && call.Result(Field::kTaskId, taskId);
}

int ZOR_KorvellClient::GetTaskStatus(uint32_t taskId, uint32_t* status, char* statusString, char* progressString) {
    ZOR_KorvellCall call = Call(Command::kGetTaskStatus);
    call.Param(Field::kTaskId, taskId);
    return call.Run() && call.Result(Field::kStatus, status) && call.Result(Field::kStatusString, statusString) &&
           call.Result(Field::kProgressString, progressString);
}

int ZOR_KorvellClient::StopTask(uint32_t taskId) {
    ZOR_KorvellCall call = Call(Command::kStopTask);
    call.Param(Field::kTaskId, taskId);
    return call.Run();
}

int ZOR_KorvellClient::StopAllTasks() {
    return Call(Command::kStopAllTasks).Run();
}

int ZOR_KorvellClient::GetTaskReportObj(uint32_t taskId, ZOR_ConfigObj** reportObj) {
    ZOR_KorvellCall call = Call(Command::kGetTaskReportObj);
    call.Param(Field::kTaskId, taskId);
    return call.Run() && call.Result(Field::kReportObj, reportObj);
}

int ZOR_KorvellClient::GetJobReportObj(uint32_t jobId, ZOR_ConfigObj** reportObj) {
    ZOR_KorvellCall call = Call(Command::kGetJobReportObj);
    call.Param(Field::kJobId, jobId);
    return call.Run() && call.Result(Field::kReportObj, reportObj);
}

int ZOR_KorvellClient::GetPeriodicJobCount(uint32_t* count) {
    ZOR_KorvellCall call = Call(Command::kGetPeriodicJobCount);
    return call.Run() && call.Result(Field::kCount, count);
}

int ZOR_KorvellClient::GetPeriodicJobInfo(uint32_t index, char* jobName, uint32_t* jobId, uint32_t* monitorCount,
                                          char* statusString) {
    ZOR_KorvellCall call = Call(Command::kGetPeriodicJobInfo);
    call.Param(Field::kIndex, index);
    return call.Run() && call.Result(Field::kJobName, jobName) && call.Result(Field::kJobId, jobId) &&
           call.Result(Field::kMonitorCount, monitorCount) && call.Result(Field::kStatusString, statusString);
}

int ZOR_KorvellClient::GetPeriodicJobSetup(const char* jobName, uint32_t* timeUnits, uint32_t* timeValue,
                                           uint32_t* dayOfWeek, char* timeOfDay) {
    ZOR_KorvellCall call = Call(Command::kGetPeriodicJobSetup);
    call.Param(Field::kJobName, jobName);
    return call.Run() && call.Result(Field::kTimeUnits, timeUnits) && call.Result(Field::kTimeValue, timeValue) &&
           call.Result(Field::kDayOfWeek, dayOfWeek) && call.Result(Field::kTimeOfDay, timeOfDay);
}

int ZOR_KorvellClient::IsPeriodicJobExists(const char* jobName, uint32_t* status, uint32_t* enabled) {
    ZOR_KorvellCall call = Call(Command::kIsPeriodicJobExists);
    call.Param(Field::kJobName, jobName);
    return call.Run() && call.Result(Field::kStatus, status) && call.Result(Field::kEnabled, enabled);
}

int ZOR_KorvellClient::GetPeriodicJobMonitors(const char* jobName, ZOR_ConfigObj** monitorsObj) {
    ZOR_KorvellCall call = Call(Command::kGetPeriodicJobMonitors);
    call.Param(Field::kJobName, jobName);
    return call.Run() && call.Result(Field::kMonitorsObj, monitorsObj);
}

int ZOR_KorvellClient::GetPeriodicJobObj(const char* jobName, ZOR_ConfigObj** jobObj) {
    ZOR_KorvellCall call = Call(Command::kGetPeriodicJobObj);
    call.Param(Field::kJobName, jobName);
    return call.Run() && call.Result(Field::kJobObj, jobObj);
}

int ZOR_KorvellClient::SetPeriodicJobObj(const char* jobName, ZOR_ConfigObj* jobObj) {
    ZOR_KorvellCall call = Call(Command::kSetPeriodicJobObj);
    call.Param(Field::kJobName, jobName).Param(Field::kJobObj, jobObj);
    return call.Run();
}

int ZOR_KorvellClient::AddPeriodicJob(const char* jobName, uint32_t* jobId) {
    ZOR_KorvellCall call = Call(Command::kAddPeriodicJob);
    call.Param(Field::kJobName, jobName);
    return call.Run() && call.Result(Field::kJobId, jobId);
}

int ZOR_KorvellClient::SetupPeriodicJob(const char* jobName, uint32_t timeUnits, uint32_t timeValue, uint32_t dayOfWeek,
                                        const char* timeOfDay) {
    ZOR_KorvellCall call = Call(Command::kSetupPeriodicJob);
    call.Param(Field::kJobName, jobName)
        .Param(Field::kTimeUnits, timeUnits)
        .Param(Field::kTimeValue, timeValue)
        .Param(Field::kDayOfWeek, dayOfWeek)
        .Param(Field::kTimeOfDay, timeOfDay);
    return call.Run();
}

int ZOR_KorvellClient::PeriodicJobAddMonitor(const char* jobName, const char* monitorName) {
    ZOR_KorvellCall call = Call(Command::kPeriodicJobAddMonitor);
    call.Param(Field::kJobName, jobName).Param(Field::kMonitorName, monitorName);
    return call.Run();
}

int ZOR_KorvellClient::PeriodicJobDeleteMonitor(const char* jobName, const char* monitorName) {
    ZOR_KorvellCall call = Call(Command::kPeriodicJobDeleteMonitor);
    call.Param(Field::kJobName, jobName).Param(Field::kMonitorName, monitorName);
    return call.Run();
}

int ZOR_KorvellClient::PeriodicJobDeleteAllMonitors(const char* jobName) {
    ZOR_KorvellCall call = Call(Command::kPeriodicJobDeleteAllMonitors);
    call.Param(Field::kJobName, jobName);
    return call.Run();
}

int ZOR_KorvellClient::EnablePeriodicJob(const char* jobName) {
    ZOR_KorvellCall call = Call(Command::kEnablePeriodicJob);
    call.Param(Field::kJobName, jobName);
    return call.Run();
}

int ZOR_KorvellClient::DisablePeriodicJob(const char* jobName) {
    ZOR_KorvellCall call = Call(Command::kDisablePeriodicJob);
    call.Param(Field::kJobName, jobName);
    return call.Run();
}

int ZOR_KorvellClient::EnableAllPeriodicJobs() {
    return Call(Command::kEnableAllPeriodicJobs).Run();
}

int ZOR_KorvellClient::DisableAllPeriodicJobs() {
    return Call(Command::kDisableAllPeriodicJobs).Run();
}

int ZOR_KorvellClient::DeletePeriodicJob(const char* jobName) {
    ZOR_KorvellCall call = Call(Command::kDeletePeriodicJob);
    call.Param(Field::kJobName, jobName);
    return call.Run();
}

int ZOR_KorvellClient::DeleteAllPeriodicJobs() {
    return Call(Command::kDeleteAllPeriodicJobs).Run();
}

int ZOR_KorvellClient::GetActionCount(uint32_t* count) {
    ZOR_KorvellCall call = Call(Command::kGetActionCount);
    return call.Run() && call.Result(Field::kCount, count);
}

int ZOR_KorvellClient::GetActionInfo(uint32_t index, uint32_t* id, uint32_t* type, uint32_t* trigger, uint32_t* enabled,
                                     char* value) {
    ZOR_KorvellCall call = Call(Command::kGetActionInfo);
    call.Param(Field::kIndex, index);
    return call.Run() && call.Result(Field::kId, id) && call.Result(Field::kType, type) &&
           call.Result(Field::kTrigger, trigger) && call.Result(Field::kEnabled, enabled) &&
           call.Result(Field::kValue, value);
}

int ZOR_KorvellClient::IsActionExists(uint32_t actionId, uint32_t* status, uint32_t* enabled) {
    ZOR_KorvellCall call = Call(Command::kIsActionExists);
    call.Param(Field::kActionId, actionId);
    return call.Run() && call.Result(Field::kStatus, status) && call.Result(Field::kEnabled, enabled);
}

int ZOR_KorvellClient::AddAction(uint32_t actionType, uint32_t actionTrigger, const char* actionValue,
                                 uint32_t* actionId) {
    ZOR_KorvellCall call = Call(Command::kAddAction);
    call.Param(Field::kActionType, actionType)
        .Param(Field::kActionTrigger, actionTrigger)
        .Param(Field::kActionValue, actionValue);
    return call.Run() && call.Result(Field::kActionId, actionId);
}

int ZOR_KorvellClient::SetupAction(uint32_t actionId, uint32_t actionType, uint32_t actionTrigger,
                                   const char* actionValue) {
    ZOR_KorvellCall call = Call(Command::kSetupAction);
    call.Param(Field::kActionId, actionId)
        .Param(Field::kActionType, actionType)
        .Param(Field::kActionTrigger, actionTrigger)
        .Param(Field::kActionValue, actionValue);
    return call.Run();
}

int ZOR_KorvellClient::EnableAction(uint32_t actionId) {
    ZOR_KorvellCall call = Call(Command::kEnableAction);
    call.Param(Field::kActionId, actionId);
    return call.Run();
}

int ZOR_KorvellClient::DisableAction(uint32_t actionId) {
    ZOR_KorvellCall call = Call(Command::kDisableAction);
    call.Param(Field::kActionId, actionId);
    return call.Run();
}

int ZOR_KorvellClient::EnableAllActions() {
    return Call(Command::kEnableAllActions).Run();
}

int ZOR_KorvellClient::DisableAllActions() {
    return Call(Command::kDisableAllActions).Run();
}

int ZOR_KorvellClient::DeleteAction(uint32_t actionId) {
    ZOR_KorvellCall call = Call(Command::kDeleteAction);
    call.Param(Field::kActionId, actionId);
    return call.Run();
}

int ZOR_KorvellClient::DeleteAllActions() {
    return Call(Command::kDeleteAllActions).Run();
}

int ZOR_KorvellClient::SetupSmtpServer(const char* serverName, const char* userName, const char* password,
                                       const char* sourceAddress, uint32_t port, uint32_t connectMode,
                                       uint32_t secureConnect, uint32_t doLogin, uint32_t doVerify, uint32_t* status) {
    ZOR_KorvellCall call = Call(Command::kSetupSmtpServer);
    call.Param(Field::kServerName, serverName)
        .Param(Field::kUserName, userName)
        .Param(Field::kPassword, password)
        .Param(Field::kSourceAddress, sourceAddress)
        .Param(Field::kPort, port)
        .Param(Field::kConnectMode, connectMode)
        .Param(Field::kSecureConnect, secureConnect)
        .Param(Field::kDoLogin, doLogin)
        .Param(Field::kDoVerify, doVerify);
    m_smtpSetupReason.clear();
    if (!call.Run() || !call.Result(Field::kStatus, status)) return 0;
    // A server that names no reason sends none.
    m_reply.GetBody()->GetField(Field::kReason, &m_smtpSetupReason);
    return 1;
}

int ZOR_KorvellClient::GetSmtpServerSetup(ZOR_ConfigObj** configObj) {
    ZOR_KorvellCall call = Call(Command::kGetSmtpServerSetup);
    return call.Run() && call.Result(Field::kConfigObj, configObj);
}

int ZOR_KorvellClient::TestSmtpServer(uint32_t* status) {
    ZOR_KorvellCall call = Call(Command::kTestSmtpServer);
    return call.Run() && call.Result(Field::kStatus, status);
}

int ZOR_KorvellClient::StopServer() {
    return Call(Command::kStopServer).Run();
}

int ZOR_KorvellClient::Suspend() {
    return Call(Command::kSuspend).Run();
}
