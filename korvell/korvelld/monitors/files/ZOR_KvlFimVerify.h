// One verify of a file-integrity task: reads the state file's blocks back in
// walk order and compares each directory's learned block with its listing
// now (ZOR_KvlFimDir::Validate), handing each change to the task's report.
// At full speed the lines are read ahead on a thread of their own. The walk
// itself is the task's.
#pragma once
#include <memory>
#include <string>
#include "core/ZOR_Types.h"

class ZOR_Directory;
class ZOR_KvlFimDir;
class ZOR_KvlFimStateReader;
class ZOR_KvlTaskFim;
struct tagZOR_DIR_ENTRY;

class ZOR_KvlFimVerify {
public:
    explicit ZOR_KvlFimVerify(ZOR_KvlTaskFim& task);
    ~ZOR_KvlFimVerify();
    ZOR_KvlFimVerify(const ZOR_KvlFimVerify&) = delete;
    ZOR_KvlFimVerify& operator=(const ZOR_KvlFimVerify&) = delete;

    // The run: 1 when every input was compared with the whole state file.
    int Run();

private:
    // The walks of the input directories; 0 when one failed (logged).
    int VerifyInputs();
    int VerifyInput(const char* path);
    // listed: the parent's entry of the folder now (NULL: it has none; the
    // root has no parent).
    int VerifyDirectory(ZOR_Directory* parent, const char* path, const tagZOR_DIR_ENTRY* listed, uint32_t* err);
    // Lists the folder with the digests its learned block wants; kListed, or
    // the walk's result when it has no listing.
    int ListForVerify(ZOR_Directory* parent, const char* path, const tagZOR_DIR_ENTRY* listed, ZOR_Directory* dir,
                      ZOR_KvlFimDir* learned, uint32_t* err);
    // The learned block against the listing (or against nothing when the
    // folder does not exist).
    int CompareLearned(ZOR_Directory* dir, const char* path, bool exists, ZOR_KvlFimDir* learned);
    int ReportLearnedMissing(const char* path, ZOR_KvlFimDir& learned);
    // A folder that the learn did not enter (code: why).
    int VerifyNotEntered(ZOR_Directory* dir, const char* path, uint32_t code, bool exists, uint32_t* err);
    // Everything a listed folder holds, below it too, as unexpected.
    int VerifyUnlearned(ZOR_Directory* dir, uint32_t* err);
    // A directory that cannot be read now is compared with what the learn
    // found (a change when it could read it); other codes as the task's
    // HandleScanError.
    int HandleVerifyScanError(ZOR_Directory* parent, const char* path, uint32_t code, uint32_t* err);
    // The next record is the not-entered record of path; taken. *code tells
    // why it was left out.
    int TakeNotEntered(const char* path, uint32_t* code);
    int VerifyStateDescriptor();
    // The state file misses what the walk needs next (a cut or damaged file).
    int DamagedStateFile(const char* path);
    int AddItemChange(uint32_t type, const char* description, const std::string& object);
    // A change of a folder; code: the reason given as its actual value (0: none).
    int AddFolderChange(uint32_t type, const char* description, const char* expected, uint32_t code, const char* path);
    // Frees what a comparison leaves on a worker, off the walk (at once
    // without workers).
    template <typename T>
    void Dispose(std::unique_ptr<T> garbage);
    // Frees a listing's files off the walk; its folder stays open for the subfolders.
    void DropFiles(ZOR_Directory* dir);

    ZOR_KvlTaskFim& m_task;
    std::unique_ptr<ZOR_KvlFimStateReader> m_reader;
    // The state file learned permission bits (seen in a block so far).
    bool m_permissionsKnown = false;
    bool m_otherSignatureType = false;  // learned digests of another type were met (logged)
};
