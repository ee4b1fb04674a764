// The list of stored reports, oldest first, keyed by report id, saved as
// "report_index.qzv" in the reports folder. Owns its entries.
#pragma once
#include <string>
#include "core/ZOR_List.h"
#include "reportstore/ZOR_KvlReportInfo.h"

class ZOR_ConfigObj;
class ZOR_KvlConfigUser;
class ZOR_KvlReport;

class ZOR_KvlReportIndex : public ZOR_List<ZOR_KvlReportInfo*> {
public:
    static constexpr const char* kFileName = "report_index.qzv";

    explicit ZOR_KvlReportIndex(ZOR_KvlConfigUser* user);
    ~ZOR_KvlReportIndex() override;

    // A missing file gives an empty index and 1, made again from the report
    // files when there are any; a file that cannot be read (or a folder in
    // its place) is kept (ZOR_KeepAside) and the index made again from them.
    int Load();
    int Save();
    int AddReport(ZOR_KvlReport* report, uint32_t jobId, const char* fileName, uint32_t* reportId);
    int DeleteReport(uint32_t reportId);
    int Clear();
    int Serialize(ZOR_ConfigObj* obj);
    int Deserialize(ZOR_ConfigObj* obj);

    ZOR_KvlReportInfo* GetInfo(uint32_t reportId) const;
    uint32_t GetNextReportId() const { return m_nextReportId; }
    // The next id is taken by a file the index does not list.
    void SkipReportId() { ++m_nextReportId; }
    std::string GetIndexPath() const;

private:
    int LoadMissing();
    uint32_t Rebuild(uint32_t* seen = nullptr);

    ZOR_KvlConfigUser* m_user;
    uint32_t m_nextReportId = 0;
};
