// Writes one report on a worker thread of its own: to a file in one of the
// output formats, into the caller's string list, or into an ODBC data source.
// The caller polls the progress and the process status and may stop it.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include "core/ZOR_ThreadObj.h"
#include "os/ZOR_File.h"
#include "product/ZOR_ProgressObj.h"

class ZOR_IxoConfig;
class ZOR_IxoConfigUser;
class ZOR_KvlReport;
class ZOR_SqlManager;
class ZOR_StringList;

// Output types. A format's code is its row's (report/ZOR_KvlReportFormats.h);
// these name the rows that code refers to, and the two outputs that are not formats.
constexpr uint32_t KVL_REPORT_HTML = 0;
constexpr uint32_t KVL_REPORT_TEXT = 1;
constexpr uint32_t KVL_REPORT_CSV = 2;
constexpr uint32_t KVL_REPORT_FILE = 3;
constexpr uint32_t KVL_REPORT_SQL = 4;
constexpr uint32_t KVL_REPORT_XML = 5;
constexpr uint32_t KVL_REPORT_PDF = 6;

// SQL operations
constexpr uint32_t KVL_SQL_LOAD_REPORT = 8;
constexpr uint32_t KVL_SQL_SAVE_REPORT = 16;

// Open flags of an output file: a regular file, created or truncated.
constexpr uint32_t KVL_REPORT_FILE_FLAGS = ZOR_FILE_WRITE | ZOR_FILE_CREATE | ZOR_FILE_REGULAR;

class ZOR_KvlReporter : public ZOR_ProgressObj, public ZOR_ThreadObj {
public:
    ZOR_KvlReporter(ZOR_IxoConfig* productConfig, ZOR_IxoConfigUser* userConfig);
    ~ZOR_KvlReporter() override;
    ZOR_KvlReporter(const ZOR_KvlReporter&) = delete;
    ZOR_KvlReporter& operator=(const ZOR_KvlReporter&) = delete;

    int StartExport(ZOR_KvlReport* report, uint32_t type, const char* path);
    int StartExport(ZOR_KvlReport* report, uint32_t type, ZOR_StringList* list);
    int StartExport(ZOR_SqlManager* manager, ZOR_KvlReport* report, uint32_t reportId, uint32_t operation);
    int StopAll();

    // Progress interface
    uint32_t GetProgress() override { return m_progress.load(); }
    uint32_t GetProcessStatus() override { return m_processStatus.load(); }
    std::string GetStatusString() override;
    std::string GetOperationName() override;
    void Destroy() override { delete this; }
    void SetProgress(uint32_t progress) { m_progress = progress > 100 ? 100 : progress; }
    void SetProcessStatus(uint32_t status) { m_processStatus = status; }
    void SetOperationName(const char* name);
    // Why the last file export failed ("No space left on device"); empty when unknown.
    std::string GetFailureReason();
    void SetFailureReason(const std::string& reason);

    // 1 once StopAll (or the thread's stop) was asked for while the export runs.
    int IsStopRequested() { return Wait(0) != ZOR_WAIT_TIMEOUT ? 1 : 0; }

    ZOR_IxoConfig* GetConfig() const { return m_productConfig; }
    ZOR_IxoConfigUser* GetUserConfig() const { return m_userConfig; }
    int GetCompress() const { return m_compress; }
    void SetCompress(int value) { m_compress = value; }
    uint32_t GetFileFlags() const { return m_fileFlags; }
    void SetFileFlags(uint32_t flags) { m_fileFlags = flags; }
    uint32_t GetMaxChange() const { return m_maxChange; }
    void SetMaxChange(uint32_t value) { m_maxChange = value; }
    int IsFilterActive() const { return m_filterActive; }
    void SetFilterActive(int value) { m_filterActive = value; }
    int GetManageReports() const { return m_manageReports; }
    void SetManageReports(int value) { m_manageReports = value; }

    uint32_t ThreadFunc() override;

protected:
    int ManageReportFiles();

private:
    int BeginExport();
    int RunExport();
    int RunSqlOperation();
    int RenderList();
    int WriteFile();
    void SetStatusString(const char* text);

    std::atomic<uint32_t> m_progress{0};
    std::atomic<uint32_t> m_processStatus{ZOR_PROCESS_IDLE};
    std::mutex m_textLock;  // guards the two texts below
    std::string m_statusString;
    std::string m_operationName;
    std::string m_failureReason;
    int m_manageReports = 0;
    int m_filterActive = 0;
    uint32_t m_reportType = 0xFFFFFFFFu;
    std::string m_outputPath;
    ZOR_StringList* m_outputList = nullptr;
    int m_compress = 0;
    uint32_t m_fileFlags = KVL_REPORT_FILE_FLAGS;
    uint32_t m_maxChange = 0xFFFFFFFFu;
    ZOR_SqlManager* m_sqlManager = nullptr;
    uint32_t m_sqlReportId = 0;
    uint32_t m_sqlOperation = 0xFFFFFFFFu;
    ZOR_IxoConfig* m_productConfig;
    ZOR_IxoConfigUser* m_userConfig;
    ZOR_KvlReport* m_report = nullptr;
};
