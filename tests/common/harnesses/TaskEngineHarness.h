// A task manager over real folders, a real report manager and a scripted task
// kind: each scripted task runs as its monitor's plan says (result, changes, how
// long, whether it holds until stopped), learns into a real state file and
// records when it runs, so tests can check order and overlap.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>
#include "engine/ZOR_KvlJob.h"
#include "engine/ZOR_KvlJobSink.h"
#include "engine/ZOR_KvlStateFile.h"
#include "engine/ZOR_KvlTask.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "engine/ZOR_KvlTaskOwner.h"
#include "hostroot/ScopedTempDir.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorFactory.h"
#include "monitors/ZOR_KvlMonitorTaskFactory.h"
#include "product/ZOR_KvlTypes.h"
#include "reportstore/ZOR_KvlReportManager.h"
#include "settings/ZOR_IxoConfig.h"
#include "waits/WaitUntil.h"

// Runs the real task manager, state files and report manager with tasks whose behaviour a test
// dictates. AddMonitor stores a plan in the book under the monitor's name; StartJob then makes the
// manager create tasks through the scripted factory, and each task fetches its plan as it starts.
// While running, a task enters and leaves the book, which yields start order and greatest overlap.
// Tests wait with WaitJobDone and then look at the book, the sink or the reports. Plans must be
// set before the task starts, as a running task keeps its own copy.
struct ScriptedTaskPlan {
    int result = 1;                 // 1 the run succeeds, 0 it fails
    uint32_t changes = 0;           // changes a verify adds
    uint32_t runMs = 0;             // time the run takes
    bool holdUntilStopped = false;  // runs until it is stopped (after writing its learn line)
    bool failStart = false;         // StartProcess fails like a thread that cannot start
    bool readState = false;         // a verify opens and checks the state file
    bool throwInRun = false;        // the run ends by an exception (out of memory)
    std::string learnText = "baseline";
};

// Plans by monitor name, and a record of the runs.
class ScriptedTaskBook {
public:
    void SetPlan(const std::string& monitor, const ScriptedTaskPlan& plan) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_plans[monitor] = plan;
    }
    // A monitor without a plan gets the default one, which succeeds at once with no changes.
    ScriptedTaskPlan GetPlan(const std::string& monitor) {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_plans.find(monitor);
        return it == m_plans.end() ? ScriptedTaskPlan() : it->second;
    }
    void Enter(const std::string& monitor) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_started.push_back(monitor);
        // Count and peak change under one lock, so no overlap is missed. If two tasks overlap and
        // both leave, the count is back at 0 while the peak stays 2.
        if (++m_running > m_maxRunning) m_maxRunning = m_running;
    }
    void Leave() {
        std::lock_guard<std::mutex> lock(m_lock);
        --m_running;
    }
    std::vector<std::string> Started() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_started;
    }
    int MaxRunning() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_maxRunning;
    }

private:
    std::mutex m_lock;
    std::map<std::string, ScriptedTaskPlan> m_plans;
    std::vector<std::string> m_started;
    int m_running = 0;
    int m_maxRunning = 0;
};

// A task whose monitor could not be created is marked invalid and must not be started, since
// StartProcess reads the monitor's name.
class ScriptedTask : public ZOR_KvlTask {
public:
    ScriptedTask(ZOR_KvlTaskManager* manager, uint32_t mode, uint32_t type, ScriptedTaskBook* book)
        : ZOR_KvlTask(manager, mode), m_monitor(ZOR_KvlMonitorFactory().CreateMonitor(type)), m_book(book) {
        if (!m_monitor) m_valid = 0;
    }
    // The thread uses this class's members and its ThreadFunc, so it has to stop here, before they
    // are destroyed; the base destructor would be too late.
    ~ScriptedTask() override { StopProcess(0); }

    int StartProcess() override {
        // Copied before the thread exists, so the run can read the plan without a lock.
        m_plan = m_book->GetPlan(m_monitor->GetName());
        // Only an idle task fails this way; in another state the call goes on to StartTaskThread.
        if (m_plan.failStart && GetStatus() == ZOR_PROCESS_IDLE) {
            SetStatus(ZOR_PROCESS_FAILED);
            return 0;
        }
        return StartTaskThread("ScriptedTask");
    }
    int StopProcess(int cancel) override { return StopTaskThread(cancel, __FILE__); }
    int UpdateMonitorStatus(ZOR_KvlMonitor* monitor) override {
        char text[256];
        GetDescription(text, sizeof text);
        return monitor->Update("%s", text);
    }
    ZOR_KvlMonitor* GetMonitor() override { return m_monitor.get(); }
    int GetDescription(char* buf, uint32_t size) override {
        snprintf(buf, size, "%u Item%s", m_items.load(), m_items.load() == 1 ? "" : "s");
        return 1;
    }
    uint32_t ThreadFunc() override {
        // Thrown before Enter, so this run is missing from the record of starts and leaves the
        // running count balanced.
        if (m_plan.throwInRun) throw std::bad_alloc();
        m_book->Enter(m_monitor->GetName());
        // An invalid mode skips both branches and counts as a failed run. Leave comes before
        // FinishRun, so the running count is already down when the result is passed on.
        int ok = IsValidMode() && (GetMode() == KVL_TASK_LEARN ? Learn() : Verify());
        m_book->Leave();
        return FinishRun(ok);
    }

private:
    bool Pause() {  // false when stopped
        if (m_plan.holdUntilStopped) {
            // Each timeout means no stop has come yet, so the loop waits again. A held task
            // therefore never succeeds: both callers turn the false into a failed run.
            while (Wait(5) == ZOR_WAIT_TIMEOUT) {
            }
            return false;
        }
        // With runMs 0 there is no wait, and a stop request is not looked for. With 200, a full
        // wait gives true and a stop before that gives false.
        return !m_plan.runMs || Wait(m_plan.runMs) == ZOR_WAIT_TIMEOUT;
    }
    int Learn() {
        ZOR_KvlStateFile file;
        if (!file.Create(GetUserConfig(), GetMonitorId())) return 0;
        if (!file.WriteDescriptor(m_monitor->GetType(), GetMonitorId()) || !file.WriteString(m_plan.learnText))
            return 0;
        // Set before the pause, so the description already reads "1 Item" while a learn is held.
        m_items = 1;
        if (!Pause() || !m_plan.result) return 0;  // the new file is dropped with `file`
        // Commit is the last step, reached only after an unstopped pause and a planned success.
        return file.Commit();
    }
    int Verify() {
        if (m_plan.readState) {
            // The file object ends with this block, so it does not live through the pause that
            // follows.
            ZOR_KvlStateFile file;
            if (!file.Open(GetUserConfig(), GetMonitorId())) return 0;
            if (!file.VerifyDescriptor(m_monitor->GetType(), GetMonitorId(), "ScriptedTask")) return 0;
        }
        if (!Pause()) return 0;
        // Changes are added even when the planned result is 0, which gives a failed task with a
        // report that is not empty. A stopped task adds none.
        for (uint32_t i = 0; i < m_plan.changes; ++i)
            AddChange(KVL_CHANGE_CONTENTS, "Contents changed", "old", "new", ("item" + std::to_string(i)).c_str());
        m_items = m_plan.changes;
        return m_plan.result;
    }

    std::unique_ptr<ZOR_KvlMonitor> m_monitor;
    ScriptedTaskBook* m_book;
    ScriptedTaskPlan m_plan;
    // Atomic because the description may be read from another thread during the run.
    std::atomic<uint32_t> m_items{0};
};

// Each task made here shares the one book, which must outlive the tasks.
class ScriptedTaskFactory : public ZOR_KvlMonitorTaskFactory {
public:
    explicit ScriptedTaskFactory(ScriptedTaskBook* book) : m_book(book) {}
    int CreateTask(ZOR_KvlTaskManager* manager, ZOR_KvlMonitor* monitor, uint32_t mode, ZOR_KvlTask** task) override {
        if (monitor->GetType() >= KVL_MONITOR_COUNT)  // unknown kinds: the product's answer
            return ZOR_KvlMonitorTaskFactory::CreateTask(manager, monitor, mode, task);
        return AdoptTask(new ScriptedTask(manager, mode, monitor->GetType(), m_book), monitor,
                         "scripted: cannot create", "scripted: cannot copy", task);
    }

private:
    ScriptedTaskBook* m_book;
};

struct HandedOverJob {
    uint32_t jobId;
    uint32_t changes;
    uint32_t failed;
};

// Stands in for the execution of actions: it copies three numbers from each job, so checks do not
// depend on how long the job lives.
class RecordingJobSink : public ZOR_KvlJobSink {
public:
    int ExecuteActions(ZOR_KvlJob* job) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_jobs.push_back({job->GetJobId(), job->GetReport()->GetChangeCount(), job->GetFailedTasks()});
        return 1;
    }
    std::vector<HandedOverJob> Jobs() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_jobs;
    }

private:
    std::mutex m_lock;
    std::vector<HandedOverJob> m_jobs;
};

// Both lock calls use a mutex that is not recursive, so a thread holding userLock must not call
// code that locks the user configuration again.
class HarnessTaskOwner : public ZOR_KvlTaskOwner {
public:
    ZOR_KvlReportManager* GetReportManager() override { return reports; }
    ZOR_KvlJobSink* GetJobSink() override { return &sink; }
    void LockUserConfig() override { userLock.lock(); }
    void UnlockUserConfig() override { userLock.unlock(); }

    ZOR_KvlReportManager* reports = nullptr;
    RecordingJobSink sink;
    std::mutex userLock;
};

class TaskEngineHarness {
public:
    // Order matters: the folders are set before the report manager starts, the owner knows the
    // report manager before the task manager is made, and the factory is in place before a task
    // can be created.
    TaskEngineHarness() : product(200), user(&product) {
        product.SetRootDir(dir.Path().c_str());
        user.SetDataDirectory(DataDir().c_str());
        user.SetReportsDir(dir.File("reports").c_str());
        user.GetMonitorList()->SetStateDirectory(DataDir().c_str());
        reports = std::make_unique<ZOR_KvlReportManager>(&product, &user);
        reports->Init();
        owner.reports = reports.get();
        manager = std::make_unique<ZOR_KvlTaskManager>(&product, &user, &owner);
        manager->SetTaskFactory(std::make_unique<ScriptedTaskFactory>(&book));
    }
    ~TaskEngineHarness() {
        // Goes first, while the reports, the owner and the book that its tasks may use still
        // exist.
        manager.reset();
        reports.reset();
    }

    std::string DataDir() const { return dir.File("data"); }
    std::string StatePath(uint32_t monitorId) const {
        char name[32];
        // Pads the id to six digits, so monitor 7 has the file 000007.bin.
        snprintf(name, sizeof name, "%.6u.bin", monitorId);
        return DataDir() + "/" + name;
    }

    uint32_t AddMonitor(const std::string& name, const ScriptedTaskPlan& plan = ScriptedTaskPlan(),
                        uint32_t type = KVL_MONITOR_FIM) {
        uint32_t id = ZOR_INVALID_ID;
        std::lock_guard<std::mutex> lock(owner.userLock);
        EXPECT_EQ(user.GetMonitorList()->AddMonitor(name.c_str(), type, &id), 1);
        // Plans are keyed by name, so a second monitor of the same name replaces the plan for
        // both.
        book.SetPlan(name, plan);
        return id;
    }
    ZOR_KvlMonitor* Monitor(uint32_t id) {
        ZOR_KvlMonitor* monitor = nullptr;
        user.GetMonitorList()->GetMonitor(id, &monitor);
        return monitor;
    }

    // A job with one task per monitor, started through the queue.
    uint32_t StartJob(const std::vector<uint32_t>& monitors, uint32_t mode = KVL_TASK_VERIFY,
                      std::vector<uint32_t>* taskIds = nullptr) {
        uint32_t jobId = ZOR_INVALID_ID;
        // The job is told its task count up front, and WaitJobDone compares the completed tasks
        // with that number.
        manager->CreateJob(static_cast<uint32_t>(monitors.size()), "Manual System Test", "Verification", &jobId);
        for (uint32_t monitor : monitors) {
            uint32_t taskId = ZOR_INVALID_ID;
            manager->StartTask(1, monitor, 0, mode, jobId, &taskId);
            // Ids are added in the order of monitors, so position i in both lists belongs
            // together.
            if (taskIds) taskIds->push_back(taskId);
        }
        return jobId;
    }

    static bool WaitFor(const std::function<bool()>& done, int ms = 10000) { return WaitUntil(done, ms, 5); }
    bool WaitJobDone(uint32_t jobId, int ms = 10000) {
        return WaitFor(
            [&] {
                uint32_t expected = 0, completed = 0, failed = 0;
                // An unknown job keeps the wait going until it times out with false. With three
                // tasks expected, two completed keep it waiting and the third ends it.
                return manager->GetJobStatus(jobId, &expected, &completed, &failed) && completed == expected;
            },
            ms);
    }
    uint32_t TaskStatus(uint32_t taskId) {
        // Held over both the lookup and the status read, so the task cannot leave the manager's
        // list in between.
        ZOR_ScopedLock lock(manager->TasksLock());
        ZOR_KvlTask* task = manager->FindTask(taskId);
        return task ? task->GetStatus() : ZOR_INVALID_ID;
    }

    // Declared first and so destroyed last, which keeps the folder until the managers working in
    // it are gone.
    ScopedTempDir dir;
    ZOR_IxoConfig product;
    ZOR_KvlConfigUser user;
    ScriptedTaskBook book;
    HarnessTaskOwner owner;
    std::unique_ptr<ZOR_KvlReportManager> reports;
    std::unique_ptr<ZOR_KvlTaskManager> manager;
};
