// Runs the monitor tasks of the server, one at a time in creation order, and
// groups them into jobs. Its thread is the only consumer of the command queue;
// it completes ended tasks and their jobs and runs the periodic-job scheduler.
// Front ends post commands (and wait up to 5000 ms), or make the direct job
// calls, or read the lists while holding TasksLock() (a ZOR_ScopedLock).
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "core/ZOR_CheckedMutex.h"
#include "core/ZOR_List.h"
#include "core/ZOR_ScopedLock.h"
#include "core/ZOR_ThreadObj.h"
#include "core/ZOR_ThreadSafety.h"
#include "core/ZOR_Types.h"
#include "engine/ZOR_KvlCommandQueue.h"
#include "engine/ZOR_KvlJob.h"
#include "engine/ZOR_KvlJobTrim.h"
#include "engine/ZOR_KvlPeriodicScheduler.h"
#include "engine/ZOR_KvlTask.h"
#include "engine/ZOR_KvlTaskCmd.h"
#include "engine/ZOR_KvlTaskCommands.h"
#include "engine/ZOR_KvlTaskPass.h"
#include "engine/ZOR_KvlTaskRequests.h"

class ZOR_ConfigObj;
class ZOR_IxoConfig;
class ZOR_KvlConfigUser;
class ZOR_KvlMonitor;
class ZOR_KvlTaskFactory;
class ZOR_KvlTaskOwner;

class ZOR_KvlTaskManager : public ZOR_ThreadObj {
public:
    static constexpr uint32_t kMaxJobs = 10;
    static constexpr uint32_t kCommandTimeout = ZOR_KvlCommandQueue::kCommandTimeout;
    // Open jobs of one command connection at most, and complete jobs whose
    // report it has not fetched kept from trimming at most.
    static constexpr uint32_t kMaxClientJobs = 8;
    static constexpr uint32_t kMaxDetachedCommands = ZOR_KvlTaskRequests::kMaxDetachedCommands;
    // Memory that the reports of complete jobs (and of their tasks) may hold
    // together; the oldest go first, never the newest complete job nor one
    // that a connected client awaits or is fetching (those may pass it).
    static constexpr uint64_t kDefaultKeptReportBytes = 256ull << 20;
    // Wire bytes of one part of a report fetched in parts.
    static constexpr uint64_t kDefaultReportPartBytes = 4ull << 20;
    static constexpr uint32_t kWholeReport = ZOR_KvlTaskCmd::kWholeReport;
    // How long a stop waits for a task's thread while holding the lock.
    static constexpr uint32_t kStopWaitMs = 2000;
    static constexpr uint32_t kDefaultJobStartTimeout = 60000;

    ZOR_KvlTaskManager(ZOR_IxoConfig* productConfig, ZOR_KvlConfigUser* userConfig, ZOR_KvlTaskOwner* owner);
    ~ZOR_KvlTaskManager() override;

    // The thread's owned start and stop (ZOR_ThreadObj::StartThread and
    // StopThread); a stop that ended the thread cancels every idle or active
    // task. The owner sets the status back to 10.
    int StartProcess();
    int StopProcess();
    uint32_t ThreadFunc() override;

    // Posting operations (caller's thread): 1 when executed and succeeded.
    // A task beyond its job's count is refused; *reason (when given) says why a start was refused.
    int StartTask(uint32_t clientId, uint32_t monitorId, uint32_t monitorType, uint32_t mode, uint32_t jobId,
                  uint32_t* taskId, std::string* reason = nullptr);
    int StopTask(uint32_t clientId, uint32_t taskId);
    int StopAllTasks(uint32_t clientId);
    // A report: whole (refused when it is more than one reply holds), or the
    // part from entry first on that fits the part size; *entryCount gets the
    // report's entries. A complete job's report counts as fetched by its
    // connection once its last entry has been.
    int GetTaskReport(uint32_t clientId, uint32_t taskId, ZOR_ConfigObj* report, uint32_t first = kWholeReport,
                      uint32_t* entryCount = nullptr);
    int GetJobReport(uint32_t clientId, uint32_t jobId, ZOR_ConfigObj* report, uint32_t first = kWholeReport,
                     uint32_t* entryCount = nullptr);
    // Stops the monitor's running and waiting tasks (they end canceled and
    // stay in their jobs); a monitor no longer configured loses its state file.
    int DeleteMonitor(uint32_t clientId, uint32_t monitorId);
    // Deletes the state file (and any half-written one) of a monitor that is
    // no longer configured; caller's thread, no user-configuration lock held.
    void DeleteGoneMonitorState(uint32_t monitorId);
    int GetTaskCmd(uint32_t clientId, ZOR_KvlTaskCmd** cmd);
    int ReleaseTaskCmd(uint32_t clientId);

    // Direct job calls (caller's thread)
    int CreateJob(uint32_t taskCount, const char* title, const char* operationName, uint32_t* jobId);
    // A job of a command connection: refused while the connection holds
    // kMaxClientJobs open jobs, or for more tasks than there are monitors;
    // trimming keeps it until the connection has fetched its report or closed.
    int CreateClientJob(uint32_t clientId, uint32_t taskCount, const char* title, const char* operationName,
                        uint32_t* jobId);
    // The connection has closed: its jobs complete without the tasks it never started.
    int ReleaseClientJobs(uint32_t clientId);
    // A job that has started no task within this time is completed as failed.
    void SetJobStartTimeout(uint32_t ms) { m_jobStartTimeout = ms; }
    void SetKeptReportBytes(uint64_t bytes) { m_keptReportBytes = bytes; }
    uint64_t GetKeptReportBytes() const { return m_keptReportBytes.load(); }
    void SetReportPartBytes(uint64_t bytes) { m_reportPartBytes = bytes; }
    uint64_t GetReportPartBytes() const { return m_reportPartBytes.load(); }
    int GetJobStatus(uint32_t jobId, uint32_t* expected, uint32_t* completed, uint32_t* failed);
    int DeleteJob(uint32_t jobId);

    // Steps of the command handlers (ZOR_KvlTaskCommands) and the thread; each
    // takes the manager lock again. StopAll cancels every idle or active task.
    int StopAll();
    // Refused (no task made) when the job already has all of its tasks; *reason says why.
    int AddTask(ZOR_KvlJob* job, ZOR_KvlMonitor* monitor, uint32_t mode, uint32_t* taskId,
                std::string* reason = nullptr);
    // Counts a task that could not be created or started as failed in its job.
    void CountFailedStart(ZOR_KvlJob* job, ZOR_KvlMonitor* monitor, const char* reason) ZOR_REQUIRES(m_lock);
    int StartTaskObj(ZOR_KvlTask* task);
    int CompleteTask(ZOR_KvlTask* task, int cancel);
    int DeleteTask(ZOR_KvlTask* task);
    // Keeps the complete jobs and their reports within bounds (ZOR_KvlJobTrim).
    int TrimJobs();
    int DoDeleteJob(ZOR_KvlJob* job);
    // The scheduler's pass: the periodic jobs that are due (ZOR_KvlPeriodicScheduler).
    int RunPeriodicJobs();

    // Frees the queue's references, every command object, job and task.
    int Clear();

    // Shared state: hold the lock while reading the lists or their items.
    ZOR_RecursiveMutex& TasksLock() ZOR_RETURN_CAPABILITY(m_lock) { return m_lock; }
    ZOR_List<ZOR_KvlJob*>* GetJobList() ZOR_REQUIRES(m_lock) { return &m_jobs; }
    ZOR_List<ZOR_KvlTask*>* GetTaskList() ZOR_REQUIRES(m_lock) { return &m_tasks; }
    ZOR_KvlJob* FindJob(uint32_t jobId) const ZOR_REQUIRES(m_lock);
    ZOR_KvlTask* FindTask(uint32_t taskId) const ZOR_REQUIRES(m_lock);
    // The tasks' ids, oldest first: a loop that may delete tasks walks these.
    std::vector<uint32_t> GetTaskIds() const ZOR_REQUIRES(m_lock);
    std::vector<uint32_t> GetJobIds() const ZOR_REQUIRES(m_lock);
    // The job that completed last: its report is never dropped for the byte budget.
    uint32_t GetLastCompletedJob() const { return m_lastCompletedJob; }
    uint32_t GetJobsStatus() const { return m_jobsStatus; }
    uint32_t GetRunningCount() const { return m_runningCount; }
    uint32_t GetPendingCount() const { return m_pendingCount; }
    uint32_t GetCompletedTaskCount() const { return m_completedTaskCount; }
    uint32_t GetFailedTaskCount() const { return m_failedTaskCount; }
    uint32_t GetCommandCount();

    ZOR_IxoConfig* GetProductConfig() const { return m_productConfig; }
    ZOR_KvlConfigUser* GetUserConfig() const { return m_userConfig; }
    ZOR_KvlTaskOwner* GetOwner() const { return m_owner; }
    // Sets the task factory (the server's is ZOR_KvlMonitorTaskFactory); without
    // one no task is created.
    void SetTaskFactory(std::unique_ptr<ZOR_KvlTaskFactory> factory);

private:
    friend class ZOR_KvlTaskCommands;  // the monitor look-ups and the user-configuration scope
    friend class ZOR_KvlTaskPass;      // the counts and the job ends

    void ExecuteCommand(ZOR_KvlTaskCmd* cmd);
    uint32_t CountClientJobs(uint32_t clientId) const ZOR_REQUIRES(m_lock);
    // Ends a task: counts, job merge, learned-monitor status, trim.
    int FinishTask(ZOR_KvlTask* task, int cancel, int wasStarted) ZOR_REQUIRES(m_lock);
    void FinishJob(ZOR_KvlJob* job, int cancel);
    // Monitor look-ups: the caller holds a UserConfigScope.
    ZOR_KvlMonitor* FindMonitor(uint32_t monitorId);
    ZOR_KvlMonitor* FindMonitor(const char* name);
    void ForgetJobReport(uint32_t jobId);

    // The owner's user-configuration lock, taken once per nesting (inside the manager lock).
    class UserConfigScope {
    public:
        explicit UserConfigScope(ZOR_KvlTaskManager* manager);
        ~UserConfigScope();
        UserConfigScope(const UserConfigScope&) = delete;
        UserConfigScope& operator=(const UserConfigScope&) = delete;

    private:
        ZOR_KvlTaskManager* m_manager;
    };

    ZOR_IxoConfig* m_productConfig;
    ZOR_KvlConfigUser* m_userConfig;
    ZOR_KvlTaskOwner* m_owner;
    std::unique_ptr<ZOR_KvlTaskFactory> m_factory;

    ZOR_RecursiveMutex m_lock;  // lists, counts, jobs and tasks; order: server/ZOR_KvlLockOrder.h
    uint32_t m_runningCount = 0;
    uint32_t m_pendingCount = 0;
    uint32_t m_completedTaskCount = 0;
    uint32_t m_failedTaskCount = 0;
    uint32_t m_jobsStatus = 0;
    uint32_t m_userLockDepth = 0;
    uint32_t m_lastCompletedJob = ZOR_INVALID_ID;  // its report is never dropped for the byte budget
    std::atomic<uint32_t> m_jobStartTimeout{kDefaultJobStartTimeout};
    std::atomic<uint64_t> m_keptReportBytes{kDefaultKeptReportBytes};
    std::atomic<uint64_t> m_reportPartBytes{kDefaultReportPartBytes};
    ZOR_List<ZOR_KvlJob*> m_jobs ZOR_GUARDED_BY(m_lock){0};
    ZOR_List<ZOR_KvlTask*> m_tasks ZOR_GUARDED_BY(m_lock){0};
    ZOR_KvlPeriodicScheduler m_scheduler{this};

    ZOR_KvlCommandQueue m_commands;
    ZOR_KvlTaskRequests m_requests{&m_commands};
    ZOR_KvlTaskCommands m_handlers{this};
    ZOR_KvlTaskPass m_pass{this};
    ZOR_KvlJobTrim m_trim{this};
};
