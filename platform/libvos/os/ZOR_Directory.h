// Directory listing with the facts of each entry (ZOR_FileFacts.h),
// optionally with the digests of its files (ZOR_FileDigest.h). Listings are
// sorted by name (byte order); symbolic links are listed with the files and
// never followed.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "core/ZOR_DateTime.h"
#include "core/ZOR_FdGuard.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"
#include "os/ZOR_DirList.h"
#include "os/ZOR_FileDigest.h"
#include "os/ZOR_FileFacts.h"

// Flags of the file-match callback's third argument.
constexpr uint32_t ZOR_MATCH_DIRECTORY = 0x1;   // the entry is a directory
constexpr uint32_t ZOR_MATCH_EXECUTABLE = 0x2;  // a regular file with an execute bit

// Called for every entry with the directory path, the entry name, the match
// flags and the user data; 1 lists the entry.
using ZOR_FILE_MATCH_CALLBACK = int (*)(const char* dirPath, const char* name, uint32_t flags, void* userData);

using tagZOR_DIR_LIST = std::vector<tagZOR_DIR_ENTRY>;

class ZOR_Event;
class ZOR_XattrAbsence;

// Called with the facts of a listed file (directories never): 1 to digest it.
using ZOR_DIGEST_WANTED_CALLBACK = int (*)(const tagZOR_DIR_ENTRY* entry, void* userData);

// Digests that Parse computes while it reads the facts of the files, each
// file opened once: regular files by their contents, links by their target
// text (never followed); anything else fails with 126.
struct tagZOR_DIGEST_REQUEST {
    uint32_t signatureType = 0;                   // 0 SHA-256, 1 SHA-1, 2 MD5
    uint32_t blockPause = 0;                      // ms waited on the stop event after each block read
    ZOR_Event* stop = nullptr;                    // set: the digests not finished fail with 120
    ZOR_DIGEST_WANTED_CALLBACK wanted = nullptr;  // NULL: every file of non-zero size
    void* userData = nullptr;
    std::shared_ptr<const void> keep;  // keeps userData alive while digests are read ahead
};

// Runs body(i) for every i below count, possibly on several threads of the
// process (sharing its descriptor table), and returns when all have returned.
using ZOR_PARALLEL_FOR = std::function<void(size_t count, const std::function<void(size_t)>& body)>;
// Runs a job now or later, possibly on another thread of the process (sharing
// its descriptor table); first: before the jobs already waiting.
using ZOR_POST_JOB = std::function<void(std::function<void()> job, bool first)>;
// Runs one of the posted jobs that wait on the calling thread; false when none waits.
using ZOR_RUN_JOB = std::function<bool()>;

class ZOR_Directory : public ZOR_Object {
public:
    explicit ZOR_Directory(ZOR_Directory* parent = nullptr);
    ~ZOR_Directory() override;
    ZOR_Directory(const ZOR_Directory&) = delete;
    ZOR_Directory& operator=(const ZOR_Directory&) = delete;

    // Lists the directory: subdirectories into the directory list, everything
    // else (regular files, links, FIFOs, devices) into the file list, each
    // entry matching pattern (fnmatch; "*" matches all) and the callback.
    // A listing with a parent never opens a link. Flags and level are kept.
    // The folder stays open until ReleaseFiles, for CalcFileSignature.
    // Errors: 107 path not found (also not a directory), 109 access denied,
    // 113 not found, other platform codes.
    int Parse(const char* path, const char* pattern, uint32_t flags, uint32_t level, uint32_t* err);

    // The first step of Parse, which may run ahead on another thread: opens
    // the folder (noFollow: never through a link, as below a parent) and
    // reads the names of its entries. A later Parse of the same path on this
    // object, or on one that adopted the names, lists them without reading
    // the folder again.
    int ReadNames(const char* path, int noFollow, uint32_t* err);
    // The next ReadNames or Parse opens the folder as the subfolder name of
    // the open folder parentFd (ZOR_SubFolder::Open, with the identity its
    // parent listed; both 0: none) instead of by its path, and takes names or
    // facts read ahead only when their folder has that identity. parentFd
    // must stay open until then.
    void OpenBelow(int parentFd, std::string name, uint64_t device, uint64_t inode);
    // After ReadNames: reads the facts (and the digests of the request) of
    // the names on posted jobs, a batch of entries each; the Parse of the same
    // path (on this object or on the one that adopted the names) waits for
    // them instead of reading them. The match callback, the filter and the
    // digest request must be set before. Dropped unparsed, the jobs left
    // read nothing more.
    void StartFacts(const ZOR_POST_JOB& post);
    bool HasFactsAhead() const { return m_facts != nullptr; }
    void AdoptNames(ZOR_Directory* from);
    const char* GetNamesPath() const { return m_namesPath.c_str(); }
    // The names read (sorted) and their readdir types (DT_DIR, ...), and the
    // identity of their folder.
    const std::vector<std::string>& GetNames() const { return m_names; }
    const std::vector<unsigned char>& GetNameTypes() const { return m_nameTypes; }
    uint64_t GetNamesDevice() const { return m_namesDevice; }
    uint64_t GetNamesInode() const { return m_namesInode; }

    const char* GetFullPath() const { return m_path.c_str(); }
    void SetFullPath(const char* path) { m_path = path ? path : ""; }
    const char* GetFileFilter() const { return m_filter.c_str(); }
    void SetFileFilter(const char* pattern) { m_filter = pattern ? pattern : "*"; }
    uint32_t GetParseFlags() const { return m_flags; }
    void SetParseFlags(uint32_t flags) { m_flags = flags; }
    uint32_t GetLevel() const { return m_level; }
    tagZOR_DIR_LIST* GetDirList() { return &m_dirs; }
    tagZOR_DIR_LIST* GetFileList() { return &m_files; }
    ZOR_Directory* GetParent() const { return m_parent; }

    void SetFileMatchCallback(ZOR_FILE_MATCH_CALLBACK callback, void* userData) {
        m_callback = callback;
        m_userData = userData;
    }
    ZOR_FILE_MATCH_CALLBACK GetFileMatchCallback() const { return m_callback; }
    // Lets Parse read the facts (and digests) of the entries in parallel; the
    // match and digest callbacks are then called on several threads at once.
    void SetParallelFor(ZOR_PARALLEL_FOR parallelFor) { m_parallelFor = std::move(parallelFor); }
    // A Parse that waits for the facts read ahead runs waiting jobs meanwhile.
    void SetRunJob(ZOR_RUN_JOB runJob) { m_runJob = std::move(runJob); }
    void* GetFileMatchUserData() const { return m_userData; }

    // Where the listings of one walk remember the file systems that hold no
    // creation-time attributes (set before ReadNames' facts are read).
    void SetXattrAbsence(std::shared_ptr<ZOR_XattrAbsence> absence) { m_xattrAbsence = std::move(absence); }

    // Digests for the next Parse; NULL: none.
    void SetDigestRequest(const tagZOR_DIGEST_REQUEST* request);
    // The digest Parse made of GetFileList()[index]; NULL without a request.
    const tagZOR_FILE_SIGNATURE* GetFileSignature(size_t index) const {
        return index < m_signatures.size() ? &m_signatures[index] : nullptr;
    }
    // All of them, by file index (empty without a request).
    std::vector<tagZOR_FILE_SIGNATURE>* GetFileSignatures() { return &m_signatures; }
    // Digest of a listed file now (opened relative to the listed folder while
    // it is open); 0 with out->err set when it fails.
    int CalcFileSignature(const tagZOR_DIR_ENTRY& entry, uint32_t signatureType, uint32_t blockPause, ZOR_Event* stop,
                          tagZOR_FILE_SIGNATURE* out) const;
    // The target of a listed link (relative to the listed folder while it is
    // open); 0 when it cannot be read.
    int ReadLinkTarget(const tagZOR_DIR_ENTRY& entry, std::string* target) const;
    // Drops the file list and its digests and closes the folder (unless
    // keepFolder: for opening its subfolders); the directory list and the
    // identity stay.
    void ReleaseFiles(bool keepFolder = false);
    // The listed folder while it is open (after Parse); -1 otherwise.
    int GetFolderFd() const { return m_folder.Get(); }
    // The folder whose names ReadNames read, while they wait for Parse; -1 otherwise.
    int GetNamesFd() const { return m_namesFolder.Get(); }

    // The directory's own facts, as the caller knows them.
    void SetAttributes(uint32_t attributes) { m_attributes = attributes; }
    uint32_t GetAttributes() const { return m_attributes; }
    void SetDate(const tagZOR_FILE_DATE* date) {
        if (date) m_date = *date;
    }
    const tagZOR_FILE_DATE* GetDate() const { return &m_date; }

    // Identity of the listed directory ("<device>:<inode>"), so that a
    // directory met again below itself (a loop through a bind mount) is seen.
    int CalcSignature();
    const char* GetSignature() const { return m_signature.c_str(); }
    // 1 when signature is that of this listing or of one of its parents.
    int MatchSignature(const char* signature) const;

private:
    struct tagFACTS;
    // The names read (here or ahead) and what reading their facts needs.
    std::shared_ptr<tagFACTS> TakeNamesForFacts();
    // Where a listed entry is opened: its name and the open folder, or its
    // path (kept in *path) and AT_FDCWD once the folder is closed.
    const char* EntryAt(const tagZOR_DIR_ENTRY& entry, std::string* path, int* dirFd) const;
    // Whether a folder read is the one OpenBelow names (always without it).
    bool IsListedIdentity(uint64_t device, uint64_t inode) const;

    struct tagBELOW {
        int parentFd = -1;
        std::string name;
        uint64_t device = 0;
        uint64_t inode = 0;
    };

    ZOR_Directory* m_parent;
    tagBELOW m_below;
    std::string m_path;
    std::string m_filter = "*";
    uint32_t m_flags = 0;
    uint32_t m_level = 0;
    tagZOR_DIR_LIST m_dirs;
    tagZOR_DIR_LIST m_files;
    ZOR_FILE_MATCH_CALLBACK m_callback = nullptr;
    void* m_userData = nullptr;
    ZOR_PARALLEL_FOR m_parallelFor;
    ZOR_RUN_JOB m_runJob;
    bool m_digests = false;
    tagZOR_DIGEST_REQUEST m_request;
    std::vector<tagZOR_FILE_SIGNATURE> m_signatures;  // by file index, with a request
    ZOR_FdGuard m_folder;                             // the open listed folder
    // Names read for the next Parse, sorted, with the opened folder.
    std::vector<std::string> m_names;
    std::vector<unsigned char> m_nameTypes;
    std::string m_namesPath;
    int m_namesFlags = 0;
    uint64_t m_namesDevice = 0;
    uint64_t m_namesInode = 0;
    ZOR_FdGuard m_namesFolder;
    std::shared_ptr<tagFACTS> m_facts;  // facts being read ahead
    std::shared_ptr<ZOR_XattrAbsence> m_xattrAbsence;
    uint32_t m_attributes = 0;
    tagZOR_FILE_DATE m_date{};
    uint64_t m_device = 0;
    uint64_t m_inode = 0;
    bool m_listed = false;
    std::string m_signature;
};
