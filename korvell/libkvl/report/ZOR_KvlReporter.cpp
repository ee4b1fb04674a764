/*
 * Runs one export at a time on the object's own thread. A StartExport overload records the report
 * and its target, BeginExport starts the thread, and ThreadFunc runs the SQL, list or file route
 * and posts the outcome. Progress and process status are atomics and the texts are guarded by
 * m_textLock, so a caller can poll while the export runs. With m_manageReports set, a successful
 * file export or database save is followed by pruning of older reports.
 */
#include "report/ZOR_KvlReporter.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "core/ZOR_Report.h"
#include "core/ZOR_WriteFolder.h"
#include "os/ZOR_Path.h"
#include "report/ZOR_KvlReport.h"
#include "report/ZOR_KvlReportFormats.h"
#include "settings/ZOR_IxoConfigUser.h"
#include "store/ZOR_SqlManager.h"

namespace {

constexpr const char* kInProgress = "Export In Progress, Please Wait ...";
constexpr const char* kCompleted = "Operation Successfully Completed";
constexpr const char* kFailed = "Operation Failed";
constexpr const char* kError = "Error";
// Pruning touches only the product's own report files.
constexpr const char* kReportFilePrefix = "Korvell Report ";

// Changes ASCII letters only, so "html" and "HTML" compare equal while the bytes of other UTF-8
// characters stay as they are.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

struct ReportFile {
    std::string name;
    struct timespec mtime;
};

// Sorts the newest first: seconds, then nanoseconds, then the name in descending order. Names are
// unique within a folder, so files with equal times still get a fixed order and pruning does not
// depend on the listing.
bool Newer(const ReportFile& a, const ReportFile& b) {
    if (a.mtime.tv_sec != b.mtime.tv_sec) return a.mtime.tv_sec > b.mtime.tv_sec;
    if (a.mtime.tv_nsec != b.mtime.tv_nsec) return a.mtime.tv_nsec > b.mtime.tv_nsec;
    return a.name > b.name;
}

}  // namespace

ZOR_KvlReporter::ZOR_KvlReporter(ZOR_IxoConfig* productConfig, ZOR_IxoConfigUser* userConfig)
    : ZOR_ThreadObj(0), m_productConfig(productConfig), m_userConfig(userConfig) {}

ZOR_KvlReporter::~ZOR_KvlReporter() {
    // The thread has to end before any member is destroyed, because ThreadFunc uses them until it
    // returns.
    StopAll();
    Unlock("ZOR_KvlReporter");  // joins a thread that has ended on its own
}

std::string ZOR_KvlReporter::GetStatusString() {
    // The copy is made under the lock, so a poll cannot read a text the worker is just replacing.
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_statusString;
}

std::string ZOR_KvlReporter::GetOperationName() {
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_operationName;
}

void ZOR_KvlReporter::SetOperationName(const char* name) {
    std::lock_guard<std::mutex> lock(m_textLock);
    m_operationName = name ? name : "";
}

std::string ZOR_KvlReporter::GetFailureReason() {
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_failureReason;
}

void ZOR_KvlReporter::SetFailureReason(const std::string& reason) {
    std::lock_guard<std::mutex> lock(m_textLock);
    m_failureReason = reason;
}

void ZOR_KvlReporter::SetStatusString(const char* text) {
    std::lock_guard<std::mutex> lock(m_textLock);
    m_statusString = text;
}

int ZOR_KvlReporter::StartExport(ZOR_KvlReport* report, uint32_t type, const char* path) {
    // Only the idle state is accepted. A finished export leaves the status completed or failed, so
    // the caller sets it back with SetProcessStatus before starting another one.
    if (GetProcessStatus() != ZOR_PROCESS_IDLE) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReporter::StartExport: export manager is already running.");
        return 0;
    }
    m_report = report;
    m_reportType = type;
    m_outputPath = path ? path : "";
    // RunExport chooses the route by which pointer is set, so a manager or list left from an
    // earlier export would win over this path.
    m_outputList = nullptr;
    m_sqlManager = nullptr;
    return BeginExport();
}

int ZOR_KvlReporter::StartExport(ZOR_KvlReport* report, uint32_t type, ZOR_StringList* list) {
    if (GetProcessStatus() != ZOR_PROCESS_IDLE) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReporter::StartExport: export manager is already running.");
        return 0;
    }
    m_report = report;
    m_outputList = list;
    m_reportType = type;
    m_outputPath.clear();
    m_sqlManager = nullptr;
    return BeginExport();
}

int ZOR_KvlReporter::StartExport(ZOR_SqlManager* manager, ZOR_KvlReport* report, uint32_t reportId,
                                 uint32_t operation) {
    if (GetProcessStatus() != ZOR_PROCESS_IDLE) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReporter::StartExport: export manager is already running.");
        return 0;
    }
    m_sqlManager = manager;
    m_sqlOperation = operation;
    m_sqlReportId = reportId;
    m_report = report;
    m_reportType = KVL_REPORT_SQL;
    m_outputList = nullptr;
    m_outputPath.clear();
    return BeginExport();
}

int ZOR_KvlReporter::BeginExport() {
    // Set before the thread starts, because ThreadFunc writes the final status; setting it
    // afterwards could overwrite the result of a very short export with "running".
    m_processStatus = ZOR_PROCESS_RUNNING;
    m_progress = 0;
    SetStatusString(kInProgress);
    SetOperationName("Export");
    Unlock("ZOR_KvlReporter");  // joins the thread of an earlier export
    // Also set ahead of Lock, since ThreadFunc turns it to stopped at its end. If the thread
    // cannot start, it is taken back below.
    m_status = ZOR_STATUS_RUNNING;
    if (Lock()) return 1;
    m_status = ZOR_STATUS_STOPPED;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot start process thread");
    SetStatusString(kError);
    m_processStatus = ZOR_PROCESS_FAILED;
    return 0;
}

int ZOR_KvlReporter::StopAll() {
    // ThreadFunc marks itself stopped shortly before it returns, so the status alone could miss a
    // thread that is still finishing.
    if (m_status == ZOR_STATUS_RUNNING || IsRunning()) Unlock("ZOR_KvlReporter");
    return 1;
}

uint32_t ZOR_KvlReporter::ThreadFunc() {
    // A missing report ends as a failed export, and none of the routes below has to test for it.
    int ok = m_report ? RunExport() : 0;
    // A stop that came in while the export ran leaves it incomplete.
    if (ok && IsStopRequested()) ok = 0;
    if (ok) {
        // Progress and text are set before the process status, so a poller that sees "completed"
        // also finds 100 and the final text.
        m_progress = 100;
        SetStatusString(kCompleted);
        m_processStatus = ZOR_PROCESS_COMPLETED;
    } else {
        SetStatusString(kFailed);
        m_progress = 0;
        m_processStatus = ZOR_PROCESS_FAILED;
    }
    m_status = ZOR_STATUS_STOPPED;
    return ok ? 1 : 0;
}

int ZOR_KvlReporter::RunExport() {
    if (m_sqlManager) return RunSqlOperation();
    if (m_outputList) return RenderList();
    return WriteFile();
}

int ZOR_KvlReporter::RunSqlOperation() {
    // The result of ManageReports is not used: the report is stored by then, and a failed pruning
    // does not undo that. An operation code other than save or load fails.
    if (m_sqlOperation == KVL_SQL_SAVE_REPORT) {
        if (!m_report->Save(m_sqlManager, this)) return 0;
        // The input signature of a Korvell report is its key: every key counts.
        if (m_manageReports) m_sqlManager->ManageReports(KVL_REPORT_FILE_TYPE, nullptr);
        return 1;
    }
    if (m_sqlOperation == KVL_SQL_LOAD_REPORT) return m_report->Load(m_sqlManager, this, m_sqlReportId);
    return 0;
}

int ZOR_KvlReporter::RenderList() {
    // A format row may lack exportList; asking for such a format as a list ends in the same error
    // as an unknown code.
    const tagKVL_REPORT_FORMAT* format = ZOR_KvlReportFormats::FindByOutputType(m_reportType);
    if (format && format->exportList) return format->exportList(this, m_report, m_outputList);
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReporter: invalid report type - %ld", static_cast<long>(m_reportType));
    return 0;
}

int ZOR_KvlReporter::WriteFile() {
    const char* path = m_outputPath.c_str();
    int ok;
    // The report's own file form has no row among the formats, so it is handled before the lookup.
    if (m_reportType == KVL_REPORT_FILE) {
        ok = m_report->Save(path, this);
    } else if (const tagKVL_REPORT_FORMAT* format = ZOR_KvlReportFormats::FindByOutputType(m_reportType)) {
        ok = format->exportFile(this, m_report, path);
    } else {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReporter: invalid report type - %ld", static_cast<long>(m_reportType));
        return 0;
    }
    // Pruning runs only after a good write, so a failed export costs no older report, and its
    // result does not change that of the export.
    if (ok && m_manageReports) ManageReportFiles();
    return ok;
}

// Keeps the newest MaxReportFile report files of the output's extension in its folder.
int ZOR_KvlReporter::ManageReportFiles() {
    // 0xFFFFFFFF means no limit, and it also applies when there is no user configuration.
    uint32_t limit = m_userConfig ? m_userConfig->GetMaxReportFile() : 0xFFFFFFFFu;
    if (limit == 0xFFFFFFFFu) return 1;
    // Listed and removed in the folder opened once: a path swapped meanwhile leads nowhere else.
    ZOR_WriteFolder folder;
    std::vector<std::string> names;
    if (!folder.OpenFor(m_outputPath) || !folder.List(&names)) return 0;
    // Pruning stays within one extension: a CSV export leaves the PDF reports in the same folder
    // alone.
    std::string extension = Upper(ZOR_GetFileExtension(m_outputPath));

    std::vector<ReportFile> files;
    for (const std::string& name : names) {
        if (name.compare(0, strlen(kReportFilePrefix), kReportFilePrefix) != 0) continue;
        if (Upper(ZOR_GetFileExtension(name)) != extension) continue;
        struct stat st {};
        // The entry itself is examined, not the target of a link, so symbolic links are skipped,
        // as are folders and files that vanished after the listing.
        if (fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        files.push_back({name, st.st_mtim});
    }
    if (files.size() <= limit) return 1;
    std::sort(files.begin(), files.end(), Newer);
    // With a limit of 5 and 7 matching files, indexes 5 and 6 go, which are the two oldest after
    // the sort.
    for (size_t i = limit; i < files.size(); ++i) folder.Remove(files[i].name);
    return 1;
}
