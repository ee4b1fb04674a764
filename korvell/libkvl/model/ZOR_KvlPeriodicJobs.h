// The periodic jobs of the user configuration, in the order added; names
// unique under an exact comparison. The list owns its jobs.
#pragma once
#include "core/ZOR_List.h"
#include "model/ZOR_KvlPeriodicJob.h"

class ZOR_KvlPeriodicJobs : public ZOR_List<ZOR_KvlPeriodicJob*> {
public:
    ZOR_KvlPeriodicJobs() = default;
    ~ZOR_KvlPeriodicJobs() override;

    // The new job stays owned by the list.
    [[nodiscard]] int AddJob(const char* name, ZOR_KvlPeriodicJob** job);
    int GetJob(uint32_t id, ZOR_KvlPeriodicJob** job);
    int GetJob(const char* name, ZOR_KvlPeriodicJob** job);
    [[nodiscard]] int DeleteJob(const char* name);
    [[nodiscard]] int DeleteJob(uint32_t id);
    int ClearAll();
    int Serialize(ZOR_ConfigObj* obj);
    int Deserialize(ZOR_ConfigObj* obj);
    int BuildStatusString(uint32_t* enabledCount, char* buf, uint32_t size);
    // The monitor leaves every job that names it.
    void RemoveMonitor(const char* monitorName);
    // Appends the ids of the jobs that run the monitor.
    int GetMonitorPeriodicJobs(const char* monitorName, ZOR_List<uint32_t>* jobs);

    // At a start no job runs: a Running flag left in the file is cleared.
    // The number of jobs cleared.
    uint32_t ClearRunning();

    uint32_t GetNextJobId() const { return m_nextJobId; }
    // Ids once given are never given again: the next id stays at least next.
    void KeepNextId(uint32_t next) {
        if (next > m_nextJobId) m_nextJobId = next;
    }

private:
    // By the job's current name, which a front end may have changed.
    Item* FindByName(const char* name) const;
    int RemoveJobItem(Item* item);

    uint32_t m_nextJobId = 0;
};
