// Keeps the task manager's complete jobs within kMaxJobs and their reports
// within the kept-report budget: drops complete jobs, oldest first; never one
// whose report a connected client awaits (beyond kMaxClientJobs of a
// connection it counts as fetched), nor for the budget the job that
// completed last. The caller holds the manager lock.
#pragma once
#include "core/ZOR_Types.h"

class ZOR_KvlJob;
class ZOR_KvlTaskManager;

class ZOR_KvlJobTrim {
public:
    explicit ZOR_KvlJobTrim(ZOR_KvlTaskManager* manager) : m_manager(manager) {}

    // One pass from the oldest job, so it always ends.
    void Run();

private:
    void TrimByCount();
    void TrimByBytes();
    // Memory of a job's report and of its tasks' reports.
    uint64_t ReportBytes(ZOR_KvlJob* job);

    ZOR_KvlTaskManager* m_manager;
};
