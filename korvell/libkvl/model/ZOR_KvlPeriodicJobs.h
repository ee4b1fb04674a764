// The periodic jobs of the user configuration, in the order added; names
// unique under an exact comparison. The list owns its jobs.
#pragma once
#include "core/ZOR_List.h"
#include "model/ZOR_KvlIdCounter.h"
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

    uint32_t GetNextJobId() const { return m_ids.Next(); }
    // Ids once given are never given again: the next id stays at least next.
    void KeepNextId(uint32_t next) { m_ids.Raise(next); }
    // A list read from a client that replaces stored: ids are the server's
    // (see ZOR_KvlIdCounter::KeepIdsOf).
    void KeepIdsOf(const ZOR_KvlPeriodicJobs& stored);
    // A list read from a file an older server wrote: no two jobs share an id.
    // The number of jobs given new ids.
    uint32_t SeparateSharedIds();
    // Every job that lists oldName lists newName in its place.
    void RenameMonitor(const char* oldName, const char* newName);

private:
    // By the job's current name, which a front end may have changed.
    Item* FindByName(const char* name) const;
    int RemoveJobItem(Item* item);
    static void SetId(ZOR_KvlPeriodicJob* job, uint32_t id) { job->SetJobId(id); }

    ZOR_KvlIdCounter m_ids;
};
