// A group of tasks started together, with the merged report of its tasks.
#pragma once
#include <chrono>
#include <string>
#include "core/ZOR_List.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"
#include "report/ZOR_KvlReport.h"

class ZOR_KvlTask;

class ZOR_KvlJob : public ZOR_Object {
public:
    ZOR_KvlJob(uint32_t expectedTasks, const char* title, const char* operationName);
    ZOR_KvlJob(const ZOR_KvlJob&) = delete;
    ZOR_KvlJob& operator=(const ZOR_KvlJob&) = delete;

    // Merges one ended task: stamps and appends its report, counts it (a
    // failed task's report holds its "Operation Failed" entry with the reason).
    // 1 when this task completed the job; a complete job takes no more tasks.
    int MergeTask(ZOR_KvlTask* task);
    // Counts a task that could not be created or started as failed; 1 when
    // this completed the job.
    int MergeFailedStart(uint32_t monitorType, const char* monitorName, const char* reason = nullptr);
    // Stamps the job report once the job is complete.
    int UpdateJobReport();
    // Counts every announced task that was never started as failed, in one
    // report entry that gives their number; 1 when this completed the job (it
    // still waits for tasks started and not ended).
    int AbandonUnstarted(const char* reason);

    // Tasks started for the job so far, including starts that failed.
    uint32_t GetStartedTasks() const { return m_startedTasks; }
    uint32_t GetAgeMs() const;
    // The command connection that created the job (none for periodic jobs),
    // whether it has closed, and whether it has fetched the complete job's report.
    uint32_t GetClientId() const { return m_clientId; }
    void SetClientId(uint32_t id) { m_clientId = id; }
    int IsClientGone() const { return m_clientGone; }
    void SetClientGone() { m_clientGone = 1; }
    void SetReportFetched() { m_reportFetched = 1; }
    // A connected client created the job and has not fetched its report yet.
    int IsReportAwaited() const { return m_clientId != ZOR_INVALID_ID && !m_clientGone && !m_reportFetched; }

    int IsComplete() const { return m_completedTasks == m_expectedTasks; }
    // Changes found on the host (failure entries not counted).
    uint32_t GetChangeCount() const { return m_report.GetChangeCount(); }

    uint32_t GetJobId() const { return m_jobId; }
    void SetJobId(uint32_t id) { m_jobId = id; }
    uint32_t GetExpectedTasks() const { return m_expectedTasks; }
    uint32_t GetCompletedTasks() const { return m_completedTasks; }
    uint32_t GetFailedTasks() const { return m_failedTasks; }
    int GetAlwaysRunActions() const { return m_alwaysRunActions; }
    void SetAlwaysRunActions(int value) { m_alwaysRunActions = value; }
    const char* GetTitle() const { return m_title.c_str(); }
    const char* GetOperationName() const { return m_operationName.c_str(); }
    const char* GetCreationDate() const { return m_creationDate; }
    const char* GetCreationTime() const { return m_creationTime; }
    ZOR_KvlReport* GetReport() { return &m_report; }
    ZOR_List<uint32_t>* GetTaskIds() { return &m_taskIds; }
    int AddTaskId(uint32_t taskId) {
        ++m_startedTasks;
        return m_taskIds.AddItemToTail(taskId, taskId);
    }

private:
    int AddFailureEntry(uint32_t monitorType, const char* monitorName, const char* reason);
    int CountTask(int failed);
    int RefuseExtraTask();

    uint32_t m_jobId = ZOR_INVALID_ID;
    uint32_t m_expectedTasks;
    uint32_t m_completedTasks = 0;
    uint32_t m_failedTasks = 0;
    uint32_t m_startedTasks = 0;
    uint32_t m_clientId = ZOR_INVALID_ID;
    int m_clientGone = 0;
    int m_reportFetched = 0;
    std::chrono::steady_clock::time_point m_createdAt = std::chrono::steady_clock::now();
    int m_alwaysRunActions = 0;
    std::string m_title;
    std::string m_operationName;
    char m_creationDate[12] = {};
    char m_creationTime[12] = {};
    ZOR_KvlReport m_report;
    ZOR_List<uint32_t> m_taskIds;
};
