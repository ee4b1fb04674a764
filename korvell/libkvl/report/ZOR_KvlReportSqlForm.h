// The SQL form of a report: report type 210 with the tables "rp_<id>_props"
// and "rp_<id>_changes". Every text is a bound parameter, stored as valid
// UTF-8 and cut to its column; a learned and a current value keep the part
// where they differ (ZOR_KvlValueCut).
#pragma once
#include <cstdint>
#include <string>

class ZOR_KvlReport;
class ZOR_KvlReporter;
class ZOR_SqlManager;

class ZOR_KvlReportSqlForm {
public:
    explicit ZOR_KvlReportSqlForm(ZOR_KvlReport* report) : m_report(report) {}

    int Save(ZOR_SqlManager* manager, ZOR_KvlReporter* reporter);
    int IsStored(ZOR_SqlManager* manager, uint32_t* id);
    int Load(ZOR_SqlManager* manager, ZOR_KvlReporter* reporter, uint32_t reportId);

private:
    int SaveToDatabase(ZOR_SqlManager* manager, std::string* reason);
    int RegisterChangeSchema(ZOR_SqlManager* manager);
    int WriteEntries(ZOR_SqlManager* manager, const char* table);
    int ReadEntries(ZOR_SqlManager* manager, const char* table);

    ZOR_KvlReport* m_report;
};
