// Rows of the table "reports" as report infos, newest first; owns the infos.
#pragma once
#include "core/ZOR_List.h"
#include "core/ZOR_Types.h"
#include "store/ZOR_SqlReportInfo.h"

class ZOR_SqlManager;

// Filter types of LoadFilter.
constexpr uint32_t ZOR_SQL_FILTER_TITLE = 0;
constexpr uint32_t ZOR_SQL_FILTER_HOST = 1;
constexpr uint32_t ZOR_SQL_FILTER_STATUS = 2;
constexpr uint32_t ZOR_SQL_FILTER_DATE = 3;
constexpr uint32_t ZOR_SQL_FILTER_TIME = 4;
constexpr uint32_t ZOR_SQL_FILTER_ID = 5;

class ZOR_SqlReportList : public ZOR_List<ZOR_SqlReportInfo*> {
public:
    ZOR_SqlReportList();
    ~ZOR_SqlReportList() override;

    int ClearAll();
    // Removes one report from the list (the database is not touched).
    int DeleteReport(uint32_t id);
    // A type or status of -1 selects every value.
    int Load(ZOR_SqlManager* store, uint32_t type, uint32_t status, int reportErrors);
    // Keeps up to maxCount rows (-1: all) that pass FilterReport; *rowsRead
    // counts every row read. The pattern is compared as given (callers pass capitals).
    int LoadFilter(ZOR_SqlManager* store, uint32_t type, uint32_t maxCount, uint32_t filterType, const char* pattern,
                   uint32_t* rowsRead);
    int FilterInputSignature(const char* sig);
    int RemoveReportsFromHead(uint32_t n);
    int RemoveReportsFromTail(uint32_t n);

protected:
    int BindColumns(ZOR_SqlManager* store, uint32_t statement, tagZOR_SQL_REPORT_DATA* row);
    int FilterReport(const tagZOR_SQL_REPORT_DATA* row, uint32_t filterType, const char* pattern);

private:
    int Query(ZOR_SqlManager* store, uint32_t type, uint32_t status, uint32_t maxCount, uint32_t filterType,
              const char* pattern, uint32_t* rowsRead);
    int AppendRow(const tagZOR_SQL_REPORT_DATA* row);
    void DeleteItem(Item* item);
};
