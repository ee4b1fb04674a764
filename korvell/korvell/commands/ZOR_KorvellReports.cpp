// Report output: the change lines on the console, report files, the database.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "commands/ZOR_Korvell.h"
#include "commands/ZOR_KvlListPrinter.h"
#include "core/ZOR_Report.h"
#include "report/ZOR_KvlReport.h"
#include "report/ZOR_KvlReportFile.h"
#include "report/ZOR_KvlReporter.h"
#include "store/ZOR_SqlManager.h"
#include "text/ZOR_ShownName.h"

namespace {

constexpr int kFilePollMs = 200;
constexpr int kDatabasePollMs = 100;
constexpr uint32_t kAllBits = 0xFFFFFFFFu;

// Blocks the calling thread, with no time limit, and looks at the status every pollMs
// milliseconds. The result is whatever status follows the running one, so the caller must still
// tell a completed run from a failed one.
uint32_t WaitWhileRunning(ZOR_KvlReporter* reporter, int pollMs) {
    while (reporter->GetProcessStatus() == ZOR_PROCESS_RUNNING)
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    return reporter->GetProcessStatus();
}

}  // namespace

int ZOR_Korvell::PrintReportChanges(ZOR_KvlReport* report) {
    // The 0 picks the entries that are not failed tasks; those are printed by PrintReportSummary
    // through PrintFailedBlock.
    ZOR_KvlListPrinter::PrintReportEntries(report, 0);
    return 1;
}

int ZOR_Korvell::PrintReportSummary(ZOR_KvlReport* report, const std::vector<std::string>& canceled) {
    uint32_t changes = report->GetChangeCount();
    uint32_t failed = report->GetFailedTaskCount();
    if (changes > 0) {
        printf("\n");
        ZOR_KvlListPrinter::PrintChangeBlock(report);
    }
    if (failed > 0) {
        printf("\n");
        ZOR_KvlListPrinter::PrintFailedBlock(report);
    }
    if (!canceled.empty()) {
        // A canceled task checked only part of its monitor.
        printf("\n%lu Task%s Canceled, the list of changes is incomplete:\n\n",
               static_cast<unsigned long>(canceled.size()), canceled.size() == 1 ? "" : "s");
        for (const std::string& name : canceled) printf("%s\n", ZOR_ShownName(name).c_str());
    }
    // All three must be empty: a failed or canceled task means that something went unchecked, so
    // its report must not read as one without changes.
    if (changes == 0 && failed == 0 && canceled.empty()) printf("\nNo Changes Detected\n\n");
    return 1;
}

int ZOR_Korvell::SaveReportFile(ZOR_KvlReport* report, const char* path, uint32_t format, std::string* savedPath) {
    // A format without a file extension is one that cannot be saved, so it is turned down before a
    // path is built.
    if (!ZOR_KvlReportFile::GetExtension(format)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_Korvell::SaveReportFile: invalid report format - %ld",
                   static_cast<long>(format));
        return 0;
    }
    int compress = m_userConfig.GetSaveCompressedReports() ? 1 : 0;
    std::string error;
    std::string fileName = ZOR_KvlReportFile::BuildPath(format, path ? path : "", compress, &error);
    // Save gets its way of waiting from here; every final status but the completed one becomes 0.
    auto wait = [](ZOR_KvlReporter* reporter) {
        return WaitWhileRunning(reporter, kFilePollMs) == ZOR_PROCESS_COMPLETED ? 1 : 0;
    };
    // Save runs only when BuildPath gave a name. Both write to the same error string, so the
    // message below fits whichever of them failed.
    if (fileName.empty() ||
        !ZOR_KvlReportFile::Save(&m_config, &m_userConfig, report, format, fileName, compress, wait, &error)) {
        printf("Cannot save the report - %s.\n", error.c_str());
        return 0;
    }
    // The caller may pass null, and the path is handed over only after the file was saved.
    if (savedPath) *savedPath = fileName;
    return 1;
}

int ZOR_Korvell::SaveReportToDatabase(ZOR_KvlReport* report) {
    auto manager = std::make_unique<ZOR_SqlManager>(&m_config, &m_userConfig);
    if (!m_userConfig.GetEnableOdbc()) {
        printf("ODBC Interface is disabled.\n");
        return 0;
    }
    if (!manager->Connect(m_userConfig.GetOdbcDataSource(), m_userConfig.GetOdbcUser(), m_userConfig.GetOdbcPassword(),
                          nullptr, 0)) {
        printf("Unable to connect to the specified ODBC data source.\n");
        return 0;
    }
    uint32_t existing = kAllBits;
    // Stored already when a row has this report's key; another report of the
    // same second is a row of its own.
    if (manager->IsReportExists(ZOR_SQL_REPORT_KORVELL, report->GetDate(), report->GetTime(), report->GetHostName(),
                                report->GetReportKey(), &existing))
        return 1;
    // The reporter goes before the manager it writes to.
    auto reporter = std::make_unique<ZOR_KvlReporter>(&m_config, &m_userConfig);
    reporter->SetCompress(0);
    reporter->SetManageReports(1);
    if (!reporter->StartExport(manager.get(), report, kAllBits, KVL_SQL_SAVE_REPORT)) return 0;
    // The wait has to finish before the return, because leaving the function destroys both the
    // reporter and the manager that the export still uses. A run that ends in another status than
    // completed gives 0, without a message here.
    return WaitWhileRunning(reporter.get(), kDatabasePollMs) == ZOR_PROCESS_COMPLETED ? 1 : 0;
}
