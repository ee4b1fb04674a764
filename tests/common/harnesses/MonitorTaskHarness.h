// Runs monitor tasks the way the task manager does, against a private data
// folder: create the task of the monitor's kind, start it, wait for its
// thread, complete it; the report's changes come back as plain texts.
#pragma once
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>
#include "engine/ZOR_KvlTask.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "hostroot/ScopedTempDir.h"
#include "log/ZOR_ProcessLog.h"
#include "log/ZOR_ProcessOp.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "monitors/ZOR_KvlMonitorTaskFactory.h"
#include "report/ZOR_KvlReport.h"
#include "waits/WaitUntil.h"

struct ChangeText {
    uint32_t type;
    std::string description, expected, actual, object;
    bool operator==(const ChangeText& o) const {
        return std::tie(type, description, expected, actual, object) ==
               std::tie(o.type, o.description, o.expected, o.actual, o.object);
    }
};

inline std::ostream& operator<<(std::ostream& os, const ChangeText& c) {
    return os << "{" << c.type << ", \"" << c.description << "\", \"" << c.expected << "\", \"" << c.actual << "\", \""
              << c.object << "\"}";
}

struct TaskRun {
    uint32_t status = 0;
    std::string description;
    std::vector<ChangeText> changes;
    std::vector<std::string> log;  // "<name>: <description>" of each process-log entry
};

class MonitorTaskHarness {
public:
    MonitorTaskHarness() : m_user(nullptr), m_manager(nullptr, &m_user, nullptr) {
        m_user.SetDataDirectory(m_data.File("data").c_str());
    }

    ZOR_KvlConfigUser* User() { return &m_user; }
    ZOR_KvlTaskManager* Manager() { return &m_manager; }
    std::string StatePath(uint32_t monitorId) {
        std::string path;
        ZOR_KvlTask::GetStateFilePath(&m_user, monitorId, &path);
        return path;
    }

    // A task of the monitor's kind with the monitor's id, as the task manager makes it.
    std::unique_ptr<ZOR_KvlTask> Create(ZOR_KvlMonitor* monitor, uint32_t mode) {
        ZOR_KvlMonitorTaskFactory factory;
        ZOR_KvlTask* task = nullptr;
        if (!factory.CreateTask(&m_manager, monitor, mode, &task)) return nullptr;
        task->SetMonitorId(monitor->GetId());
        return std::unique_ptr<ZOR_KvlTask>(task);
    }
    // Starts a task as the task manager does.
    static bool Start(ZOR_KvlTask* task) {
        if (!task->StartProcess()) return false;
        task->SetActive(1);
        return true;
    }
    static void WaitForEnd(ZOR_KvlTask* task) {
        WaitUntil([&] { return !task->IsRunning(); }, 120000, 2);
    }
    static TaskRun Complete(ZOR_KvlTask* task, int cancel) {
        task->StopProcess(cancel);
        task->SetActive(0);
        TaskRun run;
        run.status = task->GetStatus();
        char text[256] = {};
        task->GetDescription(text, sizeof text);
        run.description = text;
        {
            ZOR_ProcessLog* log = task->GetProcessLog();
            auto ops = log->LockOperations();
            for (auto* it = log->GetOperationList()->head; it; it = it->next)
                run.log.push_back(std::string(it->item->GetName()) + ": " + it->item->GetDescription());
        }
        auto lock = task->LockReport();
        for (tagKVL_CHANGE* c = task->GetReport()->GetChangeList()->first; c; c = c->next)
            run.changes.push_back({c->ChangeType, c->Description ? c->Description : "",
                                   c->ExpectedValue ? c->ExpectedValue : "", c->ActualValue ? c->ActualValue : "",
                                   c->ObjectName ? c->ObjectName : ""});
        return run;
    }
    // One whole run; status 0 when the task cannot be made or started.
    TaskRun Run(ZOR_KvlMonitor* monitor, uint32_t mode) {
        std::unique_ptr<ZOR_KvlTask> task = Create(monitor, mode);
        if (!task || !Start(task.get())) return TaskRun{};
        WaitForEnd(task.get());
        return Complete(task.get(), 0);
    }
    TaskRun Learn(ZOR_KvlMonitor* monitor) { return Run(monitor, KVL_TASK_LEARN); }
    TaskRun Verify(ZOR_KvlMonitor* monitor) { return Run(monitor, KVL_TASK_VERIFY); }

private:
    ScopedTempDir m_data;
    ZOR_KvlConfigUser m_user;
    ZOR_KvlTaskManager m_manager;
};
