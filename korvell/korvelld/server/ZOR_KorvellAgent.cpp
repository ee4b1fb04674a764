#include "server/ZOR_KorvellAgent.h"
#include <unistd.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include "base/libixo.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "core/ZOR_Sync.h"
#include "crypto/ZOR_Secret.h"
#include "engine/ZOR_KvlTask.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "log/ZOR_DebugLog.h"
#include "model/ZOR_KvlAction.h"
#include "model/ZOR_KvlActionList.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlFieldCheck.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorFactory.h"
#include "model/ZOR_KvlMonitorList.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "model/ZOR_KvlPeriodicJobs.h"
#include "net/ZOR_SmtpClient.h"
#include "net/ZOR_SmtpMessage.h"
#include "server/ZOR_KorvellCtrl.h"
#include "server/ZOR_KvlUserChange.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

constexpr uint32_t kTextSize = ZOR_NAME_SIZE;

std::string LocalHostName() {
    char buf[ZOR_NAME_SIZE] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return "";
    return buf;
}

// Into a reply buffer of kTextSize bytes.
void CopyText(char* dst, const char* src) {
    if (!dst) return;
    snprintf(dst, kTextSize, "%s", src ? src : "");
}

const char* ModeWord(uint32_t mode) {
    if (mode == KVL_TASK_LEARN) return "LEARN";
    if (mode == KVL_TASK_VERIFY) return "VERIFY";
    return "INV";
}

long AsLong(uint32_t value) { return static_cast<long>(value); }
unsigned long AsULong(uint32_t value) { return static_cast<unsigned long>(value); }

ZOR_ConfigObj* NewObject(const char* name) { return new (std::nothrow) ZOR_ConfigObj(name); }

// Shown in place of a stored SMTP password.
constexpr const char* kSmtpPasswordMask = "********";

const char* SmtpConnectModeText(uint32_t mode) {
    if (mode == ZOR_SMTP_TLS_IF_AVAILABLE) return "TLS, If Available";
    if (mode == ZOR_SMTP_TLS) return "TLS";
    if (mode == ZOR_SMTP_SSL) return "SSL";
    return "INV";
}

// A value the field check refused: its message under the method's name, and 0.
int Refused(const char* method, const std::string& message) {
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::%s: %s", method, message.c_str());
    return 0;
}

// A new monitor name must be kept whole: not empty, not cut, no control characters.
int CheckNewMonitorName(const char* method, const char* name) {
    std::string message;
    if (ZOR_KvlFieldCheck::Name("Monitor", name ? name : "", &message)) return 1;
    return Refused(method, message);
}

// A task whose run has ended but which the task manager has not completed
// yet: its report is not in its job's report, so it still counts as running.
// The caller holds the task-manager lock.
bool IsEnding(ZOR_KvlTask* task) { return task->IsActive() && task->GetStatus() != ZOR_STATUS_RUNNING; }

}  // namespace

ZOR_KorvellAgent::ZOR_KorvellAgent(ZOR_IxoConfig* productConfig, ZOR_KvlConfigUser* userConfig,
                                   ZOR_DebugLog* debugLog, ZOR_Event* stopEvent, ZOR_KorvellServer* server,
                                   ZOR_KorvellCtrl* controller)
    : m_productConfig(productConfig),
      m_userConfig(userConfig),
      m_debugLog(debugLog),
      m_stopEvent(stopEvent),
      m_server(server),
      m_controller(controller),
      m_taskManager(controller ? controller->GetTaskManager() : nullptr) {
    if (m_productConfig && m_userConfig && m_debugLog && m_stopEvent && m_controller && m_taskManager) m_valid = 1;
}

ZOR_KorvellAgent::~ZOR_KorvellAgent() {
    if (!m_userName.empty() && !m_hostName.empty())
        Log("%s@%s - Disconnected", m_userName.c_str(), m_hostName.c_str());
}

int ZOR_KorvellAgent::IsAgent() { return 1; }

void ZOR_KorvellAgent::Log(const char* format, ...) {
    std::vector<char> text(kMaxLogLine + 1);
    int used = snprintf(text.data(), text.size(), "AGENT:%ld - ", AsLong(m_clientId));
    if (used < 0) return;
    va_list args;
    va_start(args, format);
    vsnprintf(text.data() + used, text.size() - static_cast<size_t>(used), format, args);
    va_end(args);
    ZOR_REPORT(ZOR_LEVEL_INFO, "%s", text.data());
}

int ZOR_KorvellAgent::CheckLogin() {
    if (m_loggedIn) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Korvell Server authentication failed.");
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Please, login with a valid user name and password.");
    return 0;
}

// ---------------------------------------------------------------- session

int ZOR_KorvellAgent::GetDebugLog(uint32_t lastMessageId, uint32_t count, uint32_t* logSessionId,
                                  ZOR_ConfigObj** debugLogObj) {
    if (!CheckLogin()) return 0;
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("DebugLog"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create debug log object");
        return 0;
    }
    if (!m_debugLog->Serialize(obj.get(), count, lastMessageId)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot serialize debug log.");
        return 0;
    }
    *logSessionId = m_debugLog->GetSessionId();
    *debugLogObj = obj.release();
    return 1;
}

int ZOR_KorvellAgent::ClearDebugLog() {
    if (!CheckLogin()) return 0;
    m_debugLog->Clear();
    Log("Clear Debug Log");
    return 1;
}

int ZOR_KorvellAgent::Login(const char* hostName, const char* userName, const char* password,
                            uint32_t* loginStatus) {
    m_loggedIn = 0;
    m_hostName.clear();
    m_userName.clear();
    int match;
    {
        auto lock = m_controller->LockUser();
        // Both compared in full, so the time taken tells nothing about either.
        int userOk = ZOR_SecretEqual(userName, m_userConfig->GetServerUserName());
        int passwordOk = ZOR_SecretEqual(password, m_userConfig->GetServerPassword());
        match = userOk & passwordOk;
    }
    if (!match) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Korvell Server authentication failed.");
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Please, login with a valid user name and password.");
        *loginStatus = 0;
        return 1;
    }
    m_hostName = (hostName ? hostName : "");
    m_userName = (userName ? userName : "");
    Log("%s@%s - Connected", m_userName.c_str(), m_hostName.c_str());
    m_loggedIn = 1;
    *loginStatus = 1;
    return 1;
}

int ZOR_KorvellAgent::GetStatus(uint32_t* status) {
    if (!CheckLogin()) return 0;
    *status = 1;
    return 1;
}

int ZOR_KorvellAgent::GetStatusObj(ZOR_ConfigObj** statusObj) {
    if (!CheckLogin()) return 0;
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("ServerStatus"));
    if (!obj) return 0;
    std::string host = LocalHostName();
    if (!obj->AddField("Status", "Ok") || !obj->AddField("Version", KVL_SERVER_VERSION) ||
        !obj->AddField("HostName", host.c_str()))
        return 0;
    *statusObj = obj.release();
    return 1;
}

int ZOR_KorvellAgent::GetServerInfo(char* hostName, char* version) {
    if (!CheckLogin()) return 0;
    CopyText(hostName, LocalHostName().c_str());
    CopyText(version, KVL_SERVER_VERSION);
    return 1;
}

int ZOR_KorvellAgent::GetProductConfig(ZOR_ConfigObj** config) {
    if (!CheckLogin()) return 0;
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("ProductConfig"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create config object");
        return 0;
    }
    if (!m_productConfig->Serialize(obj.get())) return 0;
    *config = obj.release();
    return 1;
}

int ZOR_KorvellAgent::SetProductConfig(ZOR_ConfigObj* config) {
    if (!CheckLogin()) return 0;
    if (!config || !m_productConfig->Deserialize(config)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot deserialize configuration object");
        return 0;
    }
    if (!m_productConfig->SaveConfig()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to save product configuration.");
        return 0;
    }
    Log("Product Configuration File Saved");
    return 1;
}

int ZOR_KorvellAgent::GetUserConfig(ZOR_ConfigObj** config) {
    if (!CheckLogin()) return 0;
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("UserConfig"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create config object");
        return 0;
    }
    auto lock = m_controller->LockUser();
    if (!m_userConfig->Serialize(obj.get())) return 0;
    *config = obj.release();
    return 1;
}

int ZOR_KorvellAgent::SetUserConfig(ZOR_ConfigObj* config) {
    if (!CheckLogin()) return 0;
    ZOR_KvlUserChange change(m_controller);
    if (!config || !m_userConfig->Deserialize(m_productConfig, config)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot deserialize configuration object");
        return 0;
    }
    if (!change.Save()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to save configuration.");
        return 0;
    }
    Log("User Configuration File Saved");
    return 1;
}

// ---------------------------------------------------------------- monitors

int ZOR_KorvellAgent::GetMonitorCount(uint32_t* monitorCount) {
    if (!CheckLogin()) return 0;
    auto lock = m_controller->LockUser();
    *monitorCount = m_userConfig->GetMonitorList()->Count();
    return 1;
}

int ZOR_KorvellAgent::AddMonitorStatus(ZOR_ConfigObj* list, ZOR_KvlMonitor* monitor) {
    ZOR_ConfigObj* entry = list->AddConfigObj(monitor->GetName());
    if (!entry) return 0;
    uint32_t lastTaskId = monitor->GetLastTaskId();
    ZOR_KvlTask* task = lastTaskId == ZOR_INVALID_ID ? nullptr : m_taskManager->FindTask(lastTaskId);
    if (!entry->AddField("Id", monitor->GetId()) || !entry->AddField("Name", monitor->GetName()) ||
        !entry->AddField("Type", monitor->GetType()) || !entry->AddField("LastTaskId", lastTaskId))
        return 0;
    if (!task) {
        return entry->AddField("TaskStatus", int32_t(ZOR_STATUS_STOPPED)) &&
               entry->AddField("TaskStatusString", "Not Verified") && entry->AddField("Changes", int32_t(0)) &&
               entry->AddField("Errors", int32_t(0));
    }
    char statusText[kTextSize] = "Running";
    uint32_t status = ZOR_STATUS_RUNNING;
    if (!IsEnding(task)) {
        status = task->GetStatus();
        task->BuildStatusString(statusText, sizeof statusText);
    }
    return entry->AddField("TaskStatus", status) && entry->AddField("TaskStatusString", statusText) &&
           entry->AddField("Changes", task->GetChangeCount()) && entry->AddField("Errors", task->GetErrorCount());
}

int ZOR_KorvellAgent::GetMonitorStatusList(ZOR_ConfigObj** monitorStatusListObj) {
    if (!CheckLogin()) return 0;
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("MonitorStatusList"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create monitor status list object");
        return 0;
    }
    auto tasks = m_taskManager->LockTasks();
    auto user = m_controller->LockUser();
    for (auto* it = m_userConfig->GetMonitorList()->head; it; it = it->next) {
        if (!AddMonitorStatus(obj.get(), it->item)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create monitor status object");
            return 0;
        }
    }
    *monitorStatusListObj = obj.release();
    return 1;
}

int ZOR_KorvellAgent::GetMonitorInfo(uint32_t index, char* monitorName, uint32_t* type, uint32_t* enabled) {
    if (!CheckLogin()) return 0;
    auto lock = m_controller->LockUser();
    ZOR_KvlMonitorList* list = m_userConfig->GetMonitorList();
    if (index >= list->Count()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid monitor index - %lu", AsULong(index));
        return 0;
    }
    ZOR_KvlMonitor* monitor = list->FindByPos(index)->item;
    CopyText(monitorName, monitor->GetName());
    *type = monitor->GetType();
    *enabled = static_cast<uint32_t>(monitor->IsEnabled());
    return 1;
}

int ZOR_KorvellAgent::IsMonitorExists(const char* monitorName, uint32_t* status, uint32_t* type,
                                      uint32_t* enabled) {
    if (!CheckLogin()) return 0;
    auto lock = m_controller->LockUser();
    ZOR_KvlMonitor* monitor = nullptr;
    if (!m_userConfig->GetMonitorList()->GetMonitor(monitorName, &monitor)) {
        *status = 0;
        *type = ZOR_INVALID_ID;
        *enabled = 0;
        return 1;
    }
    *status = 1;
    *type = monitor->GetType();
    *enabled = static_cast<uint32_t>(monitor->IsEnabled());
    return 1;
}

int ZOR_KorvellAgent::AddDefaultMonitors(uint32_t* monitorCount) {
    if (!CheckLogin()) return 0;
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlMonitorList* list = m_userConfig->GetMonitorList();
    if (list->Count() != 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR,
                   "ZOR_KorvellAgent::AddDefaultMonitors: clear configuration before adding default monitors");
        return 0;
    }
    Log("Add Default Monitors");
    return change.Save(list->AddDefaultMonitors(monitorCount));
}

int ZOR_KorvellAgent::AddMonitorObj(const char* monitorName, ZOR_ConfigObj* monitorObj, uint32_t* monitorId) {
    if (!CheckLogin()) return 0;
    if (!CheckNewMonitorName("AddMonitorObj", monitorName)) return 0;
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlMonitorList* list = m_userConfig->GetMonitorList();
    if (list->IsMonitorExists(monitorName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::AddMonitor: Duplicate monitor name - %s", monitorName);
        return 0;
    }
    uint32_t type = ZOR_INVALID_ID;
    if (!monitorObj || !monitorObj->GetField("Type", &type)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::AddMonitor: Cannot get monitor type");
        return 0;
    }
    ZOR_KvlMonitorFactory factory;
    std::unique_ptr<ZOR_KvlMonitor> monitor(factory.CreateMonitor(type));
    if (!monitor) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::AddMonitorObj: cannot create monitor object");
        return 0;
    }
    if (!monitor->Deserialize(monitorObj)) return 0;
    monitor->SetName(monitorName);
    uint32_t id = ZOR_INVALID_ID;
    if (!list->AddMonitor(monitor.get(), &id)) return 0;
    monitor.release();
    Log("Add monitor - %s", monitorName);
    *monitorId = id;
    return change.Save(1);
}

int ZOR_KorvellAgent::GetMonitorObj(const char* monitorName, ZOR_ConfigObj** monitorObj) {
    if (!CheckLogin()) return 0;
    auto lock = m_controller->LockUser();
    ZOR_KvlMonitor* monitor = nullptr;
    if (!m_userConfig->GetMonitorList()->GetMonitor(monitorName, &monitor)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetMonitor: Invalid monitor name - %s", monitorName);
        return 0;
    }
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("MonitorObj"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetMonitor: Cannot create monitor object");
        return 0;
    }
    if (!monitor->Serialize(obj.get())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetMonitor: Cannot serialize monitor object");
        return 0;
    }
    *monitorObj = obj.release();
    return 1;
}

int ZOR_KorvellAgent::SetMonitorObj(const char* monitorName, ZOR_ConfigObj* monitorObj) {
    if (!CheckLogin()) return 0;
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlMonitor* monitor = nullptr;
    if (!m_userConfig->GetMonitorList()->GetMonitor(monitorName, &monitor)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetMonitor: Invalid monitor name - %s", monitorName);
        return 0;
    }
    uint32_t type = ZOR_INVALID_ID;
    if (!monitorObj || !monitorObj->GetField("Type", &type)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetMonitor: Cannot get monitor type");
        return 0;
    }
    if (type != monitor->GetType()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetMonitor: monitor type mismatch: expected %ld, actual %ld",
                   AsLong(monitor->GetType()), AsLong(type));
        return 0;
    }
    // Read into a copy first, so that a refused object leaves the monitor as it was.
    std::unique_ptr<ZOR_KvlMonitor> edited(monitor->Clone());
    if (!edited || !edited->Deserialize(monitorObj)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetMonitor: Cannot deserialize monitor");
        return 0;
    }
    edited->SetId(monitor->GetId());
    edited->SetName(monitorName);
    if (!monitor->SetContent(edited.get())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetMonitor: Cannot deserialize monitor");
        return 0;
    }
    return change.Save(1);
}

int ZOR_KorvellAgent::CopyMonitor(const char* monitorName, const char* copyName) {
    if (!CheckLogin()) return 0;
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlMonitorList* list = m_userConfig->GetMonitorList();
    if (!list->IsMonitorExists(monitorName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::CopyMonitor: invalid monitor name - %s", monitorName);
        return 0;
    }
    if (list->IsMonitorExists(copyName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::CopyMonitor: duplicate monitor name - %s", copyName);
        return 0;
    }
    if (!CheckNewMonitorName("CopyMonitor", copyName)) return 0;
    return change.Save(list->CopyMonitor(monitorName, copyName));
}

int ZOR_KorvellAgent::RenameMonitor(const char* monitorName, const char* newName) {
    if (!CheckLogin()) return 0;
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlMonitorList* list = m_userConfig->GetMonitorList();
    if (!list->IsMonitorExists(monitorName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::RenameMonitor: invalid monitor name - %s", monitorName);
        return 0;
    }
    if (list->IsMonitorExists(newName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::RenameMonitor: duplicate monitor name - %s", newName);
        return 0;
    }
    if (!CheckNewMonitorName("RenameMonitor", newName)) return 0;
    return change.Save(list->RenameMonitor(monitorName, newName));
}

int ZOR_KorvellAgent::EnableMonitor(const char* monitorName, uint32_t status) {
    if (!CheckLogin()) return 0;
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlMonitor* monitor = nullptr;
    if (!m_userConfig->GetMonitorList()->GetMonitor(monitorName, &monitor)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::EnableMonitor: Invalid monitor name - %s", monitorName);
        return 0;
    }
    monitor->SetEnabled(static_cast<int>(status));
    Log("%s - set monitor status - %ld", monitorName, AsLong(status));
    return change.Save(1);
}

void ZOR_KorvellAgent::DeleteMonitorTasks(uint32_t monitorId) {
    // The result is not used: the monitor goes either way.
    m_taskManager->DeleteMonitor(m_clientId, monitorId);
}

int ZOR_KorvellAgent::DeleteMonitor(const char* monitorName) {
    if (!CheckLogin()) return 0;
    uint32_t monitorId = ZOR_INVALID_ID;
    {
        auto lock = m_controller->LockUser();
        ZOR_KvlMonitor* monitor = nullptr;
        if (!m_userConfig->GetMonitorList()->GetMonitor(monitorName, &monitor)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::DeleteMonitor: invalid monitor name - %s", monitorName);
            return 0;
        }
        monitorId = monitor->GetId();
    }
    DeleteMonitorTasks(monitorId);
    ZOR_KvlUserChange change(m_controller);
    if (!m_userConfig->GetMonitorList()->DeleteMonitor(monitorName)) return 0;
    Log("Delete monitor - %s", monitorName);
    return change.Save(1);
}

int ZOR_KorvellAgent::EnableAllMonitors() {
    if (!CheckLogin()) return 0;
    ZOR_KvlUserChange change(m_controller);
    Log("Enable All Monitors");
    for (auto* it = m_userConfig->GetMonitorList()->head; it; it = it->next) it->item->SetEnabled(1);
    return change.Save(1);
}

int ZOR_KorvellAgent::DisableAllMonitors() {
    if (!CheckLogin()) return 0;
    ZOR_KvlUserChange change(m_controller);
    Log("Disable All Monitors");
    for (auto* it = m_userConfig->GetMonitorList()->head; it; it = it->next) it->item->SetEnabled(0);
    return change.Save(1);
}

int ZOR_KorvellAgent::DeleteAllMonitors() {
    if (!CheckLogin()) return 0;
    Log("Delete all monitors");
    std::vector<uint32_t> ids;
    {
        auto lock = m_controller->LockUser();
        for (auto* it = m_userConfig->GetMonitorList()->head; it; it = it->next) ids.push_back(it->item->GetId());
    }
    for (uint32_t id : ids) DeleteMonitorTasks(id);
    ZOR_KvlUserChange change(m_controller);
    return change.Save(m_userConfig->GetMonitorList()->DeleteAll());
}

// ---------------------------------------------------------------- jobs, tasks and reports

int ZOR_KorvellAgent::CreateJob(uint32_t taskCount, const char* testName, const char* operationName,
                                uint32_t* jobId) {
    if (!CheckLogin()) return 0;
    uint32_t id = ZOR_INVALID_ID;
    if (!m_taskManager->CreateClientJob(m_clientId, taskCount, testName, operationName, &id)) return 0;
    Log("Create Job %ld (TaskCount=%ld)", AsLong(id), AsLong(taskCount));
    *jobId = id;
    return 1;
}

int ZOR_KorvellAgent::GetJobStatus(uint32_t jobId, uint32_t* totalTasks, uint32_t* completedTasks,
                                   uint32_t* errorTasks) {
    if (!CheckLogin()) return 0;
    return m_taskManager->GetJobStatus(jobId, totalTasks, completedTasks, errorTasks);
}

int ZOR_KorvellAgent::DeleteJob(uint32_t jobId) {
    if (!CheckLogin()) return 0;
    if (!m_taskManager->DeleteJob(jobId)) return 0;
    Log("Delete job - %ld", AsLong(jobId));
    return 1;
}

int ZOR_KorvellAgent::StartTask(const char* monitorName, uint32_t mode, uint32_t jobId, uint32_t* taskId) {
    if (!CheckLogin()) return 0;
    uint32_t monitorId = ZOR_INVALID_ID;
    uint32_t monitorType = ZOR_INVALID_ID;
    {
        auto lock = m_controller->LockUser();
        ZOR_KvlMonitor* monitor = nullptr;
        if (!m_userConfig->GetMonitorList()->GetMonitor(monitorName, &monitor)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::StartTask: Invalid monitor name - %s", monitorName);
            return 0;
        }
        monitorId = monitor->GetId();
        monitorType = monitor->GetType();
    }
    uint32_t id = ZOR_INVALID_ID;
    if (!m_taskManager->StartTask(m_clientId, monitorId, monitorType, mode, jobId, &id)) return 0;
    Log("Monitor '%s' start %s task %lu (JobId=%lu)", monitorName, ModeWord(mode), AsULong(id), AsULong(jobId));
    *taskId = id;
    return 1;
}

int ZOR_KorvellAgent::GetTaskStatus(uint32_t taskId, uint32_t* status, char* statusString, char* progressString) {
    if (!CheckLogin()) return 0;
    auto lock = m_taskManager->LockTasks();
    ZOR_KvlTask* task = m_taskManager->FindTask(taskId);
    if (!task) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid task id - %ld", AsLong(taskId));
        return 0;
    }
    CopyText(progressString, "");
    task->GetDescription(progressString, kTextSize);
    if (IsEnding(task)) {
        *status = ZOR_STATUS_RUNNING;
        CopyText(statusString, "Running");
        return 1;
    }
    *status = task->GetStatus();
    CopyText(statusString, "");
    task->BuildStatusString(statusString, kTextSize);
    // A failed task's progress is its reason: the first error its run logged.
    if (*status == ZOR_PROCESS_FAILED) snprintf(progressString, kTextSize, "%s", task->GetFailureReason().c_str());
    return 1;
}

int ZOR_KorvellAgent::StopTask(uint32_t taskId) {
    if (!CheckLogin()) return 0;
    return m_taskManager->StopTask(m_clientId, taskId);
}

int ZOR_KorvellAgent::StopAllTasks() {
    if (!CheckLogin()) return 0;
    return m_taskManager->StopAllTasks(m_clientId);
}

int ZOR_KorvellAgent::GetTaskReportObj(uint32_t taskId, ZOR_ConfigObj** reportObj) {
    if (!CheckLogin()) return 0;
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("ReportObj"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetTaskReportObj: Cannot create report config object");
        return 0;
    }
    if (!m_taskManager->GetTaskReport(m_clientId, taskId, obj.get())) return 0;
    *reportObj = obj.release();
    return 1;
}

int ZOR_KorvellAgent::GetJobReportObj(uint32_t jobId, ZOR_ConfigObj** reportObj) {
    if (!CheckLogin()) return 0;
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("ReportObj"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetJobReportObj: Cannot create report config object");
        return 0;
    }
    if (!m_taskManager->GetJobReport(m_clientId, jobId, obj.get())) return 0;
    *reportObj = obj.release();
    return 1;
}

// ---------------------------------------------------------------- periodic jobs

ZOR_KvlPeriodicJob* ZOR_KorvellAgent::FindPeriodicJob(const char* jobName) {
    ZOR_KvlPeriodicJob* job = nullptr;
    if (!m_userConfig->GetPeriodicJobs()->GetJob(jobName ? jobName : "", &job)) return nullptr;
    return job;
}

int ZOR_KorvellAgent::GetPeriodicJobCount(uint32_t* count) {
    if (!CheckLogin()) return 0;
    auto lock = m_controller->LockUser();
    *count = m_userConfig->GetPeriodicJobs()->Count();
    return 1;
}

int ZOR_KorvellAgent::GetPeriodicJobInfo(uint32_t index, char* jobName, uint32_t* jobId, uint32_t* monitorCount,
                                         char* statusString) {
    if (!CheckLogin()) return 0;
    auto lock = m_controller->LockUser();
    ZOR_KvlPeriodicJobs* jobs = m_userConfig->GetPeriodicJobs();
    if (index >= jobs->Count()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetPeriodicJobInfo: invalid periodic job index - %ld",
                   AsLong(index));
        return 0;
    }
    ZOR_KvlPeriodicJob* job = jobs->FindByPos(index)->item;
    char status[kTextSize] = {};
    // A failure leaves "NA" in the text and disables the job; the reply still goes.
    job->BuildStatusString(status, sizeof status);
    CopyText(jobName, job->GetJobName());
    *jobId = job->GetJobId();
    *monitorCount = job->GetMonitors()->GetFieldCount();
    CopyText(statusString, status);
    return 1;
}

int ZOR_KorvellAgent::GetPeriodicJobSetup(const char* jobName, uint32_t* timeUnits, uint32_t* timeValue,
                                          uint32_t* dayOfWeek, char* timeOfDay) {
    if (!CheckLogin()) return 0;
    CopyText(timeOfDay, "");
    auto lock = m_controller->LockUser();
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid periodic job name - %s", jobName);
        return 0;
    }
    *timeUnits = job->GetTimeUnits();
    *timeValue = job->GetTimeValue();
    *dayOfWeek = job->GetDayOfWeek();
    CopyText(timeOfDay, job->GetTimeOfDay());
    return 1;
}

int ZOR_KorvellAgent::IsPeriodicJobExists(const char* jobName, uint32_t* status, uint32_t* enabled) {
    if (!CheckLogin()) return 0;
    auto lock = m_controller->LockUser();
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    *status = job ? 1 : 0;
    *enabled = job ? static_cast<uint32_t>(job->IsEnabled() ? 1 : 0) : 0;
    return 1;
}

int ZOR_KorvellAgent::GetPeriodicJobMonitors(const char* jobName, ZOR_ConfigObj** monitorsObj) {
    if (!CheckLogin()) return 0;
    auto lock = m_controller->LockUser();
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetPeriodicJobMonitors: invalid periodic job name - %s",
                   jobName);
        return 0;
    }
    std::unique_ptr<ZOR_ConfigObj> copy(job->GetMonitors()->Duplicate());
    if (!copy) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetPeriodicJobMonitors: Cannot copy monitors object");
        return 0;
    }
    *monitorsObj = copy.release();
    return 1;
}

int ZOR_KorvellAgent::GetPeriodicJobObj(const char* jobName, ZOR_ConfigObj** jobObj) {
    if (!CheckLogin()) return 0;
    auto lock = m_controller->LockUser();
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetPeriodicJobObj: periodic job does not exist - %s", jobName);
        return 0;
    }
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("Job"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetPeriodicJobObj: cannot create periodic job config object");
        return 0;
    }
    if (!job->Serialize(obj.get())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetPeriodicJobObj: cannot serialize periodic job");
        return 0;
    }
    *jobObj = obj.release();
    return 1;
}

int ZOR_KorvellAgent::SetPeriodicJobObj(const char* jobName, ZOR_ConfigObj* jobObj) {
    if (!CheckLogin()) return 0;
    Log("Set periodic job - %s", jobName);
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetPeriodicJobObj: invalid periodic job name - %s", jobName);
        return 0;
    }
    // Read into a copy first, so that a refused object leaves the job as it was.
    std::unique_ptr<ZOR_KvlPeriodicJob> edited(job->Clone());
    if (!edited || !jobObj || !edited->Deserialize(jobObj)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetPeriodicJobObj: cannot deserialize periodic job");
        return 0;
    }
    edited->SetJobId(job->GetJobId());
    edited->SetJobName(jobName);
    std::string message;
    if (!ZOR_KvlFieldCheck::Schedule(edited->GetTimeUnits(), edited->GetTimeValue(), edited->GetDayOfWeek(),
                                     edited->GetTimeOfDay(), &message))
        return Refused("SetPeriodicJobObj", message);
    if (!job->SetContent(edited.get())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetPeriodicJobObj: cannot deserialize periodic job");
        return 0;
    }
    return change.Save(1);
}

int ZOR_KorvellAgent::AddPeriodicJob(const char* jobName, uint32_t* jobId) {
    if (!CheckLogin()) return 0;
    Log("Add periodic job - %s", jobName);
    std::string message;
    if (!ZOR_KvlFieldCheck::Name("Periodic job", jobName ? jobName : "", &message))
        return Refused("AddPeriodicJob", message);
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlPeriodicJob* job = nullptr;
    if (!m_userConfig->GetPeriodicJobs()->AddJob(jobName, &job) || !job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::AddPeriodicJob: cannot add periodic job");
        return 0;
    }
    *jobId = job->GetJobId();
    return change.Save(1);
}

int ZOR_KorvellAgent::SetupPeriodicJob(const char* jobName, uint32_t timeUnits, uint32_t timeValue,
                                       uint32_t dayOfWeek, const char* timeOfDay) {
    if (!CheckLogin()) return 0;
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetupPeriodicJob: invalid periodic job name - %s", jobName);
        return 0;
    }
    Log("Setup periodic job: %s, TU:%lu, TV:%lu, DOW:%lu, TOD:%s", jobName, AsULong(timeUnits), AsULong(timeValue),
        AsULong(dayOfWeek), timeOfDay);
    // A refused schedule leaves the job as it was.
    std::string message;
    if (!ZOR_KvlFieldCheck::Schedule(timeUnits, timeValue, dayOfWeek, timeOfDay ? timeOfDay : "", &message))
        return Refused("SetupPeriodicJob", message);
    job->SetTimeUnits(timeUnits);
    job->SetTimeValue(timeValue);
    job->SetDayOfWeek(dayOfWeek);
    job->SetTimeOfDay(timeOfDay);
    if (!job->Reset()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetupPeriodicJob: cannot reset periodic job - %s", jobName);
        return change.Save(0);
    }
    return change.Save(1);
}

int ZOR_KorvellAgent::PeriodicJobAddMonitor(const char* jobName, const char* monitorName) {
    if (!CheckLogin()) return 0;
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::PeriodicJobAddMonitor: invalid periodic job name - %s",
                   jobName);
        return 0;
    }
    Log("Add monitor '%s' to periodic job - %s", monitorName, jobName);
    if (!job->AddMonitor(monitorName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::PeriodicJobAddMonitor: cannot add monitor - %s", monitorName);
        return 0;
    }
    return change.Save(1);
}

int ZOR_KorvellAgent::PeriodicJobDeleteMonitor(const char* jobName, const char* monitorName) {
    if (!CheckLogin()) return 0;
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::PeriodicJobDeleteMonitor: invalid periodic job name - %s",
                   jobName);
        return 0;
    }
    Log("Delete monitor '%s' from periodic job - %s", monitorName, jobName);
    ZOR_ConfigObj* monitors = job->GetMonitors();
    if (monitors->IsFieldExists(monitorName)) monitors->DeleteField(monitorName);
    return change.Save(1);
}

int ZOR_KorvellAgent::PeriodicJobDeleteAllMonitors(const char* jobName) {
    if (!CheckLogin()) return 0;
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::PeriodicJobDeleteAllMonitors: invalid periodic job name - %s",
                   jobName);
        return 0;
    }
    Log("Delete all monitors from periodic job - %s", jobName);
    return change.Save(job->ClearAll());
}

int ZOR_KorvellAgent::EnablePeriodicJob(const char* jobName) {
    if (!CheckLogin()) return 0;
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::EnablePeriodicJob: invalid periodic job name - %s", jobName);
        return 0;
    }
    Log("Enable periodic job - %s", jobName);
    job->SetEnabled(1);
    if (!job->Reset()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::EnablePeriodicJob: cannot reset periodic job - %s", jobName);
        return change.Save(0);
    }
    return change.Save(1);
}

int ZOR_KorvellAgent::DisablePeriodicJob(const char* jobName) {
    if (!CheckLogin()) return 0;
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::DisablePeriodicJob: invalid periodic job name - %s", jobName);
        return 0;
    }
    Log("Disable periodic job - %s", jobName);
    job->SetEnabled(0);
    return change.Save(1);
}

int ZOR_KorvellAgent::EnableAllPeriodicJobs() {
    if (!CheckLogin()) return 0;
    Log("Enable all periodic jobs");
    ZOR_KvlUserChange change(m_controller);
    for (auto* it = m_userConfig->GetPeriodicJobs()->head; it; it = it->next) {
        ZOR_KvlPeriodicJob* job = it->item;
        job->SetEnabled(1);
        if (!job->Reset()) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::EnableAllPeriodicJobs: cannot reset periodic job - %s",
                       job->GetJobName());
            return change.Save(0);
        }
    }
    return change.Save(1);
}

int ZOR_KorvellAgent::DisableAllPeriodicJobs() {
    if (!CheckLogin()) return 0;
    Log("Disable all periodic jobs");
    ZOR_KvlUserChange change(m_controller);
    for (auto* it = m_userConfig->GetPeriodicJobs()->head; it; it = it->next) it->item->SetEnabled(0);
    return change.Save(1);
}

int ZOR_KorvellAgent::DeletePeriodicJob(const char* jobName) {
    if (!CheckLogin()) return 0;
    Log("Delete periodic job - %s", jobName);
    ZOR_KvlUserChange change(m_controller);
    return change.Save(m_userConfig->GetPeriodicJobs()->DeleteJob(jobName));
}

int ZOR_KorvellAgent::DeleteAllPeriodicJobs() {
    if (!CheckLogin()) return 0;
    Log("Delete all periodic jobs");
    ZOR_KvlUserChange change(m_controller);
    return change.Save(m_userConfig->GetPeriodicJobs()->ClearAll());
}

// ---------------------------------------------------------------- actions

ZOR_KvlAction* ZOR_KorvellAgent::FindAction(uint32_t actionId) {
    ZOR_KvlAction* action = nullptr;
    if (!m_userConfig->GetActionList()->GetAction(actionId, &action)) return nullptr;
    return action;
}

int ZOR_KorvellAgent::CheckAction(const char* method, uint32_t actionType, uint32_t actionTrigger,
                                  const char* actionValue) {
    // An action that could never run is refused now, not when a job ends.
    std::string message;
    if (ZOR_KvlFieldCheck::Action(actionType, actionTrigger, actionValue ? actionValue : "", &message)) return 1;
    return Refused(method, message);
}

int ZOR_KorvellAgent::GetActionCount(uint32_t* count) {
    if (!CheckLogin()) return 0;
    auto lock = m_controller->LockUser();
    *count = m_userConfig->GetActionList()->Count();
    return 1;
}

int ZOR_KorvellAgent::GetActionInfo(uint32_t index, uint32_t* id, uint32_t* type, uint32_t* trigger,
                                    uint32_t* enabled, char* value) {
    if (!CheckLogin()) return 0;
    auto lock = m_controller->LockUser();
    ZOR_KvlActionList* actions = m_userConfig->GetActionList();
    if (index >= actions->Count()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetActionInfo: invalid action index - %lu", AsULong(index));
        return 0;
    }
    ZOR_KvlAction* action = actions->FindByPos(index)->item;
    *id = action->GetActionId();
    *type = action->GetActionType();
    *trigger = action->GetActionTrigger();
    *enabled = action->IsEnabled() ? 1 : 0;
    CopyText(value, action->GetActionValue());
    return 1;
}

int ZOR_KorvellAgent::IsActionExists(uint32_t actionId, uint32_t* status, uint32_t* enabled) {
    if (!CheckLogin()) return 0;
    auto lock = m_controller->LockUser();
    ZOR_KvlAction* action = FindAction(actionId);
    *status = action ? 1 : 0;
    *enabled = action && action->IsEnabled() ? 1 : 0;
    return 1;
}

int ZOR_KorvellAgent::AddAction(uint32_t actionType, uint32_t actionTrigger, const char* actionValue,
                                uint32_t* actionId) {
    if (!CheckLogin()) return 0;
    if (!CheckAction("AddAction", actionType, actionTrigger, actionValue)) return 0;
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlAction* action = nullptr;
    if (!m_userConfig->GetActionList()->AddAction(&action) || !action) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::AddAction: cannot add action object");
        return 0;
    }
    action->SetActionType(actionType);
    action->SetActionTrigger(actionTrigger);
    action->SetActionValue(actionValue);
    Log("Add Action: %lu - TYPE:%lu, TRIGGER:%lu, VALUE:%s", AsULong(action->GetActionId()), AsULong(actionType),
        AsULong(actionTrigger), action->GetActionValue());
    *actionId = action->GetActionId();
    return change.Save(1);
}

int ZOR_KorvellAgent::SetupAction(uint32_t actionId, uint32_t actionType, uint32_t actionTrigger,
                                  const char* actionValue) {
    if (!CheckLogin()) return 0;
    if (!CheckAction("SetupAction", actionType, actionTrigger, actionValue)) return 0;
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlAction* action = FindAction(actionId);
    if (!action) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetupAction: invalid action id - %lu", AsULong(actionId));
        return 0;
    }
    action->SetActionTrigger(actionTrigger);
    action->SetActionType(actionType);
    action->SetActionValue(actionValue);
    Log("Setup Action: %lu - TYPE:%lu, TRIGGER:%lu, VALUE:%s", AsULong(actionId), AsULong(actionType),
        AsULong(actionTrigger), action->GetActionValue());
    return change.Save(1);
}

int ZOR_KorvellAgent::SetActionEnabled(const char* method, uint32_t actionId, int enabled) {
    if (!CheckLogin()) return 0;
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlAction* action = FindAction(actionId);
    if (!action) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::%s: invalid action id - %lu", method, AsULong(actionId));
        return 0;
    }
    action->SetEnabled(enabled);
    Log(enabled ? "Enable Action - %lu" : "Disable Action - %lu", AsULong(actionId));
    return change.Save(1);
}

int ZOR_KorvellAgent::EnableAction(uint32_t actionId) { return SetActionEnabled("EnableAction", actionId, 1); }

int ZOR_KorvellAgent::DisableAction(uint32_t actionId) { return SetActionEnabled("DisableAction", actionId, 0); }

int ZOR_KorvellAgent::EnableAllActions() {
    if (!CheckLogin()) return 0;
    Log("Enable All Actions");
    ZOR_KvlUserChange change(m_controller);
    for (auto* it = m_userConfig->GetActionList()->head; it; it = it->next) it->item->SetEnabled(1);
    return change.Save(1);
}

int ZOR_KorvellAgent::DisableAllActions() {
    if (!CheckLogin()) return 0;
    Log("Disable All Actions");
    ZOR_KvlUserChange change(m_controller);
    for (auto* it = m_userConfig->GetActionList()->head; it; it = it->next) it->item->SetEnabled(0);
    return change.Save(1);
}

int ZOR_KorvellAgent::DeleteAction(uint32_t actionId) {
    if (!CheckLogin()) return 0;
    Log("Delete Action - %lu", AsULong(actionId));
    ZOR_KvlUserChange change(m_controller);
    // An id that matches nothing is reported by the list; the command succeeds either way.
    m_userConfig->GetActionList()->DeleteAction(actionId);
    return change.Save(1);
}

int ZOR_KorvellAgent::DeleteAllActions() {
    if (!CheckLogin()) return 0;
    Log("Delete all actions");
    ZOR_KvlUserChange change(m_controller);
    m_userConfig->GetActionList()->ClearAll();
    return change.Save(1);
}

// ---------------------------------------------------------------- SMTP

ZOR_KorvellAgent::SmtpSettings::~SmtpSettings() { ZOR_SecretWipe(&password); }

ZOR_KorvellAgent::SmtpSettings ZOR_KorvellAgent::ReadSmtpSettings() {
    auto lock = m_controller->LockUser();
    SmtpSettings s;
    s.server = m_userConfig->GetEmailServer();
    s.port = m_userConfig->GetEmailServerPort();
    s.user = m_userConfig->GetEmailAccount();
    s.password = m_userConfig->GetEmailPassword();
    s.login = m_userConfig->GetEmailLogin();
    s.secure = m_userConfig->GetEmailSecureConnect();
    s.mode = m_userConfig->GetEmailConnectMode();
    return s;
}

int ZOR_KorvellAgent::ConnectSmtp(const SmtpSettings& s) {
    ZOR_SmtpClient smtp;
    // Within the client's reply time.
    smtp.SetTimeouts(kSmtpConnectSeconds, kSmtpTotalSeconds);
    int ok = smtp.IsValid() && smtp.Connect(s.server.c_str(), s.port, s.user.c_str(), s.password.c_str(), s.login,
                                            s.secure, s.mode);
    smtp.Disconnect();
    if (!ok) ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot connect to the specified SMTP server.");
    return ok;
}

int ZOR_KorvellAgent::SetupSmtpServer(const char* serverName, const char* userName, const char* password,
                                      const char* sourceAddress, uint32_t port, uint32_t connectMode,
                                      uint32_t secureConnect, uint32_t doLogin, uint32_t doVerify,
                                      uint32_t* status) {
    if (!CheckLogin()) return 0;
    *status = 0;
    SmtpSettings s;
    s.server = serverName ? serverName : "";
    s.port = port;
    s.user = userName ? userName : "";
    s.password = password ? password : "";
    s.login = doLogin ? 1 : 0;
    s.secure = secureConnect ? 1 : 0;
    s.mode = connectMode;
    std::string source = sourceAddress ? sourceAddress : "";
    if (!ZOR_SmtpMessage::IsOneLine(s.server) || !ZOR_SmtpMessage::IsOneLine(s.user) ||
        !ZOR_SmtpMessage::IsOneLine(s.password) || !ZOR_SmtpMessage::IsOneLine(source)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR,
                   "ZOR_KorvellAgent::SetupSmtpServer: line breaks are not allowed in the SMTP server, account, "
                   "password or source address");
        return 1;
    }
    if (port > UINT16_MAX) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetupSmtpServer: invalid SMTP server port - %lu",
                   AsULong(port));
        return 1;
    }
    // The settings hold 255 characters; a longer value is refused, never cut.
    for (const std::string* text : {&s.server, &s.user, &s.password, &source}) {
        if (text->size() < ZOR_NAME_SIZE) continue;
        ZOR_REPORT(ZOR_LEVEL_ERROR,
                   "ZOR_KorvellAgent::SetupSmtpServer: the SMTP server, account, password and source address "
                   "hold at most %lu characters",
                   AsULong(ZOR_NAME_SIZE - 1));
        return 1;
    }
    // The test connection runs without the lock; the settings are stored after it.
    if (doVerify && !ConnectSmtp(s)) return 1;
    ZOR_KvlUserChange change(m_controller);
    m_userConfig->SetEmailServer(s.server.c_str());
    m_userConfig->SetEmailServerPort(static_cast<uint16_t>(port));
    m_userConfig->SetEmailAccount(s.user.c_str());
    m_userConfig->SetEmailPassword(s.password.c_str());
    m_userConfig->SetEmailAddress(source.c_str());
    m_userConfig->SetEmailConnectMode(connectMode);
    m_userConfig->SetEmailSecureConnect(s.secure);
    m_userConfig->SetEmailLogin(s.login);
    m_userConfig->SetEnableEmail(1);
    if (!change.Save(1)) return 0;
    Log("SMTP server configuration updated");
    *status = 1;
    return 1;
}

int ZOR_KorvellAgent::GetSmtpServerSetup(ZOR_ConfigObj** configObj) {
    if (!CheckLogin()) return 0;
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("Config"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetSmtpServerSetup: cannot create config object");
        return 0;
    }
    auto lock = m_controller->LockUser();
    ZOR_KvlConfigUser* u = m_userConfig;
    // The stored password never leaves the server: only whether one is set.
    const char* passwordMask = u->GetEmailPassword()[0] ? kSmtpPasswordMask : "";
    if (!obj->AddField("E-Mail Notifications", u->GetEnableEmail() ? "Enabled" : "Disabled") ||
        !obj->AddField("Source E-Mail Address", u->GetEmailAddress()) ||
        !obj->AddField("SMTP Server", u->GetEmailServer()) ||
        !obj->AddField("SMTP Server Port", u->GetEmailServerPort()) ||
        !obj->AddField("SMTP Server Login", u->GetEmailLogin() ? "Yes" : "No") ||
        !obj->AddField("SMTP User Name", u->GetEmailAccount()) || !obj->AddField("SMTP Password", passwordMask) ||
        !obj->AddField("SMTP Secure Connect", u->GetEmailSecureConnect() ? "Yes" : "No") ||
        !obj->AddField("SMTP Connect Mode", SmtpConnectModeText(u->GetEmailConnectMode()))) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetSmtpServerSetup: cannot create config object");
        return 0;
    }
    *configObj = obj.release();
    return 1;
}

int ZOR_KorvellAgent::TestSmtpServer(uint32_t* status) {
    if (!CheckLogin()) return 0;
    *status = 0;
    int enabled;
    {
        auto lock = m_controller->LockUser();
        enabled = m_userConfig->GetEnableEmail();
    }
    if (!enabled) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "E-Mail Notifications are disabled");
        return 1;
    }
    *status = ConnectSmtp(ReadSmtpSettings()) ? 1 : 0;
    return 1;
}

// ---------------------------------------------------------------- server

int ZOR_KorvellAgent::StopServer() {
    if (!CheckLogin()) return 0;
    m_stopEvent->Set();
    return 1;
}

int ZOR_KorvellAgent::Suspend() {
    if (!CheckLogin()) return 0;
    Log("%s Suspended", ZOR_GetProductName(m_productConfig->GetProductType()));
    return 1;
}
