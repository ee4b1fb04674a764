// File-integrity task: one learn or verify run of a file-integrity monitor.
// A learn (ZOR_KvlFimLearn) writes the state file directory block by
// directory block; a verify (ZOR_KvlFimVerify) reads the blocks back in the
// same order and compares each directory. The task holds what both walk
// with: the file filter, the listing of a folder, the walk ahead, the rule
// for scan errors and the counts.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "engine/ZOR_KvlPausePoint.h"
#include "engine/ZOR_KvlStateFile.h"
#include "engine/ZOR_KvlTask.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "monitors/files/ZOR_KvlFimOwners.h"
#include "os/ZOR_Directory.h"

class ZOR_KvlFimDigestPool;
class ZOR_KvlFimWalkGate;
class ZOR_KvlFimLearnedSizes;
class ZOR_KvlFimPrefetch;
class ZOR_XattrAbsence;

class ZOR_KvlTaskFim : public ZOR_KvlTask, public ZOR_KvlPausePoint {
public:
    // The longest path a walk opens.
    static constexpr uint32_t kMaxPath = 4096;
    // Process-log operation types
    static constexpr uint32_t kScanErrorOp = 0;
    static constexpr uint32_t kRunErrorOp = 1;

    ZOR_KvlTaskFim(ZOR_KvlTaskManager* manager, uint32_t mode);
    ~ZOR_KvlTaskFim() override;

    uint32_t ThreadFunc() override;
    int StartProcess() override;
    int StopProcess(int cancel) override;
    int UpdateMonitorStatus(ZOR_KvlMonitor* monitor) override;
    ZOR_KvlMonitor* GetMonitor() override { return &m_monitor; }
    int GetDescription(char* buf, uint32_t size) override;

    // 1 to go on, 0 to end the walk.
    int HandleScanError(const char* path, uint32_t code, uint32_t* err);

    int InitSystemExtensions();
    // File-match callback of FileTypesMode 0: directories, files with a system
    // extension (userData: the "SystemExtensions" object), versioned shared
    // objects ("libc.so.6") and executables.
    static int SystemFileFilter(const char* dirPath, const char* name, uint32_t flags, void* userData);
    // The monitor's own extensions, upper-cased, for FileTypesMode 2.
    int InitListedExtensions();
    // File-match callback of FileTypesMode 2: directories and files with an
    // extension of the monitor's list, compared without case (userData: the
    // upper-cased list).
    static int ListedFileFilter(const char* dirPath, const char* name, uint32_t flags, void* userData);

    uint32_t GetFileCount() const { return m_fileCount.load(); }
    uint64_t GetByteCount() const { return m_byteCount.load(); }

private:
    friend class ZOR_KvlFimLearn;
    friend class ZOR_KvlFimVerify;

    // The file filter of FileTypesMode 0 or 2 (none: every file).
    void SetFileFilter(ZOR_Directory* dir);
    // The file filter; at full speed the workers and the digests that the
    // listing makes (wanted: which files; NULL all).
    void PrepareListing(ZOR_Directory* dir, ZOR_DIGEST_WANTED_CALLBACK wanted, void* userData);
    std::string ChildPath(ZOR_Directory* dir, const std::string& name) const;
    // Lists a folder of the walk: a subfolder (entry: as its parent listed
    // it) opened below its parent, never through a link nor as another
    // folder than the one listed; entries too long to open left out; a
    // folder met again below itself refused. 0 with *code.
    int ListFolder(ZOR_Directory* dir, ZOR_Directory* parent, const char* path, const tagZOR_DIR_ENTRY* entry,
                   uint32_t level, uint32_t* code);
    // Walks each input directory of the monitor in turn, pausing between
    // them: 0 when one does not exist (logged as missing) or its walk fails.
    int WalkInputs(const char* missing, const std::function<int(const char* path)>& walk);
    // Full speed: the names of the directories below root are read ahead,
    // and a listing takes them when they were.
    void StartPrefetch(const char* root);
    // The match callback and digest request of a directory read ahead (on
    // the walking thread): every file of non-zero size in a learn, those
    // that kept their learned size in a verify.
    void PrepareAhead(ZOR_Directory* dir, const std::string& root, const std::string& path);
    void TakeNamesAhead(ZOR_Directory* dir, const char* path);
    // Waits the pause between items on the stop event; true when it is set.
    // Without a pause only tests it.
    bool StoppedAfterPause();
    void LogScanError(const char* path, uint32_t code);
    int StateFileError(const char* text);
    // Entries whose path is too long to open are left out of both runs; the learn names them.
    void DropLongEntries(ZOR_Directory* dir);

    std::atomic<uint32_t> m_dirCount{0};
    std::atomic<uint32_t> m_fileCount{0};
    std::atomic<uint64_t> m_byteCount{0};
    std::string m_firstError;  // a completed run that logged errors: the first
    uint32_t m_skipCode = 0;   // learn: the code of the last directory skipped
    time_t m_learnedAt = 0;    // verify: when the state file was written
    uint32_t m_itemPause = 0;
    uint32_t m_blockPause = 0;
    const uint32_t m_listingFlags = 30;
    const std::string m_listingPattern = "*";
    const int m_followLinks = 0;
    const int m_detectRecursion = 1;
    const int m_showScanErrors = 0;
    const int m_abortOnErrors = 1;
    ZOR_ConfigObj m_systemExtensions{"SystemExtensions"};
    ZOR_ConfigObj m_listedExtensions{"ListedExtensions"};
    ZOR_KvlMonitorFim m_monitor;
    ZOR_KvlStateFile m_stateFile;

    // Per run: the digest workers (full speed only), the walk ahead and the
    // owner names met so far.
    std::unique_ptr<ZOR_KvlFimDigestPool> m_pool;
    std::unique_ptr<ZOR_KvlFimPrefetch> m_prefetch;
    std::unique_ptr<ZOR_KvlFimLearnedSizes> m_learnedSizes;  // verify: read by the walk ahead
    ZOR_KvlFimOwners m_owners;
    std::shared_ptr<ZOR_XattrAbsence> m_xattrAbsence;  // shared by the listings of a run
    std::unique_ptr<ZOR_KvlFimWalkGate> m_gate;        // per run
};
