#include "protocol/ZOR_KorvellServer.h"

#include <memory>
#include <string>

#include "core/ZOR_Report.h"
#include "protocol/ZOR_KorvellCommand.h"

ZOR_KorvellServer::ZOR_KorvellServer(ZOR_KorvellVirtualFactory* factory, uint16_t port, uint32_t* err)
    : ZOR_Server<ZOR_KorvellServer>(port, err), m_factory(factory) {
    Start();
}

ZOR_KorvellServer::ZOR_KorvellServer(ZOR_KorvellVirtualFactory* factory, const char* address, uint16_t port,
                                     uint32_t* err)
    : ZOR_Server<ZOR_KorvellServer>(address, port, err), m_factory(factory) {
    Start();
}

// Connections call back into this object until they have been stopped.
ZOR_KorvellServer::~ZOR_KorvellServer() {
    Stop();
}

void ZOR_KorvellServer::Start() {
    if (!m_valid) return;
    m_valid = 0;
    SetOwner(this);
    SetLoginTimeout(kLoginTimeout);
    SetIdleTimeout(kIdleTimeout);
    SetLoginFrameSize(kLoginFrameSize);
    SetMaxPerAddress(kPendingPerAddress);
    static const struct {
        const char* name;
        Handler handler;
    } kCommands[] = {
        {"GetDebugLog", &ZOR_KorvellServer::GetDebugLog},
        {"ClearDebugLog", &ZOR_KorvellServer::ClearDebugLog},
        {"Login", &ZOR_KorvellServer::Login},
        {"GetStatus", &ZOR_KorvellServer::GetStatus},
        {"GetStatusObj", &ZOR_KorvellServer::GetStatusObj},
        {"GetServerInfo", &ZOR_KorvellServer::GetServerInfo},
        {"GetProductConfig", &ZOR_KorvellServer::GetProductConfig},
        {"SetProductConfig", &ZOR_KorvellServer::SetProductConfig},
        {"GetUserConfig", &ZOR_KorvellServer::GetUserConfig},
        {"SetUserConfig", &ZOR_KorvellServer::SetUserConfig},
        {"GetMonitorCount", &ZOR_KorvellServer::GetMonitorCount},
        {"GetMonitorStatusList", &ZOR_KorvellServer::GetMonitorStatusList},
        {"GetMonitorInfo", &ZOR_KorvellServer::GetMonitorInfo},
        {"IsMonitorExists", &ZOR_KorvellServer::IsMonitorExists},
        {"AddDefaultMonitors", &ZOR_KorvellServer::AddDefaultMonitors},
        {"AddMonitorObj", &ZOR_KorvellServer::AddMonitorObj},
        {"GetMonitorObj", &ZOR_KorvellServer::GetMonitorObj},
        {"SetMonitorObj", &ZOR_KorvellServer::SetMonitorObj},
        {"CopyMonitor", &ZOR_KorvellServer::CopyMonitor},
        {"RenameMonitor", &ZOR_KorvellServer::RenameMonitor},
        {"EnableMonitor", &ZOR_KorvellServer::EnableMonitor},
        {"DeleteMonitor", &ZOR_KorvellServer::DeleteMonitor},
        {"EnableAllMonitors", &ZOR_KorvellServer::EnableAllMonitors},
        {"DisableAllMonitors", &ZOR_KorvellServer::DisableAllMonitors},
        {"DeleteAllMonitors", &ZOR_KorvellServer::DeleteAllMonitors},
        {"CreateJob", &ZOR_KorvellServer::CreateJob},
        {"GetJobStatus", &ZOR_KorvellServer::GetJobStatus},
        {"DeleteJob", &ZOR_KorvellServer::DeleteJob},
        {"StartTask", &ZOR_KorvellServer::StartTask},
        {"GetTaskStatus", &ZOR_KorvellServer::GetTaskStatus},
        {"StopTask", &ZOR_KorvellServer::StopTask},
        {"StopAllTasks", &ZOR_KorvellServer::StopAllTasks},
        {"GetTaskReportObj", &ZOR_KorvellServer::GetTaskReportObj},
        {"GetJobReportObj", &ZOR_KorvellServer::GetJobReportObj},
        {"GetPeriodicJobCount", &ZOR_KorvellServer::GetPeriodicJobCount},
        {"GetPeriodicJobInfo", &ZOR_KorvellServer::GetPeriodicJobInfo},
        {"GetPeriodicJobSetup", &ZOR_KorvellServer::GetPeriodicJobSetup},
        {"IsPeriodicJobExists", &ZOR_KorvellServer::IsPeriodicJobExists},
        {"GetPeriodicJobMonitors", &ZOR_KorvellServer::GetPeriodicJobMonitors},
        {"GetPeriodicJobObj", &ZOR_KorvellServer::GetPeriodicJobObj},
        {"SetPeriodicJobObj", &ZOR_KorvellServer::SetPeriodicJobObj},
        {"AddPeriodicJob", &ZOR_KorvellServer::AddPeriodicJob},
        {"SetupPeriodicJob", &ZOR_KorvellServer::SetupPeriodicJob},
        {"PeriodicJobAddMonitor", &ZOR_KorvellServer::PeriodicJobAddMonitor},
        {"PeriodicJobDeleteMonitor", &ZOR_KorvellServer::PeriodicJobDeleteMonitor},
        {"PeriodicJobDeleteAllMonitors", &ZOR_KorvellServer::PeriodicJobDeleteAllMonitors},
        {"EnablePeriodicJob", &ZOR_KorvellServer::EnablePeriodicJob},
        {"DisablePeriodicJob", &ZOR_KorvellServer::DisablePeriodicJob},
        {"EnableAllPeriodicJobs", &ZOR_KorvellServer::EnableAllPeriodicJobs},
        {"DisableAllPeriodicJobs", &ZOR_KorvellServer::DisableAllPeriodicJobs},
        {"DeletePeriodicJob", &ZOR_KorvellServer::DeletePeriodicJob},
        {"DeleteAllPeriodicJobs", &ZOR_KorvellServer::DeleteAllPeriodicJobs},
        {"GetActionCount", &ZOR_KorvellServer::GetActionCount},
        {"GetActionInfo", &ZOR_KorvellServer::GetActionInfo},
        {"IsActionExists", &ZOR_KorvellServer::IsActionExists},
        {"AddAction", &ZOR_KorvellServer::AddAction},
        {"SetupAction", &ZOR_KorvellServer::SetupAction},
        {"EnableAction", &ZOR_KorvellServer::EnableAction},
        {"DisableAction", &ZOR_KorvellServer::DisableAction},
        {"EnableAllActions", &ZOR_KorvellServer::EnableAllActions},
        {"DisableAllActions", &ZOR_KorvellServer::DisableAllActions},
        {"DeleteAction", &ZOR_KorvellServer::DeleteAction},
        {"DeleteAllActions", &ZOR_KorvellServer::DeleteAllActions},
        {"SetupSmtpServer", &ZOR_KorvellServer::SetupSmtpServer},
        {"GetSmtpServerSetup", &ZOR_KorvellServer::GetSmtpServerSetup},
        {"TestSmtpServer", &ZOR_KorvellServer::TestSmtpServer},
        {"StopServer", &ZOR_KorvellServer::StopServer},
        {"Suspend", &ZOR_KorvellServer::Suspend},
    };
    for (const auto& command : kCommands) RegisterCommand(command.name, command.handler);
    if (!Lock()) {
        ZOR_GetReportFunction("ZOR_Server", __LINE__)(ZOR_LEVEL_ERROR, "Lock error !!!");
        return;
    }
    m_valid = 1;
}

int ZOR_KorvellServer::ConnectEvent(ZOR_Client* client) {
    if (m_factory) m_factory->CreateAgent(client->GetId());
    return 1;
}

int ZOR_KorvellServer::DisconnectEvent(ZOR_Client* client) {
    if (m_factory) m_factory->DeleteAgent(client->GetId());
    return 1;
}

ZOR_VirtualKorvell* ZOR_KorvellServer::GetAgent(ZOR_Client* client) {
    return m_factory ? m_factory->GetAgent(client->GetId()) : nullptr;
}

int ZOR_KorvellServer::GetDebugLog(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t lastMessageId = 0;
    uint32_t count = 0;
    uint32_t logSessionId = 0;
    ZOR_ConfigObj* debugLogObj = nullptr;
    ZOR_KorvellCommand cmd("GetDebugLog", request, reply);
    if (!cmd.Get("LastMessageId", &lastMessageId) || !cmd.Get("Count", &count)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetDebugLog(lastMessageId, count, &logSessionId, &debugLogObj)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedDebugLogObj(debugLogObj);
    return cmd.Put("LogSessionId", logSessionId) && cmd.Attach("DebugLogObj", ownedDebugLogObj.release()) && cmd.Ok();
}

int ZOR_KorvellServer::ClearDebugLog(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd("ClearDebugLog", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->ClearDebugLog()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::Login(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string hostName;
    std::string userName;
    std::string password;
    uint32_t loginStatus = 0;
    ZOR_KorvellCommand cmd("Login", request, reply);
    if (!cmd.Get("HostName", &hostName) || !cmd.Get("UserName", &userName) || !cmd.GetSecret("Password", &password))
        return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    client->SetAuthenticated(0);
    if (!agent || !agent->Login(hostName.c_str(), userName.c_str(), password.c_str(), &loginStatus)) return 0;
    const std::string& peer = client->GetPeerAddress();
    if (loginStatus == 1) {
        client->SetAuthenticated(1);
        m_loginThrottle.Succeeded(peer);
    } else {
        // Guessing costs time: the answer waits longer after each failure from the address.
        uint32_t failures = 0;
        uint32_t delay = m_loginThrottle.Failed(peer, &failures);
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Login refused for connection %lu from %s (%lu failed in a row)",
                   static_cast<unsigned long>(client->GetId()), peer.empty() ? "an unknown peer" : peer.c_str(),
                   static_cast<unsigned long>(failures));
        Wait(delay);  // ends early when the server stops
    }
    return cmd.Put("LoginStatus", loginStatus) && cmd.Ok();
}

int ZOR_KorvellServer::GetStatus(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t status = 0;
    ZOR_KorvellCommand cmd("GetStatus", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetStatus(&status)) return 0;
    return cmd.Put("Status", status) && cmd.Ok();
}

int ZOR_KorvellServer::GetStatusObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_ConfigObj* statusObj = nullptr;
    ZOR_KorvellCommand cmd("GetStatusObj", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetStatusObj(&statusObj)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedStatusObj(statusObj);
    return cmd.Attach("StatusObj", ownedStatusObj.release()) && cmd.Ok();
}

int ZOR_KorvellServer::GetServerInfo(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    char hostName[ZOR_NAME_SIZE] = "";
    char version[ZOR_NAME_SIZE] = "";
    ZOR_KorvellCommand cmd("GetServerInfo", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetServerInfo(hostName, version)) return 0;
    return cmd.Put("HostName", hostName) && cmd.Put("Version", version) && cmd.Ok();
}

int ZOR_KorvellServer::GetProductConfig(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_ConfigObj* config = nullptr;
    ZOR_KorvellCommand cmd("GetProductConfig", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetProductConfig(&config)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedConfig(config);
    return cmd.Attach("Config", ownedConfig.release()) && cmd.Ok();
}

int ZOR_KorvellServer::SetProductConfig(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_ConfigObj* config = nullptr;
    ZOR_KorvellCommand cmd("SetProductConfig", request, reply);
    if (!cmd.Get("Config", &config)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->SetProductConfig(config)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::GetUserConfig(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_ConfigObj* config = nullptr;
    ZOR_KorvellCommand cmd("GetUserConfig", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetUserConfig(&config)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedConfig(config);
    return cmd.Attach("Config", ownedConfig.release()) && cmd.Ok();
}

int ZOR_KorvellServer::SetUserConfig(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_ConfigObj* config = nullptr;
    ZOR_KorvellCommand cmd("SetUserConfig", request, reply);
    if (!cmd.Get("Config", &config)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->SetUserConfig(config)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::GetMonitorCount(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t monitorCount = 0;
    ZOR_KorvellCommand cmd("GetMonitorCount", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetMonitorCount(&monitorCount)) return 0;
    return cmd.Put("MonitorCount", monitorCount) && cmd.Ok();
}

int ZOR_KorvellServer::GetMonitorStatusList(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_ConfigObj* monitorStatusListObj = nullptr;
    ZOR_KorvellCommand cmd("GetMonitorStatusList", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetMonitorStatusList(&monitorStatusListObj)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedMonitorStatusListObj(monitorStatusListObj);
    return cmd.Attach("MonitorStatusListObj", ownedMonitorStatusListObj.release()) && cmd.Ok();
}

int ZOR_KorvellServer::GetMonitorInfo(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t index = 0;
    char monitorName[ZOR_NAME_SIZE] = "";
    uint32_t type = 0;
    uint32_t enabled = 0;
    ZOR_KorvellCommand cmd("GetMonitorInfo", request, reply);
    if (!cmd.Get("Index", &index)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetMonitorInfo(index, monitorName, &type, &enabled)) return 0;
    return cmd.Put("MonitorName", monitorName) && cmd.Put("Type", type) && cmd.Put("Enabled", enabled) && cmd.Ok();
}

int ZOR_KorvellServer::IsMonitorExists(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string monitorName;
    uint32_t status = 0;
    uint32_t type = 0;
    uint32_t enabled = 0;
    ZOR_KorvellCommand cmd("IsMonitorExists", request, reply);
    if (!cmd.Get("MonitorName", &monitorName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->IsMonitorExists(monitorName.c_str(), &status, &type, &enabled)) return 0;
    return cmd.Put("Status", status) && cmd.Put("Type", type) && cmd.Put("Enabled", enabled) && cmd.Ok();
}

int ZOR_KorvellServer::AddDefaultMonitors(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t monitorCount = 0;
    ZOR_KorvellCommand cmd("AddDefaultMonitors", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->AddDefaultMonitors(&monitorCount)) return 0;
    return cmd.Put("MonitorCount", monitorCount) && cmd.Ok();
}

int ZOR_KorvellServer::AddMonitorObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string monitorName;
    ZOR_ConfigObj* monitorObj = nullptr;
    uint32_t monitorId = 0;
    ZOR_KorvellCommand cmd("AddMonitorObj", request, reply);
    if (!cmd.Get("MonitorName", &monitorName) || !cmd.Get("MonitorObj", &monitorObj)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->AddMonitorObj(monitorName.c_str(), monitorObj, &monitorId)) return 0;
    return cmd.Put("MonitorId", monitorId) && cmd.Ok();
}

int ZOR_KorvellServer::GetMonitorObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string monitorName;
    ZOR_ConfigObj* monitorObj = nullptr;
    ZOR_KorvellCommand cmd("GetMonitorObj", request, reply);
    if (!cmd.Get("MonitorName", &monitorName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetMonitorObj(monitorName.c_str(), &monitorObj)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedMonitorObj(monitorObj);
    return cmd.Attach("MonitorObj", ownedMonitorObj.release()) && cmd.Ok();
}

int ZOR_KorvellServer::SetMonitorObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string monitorName;
    ZOR_ConfigObj* monitorObj = nullptr;
    ZOR_KorvellCommand cmd("SetMonitorObj", request, reply);
    if (!cmd.Get("MonitorName", &monitorName) || !cmd.Get("MonitorObj", &monitorObj)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->SetMonitorObj(monitorName.c_str(), monitorObj)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::CopyMonitor(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string monitorName;
    std::string copyName;
    ZOR_KorvellCommand cmd("CopyMonitor", request, reply);
    if (!cmd.Get("MonitorName", &monitorName) || !cmd.Get("CopyName", &copyName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->CopyMonitor(monitorName.c_str(), copyName.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::RenameMonitor(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string monitorName;
    std::string newName;
    ZOR_KorvellCommand cmd("RenameMonitor", request, reply);
    if (!cmd.Get("MonitorName", &monitorName) || !cmd.Get("NewName", &newName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->RenameMonitor(monitorName.c_str(), newName.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::EnableMonitor(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string monitorName;
    uint32_t status = 0;
    ZOR_KorvellCommand cmd("EnableMonitor", request, reply);
    if (!cmd.Get("MonitorName", &monitorName) || !cmd.Get("Status", &status)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->EnableMonitor(monitorName.c_str(), status)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DeleteMonitor(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string monitorName;
    ZOR_KorvellCommand cmd("DeleteMonitor", request, reply);
    if (!cmd.Get("MonitorName", &monitorName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DeleteMonitor(monitorName.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::EnableAllMonitors(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd("EnableAllMonitors", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->EnableAllMonitors()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DisableAllMonitors(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd("DisableAllMonitors", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DisableAllMonitors()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DeleteAllMonitors(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd("DeleteAllMonitors", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DeleteAllMonitors()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::CreateJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t taskCount = 0;
    std::string testName;
    std::string operationName;
    uint32_t jobId = 0;
    ZOR_KorvellCommand cmd("CreateJob", request, reply);
    if (!cmd.Get("TaskCount", &taskCount) || !cmd.Get("TestName", &testName) ||
        !cmd.Get("OperationName", &operationName))
        return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->CreateJob(taskCount, testName.c_str(), operationName.c_str(), &jobId)) return 0;
    return cmd.Put("JobId", jobId) && cmd.Ok();
}

int ZOR_KorvellServer::GetJobStatus(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t jobId = 0;
    uint32_t totalTasks = 0;
    uint32_t completedTasks = 0;
    uint32_t errorTasks = 0;
    ZOR_KorvellCommand cmd("GetJobStatus", request, reply);
    if (!cmd.Get("JobId", &jobId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetJobStatus(jobId, &totalTasks, &completedTasks, &errorTasks)) return 0;
    return cmd.Put("TotalTasks", totalTasks) && cmd.Put("CompletedTasks", completedTasks) &&
           cmd.Put("ErrorTasks", errorTasks) && cmd.Ok();
}

int ZOR_KorvellServer::DeleteJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t jobId = 0;
    ZOR_KorvellCommand cmd("DeleteJob", request, reply);
    if (!cmd.Get("JobId", &jobId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DeleteJob(jobId)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::StartTask(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string monitorName;
    uint32_t mode = 0;
    uint32_t jobId = 0;
    uint32_t taskId = 0;
    ZOR_KorvellCommand cmd("StartTask", request, reply);
    if (!cmd.Get("MonitorName", &monitorName) || !cmd.Get("Mode", &mode) || !cmd.Get("JobId", &jobId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->StartTask(monitorName.c_str(), mode, jobId, &taskId)) return 0;
    return cmd.Put("TaskId", taskId) && cmd.Ok();
}

int ZOR_KorvellServer::GetTaskStatus(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t taskId = 0;
    uint32_t status = 0;
    char statusString[ZOR_NAME_SIZE] = "";
    char progressString[ZOR_NAME_SIZE] = "";
    ZOR_KorvellCommand cmd("GetTaskStatus", request, reply);
    if (!cmd.Get("TaskId", &taskId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetTaskStatus(taskId, &status, statusString, progressString)) return 0;
    return cmd.Put("Status", status) && cmd.Put("StatusString", statusString) &&
           cmd.Put("ProgressString", progressString) && cmd.Ok();
}

int ZOR_KorvellServer::StopTask(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t taskId = 0;
    ZOR_KorvellCommand cmd("StopTask", request, reply);
    if (!cmd.Get("TaskId", &taskId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->StopTask(taskId)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::StopAllTasks(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd("StopAllTasks", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->StopAllTasks()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::GetTaskReportObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t taskId = 0;
    ZOR_ConfigObj* reportObj = nullptr;
    ZOR_KorvellCommand cmd("GetTaskReportObj", request, reply);
    if (!cmd.Get("TaskId", &taskId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetTaskReportObj(taskId, &reportObj)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedReportObj(reportObj);
    return cmd.Attach("ReportObj", ownedReportObj.release()) && cmd.Ok();
}

int ZOR_KorvellServer::GetJobReportObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t jobId = 0;
    ZOR_ConfigObj* reportObj = nullptr;
    ZOR_KorvellCommand cmd("GetJobReportObj", request, reply);
    if (!cmd.Get("JobId", &jobId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetJobReportObj(jobId, &reportObj)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedReportObj(reportObj);
    return cmd.Attach("ReportObj", ownedReportObj.release()) && cmd.Ok();
}

int ZOR_KorvellServer::GetPeriodicJobCount(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t count = 0;
    ZOR_KorvellCommand cmd("GetPeriodicJobCount", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetPeriodicJobCount(&count)) return 0;
    return cmd.Put("Count", count) && cmd.Ok();
}

int ZOR_KorvellServer::GetPeriodicJobInfo(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t index = 0;
    char jobName[ZOR_NAME_SIZE] = "";
    uint32_t jobId = 0;
    uint32_t monitorCount = 0;
    char statusString[ZOR_NAME_SIZE] = "";
    ZOR_KorvellCommand cmd("GetPeriodicJobInfo", request, reply);
    if (!cmd.Get("Index", &index)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetPeriodicJobInfo(index, jobName, &jobId, &monitorCount, statusString)) return 0;
    return cmd.Put("JobName", jobName) && cmd.Put("JobId", jobId) && cmd.Put("MonitorCount", monitorCount) &&
           cmd.Put("StatusString", statusString) && cmd.Ok();
}

int ZOR_KorvellServer::GetPeriodicJobSetup(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    uint32_t timeUnits = 0;
    uint32_t timeValue = 0;
    uint32_t dayOfWeek = 0;
    char timeOfDay[ZOR_NAME_SIZE] = "";
    ZOR_KorvellCommand cmd("GetPeriodicJobSetup", request, reply);
    if (!cmd.Get("JobName", &jobName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetPeriodicJobSetup(jobName.c_str(), &timeUnits, &timeValue, &dayOfWeek, timeOfDay)) return 0;
    return cmd.Put("TimeUnits", timeUnits) && cmd.Put("TimeValue", timeValue) && cmd.Put("DayOfWeek", dayOfWeek) &&
           cmd.Put("TimeOfDay", timeOfDay) && cmd.Ok();
}

int ZOR_KorvellServer::IsPeriodicJobExists(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    uint32_t status = 0;
    uint32_t enabled = 0;
    ZOR_KorvellCommand cmd("IsPeriodicJobExists", request, reply);
    if (!cmd.Get("JobName", &jobName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->IsPeriodicJobExists(jobName.c_str(), &status, &enabled)) return 0;
    return cmd.Put("Status", status) && cmd.Put("Enabled", enabled) && cmd.Ok();
}

int ZOR_KorvellServer::GetPeriodicJobMonitors(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    ZOR_ConfigObj* monitorsObj = nullptr;
    ZOR_KorvellCommand cmd("GetPeriodicJobMonitors", request, reply);
    if (!cmd.Get("JobName", &jobName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetPeriodicJobMonitors(jobName.c_str(), &monitorsObj)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedMonitorsObj(monitorsObj);
    return cmd.Attach("MonitorsObj", ownedMonitorsObj.release()) && cmd.Ok();
}

int ZOR_KorvellServer::GetPeriodicJobObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    ZOR_ConfigObj* jobObj = nullptr;
    ZOR_KorvellCommand cmd("GetPeriodicJobObj", request, reply);
    if (!cmd.Get("JobName", &jobName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetPeriodicJobObj(jobName.c_str(), &jobObj)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedJobObj(jobObj);
    return cmd.Attach("JobObj", ownedJobObj.release()) && cmd.Ok();
}

int ZOR_KorvellServer::SetPeriodicJobObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    ZOR_ConfigObj* jobObj = nullptr;
    ZOR_KorvellCommand cmd("SetPeriodicJobObj", request, reply);
    if (!cmd.Get("JobName", &jobName) || !cmd.Get("JobObj", &jobObj)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->SetPeriodicJobObj(jobName.c_str(), jobObj)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::AddPeriodicJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    uint32_t jobId = 0;
    ZOR_KorvellCommand cmd("AddPeriodicJob", request, reply);
    if (!cmd.Get("JobName", &jobName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->AddPeriodicJob(jobName.c_str(), &jobId)) return 0;
    return cmd.Put("JobId", jobId) && cmd.Ok();
}

int ZOR_KorvellServer::SetupPeriodicJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    uint32_t timeUnits = 0;
    uint32_t timeValue = 0;
    uint32_t dayOfWeek = 0;
    std::string timeOfDay;
    ZOR_KorvellCommand cmd("SetupPeriodicJob", request, reply);
    if (!cmd.Get("JobName", &jobName) || !cmd.Get("TimeUnits", &timeUnits) || !cmd.Get("TimeValue", &timeValue) ||
        !cmd.Get("DayOfWeek", &dayOfWeek) || !cmd.Get("TimeOfDay", &timeOfDay))
        return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->SetupPeriodicJob(jobName.c_str(), timeUnits, timeValue, dayOfWeek, timeOfDay.c_str()))
        return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::PeriodicJobAddMonitor(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    std::string monitorName;
    ZOR_KorvellCommand cmd("PeriodicJobAddMonitor", request, reply);
    if (!cmd.Get("JobName", &jobName) || !cmd.Get("MonitorName", &monitorName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->PeriodicJobAddMonitor(jobName.c_str(), monitorName.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::PeriodicJobDeleteMonitor(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    std::string monitorName;
    ZOR_KorvellCommand cmd("PeriodicJobDeleteMonitor", request, reply);
    if (!cmd.Get("JobName", &jobName) || !cmd.Get("MonitorName", &monitorName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->PeriodicJobDeleteMonitor(jobName.c_str(), monitorName.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::PeriodicJobDeleteAllMonitors(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    ZOR_KorvellCommand cmd("PeriodicJobDeleteAllMonitors", request, reply);
    if (!cmd.Get("JobName", &jobName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->PeriodicJobDeleteAllMonitors(jobName.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::EnablePeriodicJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    ZOR_KorvellCommand cmd("EnablePeriodicJob", request, reply);
    if (!cmd.Get("JobName", &jobName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->EnablePeriodicJob(jobName.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DisablePeriodicJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    ZOR_KorvellCommand cmd("DisablePeriodicJob", request, reply);
    if (!cmd.Get("JobName", &jobName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DisablePeriodicJob(jobName.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::EnableAllPeriodicJobs(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd("EnableAllPeriodicJobs", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->EnableAllPeriodicJobs()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DisableAllPeriodicJobs(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd("DisableAllPeriodicJobs", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DisableAllPeriodicJobs()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DeletePeriodicJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    ZOR_KorvellCommand cmd("DeletePeriodicJob", request, reply);
    if (!cmd.Get("JobName", &jobName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DeletePeriodicJob(jobName.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DeleteAllPeriodicJobs(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd("DeleteAllPeriodicJobs", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DeleteAllPeriodicJobs()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::GetActionCount(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t count = 0;
    ZOR_KorvellCommand cmd("GetActionCount", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetActionCount(&count)) return 0;
    return cmd.Put("Count", count) && cmd.Ok();
}

int ZOR_KorvellServer::GetActionInfo(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t index = 0;
    uint32_t id = 0;
    uint32_t type = 0;
    uint32_t trigger = 0;
    uint32_t enabled = 0;
    char value[ZOR_NAME_SIZE] = "";
    ZOR_KorvellCommand cmd("GetActionInfo", request, reply);
    if (!cmd.Get("Index", &index)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetActionInfo(index, &id, &type, &trigger, &enabled, value)) return 0;
    return cmd.Put("Id", id) && cmd.Put("Type", type) && cmd.Put("Trigger", trigger) && cmd.Put("Enabled", enabled) &&
           cmd.Put("Value", value) && cmd.Ok();
}

int ZOR_KorvellServer::IsActionExists(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t actionId = 0;
    uint32_t status = 0;
    uint32_t enabled = 0;
    ZOR_KorvellCommand cmd("IsActionExists", request, reply);
    if (!cmd.Get("ActionId", &actionId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->IsActionExists(actionId, &status, &enabled)) return 0;
    return cmd.Put("Status", status) && cmd.Put("Enabled", enabled) && cmd.Ok();
}

int ZOR_KorvellServer::AddAction(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t actionType = 0;
    uint32_t actionTrigger = 0;
    std::string actionValue;
    uint32_t actionId = 0;
    ZOR_KorvellCommand cmd("AddAction", request, reply);
    if (!cmd.Get("ActionType", &actionType) || !cmd.Get("ActionTrigger", &actionTrigger) ||
        !cmd.Get("ActionValue", &actionValue))
        return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->AddAction(actionType, actionTrigger, actionValue.c_str(), &actionId)) return 0;
    return cmd.Put("ActionId", actionId) && cmd.Ok();
}

int ZOR_KorvellServer::SetupAction(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t actionId = 0;
    uint32_t actionType = 0;
    uint32_t actionTrigger = 0;
    std::string actionValue;
    ZOR_KorvellCommand cmd("SetupAction", request, reply);
    if (!cmd.Get("ActionId", &actionId) || !cmd.Get("ActionType", &actionType) ||
        !cmd.Get("ActionTrigger", &actionTrigger) || !cmd.Get("ActionValue", &actionValue))
        return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->SetupAction(actionId, actionType, actionTrigger, actionValue.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::EnableAction(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t actionId = 0;
    ZOR_KorvellCommand cmd("EnableAction", request, reply);
    if (!cmd.Get("ActionId", &actionId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->EnableAction(actionId)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DisableAction(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t actionId = 0;
    ZOR_KorvellCommand cmd("DisableAction", request, reply);
    if (!cmd.Get("ActionId", &actionId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DisableAction(actionId)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::EnableAllActions(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd("EnableAllActions", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->EnableAllActions()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DisableAllActions(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd("DisableAllActions", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DisableAllActions()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DeleteAction(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t actionId = 0;
    ZOR_KorvellCommand cmd("DeleteAction", request, reply);
    if (!cmd.Get("ActionId", &actionId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DeleteAction(actionId)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DeleteAllActions(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd("DeleteAllActions", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DeleteAllActions()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::SetupSmtpServer(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string serverName;
    std::string userName;
    std::string password;
    std::string sourceAddress;
    uint32_t port = 0;
    uint32_t connectMode = 0;
    uint32_t secureConnect = 0;
    uint32_t doLogin = 0;
    uint32_t doVerify = 0;
    uint32_t status = 0;
    ZOR_KorvellCommand cmd("SetupSmtpServer", request, reply);
    if (!cmd.Get("ServerName", &serverName) || !cmd.Get("UserName", &userName) ||
        !cmd.GetSecret("Password", &password) || !cmd.Get("SourceAddress", &sourceAddress) || !cmd.Get("Port", &port) ||
        !cmd.Get("ConnectMode", &connectMode) || !cmd.Get("SecureConnect", &secureConnect) ||
        !cmd.Get("DoLogin", &doLogin) || !cmd.Get("DoVerify", &doVerify))
        return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->SetupSmtpServer(serverName.c_str(), userName.c_str(), password.c_str(), sourceAddress.c_str(),
                                          port, connectMode, secureConnect, doLogin, doVerify, &status))
        return 0;
    return cmd.Put("Status", status) && cmd.Ok();
}

int ZOR_KorvellServer::GetSmtpServerSetup(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_ConfigObj* configObj = nullptr;
    ZOR_KorvellCommand cmd("GetSmtpServerSetup", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetSmtpServerSetup(&configObj)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedConfigObj(configObj);
    return cmd.Attach("ConfigObj", ownedConfigObj.release()) && cmd.Ok();
}

int ZOR_KorvellServer::TestSmtpServer(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t status = 0;
    ZOR_KorvellCommand cmd("TestSmtpServer", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->TestSmtpServer(&status)) return 0;
    return cmd.Put("Status", status) && cmd.Ok();
}

int ZOR_KorvellServer::StopServer(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd("StopServer", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->StopServer()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::Suspend(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd("Suspend", request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->Suspend()) return 0;
    return cmd.Ok();
}
