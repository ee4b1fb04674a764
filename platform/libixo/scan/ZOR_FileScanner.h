// Producer of file-task records: walks input folders (and takes single
// files) on worker threads, fills one free record from the caller's pool per
// file, optionally with folder start and end markers, and pushes them to the
// caller's output queue. Scan errors go to a process log as four advanced
// options of the user configuration say.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "core/ZOR_List.h"
#include "core/ZOR_Object.h"
#include "scan/ZOR_FileScanTask.h"
#include "scan/ZOR_FileTaskQueue.h"

class ZOR_ConfigObj;
class ZOR_FileScanWorker;
class ZOR_IxoConfigUser;
class ZOR_ProcessLog;

// Task types of the records beyond a file (1).
constexpr uint32_t ZOR_FILE_TASK_DIR_START = 6;
constexpr uint32_t ZOR_FILE_TASK_DIR_END = 7;
constexpr const char* ZOR_FILES_TASK_KEY = "FILES_TASK";

using ZOR_FILE_SCAN_TASK_CALLBACK = int (*)(ZOR_FileScanTask* task, uint32_t event, void* user);

class ZOR_FileScanner : public ZOR_Object {
public:
    ZOR_FileScanner(ZOR_IxoConfigUser* user, ZOR_ProcessLog* log);
    ~ZOR_FileScanner() override;
    ZOR_FileScanner(const ZOR_FileScanner&) = delete;
    ZOR_FileScanner& operator=(const ZOR_FileScanner&) = delete;

    void SetInputQueue(ZOR_FileTaskQueue* queue) { m_input = queue; }
    void SetOutputQueue(ZOR_FileTaskQueue* queue) { m_output = queue; }
    ZOR_FileTaskQueue* GetInputQueue() const { return m_input; }
    ZOR_FileTaskQueue* GetOutputQueue() const { return m_output; }

    // Keys are paths; items 0 for a single file, 1 for a directory.
    int AddInputs(ZOR_List<uint32_t>* inputs, const char* parameter);
    int AddInputDirectory(const char* path, const char* parameter);
    int AddInputFile(const char* path);
    int AddExcludeDirectory(const char* path);

    int StartProcess();
    int StopAll();

    int GetNextScanTask(ZOR_FileScanTask** task);
    int FinishScanTask(ZOR_FileScanTask* task);
    uint32_t GetProcessStatus();
    int IsAborted() const { return m_aborted; }
    uint32_t GetAbortStatusCode() const { return m_abortCode; }
    uint32_t GetProgress() const { return m_progress; }
    uint32_t GetTaskCount();
    void SetTaskCallback(ZOR_FILE_SCAN_TASK_CALLBACK callback, void* user) {
        m_callback = callback;
        m_user = user;
    }

    int ClearAll();
    int ClearWorkingData();
    int ClearTaskList();

    uint32_t GetScanMode() const { return m_scanMode; }
    void SetScanMode(uint32_t mode) { m_scanMode = mode; }
    uint32_t GetFileDelay() const { return m_fileDelay; }
    void SetFileDelay(uint32_t ms) { m_fileDelay = ms; }
    uint32_t GetParseDirFlags() const { return m_parseFlags; }
    void SetParseDirFlags(uint32_t flags) { m_parseFlags = flags; }
    int GetSubmitDirs() const { return m_submitDirs; }
    void SetSubmitDirs(int on) { m_submitDirs = on ? 1 : 0; }
    int GetSubmitDirsComp() const { return m_submitDirsComp; }
    void SetSubmitDirsComp(int on) { m_submitDirsComp = on ? 1 : 0; }
    const char* GetScanDescription() const { return m_description.c_str(); }
    void SetScanDescription(const char* text);
    ZOR_ConfigObj* GetParams() const { return m_params; }
    void SetParams(ZOR_ConfigObj* params) { m_params = params; }
    ZOR_ProcessLog* GetProcessLog() const { return m_log; }
    void SetProcessLog(ZOR_ProcessLog* log) { m_log = log; }
    ZOR_IxoConfigUser* GetUserConfig() const { return m_userConfig; }
    void SetProcessStatus(uint32_t status) { m_processStatus = status; }
    const std::vector<std::unique_ptr<ZOR_FileScanWorker>>& GetScannerList() const { return m_workers; }
    const std::vector<std::string>& GetExcludeList() const { return m_excludes; }
    // An advanced option of the user configuration: 1 when set to a non-zero number.
    int IsOptionOn(const char* name) const;

private:
    void BuildScanDescription();
    void StopWorkers();

    struct TaskEntry {
        std::string key;
        std::unique_ptr<ZOR_FileScanTask> task;
    };
    std::vector<TaskEntry> m_tasks;
    std::vector<std::unique_ptr<ZOR_FileScanWorker>> m_workers;
    std::vector<std::string> m_excludes;
    ZOR_FileTaskQueue* m_input = nullptr;
    ZOR_FileTaskQueue* m_output = nullptr;
    ZOR_IxoConfigUser* m_userConfig;
    ZOR_ConfigObj* m_params = nullptr;
    ZOR_ProcessLog* m_log;
    std::mutex m_taskLock;  // the cursor, the finished count and the progress
    size_t m_cursor = 0;    // the next task to hand out
    std::atomic<uint32_t> m_processStatus{ZOR_STATUS_STOPPED};
    uint32_t m_scanMode = 0;
    uint32_t m_parseFlags = 0;
    uint32_t m_fileDelay = 0;
    std::atomic<uint32_t> m_progress{0};
    uint32_t m_finished = 0;
    std::atomic<int> m_aborted{0};
    std::atomic<uint32_t> m_abortCode{0xFFFFFFFFu};
    int m_submitDirs = 0;
    int m_submitDirsComp = 0;
    std::string m_description;
    ZOR_FILE_SCAN_TASK_CALLBACK m_callback = nullptr;
    void* m_user = nullptr;
};
