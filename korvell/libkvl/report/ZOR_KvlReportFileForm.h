// The native report file of a report: the header object "SigState"
// (FileType 210), the count of entries, then one record line per entry with
// its texts token-escaped. Written beside its final name and renamed only on
// success.
#pragma once
#include <string>

class ZOR_KvlReport;
class ZOR_KvlReporter;
class ZOR_StringStor;

class ZOR_KvlReportFileForm {
public:
    explicit ZOR_KvlReportFileForm(ZOR_KvlReport* report) : m_report(report) {}

    // replace false: never over a file that is there (0 with errno EEXIST then).
    int Save(const char* path, ZOR_KvlReporter* reporter, bool replace, std::string* reason);
    int Load(const char* path);

private:
    int WriteFile(const char* path, std::string* reason);
    int WriteEntries(ZOR_StringStor* stor);
    int ReadEntries(ZOR_StringStor* stor);

    ZOR_KvlReport* m_report;
};
