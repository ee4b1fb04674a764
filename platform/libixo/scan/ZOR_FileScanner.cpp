/*
 * Turns input paths into scan tasks and runs one or more worker threads over them. Inputs become
 * entries of m_tasks, StartProcess fixes the parse flags and the description and starts the
 * workers, which draw tasks through GetNextScanTask and hand them back through FinishScanTask.
 * Those two calls share the cursor, the finished count and the progress under m_taskLock. A caller
 * sets both queues and adds the inputs before StartProcess, polls GetProcessStatus for the end,
 * and calls StopAll before it starts again or clears the tasks.
 */
#include "scan/ZOR_FileScanner.h"
#include <cinttypes>
#include <cstdlib>
#include <thread>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "os/ZOR_Path.h"
#include "scan/ZOR_FileScanWorker.h"
#include "settings/ZOR_IxoConfigUser.h"
#include "text/ZOR_ShownName.h"

namespace {

// Bit 0x8 is clear in the base set, so the system files option changes the flags from 0x17 to
// 0x1F.
constexpr uint32_t kParseFlags = 0x17;
constexpr uint32_t kSystemFilesFlag = 0x8;
constexpr size_t kDescriptionLimit = 254;

}  // namespace

ZOR_FileScanner::ZOR_FileScanner(ZOR_IxoConfigUser* user, ZOR_ProcessLog* log) : m_userConfig(user), m_log(log) {
    m_valid = 1;
}

ZOR_FileScanner::~ZOR_FileScanner() {
    if (m_processStatus == ZOR_STATUS_RUNNING) StopAll();
    ClearAll();
}

int ZOR_FileScanner::IsOptionOn(const char* name) const {
    if (!m_userConfig) return 0;
    std::string value;
    if (!m_userConfig->GetAdvancedOptions()->GetField(name, &value)) return 0;
    // Text that does not begin with a decimal number counts as off: "1" and "-1" give 1, "0" and
    // "yes" give 0.
    return strtol(value.c_str(), nullptr, 10) != 0;
}

// Replaces the task list; a NULL list just empties it and succeeds. The first input that fails
// ends the loop with 0, and the tasks added before it stay.
int ZOR_FileScanner::AddInputs(ZOR_List<uint32_t>* inputs, const char* parameter) {
    ClearTaskList();
    if (!inputs) return 1;
    for (auto* it = inputs->head; it; it = it->next) {
        const char* path = it->GetKey();
        int ok = 0;
        if (it->item == 0) {
            ok = AddInputFile(path);
        } else if (it->item == 1) {
            ok = AddInputDirectory(path, parameter);
        } else {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FileScanner::AddInputs: Invalid input type - %" PRIu32, it->item);
        }
        if (!ok) return 0;
    }
    return 1;
}

int ZOR_FileScanner::AddInputDirectory(const char* path, const char* parameter) {
    if (!path || !*path) return 0;
    std::string normal = ZOR_NormalizePath(path);
    for (const TaskEntry& e : m_tasks) {
        // Both sides are normalized, so two spellings of one folder collide here. A repeat is
        // refused, which also makes AddInputs stop.
        if (e.key != normal) continue;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Duplicate input path - %s", ZOR_ShownName(normal).c_str());
        return 0;
    }
    // The scan root of every record is kept in a 256-byte field.
    if (normal.size() >= ZOR_NAME_SIZE) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FileScanner::AddInputDirectory: input path is too long - %s",
                   ZOR_ShownName(normal).c_str());
        return 0;
    }
    m_tasks.push_back(TaskEntry{normal, std::make_unique<ZOR_FileScanTask>(normal.c_str(), parameter)});
    return 1;
}

int ZOR_FileScanner::AddInputFile(const char* path) {
    if (!path || !*path) return 0;
    ZOR_FileScanTask* files = nullptr;
    // Single files share one task, created for the first of them, so together they go to one
    // worker and count as one step of the progress. A file given twice is listed twice.
    for (TaskEntry& e : m_tasks)
        if (e.key == ZOR_FILES_TASK_KEY) files = e.task.get();
    if (!files) {
        m_tasks.push_back(TaskEntry{ZOR_FILES_TASK_KEY, std::make_unique<ZOR_FileScanTask>("", "")});
        files = m_tasks.back().task.get();
    }
    files->GetFileList().push_back(ZOR_NormalizePath(path));
    return 1;
}

int ZOR_FileScanner::AddExcludeDirectory(const char* path) {
    if (!path || !*path) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid exclude directory");
        return 0;
    }
    m_excludes.push_back(ZOR_NormalizePath(path));
    return 1;
}

void ZOR_FileScanner::SetScanDescription(const char* text) {
    m_description = text ? text : "";
    if (m_description.size() >= ZOR_NAME_SIZE) m_description.resize(ZOR_NAME_SIZE - 1);
}

// Runs on each start and replaces a description set earlier through SetScanDescription.
void ZOR_FileScanner::BuildScanDescription() {
    std::string text;
    ZOR_FileScanTask* files = nullptr;
    for (const TaskEntry& e : m_tasks)
        if (!e.task->GetFileList().empty() || e.key == ZOR_FILES_TASK_KEY) files = e.task.get();
    // The paths in list order up to the first that does not fit.
    for (size_t i = 0; i < m_tasks.size(); ++i) {
        std::string path = m_tasks[i].task->GetPath();
        if (text.size() >= ZOR_NAME_SIZE || text.size() + path.size() >= kDescriptionLimit) {
            // Drops the separator left by the previous path. After a path of 250 characters the
            // text is 252 long; a next path of 5 would make 257, so the text goes back to 250 and
            // the loop ends.
            if (text.size() >= 2 && text.compare(text.size() - 2, 2, "; ") == 0) text.resize(text.size() - 2);
            break;
        }
        text += path;
        if (i + 1 < m_tasks.size()) text += "; ";
    }
    if (files && !files->GetFileList().empty()) {
        // The folder of the first file stands for all single files, and is left out if it would
        // not fit.
        std::string dir = ZOR_GetDirName(files->GetFileList().front());
        size_t extra = (text.empty() ? 0 : 2) + dir.size();
        if (text.size() + extra < kDescriptionLimit) {
            if (!text.empty()) text += "; ";
            text += dir;
        }
    }
    SetScanDescription(text.c_str());
}

int ZOR_FileScanner::StartProcess() {
    if (m_processStatus == ZOR_STATUS_RUNNING) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FileScanner::StartProcess: Already running");
        return 0;
    }
    if (!m_input || !m_output) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FileScanner::StartProcess: the task queues are not set");
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_taskLock);
        m_progress = 0;
        m_finished = 0;
    }
    m_aborted = 0;
    m_abortCode = 0xFFFFFFFFu;
    // Overwrites whatever SetParseDirFlags stored before the start.
    m_parseFlags = kParseFlags | (IsOptionOn("Process System Files") ? kSystemFilesFlag : 0);
    BuildScanDescription();
    m_processStatus = ZOR_STATUS_RUNNING;
    uint32_t count = 1;
    if (m_scanMode != 0) {
        uint32_t cpus = std::thread::hardware_concurrency();
        // More workers than tasks would have nothing to take: 8 processors and 3 tasks give 3
        // workers. hardware_concurrency may return 0 when it cannot tell, which counts as 1.
        count = std::min<uint32_t>(cpus ? cpus : 1, static_cast<uint32_t>(m_tasks.size()));
        if (count == 0) count = 1;
    }
    m_workers.clear();
    for (uint32_t i = 0; i < count; ++i) {
        auto worker = std::make_unique<ZOR_FileScanWorker>(this);
        if (!worker->IsValid()) ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create ZOR_FileScanWorker");
        // The failed worker is not in m_workers yet, so its unique_ptr destroys it on return,
        // while StopWorkers ends those started before it.
        if (!worker->IsValid() || !worker->Start()) {
            StopWorkers();
            m_processStatus = 0;
            return 0;
        }
        m_workers.push_back(std::move(worker));
    }
    return 1;
}

// GetTaskCount adds up the workers in this list, so it returns 0 afterwards; read it before
// stopping.
void ZOR_FileScanner::StopWorkers() {
    for (auto& worker : m_workers) worker->Stop();
    m_workers.clear();
}

int ZOR_FileScanner::StopAll() {
    if (m_processStatus != ZOR_STATUS_RUNNING) return 0;
    StopWorkers();
    m_processStatus = ZOR_STATUS_STOPPED;
    return 1;
}

int ZOR_FileScanner::GetNextScanTask(ZOR_FileScanTask** task) {
    ZOR_FileScanTask* taken = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_taskLock);
        // Taking the task and moving the cursor under one lock gives each task to one worker. At
        // the end of the list *task is left untouched.
        if (m_cursor >= m_tasks.size()) return 0;
        taken = m_tasks[m_cursor++].task.get();
    }
    *task = taken;
    // Called on the worker's thread after the lock is released, so callbacks of several workers
    // can overlap, and a callback may itself use functions that take m_taskLock.
    if (m_callback) m_callback(taken, 0, m_user);
    return 1;
}

int ZOR_FileScanner::FinishScanTask(ZOR_FileScanTask* task) {
    {
        std::lock_guard<std::mutex> lock(m_taskLock);
        ++m_finished;
        // Rounded down: with 3 tasks the progress goes 33, 66, 100. The empty case avoids a
        // division by zero.
        m_progress = m_tasks.empty() ? 100 : static_cast<uint32_t>(m_finished * 100 / m_tasks.size());
    }
    if (m_callback) m_callback(task, 1, m_user);
    return 1;
}

// Derived from the worker states at each call: one worker in state 0 gives 0, all in state 1 give
// 1, anything else is still running. m_processStatus itself does not change, so StartProcess keeps
// refusing until StopAll. IsAborted and the abort code are updated here, so they are current only
// after a poll.
uint32_t ZOR_FileScanner::GetProcessStatus() {
    if (m_processStatus != ZOR_STATUS_RUNNING) return m_processStatus;
    bool allDone = !m_workers.empty();
    for (const auto& worker : m_workers) {
        if (worker->GetWorkerState() == 0) {
            m_aborted = 1;
            m_abortCode = worker->GetAbortStatusCode();
            return 0;
        }
        if (worker->GetWorkerState() != 1) allDone = false;
    }
    return allDone ? 1 : ZOR_STATUS_RUNNING;
}

uint32_t ZOR_FileScanner::GetTaskCount() {
    uint32_t total = 0;
    for (const auto& worker : m_workers) total += worker->GetFilesSubmitted();
    return total;
}

int ZOR_FileScanner::ClearAll() {
    // The workers hold pointers to this scanner and to tasks owned by m_tasks, so they go before
    // the tasks.
    m_workers.clear();
    return ClearWorkingData();
}

int ZOR_FileScanner::ClearWorkingData() {
    m_excludes.clear();
    return ClearTaskList();
}

int ZOR_FileScanner::ClearTaskList() {
    std::lock_guard<std::mutex> lock(m_taskLock);
    m_tasks.clear();
    // StartProcess does not rewind the cursor; a further scan gets tasks only after the list has
    // been cleared and filled again, as AddInputs does.
    m_cursor = 0;
    return 1;
}
