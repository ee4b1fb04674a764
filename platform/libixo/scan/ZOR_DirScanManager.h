// Walks directory trees with several worker threads and hands every file to
// a callback. Workers share one stack of folders still to be listed (depth
// first), push the subfolders they find, and report listing errors to an
// optional process log. Excluded prefixes, pause and resume, and a loop
// cut-off by device and inode of the ancestors.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "core/ZOR_List.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Sync.h"
#include "os/ZOR_DirList.h"

class ZOR_ProcessLog;
class ZOR_DirScanWorker;

struct tagZOR_DIR_SCAN_ITEM {
    uint32_t workerId = 0;
    uint32_t reserved = 0;
    const char* fullPath = nullptr;           // folder path, "/", file name
    const tagZOR_DIR_ENTRY* entry = nullptr;  // the file as the listing has it
};

using ZOR_DIR_SCAN_CALLBACK = int (*)(tagZOR_DIR_SCAN_ITEM* item, void* user);

class ZOR_DirScanManager : public ZOR_Object {
public:
    // The folders above a stacked one, by identity ("<device>:<inode>").
    struct Ancestor {
        std::string signature;
        std::shared_ptr<const Ancestor> parent;
    };

    explicit ZOR_DirScanManager(ZOR_ProcessLog* log);
    ~ZOR_DirScanManager() override;
    ZOR_DirScanManager(const ZOR_DirScanManager&) = delete;
    ZOR_DirScanManager& operator=(const ZOR_DirScanManager&) = delete;

    int StartProcess(ZOR_DIR_SCAN_CALLBACK callback, void* user);
    int StopAll();
    int Pause();
    int Resume();

    int AddExcludeDir(const char* path);
    int SetExcludeDirs(ZOR_List<uint32_t>* paths);
    int IsDirExcluded(const char* path) const;

    // A path of ZOR_PATH_SIZE or more characters is refused with *err 125.
    int AddScanDir(const char* path, uint32_t depth, uint32_t* err);
    int AddScanDir(const char* path, uint32_t depth, std::shared_ptr<const Ancestor> ancestors, uint32_t* err);

    // The workers' side.
    int GetNextScanDir(uint32_t waitMs, char* buf, uint32_t size, uint32_t* depth,
                       std::shared_ptr<const Ancestor>* ancestors = nullptr);
    int DirScanCompleted(const char* path);
    int DirScanCallback(tagZOR_DIR_SCAN_ITEM* item, uint32_t* err);
    int HandleParseError(const char* path, uint32_t code);

    int IsScanCompleted();
    int WaitForCompleted(uint32_t ms);
    void ShowDebugStatus();
    int ClearAll();

    uint32_t GetProcessStatus() const { return m_processStatus; }
    void SetProcessStatus(uint32_t status) { m_processStatus = status; }
    uint32_t GetParseDirFlags() const { return m_parseFlags; }
    void SetParseDirFlags(uint32_t flags) { m_parseFlags = flags; }
    uint32_t GetScanWorkers() const { return m_workerCount; }
    void SetScanWorkers(uint32_t count) { m_workerCount = count; }
    int GetDetectRecursiveDirs() const { return m_detectRecursive; }
    void SetDetectRecursiveDirs(int detect) { m_detectRecursive = detect ? 1 : 0; }
    uint32_t GetSubmittedTasks();
    void SetSubmittedTasks(uint32_t n);
    uint32_t GetCompletedTasks();
    void SetCompletedTasks(uint32_t n);
    uint32_t GetMaxTasks();
    void SetMaxTasks(uint32_t n);
    uint32_t GetTotalFiles() const { return m_totalFiles; }
    void SetTotalFiles(uint32_t n) { m_totalFiles = n; }

private:
    struct StackEntry {
        std::string path;
        uint32_t depth;
        std::shared_ptr<const Ancestor> ancestors;
    };
    void StopWorkers();

    std::atomic<uint32_t> m_processStatus{ZOR_STATUS_STOPPED};
    uint32_t m_parseFlags = 0;
    uint32_t m_workerCount = 1;
    int m_showErrors = 1;
    int m_detectRecursive = 1;
    ZOR_ProcessLog* m_log;
    std::vector<std::unique_ptr<ZOR_DirScanWorker>> m_workers;
    std::vector<std::string> m_excludes;  // without a trailing "/"
    std::mutex m_stackLock;               // the stack and the three counters below
    std::condition_variable m_stackReady;
    std::vector<StackEntry> m_stack;
    uint32_t m_submitted = 0;
    uint32_t m_completed = 0;
    uint32_t m_maxTasks = 0;
    ZOR_Event m_pause{1, 1};  // set while running
    std::atomic<uint32_t> m_totalFiles{0};
    ZOR_DIR_SCAN_CALLBACK m_callback = nullptr;
    void* m_user = nullptr;
};
