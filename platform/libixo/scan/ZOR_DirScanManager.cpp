/*
 * Keeps the shared stack of folders and the threads that work it off. AddScanDir pushes a folder
 * and counts it as submitted, GetNextScanDir hands the newest one to a worker, and
 * DirScanCompleted counts it as done; the scan is over when the stack is empty and both counts
 * agree. Start folders may be pushed before or after StartProcess. The stack and its counters are
 * guarded by m_stackLock, whereas the exclude list is read by workers without it and has to be set
 * before they start.
 */
#include "scan/ZOR_DirScanManager.h"
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>
#include "base/libixo.h"
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Report.h"
#include "log/ZOR_ProcessLog.h"
#include "scan/ZOR_DirScanWorker.h"
#include "text/ZOR_ShortName.h"

namespace {

constexpr uint32_t kShortNameLength = 246;
constexpr uint32_t kCompletionPoll = 50;

// "/data//" becomes "/data", but "/" stays as it is, since an empty string would no longer name
// the root.
std::string WithoutTrailingSlash(const char* path) {
    std::string p = path ? path : "";
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

ZOR_DirScanManager::ZOR_DirScanManager(ZOR_ProcessLog* log) : m_log(log) { m_valid = m_pause.IsValid(); }

ZOR_DirScanManager::~ZOR_DirScanManager() {
    if (m_processStatus == ZOR_STATUS_RUNNING || m_processStatus == ZOR_STATUS_PAUSED) StopWorkers();
    ClearAll();
}

int ZOR_DirScanManager::StartProcess(ZOR_DIR_SCAN_CALLBACK callback, void* user) {
    if (m_processStatus == ZOR_STATUS_RUNNING || m_processStatus == ZOR_STATUS_PAUSED) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_DirScanManager::StartProcess: Already running");
        return 0;
    }
    // The callback, the status and the pause event are set before the first worker starts, because
    // a worker may take a folder and report files at once.
    m_callback = callback;
    m_user = user;
    m_processStatus = ZOR_STATUS_RUNNING;
    m_pause.Set();
    uint32_t count = m_workerCount ? m_workerCount : 1;
    for (uint32_t i = 0; i < count; ++i) {
        auto worker = std::make_unique<ZOR_DirScanWorker>(this, i, m_detectRecursive);
        if (!worker->IsValid() || !worker->Start()) {
            if (!worker->IsValid()) ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create ZOR_DirScanWorker");
            // Workers started earlier in this loop are stopped too, so a failed start leaves no
            // thread behind. The folders stay on the stack.
            StopWorkers();
            m_processStatus = 0;
            return 0;
        }
        m_workers.push_back(std::move(worker));
    }
    return 1;
}

void ZOR_DirScanManager::StopWorkers() {
    m_pause.Set();  // a paused worker notices the stop at once
    for (auto& worker : m_workers) worker->Stop();
    m_workers.clear();
}

int ZOR_DirScanManager::StopAll() {
    if (m_processStatus != ZOR_STATUS_RUNNING && m_processStatus != ZOR_STATUS_PAUSED) return 1;
    StopWorkers();
    std::lock_guard<std::mutex> lock(m_stackLock);
    // 1 when no folder was left waiting, 17 when the stop came with folders still on the stack.
    m_processStatus = m_stack.empty() ? 1 : 17;
    return 1;
}

int ZOR_DirScanManager::Pause() {
    if (m_processStatus != ZOR_STATUS_RUNNING) return 0;
    // Workers look at this event only when they ask for the next folder, so one that is busy still
    // finishes the folder it has.
    m_pause.Reset();
    m_processStatus = ZOR_STATUS_PAUSED;
    return 1;
}

int ZOR_DirScanManager::Resume() {
    if (m_processStatus != ZOR_STATUS_PAUSED) return 0;
    m_processStatus = ZOR_STATUS_RUNNING;
    m_pause.Set();
    return 1;
}

int ZOR_DirScanManager::AddExcludeDir(const char* path) {
    if (!path || !*path) return 0;
    // A path already covered by a stored prefix is not added again: with "/data" stored, "/data/x"
    // changes nothing and still returns 1.
    if (IsDirExcluded(path)) return 1;
    m_excludes.push_back(WithoutTrailingSlash(path));
    return 1;
}

int ZOR_DirScanManager::SetExcludeDirs(ZOR_List<uint32_t>* paths) {
    m_excludes.clear();
    if (!paths) return 1;
    for (auto* it = paths->head; it; it = it->next)
        if (it->GetKey()) m_excludes.push_back(WithoutTrailingSlash(it->GetKey()));
    return 1;
}

// Whole path components: "/data" excludes "/data" and "/data/x", not "/data2".
int ZOR_DirScanManager::IsDirExcluded(const char* path) const {
    if (!path) return 0;
    std::string p = WithoutTrailingSlash(path);
    for (const std::string& e : m_excludes) {
        // A path shorter than the prefix differs here too, so the index below stays within the
        // string.
        if (p.compare(0, e.size(), e) != 0) continue;
        // The root needs its own test: for "/data" against "/", the character after the prefix is
        // "d" and not a slash.
        if (p.size() == e.size() || e == "/" || p[e.size()] == '/') return 1;
    }
    return 0;
}

int ZOR_DirScanManager::AddScanDir(const char* path, uint32_t depth, uint32_t* err) {
    return AddScanDir(path, depth, nullptr, err);
}

int ZOR_DirScanManager::AddScanDir(const char* path, uint32_t depth, std::shared_ptr<const Ancestor> ancestors,
                                   uint32_t* err) {
    if (!path || !*path) {
        if (err) *err = ZOR_ERR_INVALID_PARAMETER;
        return 0;
    }
    // A worker takes each folder into a buffer of ZOR_PATH_SIZE bytes.
    if (std::strlen(path) >= ZOR_PATH_SIZE) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_DirScanManager::AddScanDir: directory name too long - %s",
                   ZOR_BuildShortName(path, kShortNameLength).c_str());
        if (err) *err = ZOR_ERR_DIR_NAME_TOO_LONG;
        return 0;
    }
    // An excluded folder counts as success but not as submitted, so completion does not wait for
    // it.
    if (!m_excludes.empty() && IsDirExcluded(path)) return 1;
    try {
        std::lock_guard<std::mutex> lock(m_stackLock);
        m_stack.push_back(StackEntry{path, depth, std::move(ancestors)});
        ++m_submitted;
        // Highest number of folders that were waiting at one time.
        if (m_stack.size() > m_maxTasks) m_maxTasks = static_cast<uint32_t>(m_stack.size());
    } catch (const std::bad_alloc&) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_DirScanManager::AddScanDir: cannot add dir to the task list.");
        if (err) *err = ZOR_ERR_ALLOC;
        return 0;
    }
    m_stackReady.notify_one();
    return 1;
}

int ZOR_DirScanManager::GetNextScanDir(uint32_t waitMs, char* buf, uint32_t size, uint32_t* depth,
                                       std::shared_ptr<const Ancestor>* ancestors) {
    // The pause and the empty stack are waited for one after the other, so a call can take up to
    // twice waitMs. A return of 0 mostly means "ask again", and the worker then checks for its own
    // stop.
    if (m_pause.Wait(waitMs) != ZOR_WAIT_OBJECT) return 0;
    std::unique_lock<std::mutex> lock(m_stackLock);
    if (!m_stackReady.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return !m_stack.empty(); })) return 0;
    // Taking from the end gives depth first and keeps the stack small compared with listing level
    // by level.
    StackEntry& top = m_stack.back();
    if (!buf) return 0;
    if (top.path.size() >= size) {
        // Taken off and completed as failed: left on the stack it would be offered for ever.
        std::string path = std::move(top.path);
        m_stack.pop_back();
        ++m_completed;
        // Released before the error is logged, so that other workers can reach the stack
        // meanwhile.
        lock.unlock();
        HandleParseError(path.c_str(), ZOR_ERR_DIR_NAME_TOO_LONG);
        return 0;
    }
    top.path.copy(buf, top.path.size());
    buf[top.path.size()] = '\0';
    if (depth) *depth = top.depth;
    if (ancestors) *ancestors = std::move(top.ancestors);
    m_stack.pop_back();
    return 1;
}

int ZOR_DirScanManager::DirScanCompleted(const char*) {
    std::lock_guard<std::mutex> lock(m_stackLock);
    ++m_completed;
    return 1;
}

int ZOR_DirScanManager::DirScanCallback(tagZOR_DIR_SCAN_ITEM* item, uint32_t*) {
    // Runs on the worker's thread without a lock, so several calls can overlap and the callback
    // must cope with that. The item and its pointers last only for the call, and the callback's
    // result is ignored.
    if (m_callback) m_callback(item, m_user);
    ++m_totalFiles;
    return 1;
}

int ZOR_DirScanManager::HandleParseError(const char* path, uint32_t code) {
    if (code == ZOR_ERR_DIR_PARSE_CANCELED) return 1;
    std::string p = path ? path : "";
    if (code == ZOR_ERR_ACCESS_DENIED && p.find("System Volume Information") != std::string::npos) return 1;
    if (!m_showErrors || !m_log) return 1;
    char text[256];
    ZOR_GetErrorDescr(code, text, sizeof text);
    m_log->AddError(0, ZOR_BuildShortName(p, kShortNameLength).c_str(), "%s", text);
    return 1;
}

int ZOR_DirScanManager::IsScanCompleted() {
    std::lock_guard<std::mutex> lock(m_stackLock);
    // An empty stack alone is not enough, as a worker may still push subfolders. With one start
    // folder taken, the counts are 1 and 0; if it pushes two subfolders they become 3 and 1 and
    // meet at 3.
    return m_stack.empty() && m_submitted == m_completed;
}

int ZOR_DirScanManager::WaitForCompleted(uint32_t ms) {
    // Time is counted in steps of 50 ms: 120 checks at 0, 50 and 100 and gives up after about 150.
    // With 0 nothing is checked and the result is 0.
    for (uint32_t elapsed = 0; elapsed < ms; elapsed += kCompletionPoll) {
        if (IsScanCompleted()) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(kCompletionPoll));
    }
    return 0;
}

void ZOR_DirScanManager::ShowDebugStatus() {
    uint32_t submitted, completed, current, maximum;
    {
        std::lock_guard<std::mutex> lock(m_stackLock);
        submitted = m_submitted;
        completed = m_completed;
        current = static_cast<uint32_t>(m_stack.size());
        maximum = m_maxTasks;
    }
    uint32_t errors = m_log ? m_log->GetErrorCount() : 0;
    printf("ST:%.6" PRIu32 " CT:%.6" PRIu32 " TC:%.6" PRIu32 ", MT:%.6" PRIu32 " TF:%.6" PRIu32 " PE:%.4" PRIu32 "\n",
           submitted, completed, current, maximum, m_totalFiles.load(), errors);
}

// Does not stop workers; the destructor does that first. Exclusions and the callback are dropped
// as well, so both must be given again for another scan.
int ZOR_DirScanManager::ClearAll() {
    {
        std::lock_guard<std::mutex> lock(m_stackLock);
        m_stack.clear();
        m_submitted = m_completed = m_maxTasks = 0;
    }
    m_excludes.clear();
    m_processStatus = ZOR_STATUS_STOPPED;
    m_totalFiles = 0;
    m_callback = nullptr;
    m_user = nullptr;
    return 1;
}

uint32_t ZOR_DirScanManager::GetSubmittedTasks() {
    std::lock_guard<std::mutex> lock(m_stackLock);
    return m_submitted;
}
void ZOR_DirScanManager::SetSubmittedTasks(uint32_t n) {
    std::lock_guard<std::mutex> lock(m_stackLock);
    m_submitted = n;
}
uint32_t ZOR_DirScanManager::GetCompletedTasks() {
    std::lock_guard<std::mutex> lock(m_stackLock);
    return m_completed;
}
void ZOR_DirScanManager::SetCompletedTasks(uint32_t n) {
    std::lock_guard<std::mutex> lock(m_stackLock);
    m_completed = n;
}
uint32_t ZOR_DirScanManager::GetMaxTasks() {
    std::lock_guard<std::mutex> lock(m_stackLock);
    return m_maxTasks;
}
void ZOR_DirScanManager::SetMaxTasks(uint32_t n) {
    std::lock_guard<std::mutex> lock(m_stackLock);
    m_maxTasks = n;
}
