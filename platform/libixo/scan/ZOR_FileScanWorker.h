// One worker of a file scan: takes input tasks from the scanner, walks each
// (folders depth first, subfolders before the files) and fills one record
// from the pool per file, applying the scan's error rule.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "core/ZOR_ThreadObj.h"
#include "os/ZOR_DirList.h"

class ZOR_Directory;
class ZOR_FileScanner;
class ZOR_FileScanTask;
class ZOR_FileTask;
class ZOR_FileTaskQueue;
class ZOR_ProcessLog;

class ZOR_FileScanWorker : public ZOR_ThreadObj {
public:
    explicit ZOR_FileScanWorker(ZOR_FileScanner* scanner);
    ~ZOR_FileScanWorker() override;

    int Start();
    int Stop();
    uint32_t ThreadFunc() override;

    uint32_t GetWorkerState() const { return m_state; }
    uint32_t GetFilesSubmitted() const { return m_submitted; }
    int IsAborted() const { return m_aborted; }
    uint32_t GetAbortStatusCode() const { return m_abortCode; }

private:
    int ScanDirectoryTask(ZOR_FileScanTask* task, uint32_t* err);
    int ScanFilesTask(ZOR_FileScanTask* task, uint32_t* err);
    int ScanDirectory(ZOR_Directory* parent, const tagZOR_DIR_ENTRY& facts, const std::string& path,
                      const std::string& listPath, uint32_t level, uint32_t* err);
    int SubmitMarker(uint32_t type, const tagZOR_DIR_ENTRY& facts, const std::string& path, uint32_t* err);
    // The record of one file (dir: its folder's facts), then the file delay. A
    // file named directly is its own scan root; one found by a walk has the
    // walk's.
    int SubmitFile(const tagZOR_DIR_ENTRY& dir, const tagZOR_DIR_ENTRY& file, const std::string& full,
                   const std::string& name, const std::string& dirName, bool direct, bool last, uint32_t* err);
    int TakeFreeRecord(ZOR_FileTask** out, uint32_t* err);
    // A free record made new for a task of that type in the folder dir.
    ZOR_FileTask* TakeRecord(uint32_t type, const tagZOR_DIR_ENTRY& dir, uint32_t* err);
    // Pushes a filled record; 0 with 123 when stopped, the record back in the pool.
    int Submit(ZOR_FileTask* task, uint32_t* err);
    // 1 to go on, 0 to fail the scan with *err.
    int ErrorRule(const std::string& path, uint32_t code, uint32_t* err);
    int Pause(uint32_t* err);  // the file delay; 0 with 123 when stopped

    ZOR_FileScanner* m_scanner;
    ZOR_FileTaskQueue* m_input;
    ZOR_FileTaskQueue* m_output;
    ZOR_ProcessLog* m_log;
    std::string m_parameter;
    std::string m_scanRoot;
    std::atomic<uint32_t> m_state{ZOR_STATUS_STOPPED};
    std::atomic<uint32_t> m_submitted{0};
    int m_submitDirs;
    int m_submitDirsComp;
    int m_abortOnCritical;
    int m_followLinks;
    int m_showErrors;
    int m_detectRecursive;
    uint32_t m_maxPath = ZOR_PATH_SIZE;
    std::atomic<int> m_aborted{0};
    std::atomic<uint32_t> m_abortCode{0xFFFFFFFFu};
};
