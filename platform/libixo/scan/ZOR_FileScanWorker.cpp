/*
 * Turns scan tasks into file records for a queue. The thread takes tasks from the scanner, walks a
 * directory recursively or goes through a list of single files, and for each file takes a free
 * record from the input queue, fills it and pushes it to the output queue. Optional marker records
 * enclose each folder. ErrorRule decides whether a problem is skipped or ends the walk: 1 means go
 * on, and 0 travels up through the callers with the reason in err.
 */
#include "scan/ZOR_FileScanWorker.h"
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <algorithm>
#include "base/libixo.h"
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Report.h"
#include "log/ZOR_ProcessLog.h"
#include "os/ZOR_Directory.h"
#include "os/ZOR_Path.h"
#include "scan/ZOR_FileScanTask.h"
#include "scan/ZOR_FileScanner.h"
#include "scan/ZOR_FileTask.h"
#include "scan/ZOR_FileTaskQueue.h"
#include "text/ZOR_ShortName.h"

namespace {

constexpr uint32_t kPoolWait = 100;
constexpr uint32_t kPushWait = 10;
constexpr uint32_t kShortNameLength = 246;
// Marks both a task that ended without an error code and an m_abortCode that is not set yet.
constexpr uint32_t kNoError = 0xFFFFFFFFu;

bool IsLinkToDirectory(const std::string& path, std::string* resolved) {
    struct stat st {};
    // stat follows the link, so a broken link fails here and a link to a plain file is turned
    // down.
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    char buf[PATH_MAX];
    if (!realpath(path.c_str(), buf)) return false;
    *resolved = buf;
    return true;
}

}  // namespace

// Options and queues are read once here, so a later change in the scanner does not reach this
// worker. The scanner must not be null.
ZOR_FileScanWorker::ZOR_FileScanWorker(ZOR_FileScanner* scanner)
    : m_scanner(scanner),
      m_input(scanner->GetInputQueue()),
      m_output(scanner->GetOutputQueue()),
      m_log(scanner->GetProcessLog()),
      m_submitDirs(scanner->GetSubmitDirs()),
      m_submitDirsComp(scanner->GetSubmitDirsComp()),
      m_abortOnCritical(scanner->IsOptionOn("Abort Operation on Critical Errors")),
      m_followLinks(scanner->IsOptionOn("Process Directory Links and Junctions")),
      m_showErrors(scanner->IsOptionOn("Show Directory and File Scanning Errors")),
      m_detectRecursive(scanner->IsOptionOn("Detect Recursive Directories")) {
    // Without both queues there is nowhere to take records from or to put them.
    m_valid = m_valid && m_input && m_output;
}

ZOR_FileScanWorker::~ZOR_FileScanWorker() { Unlock(__FILE__); }

int ZOR_FileScanWorker::Start() {
    if (IsRunning()) {
        ZOR_REPORT(ZOR_LEVEL_WARNING, "ZOR_FileScanWorker::Start: Already running");
        return 0;
    }
    m_state = ZOR_STATUS_RUNNING;
    m_submitted = 0;
    m_parameter.clear();
    if (!Lock()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot start file scanning thread");
        m_state = ZOR_STATUS_STOPPED;
        return 0;
    }
    return 1;
}

int ZOR_FileScanWorker::Stop() {
    if (!IsRunning()) {
        ZOR_REPORT(ZOR_LEVEL_WARNING, "ZOR_FileScanWorker::Stop: Not running");
        return 0;
    }
    Unlock(__FILE__);
    return 1;
}

uint32_t ZOR_FileScanWorker::ThreadFunc() {
    ZOR_FileScanTask* task = nullptr;
    while (m_scanner->GetNextScanTask(&task)) {
        task->SetStatus(ZOR_STATUS_RUNNING);
        uint32_t err = kNoError;
        // The file list alone selects the kind of task: an empty one is handled as a directory.
        int ok = task->GetFileList().empty() ? ScanDirectoryTask(task, &err) : ScanFilesTask(task, &err);
        task->SetStatus(ok ? 1 : 0);
        // A task may end with status 1 and still carry ZOR_ERR_DIR_PARSE_ABORTED, when a critical
        // error was logged and the abort option is off.
        task->SetStatusCode(err);
        m_scanner->FinishScanTask(task);
        // Only a stop, or a critical error with the abort option on, ends the thread. After
        // another failure, such as a start folder that cannot be listed, the next task is taken.
        if (ok) continue;
        if (err == ZOR_ERR_DIR_PARSE_CANCELED) break;
        if (err == ZOR_ERR_DIR_PARSE_ABORTED && m_abortOnCritical) {
            m_aborted = 1;
            m_state = 0;
            return 0;
        }
    }
    m_state = 1;
    return 0;
}

int ZOR_FileScanWorker::Pause(uint32_t* err) {
    // The delay between files doubles as the check for a stop; with a delay of 0 it only polls.
    if (Wait(m_scanner->GetFileDelay()) != ZOR_WAIT_OBJECT) return 1;
    *err = ZOR_ERR_DIR_PARSE_CANCELED;
    return 0;
}

int ZOR_FileScanWorker::ErrorRule(const std::string& path, uint32_t code, uint32_t* err) {
    auto log = [&] {
        if (!m_log) return;
        char text[256];
        ZOR_GetErrorDescr(code, text, sizeof text);
        m_log->AddError(0, ZOR_BuildShortName(path, kShortNameLength).c_str(), "%s", text);
    };
    switch (code) {
    // Entries can vanish between listing and reading, so a missing one is passed over without a
    // log line.
    case ZOR_ERR_PATH_NOT_FOUND:
    case ZOR_ERR_FILE_NOT_FOUND: return 1;
    case ZOR_ERR_ACCESS_DENIED:
        if (path.find("System Volume Information") == std::string::npos && m_showErrors) log();
        return 1;
    case ZOR_ERR_TOO_MANY_NESTED:
    case ZOR_ERR_RECURSIVE_DIR:
        if (m_showErrors) log();
        return 1;
    case ZOR_ERR_DIR_PARSE_ABORTED:
    // Already a decision to end, so it is handed on unlogged and unchanged.
    case ZOR_ERR_DIR_PARSE_CANCELED: *err = code; return 0;
    default:
        // Keeps the first critical code, because err receives only the general "aborted" code.
        if (m_abortCode == kNoError) m_abortCode = code;
        log();
        *err = ZOR_ERR_DIR_PARSE_ABORTED;
        return m_abortOnCritical ? 0 : 1;
    }
}

// Waits as long as no record is free, which holds the walk back while the records are in use
// elsewhere. A stop is looked for after each empty wait of 100 ms.
int ZOR_FileScanWorker::TakeFreeRecord(ZOR_FileTask** out, uint32_t* err) {
    for (;;) {
        if (m_input->PopItem(out, kPoolWait)) return 1;
        if (Wait(0) == ZOR_WAIT_OBJECT) {
            *err = ZOR_ERR_DIR_PARSE_CANCELED;
            return 0;
        }
    }
}

int ZOR_FileScanWorker::Submit(ZOR_FileTask* task, uint32_t* err) {
    // The caller should size the output queue for the whole pool; when it did
    // not, the worker waits for room and a stop gives the record back.
    while (!m_output->PushItem(task)) {
        // This wait is both the pause before the next attempt and the check for a stop.
        if (Wait(kPushWait) != ZOR_WAIT_OBJECT) continue;
        m_input->PushItem(task);
        *err = ZOR_ERR_DIR_PARSE_CANCELED;
        return 0;
    }
    ++m_submitted;
    return 1;
}

int ZOR_FileScanWorker::ScanDirectoryTask(ZOR_FileScanTask* task, uint32_t* err) {
    std::string path = task->GetPath();
    tagZOR_DIR_ENTRY facts;
    uint32_t code = 0;
    // A disk root is not looked up; it gets empty facts with the current time as all three dates.
    if (ZOR_IsDiskRoot(path.c_str())) {
        facts = tagZOR_DIR_ENTRY{};
        tagZOR_DATE_TIME now{};
        ZOR_GetCurrentDateTime(&now);
        facts.date.creation = facts.date.access = facts.date.modification = now;
    } else if (!ZOR_GetFileInfo(path.c_str(), 0xFFFFFFFFu, &facts, &code)) {
        // A start folder that is merely missing or denied ends the task as a success with nothing
        // submitted.
        if (!ErrorRule(path, code, err)) return 0;
        return 1;
    }
    m_parameter = task->GetParameter();
    // Set before the walk, since file and marker records below take their scan root from it.
    m_scanRoot = path;
    if (path.size() >= m_maxPath) return ErrorRule(path, ZOR_ERR_DIR_NAME_TOO_LONG, err);
    return ScanDirectory(nullptr, facts, path, path, 0, err);
}

ZOR_FileTask* ZOR_FileScanWorker::TakeRecord(uint32_t type, const tagZOR_DIR_ENTRY& dir, uint32_t* err) {
    ZOR_FileTask* record = nullptr;
    if (!TakeFreeRecord(&record, err)) return nullptr;
    // Records are used again and again, so what the previous file left must be cleared before the
    // new values are set.
    record->Reset(1);
    record->SetDirAttributes(dir.attributes);
    record->SetDirDate(&dir.date);
    record->SetTaskType(type);
    return record;
}

// A marker carries the folder's name, attributes and date but no file: size and file attributes
// are 0. It returns 0 only when a stop arrives while waiting for a record or for room.
int ZOR_FileScanWorker::SubmitMarker(uint32_t type, const tagZOR_DIR_ENTRY& facts, const std::string& path,
                                     uint32_t* err) {
    ZOR_FileTask* record = TakeRecord(type, facts, err);
    if (!record) return 0;
    record->SetDirName(path.c_str());
    record->SetScanRoot(m_scanRoot.c_str());
    record->SetScanMode(0);
    record->SetSize(0);
    record->SetAttributes(0);
    record->SetStatus(1);
    return Submit(record, err);
}

int ZOR_FileScanWorker::SubmitFile(const tagZOR_DIR_ENTRY& dir, const tagZOR_DIR_ENTRY& file, const std::string& full,
                                   const std::string& name, const std::string& dirName, bool direct, bool last,
                                   uint32_t* err) {
    ZOR_FileTask* record = TakeRecord(1, dir, err);
    if (!record) return 0;
    record->SetFullName(full.c_str());
    record->SetFileName(name.c_str());
    record->SetDirName(dirName.c_str());
    // A file named directly is its own scan, so its folder serves as the root; a file found by
    // walking gets the start folder.
    record->SetScanRoot(direct ? dirName.c_str() : m_scanRoot.c_str());
    record->SetScanMode(direct ? 1 : 0);
    record->SetSize(file.size);
    record->SetAttributes(file.attributes);
    record->SetFileDate(&file.date);
    record->SetLastFileInDirectory(last);
    record->SetLinkFile(file.isLink ? 1 : 0);
    if (direct) record->SetDirectScan(1);
    record->SetStatus(1);
    record->ExtractFileExtension();
    // The delay follows the push, so a 0 from Pause can come after the record has already been
    // handed over.
    return Submit(record, err) && Pause(err);
}

// path is the name reported and listPath the folder really read; they differ below a followed
// link. If "/data/l" leads to "/srv/x", the file "a" is read from "/srv/x" and reported as
// "/data/l/a".
int ZOR_FileScanWorker::ScanDirectory(ZOR_Directory* parent, const tagZOR_DIR_ENTRY& facts, const std::string& path,
                                      const std::string& listPath, uint32_t level, uint32_t* err) {
    if (!Pause(err)) return 0;
    // Linked to the parent's object, which lives in the calling frame and so outlasts this one.
    ZOR_Directory dir(parent);
    dir.SetAttributes(facts.attributes);
    dir.SetDate(&facts.date);
    uint32_t code = 0;
    if (!dir.Parse(listPath.c_str(), m_parameter.empty() ? "*" : m_parameter.c_str(), m_scanner->GetParseDirFlags(),
                   level, &code)) {
        // The start folder's own error becomes the task's status code directly. Below it ErrorRule
        // decides, so an unreadable subfolder can be skipped.
        if (!parent) {
            *err = code;
            return 0;
        }
        return ErrorRule(path, code, err);
    }
    // Subfolders first, depth first; links to folders only when asked for.
    std::vector<std::pair<const tagZOR_DIR_ENTRY*, std::string>> subdirs;
    // The pointers refer to entries inside dir's lists, which must not change while subdirs is in
    // use.
    for (const tagZOR_DIR_ENTRY& entry : *dir.GetDirList()) subdirs.emplace_back(&entry, std::string());
    if (m_followLinks) {
        // Links are looked for in the file list, so a followed one has to be moved over to the
        // subfolders here.
        for (const tagZOR_DIR_ENTRY& entry : *dir.GetFileList()) {
            std::string resolved;
            if (entry.isLink && IsLinkToDirectory(ZOR_JoinPath(listPath, entry.name), &resolved))
                subdirs.emplace_back(&entry, resolved);
        }
        // Puts the added links in name order among the real folders instead of at the end.
        std::sort(subdirs.begin(), subdirs.end(),
                  [](const auto& a, const auto& b) { return a.first->name < b.first->name; });
    }
    // A followed link is a subfolder too: a link back to its own folder loops.
    if (m_detectRecursive && !subdirs.empty()) {
        if (!dir.CalcSignature()) return ErrorRule(path, ZOR_ERR_DIR_IDENTITY, err);
        // Done before the start marker, so a folder refused as a loop leaves no marker without its
        // end.
        if (parent && parent->MatchSignature(dir.GetSignature())) return ErrorRule(path, ZOR_ERR_RECURSIVE_DIR, err);
    }
    // The failure here is a stop, which ErrorRule turns into 0.
    if (m_submitDirs && !SubmitMarker(ZOR_FILE_TASK_DIR_START, facts, path, err)) return ErrorRule(path, *err, err);
    const std::vector<std::string>& excludes = m_scanner->GetExcludeList();
    for (const auto& [entry, resolved] : subdirs) {
        std::string sub = ZOR_JoinPath(path, entry->name);
        if (sub.size() >= m_maxPath) {
            if (!ErrorRule(sub, ZOR_ERR_DIR_NAME_TOO_LONG, err)) return 0;
            continue;
        }
        // Compares the whole reported path, not a prefix; leaving the folder out also leaves out
        // all below it. A link is matched by its own name, not by its target.
        if (std::find(excludes.begin(), excludes.end(), sub) != excludes.end()) continue;
        std::string subList = resolved.empty() ? ZOR_JoinPath(listPath, entry->name) : resolved;
        // The subfolder is finished before this folder's files are submitted, so the order is
        // start marker, subfolders, files, end marker.
        if (!ScanDirectory(&dir, *entry, sub, subList, level + 1, err)) return 0;
    }

    const tagZOR_DIR_LIST& files = *dir.GetFileList();
    for (size_t i = 0; i < files.size(); ++i) {
        const tagZOR_DIR_ENTRY& entry = files[i];
        // Compared by address, so only the very entry that was added to subdirs is left out. Links
        // to plain files are still submitted.
        if (m_followLinks && entry.isLink &&
            std::any_of(subdirs.begin(), subdirs.end(), [&](const auto& s) { return s.first == &entry; }))
            continue;  // walked as a folder above
        std::string full = ZOR_JoinPath(path, entry.name);
        if (full.size() >= m_maxPath) {
            if (!ErrorRule(full, ZOR_ERR_FILE_NAME_TOO_LONG, err)) return 0;
            continue;
        }
        if (!SubmitFile(facts, entry, full, entry.name, path, false, i + 1 == files.size(), err)) return 0;
    }
    // Reached only when the walk of this folder was not cut short; after a stop or an abort the
    // start marker has no partner.
    if (m_submitDirsComp && !SubmitMarker(ZOR_FILE_TASK_DIR_END, facts, path, err)) return ErrorRule(path, *err, err);
    return 1;
}

// Each file is looked up by itself, and a bad one is skipped if ErrorRule allows it, so the rest
// of the list still goes through.
int ZOR_FileScanWorker::ScanFilesTask(ZOR_FileScanTask* task, uint32_t* err) {
    for (const std::string& file : task->GetFileList()) {
        if (file.size() >= m_maxPath) {
            if (!ErrorRule(file, ZOR_ERR_FILE_NAME_TOO_LONG, err)) return 0;
            continue;
        }
        std::string dirName = ZOR_GetDirName(file);
        if (dirName.empty()) {
            if (!ErrorRule(file, 100, err)) return 0;
            continue;
        }
        tagZOR_DIR_ENTRY dirFacts{};
        uint32_t code = 0;
        // A disk root is not looked up and keeps zeroed facts, dates included, unlike the root in
        // ScanDirectoryTask.
        if (!ZOR_IsDiskRoot(dirName.c_str()) && !ZOR_GetFileInfo(dirName.c_str(), 0xFFFFFFFFu, &dirFacts, &code)) {
            if (!ErrorRule(dirName, code, err)) return 0;
            continue;
        }
        tagZOR_DIR_ENTRY facts;
        if (!ZOR_GetFileInfo(file.c_str(), 0xFFFFFFFFu, &facts, &code)) {
            if (!ErrorRule(file, code, err)) return 0;
            continue;
        }
        // Sent as a direct scan and never flagged as the last file, because the list says nothing
        // about what else its folder holds.
        if (!SubmitFile(dirFacts, facts, file, ZOR_GetFileName(file), dirName, true, false, err)) return 0;
    }
    return 1;
}
