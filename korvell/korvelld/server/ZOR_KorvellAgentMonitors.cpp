// The monitor commands: count, status list, info, add, get, set, copy, rename, enable and delete one or all.
#include <memory>
#include <string>
#include <vector>
#include "checks/ZOR_KvlFieldCheck.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlTask.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "engine/ZOR_KvlUserChange.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorFactory.h"
#include "model/ZOR_KvlMonitorList.h"
#include "protocol/ZOR_KorvellFields.h"
#include "server/ZOR_KorvellAgent.h"
#include "server/ZOR_KorvellCtrl.h"
#include "text/ZOR_ShownName.h"

namespace {
namespace MonitorStatus = ZOR_KorvellFields::MonitorStatus;
}  // namespace

// Returns 1 for a usable name; otherwise the refusal is reported under the calling command's name
// and the caller only has to return 0. A null name is checked as an empty one.
int ZOR_KorvellAgent::CheckNewMonitorName(const char* method, const char* name) {
    std::string message;
    if (ZOR_KvlFieldCheck::Name("Monitor", name ? name : "", &message)) return 1;
    return Refused(method, message);
}

int ZOR_KorvellAgent::GetMonitorCount(uint32_t* monitorCount) {
    ZOR_ScopedLock lock(m_controller->UserLock());
    *monitorCount = m_userConfig->GetMonitorList()->Count();
    return 1;
}

// Gives one of three answers: no task found reads as stopped and "Not Verified" with zero counts,
// a task that is ending reads as running, and any other task gives its own status and text. A
// return of 0 can leave a partly filled entry in list, so the caller has to drop the whole list.
int ZOR_KorvellAgent::AddMonitorStatus(ZOR_ConfigObj* list, ZOR_KvlMonitor* monitor) {
    ZOR_ConfigObj* entry = list->AddConfigObj(monitor->GetName());
    if (!entry) return 0;
    uint32_t lastTaskId = monitor->GetLastTaskId();
    // FindTask may also find nothing for a valid id, which is treated like having no last task.
    // The pointer is used down to the last line, so the task-manager lock must be held throughout.
    ZOR_KvlTask* task = lastTaskId == ZOR_INVALID_ID ? nullptr : m_taskManager->FindTask(lastTaskId);
    if (!entry->AddField(MonitorStatus::kId, monitor->GetId()) ||
        !entry->AddField(MonitorStatus::kName, monitor->GetName()) ||
        !entry->AddField(MonitorStatus::kType, monitor->GetType()) ||
        !entry->AddField(MonitorStatus::kLastTaskId, lastTaskId))
        return 0;
    if (!task) {
        return entry->AddField(MonitorStatus::kTaskStatus, int32_t(ZOR_STATUS_STOPPED)) &&
               entry->AddField(MonitorStatus::kTaskStatusString, "Not Verified") &&
               entry->AddField(MonitorStatus::kChanges, int32_t(0)) &&
               entry->AddField(MonitorStatus::kErrors, int32_t(0));
    }
    // These starting values stand when IsEnding is true. For example, a task that is still active
    // but already has status ZOR_STATUS_STOPPED is sent as ZOR_STATUS_RUNNING with "Running", so a
    // client does not take the run as complete before the task manager does.
    char statusText[kTextSize] = "Running";
    uint32_t status = ZOR_STATUS_RUNNING;
    if (!IsEnding(task)) {
        status = task->GetStatus();
        task->BuildStatusString(statusText, sizeof statusText);
    }
    // The counts come from the task itself in both cases, even while it is shown as running only
    // because it is ending.
    return entry->AddField(MonitorStatus::kTaskStatus, status) &&
           entry->AddField(MonitorStatus::kTaskStatusString, statusText) &&
           entry->AddField(MonitorStatus::kChanges, task->GetChangeCount()) &&
           entry->AddField(MonitorStatus::kErrors, task->GetErrorCount());
}

int ZOR_KorvellAgent::GetMonitorStatusList(ZOR_ConfigObj** monitorStatusListObj) {
    // obj owns the list until release(), so a failure further down frees the entries added so far
    // and leaves *monitorStatusListObj unwritten.
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("MonitorStatusList"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create monitor status list object");
        return 0;
    }
    // Both locks are held over the whole walk, so the monitors and their tasks belong to the same
    // moment. Other code that needs both has to take them in this order, task manager first; the
    // opposite order could deadlock with this command.
    ZOR_ScopedLock tasks(m_taskManager->TasksLock());
    ZOR_ScopedLock user(m_controller->UserLock());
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
    ZOR_ScopedLock lock(m_controller->UserLock());
    ZOR_KvlMonitorList* list = m_userConfig->GetMonitorList();
    // Tested under the same lock as the FindByPos below, so the list cannot shrink between the
    // two. With 2 monitors, index 1 passes and index 2 is refused.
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

// The return value says that the question was answered, and *status holds the answer. A missing
// monitor therefore gives 1 with *status 0 and *type ZOR_INVALID_ID, and reports no error.
int ZOR_KorvellAgent::IsMonitorExists(const char* monitorName, uint32_t* status, uint32_t* type, uint32_t* enabled) {
    ZOR_ScopedLock lock(m_controller->UserLock());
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
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlMonitorList* list = m_userConfig->GetMonitorList();
    // A single existing monitor is enough to refuse; the defaults are not merged into a list in
    // use.
    if (list->Count() != 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR,
                   "ZOR_KorvellAgent::AddDefaultMonitors: clear configuration before adding default monitors");
        return 0;
    }
    Log("Add Default Monitors");
    return change.Save(list->AddDefaultMonitors(monitorCount));
}

int ZOR_KorvellAgent::AddMonitorObj(const char* monitorName, ZOR_ConfigObj* monitorObj, uint32_t* monitorId) {
    if (!CheckNewMonitorName("AddMonitorObj", monitorName)) return 0;
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlMonitorList* list = m_userConfig->GetMonitorList();
    if (list->IsMonitorExists(monitorName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::AddMonitor: Duplicate monitor name - %s",
                   ZOR_ShownName(monitorName).c_str());
        return 0;
    }
    uint32_t type = ZOR_INVALID_ID;
    // The type has to be known first, because the factory chooses the object to create from it,
    // and that object then reads the remaining fields itself.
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
    // Set after Deserialize, so that the name tested for duplicates above wins over one the object
    // may carry.
    monitor->SetName(monitorName);
    // Null because a new monitor has no earlier one to keep an update status from; SetMonitorObj
    // passes the stored monitor here.
    monitor->KeepUpdateStatus(nullptr);
    std::string message;
    // The second check runs only when the first has passed, so message holds the reason of the
    // check that failed.
    if (!ZOR_KvlFieldCheck::Monitor(monitor.get(), &message) ||
        !ZOR_KvlFieldCheck::MonitorFolders(monitor.get(), &message))
        return Refused("AddMonitorObj", message);
    uint32_t id = ZOR_INVALID_ID;
    // The list takes the monitor over only on success. Calling release() before this test would
    // leak the monitor on a failure; leaving it out would delete one that the list still holds.
    if (!list->AddMonitor(monitor.get(), &id)) return 0;
    monitor.release();
    Log("Add monitor - %s", ZOR_ShownName(monitorName).c_str());
    *monitorId = id;
    return change.Save(1);
}

int ZOR_KorvellAgent::GetMonitorObj(const char* monitorName, ZOR_ConfigObj** monitorObj) {
    ZOR_ScopedLock lock(m_controller->UserLock());
    ZOR_KvlMonitor* monitor = nullptr;
    if (!m_userConfig->GetMonitorList()->GetMonitor(monitorName, &monitor)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetMonitor: Invalid monitor name - %s",
                   ZOR_ShownName(monitorName).c_str());
        return 0;
    }
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("MonitorObj"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetMonitor: Cannot create monitor object");
        return 0;
    }
    // Written out while the lock is held, so the reply shows one consistent state. It is an object
    // of its own and outlives the lock.
    if (!monitor->Serialize(obj.get())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetMonitor: Cannot serialize monitor object");
        return 0;
    }
    *monitorObj = obj.release();
    return 1;
}

int ZOR_KorvellAgent::SetMonitorObj(const char* monitorName, ZOR_ConfigObj* monitorObj) {
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlMonitor* monitor = nullptr;
    if (!m_userConfig->GetMonitorList()->GetMonitor(monitorName, &monitor)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetMonitor: Invalid monitor name - %s",
                   ZOR_ShownName(monitorName).c_str());
        return 0;
    }
    uint32_t type = ZOR_INVALID_ID;
    if (!monitorObj || !monitorObj->GetField("Type", &type)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetMonitor: Cannot get monitor type");
        return 0;
    }
    std::string message;
    // The type sent is checked against the stored monitor's type before anything is read, since
    // the clone below is of the stored type.
    if (!ZOR_KvlFieldCheck::MonitorType(type, monitor->GetType(), &message)) return Refused("SetMonitorObj", message);
    // Read into a copy first, so that a refused object leaves the monitor as it was.
    std::unique_ptr<ZOR_KvlMonitor> edited(monitor->Clone());
    if (!edited || !edited->Deserialize(monitorObj)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetMonitor: Cannot deserialize monitor");
        return 0;
    }
    // Put back after Deserialize, which may have read other values: the id from the stored monitor
    // and the name from the command. A new name in the object thus has no effect here;
    // RenameMonitor is the way to change it, with its duplicate test.
    edited->SetId(monitor->GetId());
    edited->SetName(monitorName);
    edited->KeepUpdateStatus(monitor);
    if (!ZOR_KvlFieldCheck::Monitor(edited.get(), &message) ||
        !ZOR_KvlFieldCheck::MonitorFolders(edited.get(), &message))
        return Refused("SetMonitorObj", message);
    // The accepted content goes into the stored monitor in place, so the list keeps the same
    // object. edited stays owned here and is freed on return.
    if (!monitor->SetContent(edited.get())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetMonitor: Cannot deserialize monitor");
        return 0;
    }
    return change.Save(1);
}

int ZOR_KorvellAgent::CopyMonitor(const char* monitorName, const char* copyName) {
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlMonitorList* list = m_userConfig->GetMonitorList();
    ZOR_KvlMonitor* source = nullptr;
    if (!list->GetMonitor(monitorName, &source)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::CopyMonitor: invalid monitor name - %s",
                   ZOR_ShownName(monitorName).c_str());
        return 0;
    }
    std::string message;
    if (!ZOR_KvlFieldCheck::MonitorHasFolder(source, &message)) return Refused("CopyMonitor", message);
    // Copying a monitor to its own name also ends here, because the source itself is found.
    if (list->IsMonitorExists(copyName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::CopyMonitor: duplicate monitor name - %s",
                   ZOR_ShownName(copyName).c_str());
        return 0;
    }
    if (!CheckNewMonitorName("CopyMonitor", copyName)) return 0;
    // Save is given the list's own result instead of a fixed 1, so a failed copy is not handed on
    // as a success.
    return change.Save(list->CopyMonitor(monitorName, copyName));
}

int ZOR_KorvellAgent::RenameMonitor(const char* monitorName, const char* newName) {
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlMonitorList* list = m_userConfig->GetMonitorList();
    if (!list->IsMonitorExists(monitorName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::RenameMonitor: invalid monitor name - %s",
                   ZOR_ShownName(monitorName).c_str());
        return 0;
    }
    // Renaming a monitor to the name it already has is refused as a duplicate: "A" to "A" passes
    // the test above and then finds itself here.
    if (list->IsMonitorExists(newName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::RenameMonitor: duplicate monitor name - %s",
                   ZOR_ShownName(newName).c_str());
        return 0;
    }
    if (!CheckNewMonitorName("RenameMonitor", newName)) return 0;
    return change.Save(m_userConfig->RenameMonitor(monitorName, newName));
}

int ZOR_KorvellAgent::EnableMonitor(const char* monitorName, uint32_t status) {
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlMonitor* monitor = nullptr;
    if (!m_userConfig->GetMonitorList()->GetMonitor(monitorName, &monitor)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::EnableMonitor: Invalid monitor name - %s",
                   ZOR_ShownName(monitorName).c_str());
        return 0;
    }
    std::string message;
    // The folder is required only for enabling. With status 0 the check is skipped, so a monitor
    // without a folder can still be disabled.
    if (status && !ZOR_KvlFieldCheck::MonitorHasFolder(monitor, &message)) return Refused("EnableMonitor", message);
    monitor->SetEnabled(static_cast<int>(status));
    Log("%s - set monitor status - %ld", ZOR_ShownName(monitorName).c_str(), AsLong(status));
    return change.Save(1);
}

void ZOR_KorvellAgent::DeleteMonitorTasks(uint32_t monitorId) {
    // The result is not used: the monitor goes either way.
    m_taskManager->DeleteMonitor(m_clientId, monitorId);
}

int ZOR_KorvellAgent::DeleteMonitor(const char* monitorName) {
    uint32_t monitorId = ZOR_INVALID_ID;
    {
        ZOR_ScopedLock lock(m_controller->UserLock());
        ZOR_KvlMonitor* monitor = nullptr;
        if (!m_userConfig->GetMonitorList()->GetMonitor(monitorName, &monitor)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::DeleteMonitor: invalid monitor name - %s",
                       ZOR_ShownName(monitorName).c_str());
            return 0;
        }
        // Only the id leaves this block. The monitor pointer must not be used once the lock is
        // released, as another connection may change the list.
        monitorId = monitor->GetId();
    }
    // Called with the user-configuration lock released. When it fails the command ends here, so
    // the log line below appears only after a successful deletion.
    if (!m_controller->DeleteMonitor(m_clientId, monitorId)) return 0;
    Log("Delete monitor - %s", ZOR_ShownName(monitorName).c_str());
    return 1;
}

int ZOR_KorvellAgent::EnableAllMonitors() {
    ZOR_KvlUserChange change(m_controller);
    Log("Enable All Monitors");
    for (auto* it = m_userConfig->GetMonitorList()->head; it; it = it->next) {
        std::string message;
        // One that cannot run stays disabled; the others are enabled.
        if (!ZOR_KvlFieldCheck::MonitorHasFolder(it->item, &message)) {
            // A warning and not an error, because error messages are what the server answers as
            // the reason of a refusal, and this command goes on. message is declared inside the
            // loop, so each monitor starts with an empty one.
            ZOR_REPORT(ZOR_LEVEL_WARNING, "Monitor %s stays disabled: %s", ZOR_ShownName(it->item->GetName()).c_str(),
                       message.c_str());
            continue;
        }
        it->item->SetEnabled(1);
    }
    return change.Save(1);
}

int ZOR_KorvellAgent::DisableAllMonitors() {
    ZOR_KvlUserChange change(m_controller);
    Log("Disable All Monitors");
    // No folder check is needed here, since disabling has no precondition.
    for (auto* it = m_userConfig->GetMonitorList()->head; it; it = it->next) it->item->SetEnabled(0);
    return change.Save(1);
}

int ZOR_KorvellAgent::DeleteAllMonitors() {
    Log("Delete all monitors");
    std::vector<uint32_t> ids;
    {
        ZOR_ScopedLock lock(m_controller->UserLock());
        // The ids are copied so that the lock can be released before the loop below:
        // DeleteMonitorTasks waits for the task manager and must not be called with a lock held.
        for (auto* it = m_userConfig->GetMonitorList()->head; it; it = it->next) ids.push_back(it->item->GetId());
    }
    // The tasks are dealt with while their monitors are still in the configuration; the monitors
    // themselves go afterwards, in one change with one Save.
    for (uint32_t id : ids) DeleteMonitorTasks(id);
    ZOR_KvlUserChange change(m_controller);
    return change.Save(m_userConfig->DeleteAllMonitors());
}
