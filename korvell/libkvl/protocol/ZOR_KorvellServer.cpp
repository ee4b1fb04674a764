#include "protocol/ZOR_KorvellServer.h"

#include <memory>
#include <string>

#include "core/ZOR_Report.h"
#include "protocol/ZOR_KorvellCommand.h"
#include "protocol/ZOR_KorvellFields.h"

namespace {
namespace Command = ZOR_KorvellFields::Command;
namespace Field = ZOR_KorvellFields;
}  // namespace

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
        {Command::kGetDebugLog, &ZOR_KorvellServer::GetDebugLog},
        {Command::kClearDebugLog, &ZOR_KorvellServer::ClearDebugLog},
        {Command::kLogin, &ZOR_KorvellServer::Login},
        {Command::kGetStatus, &ZOR_KorvellServer::GetStatus},
        {Command::kGetStatusObj, &ZOR_KorvellServer::GetStatusObj},
        {Command::kGetServerInfo, &ZOR_KorvellServer::GetServerInfo},
        {Command::kGetProductConfig, &ZOR_KorvellServer::GetProductConfig},
        {Command::kSetProductConfig, &ZOR_KorvellServer::SetProductConfig},
        {Command::kGetUserConfig, &ZOR_KorvellServer::GetUserConfig},
        {Command::kSetUserConfig, &ZOR_KorvellServer::SetUserConfig},
        {Command::kGetMonitorCount, &ZOR_KorvellServer::GetMonitorCount},
        {Command::kGetMonitorStatusList, &ZOR_KorvellServer::GetMonitorStatusList},
        {Command::kGetMonitorInfo, &ZOR_KorvellServer::GetMonitorInfo},
        {Command::kIsMonitorExists, &ZOR_KorvellServer::IsMonitorExists},
        {Command::kAddDefaultMonitors, &ZOR_KorvellServer::AddDefaultMonitors},
        {Command::kAddMonitorObj, &ZOR_KorvellServer::AddMonitorObj},
        {Command::kGetMonitorObj, &ZOR_KorvellServer::GetMonitorObj},
        {Command::kSetMonitorObj, &ZOR_KorvellServer::SetMonitorObj},
        {Command::kCopyMonitor, &ZOR_KorvellServer::CopyMonitor},
        {Command::kRenameMonitor, &ZOR_KorvellServer::RenameMonitor},
        {Command::kEnableMonitor, &ZOR_KorvellServer::EnableMonitor},
        {Command::kDeleteMonitor, &ZOR_KorvellServer::DeleteMonitor},
        {Command::kEnableAllMonitors, &ZOR_KorvellServer::EnableAllMonitors},
        {Command::kDisableAllMonitors, &ZOR_KorvellServer::DisableAllMonitors},
        {Command::kDeleteAllMonitors, &ZOR_KorvellServer::DeleteAllMonitors},
        {Command::kCreateJob, &ZOR_KorvellServer::CreateJob},
        {Command::kGetJobStatus, &ZOR_KorvellServer::GetJobStatus},
        {Command::kDeleteJob, &ZOR_KorvellServer::DeleteJob},
        {Command::kStartTask, &ZOR_KorvellServer::StartTask},
        {Command::kGetTaskStatus, &ZOR_KorvellServer::GetTaskStatus},
        {Command::kStopTask, &ZOR_KorvellServer::StopTask},
        {Command::kStopAllTasks, &ZOR_KorvellServer::StopAllTasks},
        {Command::kGetTaskReportObj, &ZOR_KorvellServer::GetTaskReportObj},
        {Command::kGetJobReportObj, &ZOR_KorvellServer::GetJobReportObj},
        {Command::kGetPeriodicJobCount, &ZOR_KorvellServer::GetPeriodicJobCount},
        {Command::kGetPeriodicJobInfo, &ZOR_KorvellServer::GetPeriodicJobInfo},
        {Command::kGetPeriodicJobSetup, &ZOR_KorvellServer::GetPeriodicJobSetup},
        {Command::kIsPeriodicJobExists, &ZOR_KorvellServer::IsPeriodicJobExists},
        {Command::kGetPeriodicJobMonitors, &ZOR_KorvellServer::GetPeriodicJobMonitors},
        {Command::kGetPeriodicJobObj, &ZOR_KorvellServer::GetPeriodicJobObj},
        {Command::kSetPeriodicJobObj, &ZOR_KorvellServer::SetPeriodicJobObj},
        {Command::kAddPeriodicJob, &ZOR_KorvellServer::AddPeriodicJob},
        {Command::kSetupPeriodicJob, &ZOR_KorvellServer::SetupPeriodicJob},
        {Command::kPeriodicJobAddMonitor, &ZOR_KorvellServer::PeriodicJobAddMonitor},
        {Command::kPeriodicJobDeleteMonitor, &ZOR_KorvellServer::PeriodicJobDeleteMonitor},
        {Command::kPeriodicJobDeleteAllMonitors, &ZOR_KorvellServer::PeriodicJobDeleteAllMonitors},
        {Command::kEnablePeriodicJob, &ZOR_KorvellServer::EnablePeriodicJob},
        {Command::kDisablePeriodicJob, &ZOR_KorvellServer::DisablePeriodicJob},
        {Command::kEnableAllPeriodicJobs, &ZOR_KorvellServer::EnableAllPeriodicJobs},
        {Command::kDisableAllPeriodicJobs, &ZOR_KorvellServer::DisableAllPeriodicJobs},
        {Command::kDeletePeriodicJob, &ZOR_KorvellServer::DeletePeriodicJob},
        {Command::kDeleteAllPeriodicJobs, &ZOR_KorvellServer::DeleteAllPeriodicJobs},
        {Command::kGetActionCount, &ZOR_KorvellServer::GetActionCount},
        {Command::kGetActionInfo, &ZOR_KorvellServer::GetActionInfo},
        {Command::kIsActionExists, &ZOR_KorvellServer::IsActionExists},
        {Command::kAddAction, &ZOR_KorvellServer::AddAction},
        {Command::kSetupAction, &ZOR_KorvellServer::SetupAction},
        {Command::kEnableAction, &ZOR_KorvellServer::EnableAction},
        {Command::kDisableAction, &ZOR_KorvellServer::DisableAction},
        {Command::kEnableAllActions, &ZOR_KorvellServer::EnableAllActions},
        {Command::kDisableAllActions, &ZOR_KorvellServer::DisableAllActions},
        {Command::kDeleteAction, &ZOR_KorvellServer::DeleteAction},
        {Command::kDeleteAllActions, &ZOR_KorvellServer::DeleteAllActions},
        {Command::kSetupSmtpServer, &ZOR_KorvellServer::SetupSmtpServer},
        {Command::kGetSmtpServerSetup, &ZOR_KorvellServer::GetSmtpServerSetup},
        {Command::kTestSmtpServer, &ZOR_KorvellServer::TestSmtpServer},
        {Command::kStopServer, &ZOR_KorvellServer::StopServer},
        {Command::kSuspend, &ZOR_KorvellServer::Suspend},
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
    ZOR_KorvellCommand cmd(Command::kGetDebugLog, request, reply);
    if (!cmd.Get(Field::kLastMessageId, &lastMessageId) || !cmd.Get(Field::kCount, &count)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetDebugLog(lastMessageId, count, &logSessionId, &debugLogObj)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedDebugLogObj(debugLogObj);
    return cmd.Put(Field::kLogSessionId, logSessionId) && cmd.Attach(Field::kDebugLogObj, ownedDebugLogObj.release()) &&
           cmd.Ok();
}

int ZOR_KorvellServer::ClearDebugLog(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd(Command::kClearDebugLog, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->ClearDebugLog()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::Login(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string hostName;
    std::string userName;
    std::string password;
    uint32_t loginStatus = 0;
    ZOR_KorvellCommand cmd(Command::kLogin, request, reply);
    if (!cmd.Get(Field::kHostName, &hostName) || !cmd.Get(Field::kUserName, &userName) ||
        !cmd.GetSecret(Field::kPassword, &password))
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
        client->SetLoginRefused();
        uint32_t delay = m_loginThrottle.Failed(peer, &failures);
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Login refused for connection %lu from %s (%lu failed in a row)",
                   static_cast<unsigned long>(client->GetId()), peer.empty() ? "an unknown peer" : peer.c_str(),
                   static_cast<unsigned long>(failures));
        WaitBeforeRefusal(client, delay);
    }
    return cmd.Put(Field::kLoginStatus, loginStatus) && cmd.Ok();
}

// Ends early when the server stops or the connection is closed to make room
// for a newer one, so that a closed connection keeps no thread.
void ZOR_KorvellServer::WaitBeforeRefusal(ZOR_Client* client, uint32_t delay) {
    constexpr uint32_t kSlice = 100;
    for (uint32_t left = delay; left > 0 && !GetStopEvent()->IsSet();) {
        uint32_t slice = left < kSlice ? left : kSlice;
        if (client->WaitShutdown(slice) == 1) return;
        left -= slice;
    }
}

int ZOR_KorvellServer::GetStatus(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t status = 0;
    ZOR_KorvellCommand cmd(Command::kGetStatus, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetStatus(&status)) return 0;
    return cmd.Put(Field::kStatus, status) && cmd.Ok();
}

int ZOR_KorvellServer::GetStatusObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_ConfigObj* statusObj = nullptr;
    ZOR_KorvellCommand cmd(Command::kGetStatusObj, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetStatusObj(&statusObj)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedStatusObj(statusObj);
    return cmd.Attach(Field::kStatusObj, ownedStatusObj.release()) && cmd.Ok();
}

int ZOR_KorvellServer::GetServerInfo(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    char hostName[ZOR_NAME_SIZE] = "";
    char version[ZOR_NAME_SIZE] = "";
    ZOR_KorvellCommand cmd(Command::kGetServerInfo, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetServerInfo(hostName, version)) return 0;
    return cmd.Put(Field::kHostName, hostName) && cmd.Put(Field::kVersion, version) && cmd.Ok();
}

int ZOR_KorvellServer::GetProductConfig(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_ConfigObj* config = nullptr;
    ZOR_KorvellCommand cmd(Command::kGetProductConfig, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetProductConfig(&config)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedConfig(config);
    return cmd.Attach(Field::kConfig, ownedConfig.release()) && cmd.Ok();
}

int ZOR_KorvellServer::SetProductConfig(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_ConfigObj* config = nullptr;
    ZOR_KorvellCommand cmd(Command::kSetProductConfig, request, reply);
    if (!cmd.Get(Field::kConfig, &config)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->SetProductConfig(config)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::GetUserConfig(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_ConfigObj* config = nullptr;
    ZOR_KorvellCommand cmd(Command::kGetUserConfig, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetUserConfig(&config)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedConfig(config);
    return cmd.Attach(Field::kConfig, ownedConfig.release()) && cmd.Ok();
}

int ZOR_KorvellServer::SetUserConfig(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_ConfigObj* config = nullptr;
    ZOR_KorvellCommand cmd(Command::kSetUserConfig, request, reply);
    if (!cmd.Get(Field::kConfig, &config)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->SetUserConfig(config)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::GetMonitorCount(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t monitorCount = 0;
    ZOR_KorvellCommand cmd(Command::kGetMonitorCount, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetMonitorCount(&monitorCount)) return 0;
    return cmd.Put(Field::kMonitorCount, monitorCount) && cmd.Ok();
}

int ZOR_KorvellServer::GetMonitorStatusList(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_ConfigObj* monitorStatusListObj = nullptr;
    ZOR_KorvellCommand cmd(Command::kGetMonitorStatusList, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetMonitorStatusList(&monitorStatusListObj)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedMonitorStatusListObj(monitorStatusListObj);
    return cmd.Attach(Field::kMonitorStatusListObj, ownedMonitorStatusListObj.release()) && cmd.Ok();
}

int ZOR_KorvellServer::GetMonitorInfo(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t index = 0;
    char monitorName[ZOR_NAME_SIZE] = "";
    uint32_t type = 0;
    uint32_t enabled = 0;
    ZOR_KorvellCommand cmd(Command::kGetMonitorInfo, request, reply);
    if (!cmd.Get(Field::kIndex, &index)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetMonitorInfo(index, monitorName, &type, &enabled)) return 0;
    return cmd.Put(Field::kMonitorName, monitorName) && cmd.Put(Field::kType, type) &&
           cmd.Put(Field::kEnabled, enabled) && cmd.Ok();
}

int ZOR_KorvellServer::IsMonitorExists(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string monitorName;
    uint32_t status = 0;
    uint32_t type = 0;
    uint32_t enabled = 0;
    ZOR_KorvellCommand cmd(Command::kIsMonitorExists, request, reply);
    if (!cmd.Get(Field::kMonitorName, &monitorName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->IsMonitorExists(monitorName.c_str(), &status, &type, &enabled)) return 0;
    return cmd.Put(Field::kStatus, status) && cmd.Put(Field::kType, type) && cmd.Put(Field::kEnabled, enabled) &&
           cmd.Ok();
}

int ZOR_KorvellServer::AddDefaultMonitors(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t monitorCount = 0;
    ZOR_KorvellCommand cmd(Command::kAddDefaultMonitors, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->AddDefaultMonitors(&monitorCount)) return 0;
    return cmd.Put(Field::kMonitorCount, monitorCount) && cmd.Ok();
}

int ZOR_KorvellServer::AddMonitorObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string monitorName;
    ZOR_ConfigObj* monitorObj = nullptr;
    uint32_t monitorId = 0;
    ZOR_KorvellCommand cmd(Command::kAddMonitorObj, request, reply);
    if (!cmd.Get(Field::kMonitorName, &monitorName) || !cmd.Get(Field::kMonitorObj, &monitorObj)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->AddMonitorObj(monitorName.c_str(), monitorObj, &monitorId)) return 0;
    return cmd.Put(Field::kMonitorId, monitorId) && cmd.Ok();
}

int ZOR_KorvellServer::GetMonitorObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string monitorName;
    ZOR_ConfigObj* monitorObj = nullptr;
    ZOR_KorvellCommand cmd(Command::kGetMonitorObj, request, reply);
    if (!cmd.Get(Field::kMonitorName, &monitorName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetMonitorObj(monitorName.c_str(), &monitorObj)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedMonitorObj(monitorObj);
    return cmd.Attach(Field::kMonitorObj, ownedMonitorObj.release()) && cmd.Ok();
}

int ZOR_KorvellServer::SetMonitorObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string monitorName;
    ZOR_ConfigObj* monitorObj = nullptr;
    ZOR_KorvellCommand cmd(Command::kSetMonitorObj, request, reply);
    if (!cmd.Get(Field::kMonitorName, &monitorName) || !cmd.Get(Field::kMonitorObj, &monitorObj)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->SetMonitorObj(monitorName.c_str(), monitorObj)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::CopyMonitor(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string monitorName;
    std::string copyName;
    ZOR_KorvellCommand cmd(Command::kCopyMonitor, request, reply);
    if (!cmd.Get(Field::kMonitorName, &monitorName) || !cmd.Get(Field::kCopyName, &copyName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->CopyMonitor(monitorName.c_str(), copyName.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::RenameMonitor(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string monitorName;
    std::string newName;
    ZOR_KorvellCommand cmd(Command::kRenameMonitor, request, reply);
    if (!cmd.Get(Field::kMonitorName, &monitorName) || !cmd.Get(Field::kNewName, &newName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->RenameMonitor(monitorName.c_str(), newName.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::EnableMonitor(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string monitorName;
    uint32_t status = 0;
    ZOR_KorvellCommand cmd(Command::kEnableMonitor, request, reply);
    if (!cmd.Get(Field::kMonitorName, &monitorName) || !cmd.Get(Field::kStatus, &status)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->EnableMonitor(monitorName.c_str(), status)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DeleteMonitor(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string monitorName;
    ZOR_KorvellCommand cmd(Command::kDeleteMonitor, request, reply);
    if (!cmd.Get(Field::kMonitorName, &monitorName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DeleteMonitor(monitorName.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::EnableAllMonitors(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd(Command::kEnableAllMonitors, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->EnableAllMonitors()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DisableAllMonitors(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd(Command::kDisableAllMonitors, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DisableAllMonitors()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DeleteAllMonitors(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd(Command::kDeleteAllMonitors, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DeleteAllMonitors()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::CreateJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t taskCount = 0;
    std::string testName;
    std::string operationName;
    uint32_t jobId = 0;
    ZOR_KorvellCommand cmd(Command::kCreateJob, request, reply);
    if (!cmd.Get(Field::kTaskCount, &taskCount) || !cmd.Get(Field::kTestName, &testName) ||
        !cmd.Get(Field::kOperationName, &operationName))
        return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->CreateJob(taskCount, testName.c_str(), operationName.c_str(), &jobId)) return 0;
    return cmd.Put(Field::kJobId, jobId) && cmd.Ok();
}

int ZOR_KorvellServer::GetJobStatus(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t jobId = 0;
    uint32_t totalTasks = 0;
    uint32_t completedTasks = 0;
    uint32_t errorTasks = 0;
    ZOR_KorvellCommand cmd(Command::kGetJobStatus, request, reply);
    if (!cmd.Get(Field::kJobId, &jobId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetJobStatus(jobId, &totalTasks, &completedTasks, &errorTasks)) return 0;
    return cmd.Put(Field::kTotalTasks, totalTasks) && cmd.Put(Field::kCompletedTasks, completedTasks) &&
           cmd.Put(Field::kErrorTasks, errorTasks) && cmd.Ok();
}

int ZOR_KorvellServer::DeleteJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t jobId = 0;
    ZOR_KorvellCommand cmd(Command::kDeleteJob, request, reply);
    if (!cmd.Get(Field::kJobId, &jobId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DeleteJob(jobId)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::StartTask(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string monitorName;
    uint32_t mode = 0;
    uint32_t jobId = 0;
    uint32_t taskId = 0;
    ZOR_KorvellCommand cmd(Command::kStartTask, request, reply);
    if (!cmd.Get(Field::kMonitorName, &monitorName) || !cmd.Get(Field::kMode, &mode) || !cmd.Get(Field::kJobId, &jobId))
        return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->StartTask(monitorName.c_str(), mode, jobId, &taskId)) return 0;
    return cmd.Put(Field::kTaskId, taskId) && cmd.Ok();
}

int ZOR_KorvellServer::GetTaskStatus(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t taskId = 0;
    uint32_t status = 0;
    char statusString[ZOR_NAME_SIZE] = "";
    char progressString[ZOR_NAME_SIZE] = "";
    ZOR_KorvellCommand cmd(Command::kGetTaskStatus, request, reply);
    if (!cmd.Get(Field::kTaskId, &taskId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetTaskStatus(taskId, &status, statusString, progressString)) return 0;
    return cmd.Put(Field::kStatus, status) && cmd.Put(Field::kStatusString, statusString) &&
           cmd.Put(Field::kProgressString, progressString) && cmd.Ok();
}

int ZOR_KorvellServer::StopTask(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t taskId = 0;
    ZOR_KorvellCommand cmd(Command::kStopTask, request, reply);
    if (!cmd.Get(Field::kTaskId, &taskId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->StopTask(taskId)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::StopAllTasks(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd(Command::kStopAllTasks, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->StopAllTasks()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::GetTaskReportObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t taskId = 0;
    ZOR_ConfigObj* reportObj = nullptr;
    ZOR_KorvellCommand cmd(Command::kGetTaskReportObj, request, reply);
    if (!cmd.Get(Field::kTaskId, &taskId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetTaskReportObj(taskId, &reportObj)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedReportObj(reportObj);
    return cmd.Attach(Field::kReportObj, ownedReportObj.release()) && cmd.Ok();
}

int ZOR_KorvellServer::GetJobReportObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t jobId = 0;
    ZOR_ConfigObj* reportObj = nullptr;
    ZOR_KorvellCommand cmd(Command::kGetJobReportObj, request, reply);
    if (!cmd.Get(Field::kJobId, &jobId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetJobReportObj(jobId, &reportObj)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedReportObj(reportObj);
    return cmd.Attach(Field::kReportObj, ownedReportObj.release()) && cmd.Ok();
}

int ZOR_KorvellServer::GetPeriodicJobCount(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t count = 0;
    ZOR_KorvellCommand cmd(Command::kGetPeriodicJobCount, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetPeriodicJobCount(&count)) return 0;
    return cmd.Put(Field::kCount, count) && cmd.Ok();
}

int ZOR_KorvellServer::GetPeriodicJobInfo(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t index = 0;
    char jobName[ZOR_NAME_SIZE] = "";
    uint32_t jobId = 0;
    uint32_t monitorCount = 0;
    char statusString[ZOR_NAME_SIZE] = "";
    ZOR_KorvellCommand cmd(Command::kGetPeriodicJobInfo, request, reply);
    if (!cmd.Get(Field::kIndex, &index)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetPeriodicJobInfo(index, jobName, &jobId, &monitorCount, statusString)) return 0;
    return cmd.Put(Field::kJobName, jobName) && cmd.Put(Field::kJobId, jobId) &&
           cmd.Put(Field::kMonitorCount, monitorCount) && cmd.Put(Field::kStatusString, statusString) && cmd.Ok();
}

int ZOR_KorvellServer::GetPeriodicJobSetup(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    uint32_t timeUnits = 0;
    uint32_t timeValue = 0;
    uint32_t dayOfWeek = 0;
    char timeOfDay[ZOR_NAME_SIZE] = "";
    ZOR_KorvellCommand cmd(Command::kGetPeriodicJobSetup, request, reply);
    if (!cmd.Get(Field::kJobName, &jobName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetPeriodicJobSetup(jobName.c_str(), &timeUnits, &timeValue, &dayOfWeek, timeOfDay)) return 0;
    return cmd.Put(Field::kTimeUnits, timeUnits) && cmd.Put(Field::kTimeValue, timeValue) &&
           cmd.Put(Field::kDayOfWeek, dayOfWeek) && cmd.Put(Field::kTimeOfDay, timeOfDay) && cmd.Ok();
}

int ZOR_KorvellServer::IsPeriodicJobExists(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    uint32_t status = 0;
    uint32_t enabled = 0;
    ZOR_KorvellCommand cmd(Command::kIsPeriodicJobExists, request, reply);
    if (!cmd.Get(Field::kJobName, &jobName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->IsPeriodicJobExists(jobName.c_str(), &status, &enabled)) return 0;
    return cmd.Put(Field::kStatus, status) && cmd.Put(Field::kEnabled, enabled) && cmd.Ok();
}

int ZOR_KorvellServer::GetPeriodicJobMonitors(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    ZOR_ConfigObj* monitorsObj = nullptr;
    ZOR_KorvellCommand cmd(Command::kGetPeriodicJobMonitors, request, reply);
    if (!cmd.Get(Field::kJobName, &jobName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetPeriodicJobMonitors(jobName.c_str(), &monitorsObj)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedMonitorsObj(monitorsObj);
    return cmd.Attach(Field::kMonitorsObj, ownedMonitorsObj.release()) && cmd.Ok();
}

int ZOR_KorvellServer::GetPeriodicJobObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    ZOR_ConfigObj* jobObj = nullptr;
    ZOR_KorvellCommand cmd(Command::kGetPeriodicJobObj, request, reply);
    if (!cmd.Get(Field::kJobName, &jobName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetPeriodicJobObj(jobName.c_str(), &jobObj)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedJobObj(jobObj);
    return cmd.Attach(Field::kJobObj, ownedJobObj.release()) && cmd.Ok();
}

int ZOR_KorvellServer::SetPeriodicJobObj(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    ZOR_ConfigObj* jobObj = nullptr;
    ZOR_KorvellCommand cmd(Command::kSetPeriodicJobObj, request, reply);
    if (!cmd.Get(Field::kJobName, &jobName) || !cmd.Get(Field::kJobObj, &jobObj)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->SetPeriodicJobObj(jobName.c_str(), jobObj)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::AddPeriodicJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    uint32_t jobId = 0;
    ZOR_KorvellCommand cmd(Command::kAddPeriodicJob, request, reply);
    if (!cmd.Get(Field::kJobName, &jobName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->AddPeriodicJob(jobName.c_str(), &jobId)) return 0;
    return cmd.Put(Field::kJobId, jobId) && cmd.Ok();
}

int ZOR_KorvellServer::SetupPeriodicJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    uint32_t timeUnits = 0;
    uint32_t timeValue = 0;
    uint32_t dayOfWeek = 0;
    std::string timeOfDay;
    ZOR_KorvellCommand cmd(Command::kSetupPeriodicJob, request, reply);
    if (!cmd.Get(Field::kJobName, &jobName) || !cmd.Get(Field::kTimeUnits, &timeUnits) ||
        !cmd.Get(Field::kTimeValue, &timeValue) || !cmd.Get(Field::kDayOfWeek, &dayOfWeek) ||
        !cmd.Get(Field::kTimeOfDay, &timeOfDay))
        return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->SetupPeriodicJob(jobName.c_str(), timeUnits, timeValue, dayOfWeek, timeOfDay.c_str()))
        return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::PeriodicJobAddMonitor(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    std::string monitorName;
    ZOR_KorvellCommand cmd(Command::kPeriodicJobAddMonitor, request, reply);
    if (!cmd.Get(Field::kJobName, &jobName) || !cmd.Get(Field::kMonitorName, &monitorName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->PeriodicJobAddMonitor(jobName.c_str(), monitorName.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::PeriodicJobDeleteMonitor(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    std::string monitorName;
    ZOR_KorvellCommand cmd(Command::kPeriodicJobDeleteMonitor, request, reply);
    if (!cmd.Get(Field::kJobName, &jobName) || !cmd.Get(Field::kMonitorName, &monitorName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->PeriodicJobDeleteMonitor(jobName.c_str(), monitorName.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::PeriodicJobDeleteAllMonitors(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    ZOR_KorvellCommand cmd(Command::kPeriodicJobDeleteAllMonitors, request, reply);
    if (!cmd.Get(Field::kJobName, &jobName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->PeriodicJobDeleteAllMonitors(jobName.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::EnablePeriodicJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    ZOR_KorvellCommand cmd(Command::kEnablePeriodicJob, request, reply);
    if (!cmd.Get(Field::kJobName, &jobName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->EnablePeriodicJob(jobName.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DisablePeriodicJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    ZOR_KorvellCommand cmd(Command::kDisablePeriodicJob, request, reply);
    if (!cmd.Get(Field::kJobName, &jobName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DisablePeriodicJob(jobName.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::EnableAllPeriodicJobs(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd(Command::kEnableAllPeriodicJobs, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->EnableAllPeriodicJobs()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DisableAllPeriodicJobs(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd(Command::kDisableAllPeriodicJobs, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DisableAllPeriodicJobs()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DeletePeriodicJob(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    std::string jobName;
    ZOR_KorvellCommand cmd(Command::kDeletePeriodicJob, request, reply);
    if (!cmd.Get(Field::kJobName, &jobName)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DeletePeriodicJob(jobName.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DeleteAllPeriodicJobs(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd(Command::kDeleteAllPeriodicJobs, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DeleteAllPeriodicJobs()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::GetActionCount(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t count = 0;
    ZOR_KorvellCommand cmd(Command::kGetActionCount, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetActionCount(&count)) return 0;
    return cmd.Put(Field::kCount, count) && cmd.Ok();
}

int ZOR_KorvellServer::GetActionInfo(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t index = 0;
    uint32_t id = 0;
    uint32_t type = 0;
    uint32_t trigger = 0;
    uint32_t enabled = 0;
    char value[ZOR_NAME_SIZE] = "";
    ZOR_KorvellCommand cmd(Command::kGetActionInfo, request, reply);
    if (!cmd.Get(Field::kIndex, &index)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetActionInfo(index, &id, &type, &trigger, &enabled, value)) return 0;
    return cmd.Put(Field::kId, id) && cmd.Put(Field::kType, type) && cmd.Put(Field::kTrigger, trigger) &&
           cmd.Put(Field::kEnabled, enabled) && cmd.Put(Field::kValue, value) && cmd.Ok();
}

int ZOR_KorvellServer::IsActionExists(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t actionId = 0;
    uint32_t status = 0;
    uint32_t enabled = 0;
    ZOR_KorvellCommand cmd(Command::kIsActionExists, request, reply);
    if (!cmd.Get(Field::kActionId, &actionId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->IsActionExists(actionId, &status, &enabled)) return 0;
    return cmd.Put(Field::kStatus, status) && cmd.Put(Field::kEnabled, enabled) && cmd.Ok();
}

int ZOR_KorvellServer::AddAction(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t actionType = 0;
    uint32_t actionTrigger = 0;
    std::string actionValue;
    uint32_t actionId = 0;
    ZOR_KorvellCommand cmd(Command::kAddAction, request, reply);
    if (!cmd.Get(Field::kActionType, &actionType) || !cmd.Get(Field::kActionTrigger, &actionTrigger) ||
        !cmd.Get(Field::kActionValue, &actionValue))
        return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->AddAction(actionType, actionTrigger, actionValue.c_str(), &actionId)) return 0;
    return cmd.Put(Field::kActionId, actionId) && cmd.Ok();
}

int ZOR_KorvellServer::SetupAction(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t actionId = 0;
    uint32_t actionType = 0;
    uint32_t actionTrigger = 0;
    std::string actionValue;
    ZOR_KorvellCommand cmd(Command::kSetupAction, request, reply);
    if (!cmd.Get(Field::kActionId, &actionId) || !cmd.Get(Field::kActionType, &actionType) ||
        !cmd.Get(Field::kActionTrigger, &actionTrigger) || !cmd.Get(Field::kActionValue, &actionValue))
        return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->SetupAction(actionId, actionType, actionTrigger, actionValue.c_str())) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::EnableAction(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t actionId = 0;
    ZOR_KorvellCommand cmd(Command::kEnableAction, request, reply);
    if (!cmd.Get(Field::kActionId, &actionId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->EnableAction(actionId)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DisableAction(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t actionId = 0;
    ZOR_KorvellCommand cmd(Command::kDisableAction, request, reply);
    if (!cmd.Get(Field::kActionId, &actionId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DisableAction(actionId)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::EnableAllActions(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd(Command::kEnableAllActions, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->EnableAllActions()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DisableAllActions(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd(Command::kDisableAllActions, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DisableAllActions()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DeleteAction(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t actionId = 0;
    ZOR_KorvellCommand cmd(Command::kDeleteAction, request, reply);
    if (!cmd.Get(Field::kActionId, &actionId)) return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->DeleteAction(actionId)) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::DeleteAllActions(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd(Command::kDeleteAllActions, request, reply);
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
    ZOR_KorvellCommand cmd(Command::kSetupSmtpServer, request, reply);
    if (!cmd.Get(Field::kServerName, &serverName) || !cmd.Get(Field::kUserName, &userName) ||
        !cmd.GetSecret(Field::kPassword, &password) || !cmd.Get(Field::kSourceAddress, &sourceAddress) ||
        !cmd.Get(Field::kPort, &port) || !cmd.Get(Field::kConnectMode, &connectMode) ||
        !cmd.Get(Field::kSecureConnect, &secureConnect) || !cmd.Get(Field::kDoLogin, &doLogin) ||
        !cmd.Get(Field::kDoVerify, &doVerify))
        return 0;
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->SetupSmtpServer(serverName.c_str(), userName.c_str(), password.c_str(), sourceAddress.c_str(),
                                          port, connectMode, secureConnect, doLogin, doVerify, &status))
        return 0;
    const char* reason = status == 1 ? "" : agent->GetSmtpSetupReason();
    if (reason && *reason && !cmd.Put(Field::kReason, reason)) return 0;
    return cmd.Put(Field::kStatus, status) && cmd.Ok();
}

int ZOR_KorvellServer::GetSmtpServerSetup(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_ConfigObj* configObj = nullptr;
    ZOR_KorvellCommand cmd(Command::kGetSmtpServerSetup, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->GetSmtpServerSetup(&configObj)) return 0;
    std::unique_ptr<ZOR_ConfigObj> ownedConfigObj(configObj);
    return cmd.Attach(Field::kConfigObj, ownedConfigObj.release()) && cmd.Ok();
}

int ZOR_KorvellServer::TestSmtpServer(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    uint32_t status = 0;
    ZOR_KorvellCommand cmd(Command::kTestSmtpServer, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->TestSmtpServer(&status)) return 0;
    return cmd.Put(Field::kStatus, status) && cmd.Ok();
}

int ZOR_KorvellServer::StopServer(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd(Command::kStopServer, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->StopServer()) return 0;
    return cmd.Ok();
}

int ZOR_KorvellServer::Suspend(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) {
    ZOR_KorvellCommand cmd(Command::kSuspend, request, reply);
    ZOR_VirtualKorvell* agent = GetAgent(client);
    if (!agent || !agent->Suspend()) return 0;
    return cmd.Ok();
}
