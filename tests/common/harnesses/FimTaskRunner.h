// Runs real file-integrity tasks (learn, verify) to their end against a private
// data folder, and collects their status, changes and process-log entries.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "engine/ZOR_KvlTaskManager.h"
#include "log/ZOR_ProcessLog.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "monitors/files/ZOR_KvlTaskFim.h"
#include "product/ZOR_KvlTypes.h"
#include "report/ZOR_KvlReport.h"
#include "settings/ZOR_IxoConfig.h"
#include "waits/WaitUntil.h"

// Drives a file-integrity task through its whole life and turns the outcome into plain values a
// test can compare. Run makes a task from the shared monitor settings, starts it, waits for it to
// end and collects its results, all before the task is destroyed. Learn and Verify are two such
// runs on the same monitor id and data folder, so a test normally learns first, alters files, then
// verifies. Changes to the public monitor take effect with the next task made.
struct FimChange {
    uint32_t type;
    std::string description;
    std::string expected;
    std::string actual;
    std::string object;
    bool operator==(const FimChange& o) const {
        return type == o.type && description == o.description && expected == o.expected && actual == o.actual &&
               object == o.object;
    }
};

inline std::ostream& operator<<(std::ostream& os, const FimChange& c) {
    return os << "{" << c.type << ", \"" << c.description << "\", \"" << c.expected << "\", \"" << c.actual << "\", \""
              << c.object << "\"}";
}

struct FimRun {
    uint32_t status = 0;
    std::vector<FimChange> changes;
    std::vector<std::string> errors;  // "<name>: <description>" of the process log
    std::string description;
};

class FimTaskRunner {
public:
    static constexpr uint32_t kMonitorId = 7;

    // The manager is made only after the data folder is set, and it receives no task owner.
    explicit FimTaskRunner(const std::string& dataDir) : product(200), user(&product) {
        user.SetDataDirectory(dataDir.c_str());
        manager = std::make_unique<ZOR_KvlTaskManager>(&product, &user, nullptr);
        monitor.SetId(kMonitorId);
        monitor.SetName("Files");
        monitor.SetFileTypesMode(1);
        monitor.SetPerfMode(KVL_PERF_FULL);
    }

    // A task ready to start, with a copy of the monitor.
    std::unique_ptr<ZOR_KvlTaskFim> MakeTask(uint32_t mode, uint32_t monitorId = kMonitorId) {
        // The task gets a plain pointer to the manager, so it must not outlive this runner.
        auto task = std::make_unique<ZOR_KvlTaskFim>(manager.get(), mode);
        task->GetMonitor()->SetContent(&monitor);
        task->SetMonitorId(monitorId);
        return task;
    }

    static void WaitEnd(ZOR_KvlTaskFim* task) {
        // A task still running then is stopped, and its status shows it.
        WaitUntil([&] { return task->GetStatus() != ZOR_PROCESS_RUNNING; }, 120000, 1);
        // Called on both outcomes of the wait, so the task is stopped before its results are read,
        // even when the two minutes ran out.
        task->StopProcess(0);
    }

    // Call it after WaitEnd, because the change list is walked without a lock. Texts are copied,
    // so the result stays usable once the task is gone.
    static FimRun Collect(ZOR_KvlTaskFim* task) {
        FimRun run;
        run.status = task->GetStatus();
        for (tagKVL_CHANGE* c = task->GetReport()->GetChangeList()->first; c; c = c->next)
            run.changes.push_back({c->ChangeType, Text(c->Description), Text(c->ExpectedValue), Text(c->ActualValue),
                                   Text(c->ObjectName)});
        ZOR_ProcessLog* log = task->GetProcessLog();
        auto lock = log->LockOperations();
        for (auto* it = log->GetOperationList()->head; it; it = it->next)
            run.errors.push_back(std::string(it->item->GetName()) + ": " + it->item->GetDescription());
        char text[256];
        task->GetDescription(text, sizeof text);
        run.description = text;
        return run;
    }

    FimRun Run(uint32_t mode, uint32_t monitorId = kMonitorId) {
        auto task = MakeTask(mode, monitorId);
        // A failed start is told by this fixed text in errors, which lacks the usual "name:
        // description" form.
        if (!task->StartProcess()) return FimRun{task->GetStatus(), {}, {"StartProcess failed"}, {}};
        WaitEnd(task.get());
        return Collect(task.get());
    }
    FimRun Learn() { return Run(KVL_TASK_LEARN); }
    FimRun Verify() { return Run(KVL_TASK_VERIFY); }

    // Members are destroyed in reverse order, so the manager goes before the two configurations it
    // points to.
    ZOR_IxoConfig product;
    ZOR_KvlConfigUser user;
    std::unique_ptr<ZOR_KvlTaskManager> manager;
    ZOR_KvlMonitorFim monitor;

private:
    static std::string Text(const char* s) { return s ? s : ""; }
};
