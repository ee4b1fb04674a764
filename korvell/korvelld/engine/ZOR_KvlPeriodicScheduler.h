// Starts the periodic jobs that are due, each as a job of the task manager
// with one verify task per enabled monitor. One whose previous run is still
// queued or running is not started again (the skip is logged once a run).
// Runs on the task manager's thread; the caller holds the manager's lock and
// the user configuration's.
#pragma once
#include <map>
#include "core/ZOR_Types.h"

class ZOR_KvlConfigUser;
class ZOR_KvlMonitor;
class ZOR_KvlPeriodicJob;
class ZOR_KvlTaskManager;

class ZOR_KvlPeriodicScheduler {
public:
    explicit ZOR_KvlPeriodicScheduler(ZOR_KvlTaskManager* manager) : m_manager(manager) {}
    ZOR_KvlPeriodicScheduler(const ZOR_KvlPeriodicScheduler&) = delete;
    ZOR_KvlPeriodicScheduler& operator=(const ZOR_KvlPeriodicScheduler&) = delete;

    int RunDue(ZOR_KvlConfigUser* userConfig);
    int Start(ZOR_KvlConfigUser* userConfig, ZOR_KvlPeriodicJob* periodic);
    // Forgets the runs (the manager's jobs are gone).
    void Clear() { m_runs.clear(); }

private:
    // The job of the periodic job's last run is open: true, the skip logged once.
    bool IsPreviousRunOpen(ZOR_KvlPeriodicJob* periodic);

    ZOR_KvlTaskManager* m_manager;
    // The job of each periodic job's last run, by periodic-job id.
    struct Run {
        uint32_t jobId;
        bool skipLogged;
    };
    std::map<uint32_t, Run> m_runs;
};
