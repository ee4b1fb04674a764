#include "protocol/ZOR_KorvellClient.h"

#include "core/ZOR_Report.h"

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
    ZOR_KorvellCall call = Call("GetDebugLog");
    call.Param("LastMessageId", lastMessageId).Param("Count", count);
    return call.Run() && call.Result("LogSessionId", logSessionId) && call.Result("DebugLogObj", debugLogObj);
}

int ZOR_KorvellClient::ClearDebugLog() {
    return Call("ClearDebugLog").Run();
}

int ZOR_KorvellClient::Login(const char* hostName, const char* userName, const char* password, uint32_t* loginStatus) {
    ZOR_KorvellCall call = Call("Login");
    call.Param("HostName", hostName).Param("UserName", userName).Param("Password", password);
    return call.Run() && call.Result("LoginStatus", loginStatus);
}

int ZOR_KorvellClient::GetStatus(uint32_t* status) {
    ZOR_KorvellCall call = Call("GetStatus");
    return call.Run() && call.Result("Status", status);
}

int ZOR_KorvellClient::GetStatusObj(ZOR_ConfigObj** statusObj) {
    ZOR_KorvellCall call = Call("GetStatusObj");
    return call.Run() && call.Result("StatusObj", statusObj);
}

int ZOR_KorvellClient::GetServerInfo(char* hostName, char* version) {
    ZOR_KorvellCall call = Call("GetServerInfo");
    return call.Run() && call.Result("HostName", hostName) && call.Result("Version", version);
}

int ZOR_KorvellClient::GetProductConfig(ZOR_ConfigObj** config) {
    ZOR_KorvellCall call = Call("GetProductConfig");
    return call.Run() && call.Result("Config", config);
}

int ZOR_KorvellClient::SetProductConfig(ZOR_ConfigObj* config) {
    ZOR_KorvellCall call = Call("SetProductConfig");
    call.Param("Config", config);
    return call.Run();
}

int ZOR_KorvellClient::GetUserConfig(ZOR_ConfigObj** config) {
    ZOR_KorvellCall call = Call("GetUserConfig");
    return call.Run() && call.Result("Config", config);
}

int ZOR_KorvellClient::SetUserConfig(ZOR_ConfigObj* config) {
    ZOR_KorvellCall call = Call("SetUserConfig");
    call.Param("Config", config);
    return call.Run();
}

int ZOR_KorvellClient::GetMonitorCount(uint32_t* monitorCount) {
    ZOR_KorvellCall call = Call("GetMonitorCount");
    return call.Run() && call.Result("MonitorCount", monitorCount);
}

int ZOR_KorvellClient::GetMonitorStatusList(ZOR_ConfigObj** monitorStatusListObj) {
    ZOR_KorvellCall call = Call("GetMonitorStatusList");
    return call.Run() && call.Result("MonitorStatusListObj", monitorStatusListObj);
}

int ZOR_KorvellClient::GetMonitorInfo(uint32_t index, char* monitorName, uint32_t* type, uint32_t* enabled) {
    ZOR_KorvellCall call = Call("GetMonitorInfo");
    call.Param("Index", index);
    return call.Run() && call.Result("MonitorName", monitorName) && call.Result("Type", type) &&
           call.Result("Enabled", enabled);
}

int ZOR_KorvellClient::IsMonitorExists(const char* monitorName, uint32_t* status, uint32_t* type, uint32_t* enabled) {
    ZOR_KorvellCall call = Call("IsMonitorExists");
    call.Param("MonitorName", monitorName);
    return call.Run() && call.Result("Status", status) && call.Result("Type", type) && call.Result("Enabled", enabled);
}

int ZOR_KorvellClient::AddDefaultMonitors(uint32_t* monitorCount) {
    ZOR_KorvellCall call = Call("AddDefaultMonitors");
    return call.Run() && call.Result("MonitorCount", monitorCount);
}

int ZOR_KorvellClient::AddMonitorObj(const char* monitorName, ZOR_ConfigObj* monitorObj, uint32_t* monitorId) {
    ZOR_KorvellCall call = Call("AddMonitorObj");
    call.Param("MonitorName", monitorName).Param("MonitorObj", monitorObj);
    return call.Run() && call.Result("MonitorId", monitorId);
}

int ZOR_KorvellClient::GetMonitorObj(const char* monitorName, ZOR_ConfigObj** monitorObj) {
    ZOR_KorvellCall call = Call("GetMonitorObj");
    call.Param("MonitorName", monitorName);
    return call.Run() && call.Result("MonitorObj", monitorObj);
}

int ZOR_KorvellClient::SetMonitorObj(const char* monitorName, ZOR_ConfigObj* monitorObj) {
    ZOR_KorvellCall call = Call("SetMonitorObj");
    call.Param("MonitorName", monitorName).Param("MonitorObj", monitorObj);
    return call.Run();
}

int ZOR_KorvellClient::CopyMonitor(const char* monitorName, const char* copyName) {
    ZOR_KorvellCall call = Call("CopyMonitor");
    call.Param("MonitorName", monitorName).Param("CopyName", copyName);
    return call.Run();
}

int ZOR_KorvellClient::RenameMonitor(const char* monitorName, const char* newName) {
    ZOR_KorvellCall call = Call("RenameMonitor");
    call.Param("MonitorName", monitorName).Param("NewName", newName);
    return call.Run();
}

int ZOR_KorvellClient::EnableMonitor(const char* monitorName, uint32_t status) {
    ZOR_KorvellCall call = Call("EnableMonitor");
    call.Param("MonitorName", monitorName).Param("Status", status);
    return call.Run();
}

int ZOR_KorvellClient::DeleteMonitor(const char* monitorName) {
    ZOR_KorvellCall call = Call("DeleteMonitor");
    call.Param("MonitorName", monitorName);
    return call.Run();
}

int ZOR_KorvellClient::EnableAllMonitors() {
    return Call("EnableAllMonitors").Run();
}

int ZOR_KorvellClient::DisableAllMonitors() {
    return Call("DisableAllMonitors").Run();
}

int ZOR_KorvellClient::DeleteAllMonitors() {
    return Call("DeleteAllMonitors").Run();
}

int ZOR_KorvellClient::CreateJob(uint32_t taskCount, const char* testName, const char* operationName, uint32_t* jobId) {
    ZOR_KorvellCall call = Call("CreateJob");
    call.Param("TaskCount", taskCount).Param("TestName", testName).Param("OperationName", operationName);
    return call.Run() && call.Result("JobId", jobId);
}

int ZOR_KorvellClient::GetJobStatus(uint32_t jobId, uint32_t* totalTasks, uint32_t* completedTasks,
                                    uint32_t* errorTasks) {
    ZOR_KorvellCall call = Call("GetJobStatus");
    call.Param("JobId", jobId);
    return call.Run() && call.Result("TotalTasks", totalTasks) && call.Result("CompletedTasks", completedTasks) &&
           call.Result("ErrorTasks", errorTasks);
}

int ZOR_KorvellClient::DeleteJob(uint32_t jobId) {
    ZOR_KorvellCall call = Call("DeleteJob");
    call.Param("JobId", jobId);
    return call.Run();
}

int ZOR_KorvellClient::StartTask(const char* monitorName, uint32_t mode, uint32_t jobId, uint32_t* taskId) {
    ZOR_KorvellCall call = Call("StartTask");
    call.Param("MonitorName", monitorName).Param("Mode", mode).Param("JobId", jobId);
    return call.Run() && call.Result("TaskId", taskId);
}

int ZOR_KorvellClient::GetTaskStatus(uint32_t taskId, uint32_t* status, char* statusString, char* progressString) {
    ZOR_KorvellCall call = Call("GetTaskStatus");
    call.Param("TaskId", taskId);
    return call.Run() && call.Result("Status", status) && call.Result("StatusString", statusString) &&
           call.Result("ProgressString", progressString);
}

int ZOR_KorvellClient::StopTask(uint32_t taskId) {
    ZOR_KorvellCall call = Call("StopTask");
    call.Param("TaskId", taskId);
    return call.Run();
}

int ZOR_KorvellClient::StopAllTasks() {
    return Call("StopAllTasks").Run();
}

int ZOR_KorvellClient::GetTaskReportObj(uint32_t taskId, ZOR_ConfigObj** reportObj) {
    ZOR_KorvellCall call = Call("GetTaskReportObj");
    call.Param("TaskId", taskId);
    return call.Run() && call.Result("ReportObj", reportObj);
}

int ZOR_KorvellClient::GetJobReportObj(uint32_t jobId, ZOR_ConfigObj** reportObj) {
    ZOR_KorvellCall call = Call("GetJobReportObj");
    call.Param("JobId", jobId);
    return call.Run() && call.Result("ReportObj", reportObj);
}

int ZOR_KorvellClient::GetPeriodicJobCount(uint32_t* count) {
    ZOR_KorvellCall call = Call("GetPeriodicJobCount");
    return call.Run() && call.Result("Count", count);
}

int ZOR_KorvellClient::GetPeriodicJobInfo(uint32_t index, char* jobName, uint32_t* jobId, uint32_t* monitorCount,
                                          char* statusString) {
    ZOR_KorvellCall call = Call("GetPeriodicJobInfo");
    call.Param("Index", index);
    return call.Run() && call.Result("JobName", jobName) && call.Result("JobId", jobId) &&
           call.Result("MonitorCount", monitorCount) && call.Result("StatusString", statusString);
}

int ZOR_KorvellClient::GetPeriodicJobSetup(const char* jobName, uint32_t* timeUnits, uint32_t* timeValue,
                                           uint32_t* dayOfWeek, char* timeOfDay) {
    ZOR_KorvellCall call = Call("GetPeriodicJobSetup");
    call.Param("JobName", jobName);
    return call.Run() && call.Result("TimeUnits", timeUnits) && call.Result("TimeValue", timeValue) &&
           call.Result("DayOfWeek", dayOfWeek) && call.Result("TimeOfDay", timeOfDay);
}

int ZOR_KorvellClient::IsPeriodicJobExists(const char* jobName, uint32_t* status, uint32_t* enabled) {
    ZOR_KorvellCall call = Call("IsPeriodicJobExists");
    call.Param("JobName", jobName);
    return call.Run() && call.Result("Status", status) && call.Result("Enabled", enabled);
}

int ZOR_KorvellClient::GetPeriodicJobMonitors(const char* jobName, ZOR_ConfigObj** monitorsObj) {
    ZOR_KorvellCall call = Call("GetPeriodicJobMonitors");
    call.Param("JobName", jobName);
    return call.Run() && call.Result("MonitorsObj", monitorsObj);
}

int ZOR_KorvellClient::GetPeriodicJobObj(const char* jobName, ZOR_ConfigObj** jobObj) {
    ZOR_KorvellCall call = Call("GetPeriodicJobObj");
    call.Param("JobName", jobName);
    return call.Run() && call.Result("JobObj", jobObj);
}

int ZOR_KorvellClient::SetPeriodicJobObj(const char* jobName, ZOR_ConfigObj* jobObj) {
    ZOR_KorvellCall call = Call("SetPeriodicJobObj");
    call.Param("JobName", jobName).Param("JobObj", jobObj);
    return call.Run();
}

int ZOR_KorvellClient::AddPeriodicJob(const char* jobName, uint32_t* jobId) {
    ZOR_KorvellCall call = Call("AddPeriodicJob");
    call.Param("JobName", jobName);
    return call.Run() && call.Result("JobId", jobId);
}

int ZOR_KorvellClient::SetupPeriodicJob(const char* jobName, uint32_t timeUnits, uint32_t timeValue, uint32_t dayOfWeek,
                                        const char* timeOfDay) {
    ZOR_KorvellCall call = Call("SetupPeriodicJob");
    call.Param("JobName", jobName)
        .Param("TimeUnits", timeUnits)
        .Param("TimeValue", timeValue)
        .Param("DayOfWeek", dayOfWeek)
        .Param("TimeOfDay", timeOfDay);
    return call.Run();
}

int ZOR_KorvellClient::PeriodicJobAddMonitor(const char* jobName, const char* monitorName) {
    ZOR_KorvellCall call = Call("PeriodicJobAddMonitor");
    call.Param("JobName", jobName).Param("MonitorName", monitorName);
    return call.Run();
}

int ZOR_KorvellClient::PeriodicJobDeleteMonitor(const char* jobName, const char* monitorName) {
    ZOR_KorvellCall call = Call("PeriodicJobDeleteMonitor");
    call.Param("JobName", jobName).Param("MonitorName", monitorName);
    return call.Run();
}

int ZOR_KorvellClient::PeriodicJobDeleteAllMonitors(const char* jobName) {
    ZOR_KorvellCall call = Call("PeriodicJobDeleteAllMonitors");
    call.Param("JobName", jobName);
    return call.Run();
}

int ZOR_KorvellClient::EnablePeriodicJob(const char* jobName) {
    ZOR_KorvellCall call = Call("EnablePeriodicJob");
    call.Param("JobName", jobName);
    return call.Run();
}

int ZOR_KorvellClient::DisablePeriodicJob(const char* jobName) {
    ZOR_KorvellCall call = Call("DisablePeriodicJob");
    call.Param("JobName", jobName);
    return call.Run();
}

int ZOR_KorvellClient::EnableAllPeriodicJobs() {
    return Call("EnableAllPeriodicJobs").Run();
}

int ZOR_KorvellClient::DisableAllPeriodicJobs() {
    return Call("DisableAllPeriodicJobs").Run();
}

int ZOR_KorvellClient::DeletePeriodicJob(const char* jobName) {
    ZOR_KorvellCall call = Call("DeletePeriodicJob");
    call.Param("JobName", jobName);
    return call.Run();
}

int ZOR_KorvellClient::DeleteAllPeriodicJobs() {
    return Call("DeleteAllPeriodicJobs").Run();
}

int ZOR_KorvellClient::GetActionCount(uint32_t* count) {
    ZOR_KorvellCall call = Call("GetActionCount");
    return call.Run() && call.Result("Count", count);
}

int ZOR_KorvellClient::GetActionInfo(uint32_t index, uint32_t* id, uint32_t* type, uint32_t* trigger, uint32_t* enabled,
                                     char* value) {
    ZOR_KorvellCall call = Call("GetActionInfo");
    call.Param("Index", index);
    return call.Run() && call.Result("Id", id) && call.Result("Type", type) && call.Result("Trigger", trigger) &&
           call.Result("Enabled", enabled) && call.Result("Value", value);
}

int ZOR_KorvellClient::IsActionExists(uint32_t actionId, uint32_t* status, uint32_t* enabled) {
    ZOR_KorvellCall call = Call("IsActionExists");
    call.Param("ActionId", actionId);
    return call.Run() && call.Result("Status", status) && call.Result("Enabled", enabled);
}

int ZOR_KorvellClient::AddAction(uint32_t actionType, uint32_t actionTrigger, const char* actionValue,
                                 uint32_t* actionId) {
    ZOR_KorvellCall call = Call("AddAction");
    call.Param("ActionType", actionType).Param("ActionTrigger", actionTrigger).Param("ActionValue", actionValue);
    return call.Run() && call.Result("ActionId", actionId);
}

int ZOR_KorvellClient::SetupAction(uint32_t actionId, uint32_t actionType, uint32_t actionTrigger,
                                   const char* actionValue) {
    ZOR_KorvellCall call = Call("SetupAction");
    call.Param("ActionId", actionId)
        .Param("ActionType", actionType)
        .Param("ActionTrigger", actionTrigger)
        .Param("ActionValue", actionValue);
    return call.Run();
}

int ZOR_KorvellClient::EnableAction(uint32_t actionId) {
    ZOR_KorvellCall call = Call("EnableAction");
    call.Param("ActionId", actionId);
    return call.Run();
}

int ZOR_KorvellClient::DisableAction(uint32_t actionId) {
    ZOR_KorvellCall call = Call("DisableAction");
    call.Param("ActionId", actionId);
    return call.Run();
}

int ZOR_KorvellClient::EnableAllActions() {
    return Call("EnableAllActions").Run();
}

int ZOR_KorvellClient::DisableAllActions() {
    return Call("DisableAllActions").Run();
}

int ZOR_KorvellClient::DeleteAction(uint32_t actionId) {
    ZOR_KorvellCall call = Call("DeleteAction");
    call.Param("ActionId", actionId);
    return call.Run();
}

int ZOR_KorvellClient::DeleteAllActions() {
    return Call("DeleteAllActions").Run();
}

int ZOR_KorvellClient::SetupSmtpServer(const char* serverName, const char* userName, const char* password,
                                       const char* sourceAddress, uint32_t port, uint32_t connectMode,
                                       uint32_t secureConnect, uint32_t doLogin, uint32_t doVerify, uint32_t* status) {
    ZOR_KorvellCall call = Call("SetupSmtpServer");
    call.Param("ServerName", serverName)
        .Param("UserName", userName)
        .Param("Password", password)
        .Param("SourceAddress", sourceAddress)
        .Param("Port", port)
        .Param("ConnectMode", connectMode)
        .Param("SecureConnect", secureConnect)
        .Param("DoLogin", doLogin)
        .Param("DoVerify", doVerify);
    return call.Run() && call.Result("Status", status);
}

int ZOR_KorvellClient::GetSmtpServerSetup(ZOR_ConfigObj** configObj) {
    ZOR_KorvellCall call = Call("GetSmtpServerSetup");
    return call.Run() && call.Result("ConfigObj", configObj);
}

int ZOR_KorvellClient::TestSmtpServer(uint32_t* status) {
    ZOR_KorvellCall call = Call("TestSmtpServer");
    return call.Run() && call.Result("Status", status);
}

int ZOR_KorvellClient::StopServer() {
    return Call("StopServer").Run();
}

int ZOR_KorvellClient::Suspend() {
    return Call("Suspend").Run();
}
