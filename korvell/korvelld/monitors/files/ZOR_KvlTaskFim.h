// File-integrity task: one learn or verify run of a file-integrity monitor.
// A learn writes the state file directory block by directory block; a verify
// reads the blocks back in the same order and compares each directory.
#pragma once
#include <atomic>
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
class ZOR_KvlFimDir;
class ZOR_KvlFimWalkGate;
class ZOR_KvlFimLearnedSizes;
class ZOR_KvlFimStateReader;
class ZOR_KvlFimStateWriter;
class ZOR_KvlFimPrefetch;
class ZOR_XattrAbsence;

class ZOR_KvlTaskFim : public ZOR_KvlTask, public ZOR_KvlPausePoint {
public:
    ZOR_KvlTaskFim(ZOR_KvlTaskManager* manager, uint32_t mode);
    ~ZOR_KvlTaskFim() override;

    uint32_t ThreadFunc() override;
    int StartProcess() override;
    int StopProcess(int cancel) override;
    int UpdateMonitorStatus(ZOR_KvlMonitor* monitor) override;
    ZOR_KvlMonitor* GetMonitor() override { return &m_monitor; }
    int GetDescription(char* buf, uint32_t size) override;

    int DoProcessLearn();
    int DoProcessVerify();

    int LearnDirectory(ZOR_Directory* parent, const char* path, tagZOR_DIR_ENTRY* entry, uint32_t level, uint32_t* err);
    int LearnSubDirs(ZOR_Directory* dir, uint32_t level, uint32_t* err);
    int SaveDirectoryState(ZOR_Directory* dir, uint32_t* err);
    // 1 to go on, 0 to end the walk.
    int HandleScanError(const char* path, uint32_t code, uint32_t* err);
    int GetDirectoryInfo(const char* path, tagZOR_DIR_ENTRY* entry, uint32_t* err);
    // Verify: a directory that cannot be read now is compared with what the
    // learn found (a change when it could read it); other codes as HandleScanError.
    int HandleVerifyScanError(ZOR_Directory* parent, const char* path, uint32_t code, uint32_t* err);

    int VerifyStateDescriptor();
    // listed: the parent's entry of the folder now (NULL: it has none; the
    // root has no parent).
    int VerifyDirectory(ZOR_Directory* parent, const char* path, const tagZOR_DIR_ENTRY* listed, uint32_t* err);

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
    // Verify: lists the folder with the digests its learned block wants;
    // kListed, or the walk's result when it has no listing.
    int ListForVerify(ZOR_Directory* parent, const char* path, const tagZOR_DIR_ENTRY* listed, ZOR_Directory* dir,
                      ZOR_KvlFimDir* learned, uint32_t* err);
    // Verify: the learned block against the listing (or against nothing when
    // the folder does not exist).
    int CompareLearned(ZOR_Directory* dir, const char* path, bool exists, ZOR_KvlFimDir* learned);
    int ReportLearnedMissing(const char* path, ZOR_KvlFimDir& learned);
    // Verify: a folder that the learn did not enter (code: why).
    int VerifyNotEntered(ZOR_Directory* dir, const char* path, uint32_t code, bool exists, uint32_t* err);
    // Verify: everything a listed folder holds, below it too, as unexpected.
    int VerifyUnlearned(ZOR_Directory* dir, uint32_t* err);
    int AddItemChange(uint32_t type, const char* description, const std::string& object);
    // A change of a folder; code: the reason given as its actual value (0: none).
    int AddFolderChange(uint32_t type, const char* description, const char* expected, uint32_t code, const char* path);
    // Frees a listing's files off the walk; its folder stays open for the subfolders.
    void DropFiles(ZOR_Directory* dir);
    // Full speed: the names of the directories below root are read ahead,
    // and a listing takes them when they were.
    void StartPrefetch(const char* root);
    // The match callback and digest request of a directory read ahead (on
    // the walking thread): every file of non-zero size in a learn, those
    // that kept their learned size in a verify.
    void PrepareAhead(ZOR_Directory* dir, const std::string& root, const std::string& path);
    void TakeNamesAhead(ZOR_Directory* dir, const char* path);
    int WriteDirLine(ZOR_Directory* dir, const tagZOR_DIR_ENTRY& entry, const std::string& owner);
    // A state line: written at once, or at full speed gathered and handed to
    // the writer thread by FlushLines. 0 when it cannot be written.
    int WriteLine(std::string&& line);
    int FlushLines();
    // The walks of the input directories of a learn; 0 when one failed (logged).
    int LearnInputs();
    // The walks of the input directories of a verify; 0 when one failed (logged).
    int VerifyInputs();
    int SaveFiles(ZOR_Directory* dir, uint32_t* err);
    void LogScanError(const char* path, uint32_t code);
    // Frees what a comparison leaves on a worker, off the walk (at once
    // without workers).
    template <typename T>
    void Dispose(std::unique_ptr<T> garbage);
    int StateFileError(const char* text);
    // A state line that cannot be written ends the walk, naming the state file.
    int WriteFailed(uint32_t* err);
    // The state file misses what the walk needs next (a cut or damaged file).
    int DamagedStateFile(const char* path);
    // Learn: a subdirectory of the listing that got no block of its own
    // (code: why; 0 when the monitor leaves it out).
    int WriteNotEntered(const std::string& path, uint32_t code, uint32_t* err);
    // Verify: the next record is the not-entered record of path; taken.
    // *code tells why it was left out.
    int TakeNotEntered(const char* path, uint32_t* code);
    // Entries whose path is too long to open are left out of both runs; the learn names them.
    void DropLongEntries(ZOR_Directory* dir);

    std::atomic<uint32_t> m_dirCount{0};
    std::atomic<uint32_t> m_fileCount{0};
    std::atomic<uint64_t> m_byteCount{0};
    std::string m_firstError;    // a completed run that logged errors: the first
    bool m_writeFailed = false;  // learn: "Cannot Write State File" is logged
    uint32_t m_skipCode = 0;     // learn: the code of the last directory skipped
    time_t m_learnedAt = 0;      // verify: when the state file was written
    // Verify: the state file learned permission bits (seen in a block so far).
    bool m_permissionsKnown = false;
    bool m_otherSignatureType = false;  // verify: learned digests of another type were met (logged)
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

    // Per run: the digest workers (full speed only), the state reader of a
    // verify and the owner names met so far.
    std::unique_ptr<ZOR_KvlFimDigestPool> m_pool;
    std::unique_ptr<ZOR_KvlFimStateReader> m_reader;
    std::unique_ptr<ZOR_KvlFimStateWriter> m_writer;
    std::unique_ptr<ZOR_KvlFimPrefetch> m_prefetch;
    std::unique_ptr<ZOR_KvlFimLearnedSizes> m_learnedSizes;  // verify: read by the walk ahead
    std::vector<std::string> m_lines;                        // lines not yet handed to the writer
    ZOR_KvlFimOwners m_owners;
    std::shared_ptr<ZOR_XattrAbsence> m_xattrAbsence;  // shared by the listings of a run
    std::unique_ptr<ZOR_KvlFimWalkGate> m_gate;        // per run
};
