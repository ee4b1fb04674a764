// Base of the monitor task kinds: one learn or verify run of one monitor on a
// worker thread of its own, with its status, process log and task report.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include "core/ZOR_ThreadObj.h"
#include "core/ZOR_Types.h"
#include "log/ZOR_ProcessLog.h"
#include "product/ZOR_ProgressObj.h"
#include "report/ZOR_KvlReport.h"

class ZOR_ConfigObj;
class ZOR_IxoConfigUser;
class ZOR_KvlMonitor;
class ZOR_KvlTaskManager;

// Task modes
constexpr uint32_t KVL_TASK_LEARN = 0;
constexpr uint32_t KVL_TASK_VERIFY = 1;

// The reason of a failed task whose run logged no error.
constexpr const char* KVL_TASK_NO_REASON = "The task logged no error";

// Task status: ZOR_PROCESS_FAILED 0, ZOR_PROCESS_COMPLETED 1, ZOR_PROCESS_IDLE 10,
// ZOR_PROCESS_RUNNING 11, ZOR_PROCESS_CANCELED 17 (product/ZOR_ProgressObj.h). The
// status word is the thread object's m_status.

class ZOR_KvlTask : public ZOR_ThreadObj {
public:
    ZOR_KvlTask(ZOR_KvlTaskManager* manager, uint32_t mode);
    // A kind stops its own thread (StopProcess(0)) in its destructor.
    ~ZOR_KvlTask() override;

    // Slots of every kind (Lock/Unlock come from ZOR_ThreadObj).
    uint32_t ThreadFunc() override = 0;
    virtual int StartProcess() = 0;
    virtual int StopProcess(int cancel) = 0;
    virtual int UpdateMonitorStatus(ZOR_KvlMonitor* monitor) = 0;
    virtual ZOR_KvlMonitor* GetMonitor() = 0;
    virtual int GetDescription(char* buf, uint32_t size) = 0;
    // Pause in ms between scanned items: mode 0 -> 0, 1 -> 1, 2 -> 50, else 0.
    virtual int GetPerfDelay(uint32_t perfMode, uint32_t* delay, uint32_t* delay2);

    // "Idle", "Running", "Verified <time>", "3 Changes Detected", ...; 0 for an
    // unknown status.
    int BuildStatusString(char* buf, uint32_t size);

    // "<data folder>/<id, six digits>.bin"; creates a missing data folder.
    static int GetStateFilePath(ZOR_IxoConfigUser* user, uint32_t monitorId, char* buf, uint32_t size);
    static int GetStateFilePath(ZOR_IxoConfigUser* user, uint32_t monitorId, std::string* path);

    uint32_t GetTaskId() const { return m_taskId; }
    void SetTaskId(uint32_t id) { m_taskId = id; }
    uint32_t GetJobId() const { return m_jobId; }
    void SetJobId(uint32_t id) { m_jobId = id; }
    uint32_t GetMonitorId() const { return m_monitorId; }
    void SetMonitorId(uint32_t id) { m_monitorId = id; }
    uint32_t GetMode() const { return m_mode; }
    void SetMode(uint32_t mode) { m_mode = mode; }
    uint32_t GetStatus() const { return m_status.load(); }
    void SetStatus(uint32_t status) { m_status.store(status); }
    int IsActive() const { return m_active.load(); }
    void SetActive(int active) { m_active.store(active); }
    // A stop whose thread had not ended in time: the task completes as
    // canceled once its thread has ended.
    int IsCancelRequested() const { return m_cancelRequested.load(); }
    void SetCancelRequested(int value) { m_cancelRequested.store(value); }
    std::string GetCompletionTime() const;
    void SetCompletionTime(const char* text);

    ZOR_ProcessLog* GetProcessLog() { return &m_processLog; }
    // Why the run failed: the first error it logged ("<description> - <name>"),
    // empty when it logged none.
    std::string GetFailureReason();
    // The same as a message writes it, the name escaped (text/ZOR_ShownName.h).
    std::string GetFailureMessage();
    // A failed task's report names the failure and its reason once; 1 when it does.
    int AddFailureEntry(const char* fallbackReason);
    uint32_t GetErrorCount() { return m_processLog.GetErrorCount(); }
    ZOR_KvlTaskManager* GetTaskManager() const { return m_manager; }
    ZOR_IxoConfigUser* GetUserConfig() const;

    // The task report. The worker appends through AddChange (or holds
    // LockReport() while it touches the report); readers on other threads
    // use the locked helpers below.
    ZOR_KvlReport* GetReport() { return &m_report; }
    [[nodiscard]] std::unique_lock<std::mutex> LockReport() { return std::unique_lock<std::mutex>(m_reportLock); }
    int AddChange(uint32_t changeType, const char* description, const char* expectedValue, const char* actualValue,
                  const char* objectName);
    uint32_t GetChangeCount();
    int SerializeReport(ZOR_ConfigObj* obj);

protected:
    // Common bodies of the slots, for the kinds:
    // StartProcess: refuses unless idle ("<className>::StartProcess: already
    // running"), takes the item pause from the monitor copy, sets 11, starts the thread.
    int StartTaskThread(const char* className);
    // StopProcess: stops the thread when one was started; cancel sets 17.
    int StopTaskThread(int cancel, const char* sourceFile);
    // End of ThreadFunc: status 1 when the run returned non-zero, else 0; returns 1.
    uint32_t FinishRun(int result);
    // Learn (0) or verify (1) by mode; any other mode fails the run.
    int IsValidMode() const { return m_mode == KVL_TASK_LEARN || m_mode == KVL_TASK_VERIFY; }
    // The pause between items chosen by StartTaskThread.
    uint32_t GetItemPause() const { return m_itemPause; }

private:
    std::string FirstError(bool shown);
    uint32_t m_taskId = ZOR_INVALID_ID;
    uint32_t m_jobId = ZOR_INVALID_ID;
    uint32_t m_monitorId = ZOR_INVALID_ID;
    uint32_t m_mode;
    std::atomic<int> m_active{0};
    std::atomic<int> m_cancelRequested{0};
    ZOR_ProcessLog m_processLog;
    std::mutex m_reportLock;  // order: server/ZOR_KvlLockOrder.h
    ZOR_KvlReport m_report;
    mutable std::mutex m_timeLock;
    std::string m_completionTime;
    ZOR_KvlTaskManager* m_manager;
    uint32_t m_itemPause = 0;
};
