// The stored job reports: one file per report in the reports folder, the
// index, a cache of loaded reports, at most 30 reports. Its operations are
// serialised on one lock; hold LockReports() while using a report or an
// index entry obtained from it.
#pragma once
#include <mutex>
#include <string>
#include "core/ZOR_List.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"
#include "reportstore/ZOR_KvlReportIndex.h"

class ZOR_IxoConfig;
class ZOR_KvlConfigUser;
class ZOR_KvlReport;

class ZOR_KvlReportManager : public ZOR_Object {
public:
    static constexpr uint32_t kMaxReports = 30;
    static constexpr uint32_t kMaxIdTries = 100000;  // ids passed over for files that are there

    ZOR_KvlReportManager(ZOR_IxoConfig* productConfig, ZOR_KvlConfigUser* userConfig);
    ~ZOR_KvlReportManager() override;

    int Init();
    // A report is written under the next free id, never over a file that is
    // there. One whose file cannot be written is logged with the reason and
    // kept in memory (listed, readable) until ForgetJob; the result is then 0.
    int SaveReport(ZOR_KvlReport* report, uint32_t jobId, uint32_t* reportId);
    // The job is gone: so is its report that was kept in memory only.
    int ForgetJob(uint32_t jobId);
    // The manager keeps the report; valid until it is deleted or the cache cleared.
    int GetReport(uint32_t reportId, ZOR_KvlReport** report);
    int DeleteReport(uint32_t reportId, int saveIndex);
    int DeleteAllReports();
    int ClearCache();
    int GetReportPath(uint32_t reportId, char* buf, uint32_t size);
    std::string GetReportPath(uint32_t reportId);

    [[nodiscard]] std::unique_lock<std::recursive_mutex> LockReports() {
        return std::unique_lock<std::recursive_mutex>(m_lock);
    }
    ZOR_KvlReportIndex* GetReportIndex() { return &m_index; }
    uint32_t GetCacheCount() const { return m_cache.Count(); }

private:
    void DropCached(uint32_t reportId);
    void KeepInMemory(ZOR_KvlReport* report, uint32_t jobId, uint32_t* reportId);
    void PruneOldest();

    ZOR_IxoConfig* m_productConfig;
    ZOR_KvlConfigUser* m_userConfig;
    std::recursive_mutex m_lock;  // order: server/ZOR_KvlLockOrder.h
    ZOR_KvlReportIndex m_index;
    ZOR_List<ZOR_KvlReport*> m_cache{0};
};
