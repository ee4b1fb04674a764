/*
 * Carries the parts of a run that do not depend on the kind of task: starting and stopping its
 * thread, its status text, its state file path, and its report of changes and failures.
 * StartTaskThread sets the pause between items and starts the thread, and FinishRun turns the
 * run's result into the final status, which BuildStatusString combines with the mode and the
 * change count. A failure's reason is read from the first entry of the process log. Report,
 * completion time and process log are each used under a lock of their own.
 */
#include "engine/ZOR_KvlTask.h"
#include <cstdio>
#include <cstring>
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "log/ZOR_ProcessOp.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "os/ZOR_Path.h"
#include "product/libkvl.h"
#include "settings/ZOR_IxoConfigUser.h"
#include "text/ZOR_ShownName.h"

namespace {

// Without a manager or a user configuration the log is still usable, with a limit of 500 messages.
uint32_t MaxLogMessages(ZOR_KvlTaskManager* manager) {
    ZOR_KvlConfigUser* user = manager ? manager->GetUserConfig() : nullptr;
    return user ? user->GetMaxLogMessage() : 500;
}

int CopyOut(char* buf, uint32_t size, const std::string& text) {
    if (!buf || !size) return 0;
    snprintf(buf, size, "%s", text.c_str());
    return 1;
}

}  // namespace

ZOR_KvlTask::ZOR_KvlTask(ZOR_KvlTaskManager* manager, uint32_t mode)
    : m_mode(mode), m_processLog(MaxLogMessages(manager)), m_manager(manager) {
    m_status.store(ZOR_PROCESS_IDLE);
    m_valid = (m_stop.IsValid() && m_processLog.IsValid() && m_report.IsValid()) ? 1 : 0;
}

ZOR_KvlTask::~ZOR_KvlTask() = default;

// Modes other than 1 and 2 give 0, which includes a task without a monitor. Both outputs get the
// same value, and either may be null.
int ZOR_KvlTask::GetPerfDelay(uint32_t perfMode, uint32_t* delay, uint32_t* delay2) {
    uint32_t value = 0;
    if (perfMode == 1) value = 1;
    else if (perfMode == 2) value = 50;
    if (delay) *delay = value;
    if (delay2) *delay2 = value;
    return 1;
}

// The result tells only whether the status is known. A null or zero-size buffer is skipped without
// changing it, and an unknown status still gets a text.
int ZOR_KvlTask::BuildStatusString(char* buf, uint32_t size) {
    uint32_t status = GetStatus();
    std::string text;
    int known = 1;
    switch (status) {
    case ZOR_PROCESS_FAILED: text = "Operation Failed"; break;
    case ZOR_PROCESS_COMPLETED: {
        uint32_t changes = GetChangeCount();
        // Changes take the place of the time: a completed verify shows "Verified" with its time
        // when nothing changed, "1 Change Detected" for one and "3 Changes Detected" for three.
        if (changes == 0) {
            text = std::string(m_mode == KVL_TASK_LEARN ? "Updated" : "Verified") + " " + GetCompletionTime();
        } else {
            text = std::to_string(changes) + " Change" + (changes == 1 ? "" : "s") + " Detected";
        }
        break;
    }
    case ZOR_PROCESS_IDLE: text = "Idle"; break;
    case ZOR_PROCESS_RUNNING: text = "Running"; break;
    case ZOR_PROCESS_CANCELED: text = "Operation Canceled"; break;
    default:
        text = "Invalid Task Status - " + std::to_string(status);
        known = 0;
        break;
    }
    CopyOut(buf, size, text);
    return known;
}

int ZOR_KvlTask::GetStateFilePath(ZOR_IxoConfigUser* user, uint32_t monitorId, std::string* path) {
    if (!user || !path) return 0;
    std::string dir = user->GetDataDirectory();
    // Asking for the path creates a missing data directory, open to its owner only. An empty
    // directory name fails before the disk is touched.
    if (dir.empty() || (!ZOR_IsPathExists(dir.c_str()) && !ZOR_CreateDirectoryTree(dir, 0700))) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create data directory - %s", dir.c_str());
        return 0;
    }
    return ZOR_KvlGetStateFilePath(dir.c_str(), monitorId, path);
}

int ZOR_KvlTask::GetStateFilePath(ZOR_IxoConfigUser* user, uint32_t monitorId, char* buf, uint32_t size) {
    std::string path;
    if (!GetStateFilePath(user, monitorId, &path)) return 0;
    // CopyOut would cut a long path short, and the result would name a different file, so it is
    // refused instead. A path of 20 characters needs a size of at least 21 for the ending null.
    if (!buf || path.size() >= size) return 0;
    return CopyOut(buf, size, path);
}

std::string ZOR_KvlTask::GetCompletionTime() const {
    std::lock_guard<std::mutex> lock(m_timeLock);
    return m_completionTime;
}

void ZOR_KvlTask::SetCompletionTime(const char* text) {
    std::lock_guard<std::mutex> lock(m_timeLock);
    m_completionTime = text ? std::string(text).substr(0, 255) : std::string();
}

ZOR_IxoConfigUser* ZOR_KvlTask::GetUserConfig() const { return m_manager ? m_manager->GetUserConfig() : nullptr; }

std::string ZOR_KvlTask::GetFailureReason() { return FirstError(false); }

std::string ZOR_KvlTask::GetFailureMessage() { return FirstError(true); }

// The text is put together under the log's lock and returned as a string of its own, so the caller
// needs no lock. A description "Cannot Open State File" with the name "12.bin" gives "Cannot Open
// State File - 12.bin"; if either part is empty, the other stands alone.
std::string ZOR_KvlTask::FirstError(bool shown) {
    auto lock = m_processLog.LockOperations();
    auto* first = m_processLog.GetOperationList()->head;
    if (!first || !first->item) return "";
    std::string text = first->item->GetDescription();
    const char* raw = first->item->GetName();
    if (!raw || !*raw) return text;
    const std::string name = shown ? ZOR_ShownName(raw) : std::string(raw);
    return text.empty() ? name : text + " - " + name;
}

int ZOR_KvlTask::AddFailureEntry(const char* fallbackReason) {
    // Read before m_reportLock is taken, so the log's lock and the report's are not held together
    // here.
    std::string reason = GetFailureReason();
    if (reason.empty() && fallbackReason) reason = fallbackReason;
    ZOR_KvlMonitor* monitor = GetMonitor();
    std::lock_guard<std::mutex> lock(m_reportLock);
    // A report keeps one failure entry: a second call succeeds without adding to it, and the first
    // reason stays.
    if (m_report.GetFailedTaskCount()) return 1;
    return m_report.AddFailedTask(monitor ? monitor->GetType() : 0, monitor ? monitor->GetName() : "", reason.c_str());
}

int ZOR_KvlTask::AddChange(uint32_t changeType, const char* description, const char* expectedValue,
                           const char* actualValue, const char* objectName) {
    ZOR_KvlMonitor* monitor = GetMonitor();
    uint32_t type = monitor ? monitor->GetType() : 0;
    const char* name = monitor ? monitor->GetName() : "";
    // m_reportLock is a plain mutex, so a caller that already holds it would block itself by
    // calling this.
    std::lock_guard<std::mutex> lock(m_reportLock);
    return m_report.AddChange(type, name, changeType, description, expectedValue, actualValue, objectName);
}

uint32_t ZOR_KvlTask::GetChangeCount() {
    std::lock_guard<std::mutex> lock(m_reportLock);
    return m_report.GetChangeCount();
}

int ZOR_KvlTask::SerializeReport(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    std::lock_guard<std::mutex> lock(m_reportLock);
    return m_report.Serialize(obj, nullptr);
}

int ZOR_KvlTask::StartTaskThread(const char* className) {
    // The pause is the running thread's: taken only for a start.
    if (IsStartable()) {
        ZOR_KvlMonitor* monitor = GetMonitor();
        GetPerfDelay(monitor ? monitor->GetPerfMode() : 0, &m_itemPause, nullptr);
    }
    return StartThread(className ? className : "ZOR_KvlTask");
}

int ZOR_KvlTask::StopTaskThread(int cancel, const char* sourceFile) {
    // The thread is stopped before the status is set: a run that ends meanwhile writes its own
    // status through FinishRun, and Canceled must come after it to stand. Without cancel, the
    // run's status is kept.
    StopThread(sourceFile);
    if (cancel) SetStatus(ZOR_PROCESS_CANCELED);
    return 1;
}

// The return value is 1 for a failed run too; the outcome is carried by the status alone. A verify
// that found changes still counts as completed.
uint32_t ZOR_KvlTask::FinishRun(int result) {
    SetStatus(result ? ZOR_PROCESS_COMPLETED : ZOR_PROCESS_FAILED);
    return 1;
}
