// Shared part of the line writers (text, CSV, HTML, XML): the output file, the
// gzip output file or the caller's string list, and the reporter whose settings,
// progress and stop event apply. A file is written under a temporary name and
// renamed when complete; a failed or stopped write leaves no file.
#pragma once
#include <memory>
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_File;
class ZOR_GZFile;
class ZOR_KvlReport;
class ZOR_KvlReporter;
class ZOR_StringList;
struct tagKVL_CHANGE;

class ZOR_KvlReporterBase : public ZOR_Object {
public:
    explicit ZOR_KvlReporterBase(ZOR_KvlReporter* reporter);
    ~ZOR_KvlReporterBase() override;
    ZOR_KvlReporterBase(const ZOR_KvlReporterBase&) = delete;
    ZOR_KvlReporterBase& operator=(const ZOR_KvlReporterBase&) = delete;

    int ExportFile(ZOR_KvlReport* report, const char* path);
    int ExportList(ZOR_KvlReport* report, ZOR_StringList* list);

protected:
    virtual int WriteHeader(ZOR_KvlReport* report) = 0;
    virtual int WriteChanges(ZOR_KvlReport* report) = 0;

    int WriteLine(const std::string& line);
    // Before a change: 0 when the reporter was asked to stop (the write is then incomplete).
    int CheckStop();
    void AdvanceProgress(uint32_t done, uint32_t total);
    uint32_t GetMaxChange() const;

    std::unique_ptr<ZOR_File> m_file;
    std::unique_ptr<ZOR_GZFile> m_gzFile;
    ZOR_StringList* m_list = nullptr;
    ZOR_KvlReporter* m_reporter;

private:
    int OpenOutput(const char* path);
    int CloseOutput();
    int WriteParts(ZOR_KvlReport* report);
    // Logs a failed write of the file with the system's reason, and hands the reason to the reporter.
    void ReportWriteError(const char* what, int error);

    int m_stopped = 0;
    std::string m_path;
};
