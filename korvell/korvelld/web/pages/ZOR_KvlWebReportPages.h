// The report pages: the list of saved reports, a report's view and
// properties, export into a file of the reports folder (on the reporter's
// own thread while the page waits), and deleting one or all reports.
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_Types.h"

class ZOR_KvlReport;
class ZOR_KvlTask;
class ZOR_KvlWebSrv;
struct tagZOR_HTTP_WEB_DATA;

// What the report view shows of a task, copied while the task is locked.
struct ZOR_KvlWebTaskView {
    struct Error {
        std::string date, time, description, name;
    };
    uint32_t monitorId = ZOR_INVALID_ID;
    std::string status;
    uint32_t changes = 0;
    std::vector<Error> errors;

    // The caller holds the task-manager lock (not the task's report lock).
    static ZOR_KvlWebTaskView Read(ZOR_KvlTask* task);
};

class ZOR_KvlWebReportPages {
public:
    static int ViewReports(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int ViewReport(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int ReportDetails(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int SaveReport(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int MonitorReport(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int DeleteReport(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int DeleteAllReports(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    // The whole view page of a report; task is NULL for a saved report.
    static int ShowReportView(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const ZOR_KvlWebTaskView* task,
                              ZOR_KvlReport* report);
    // The extension of an export format code; NULL for a code that is not offered.
    static const char* FormatExtension(uint32_t code);
    // A name that stays a plain file name: control characters, blanks and
    // \ / : * ? " < > | become '_', a leading '.' too.
    static std::string SafeFileName(const std::string& name);

private:
    // Copies saved report rid; 0 when it cannot be had.
    static int CopySavedReport(ZOR_KvlWebSrv* srv, uint32_t rid, ZOR_KvlReport* out);
    static int ShowExportForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const std::string& title,
                              const std::string& action);
    // Writes the report, then shows the download link; closeTarget is the
    // Close button's page.
    // The reason of the report's first failed task ("" when it names none).
    static std::string FailureReason(ZOR_KvlReport* report);
    // The page of a monitor whose last task failed and left nothing to export.
    static int ShowFailure(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const std::string& title,
                           const std::string& name, const std::string& reason, uint32_t mid);
    static int Export(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlReport* report, const std::string& title,
                      const std::string& baseName, const std::string& closeTarget);
};
