/*
 * Runs the learn or verify of a file-integrity task on its own thread and supplies the walk that
 * both share. ThreadFunc sets up the extension sets, the descriptor limit, the gate and, when
 * there is no item pause, the worker pool, then hands the task to the learn or verify object.
 * Folders go through ListFolder, which opens, parses and trims a listing, while HandleScanError
 * decides whether a failed folder ends the walk. At full speed a walk ahead works on the same
 * pool, and its listings are taken over by path. The filters point into sets owned by the task, so
 * those must be filled before any listing starts.
 */
#include "monitors/files/ZOR_KvlTaskFim.h"
#include <sys/resource.h>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include "base/libixo.h"
#include "core/ZOR_DateTime.h"
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Sync.h"
#include "log/ZOR_ProcessLog.h"
#include "monitors/files/ZOR_KvlFimDigestPool.h"
#include "monitors/files/ZOR_KvlFimLearn.h"
#include "monitors/files/ZOR_KvlFimLearnedSizes.h"
#include "monitors/files/ZOR_KvlFimPrefetch.h"
#include "monitors/files/ZOR_KvlFimVerify.h"
#include "monitors/files/ZOR_KvlFimWalkGate.h"
#include "os/ZOR_Path.h"
#include "os/ZOR_SubFolder.h"
#include "os/ZOR_XattrAbsence.h"
#include "text/ZOR_ShortName.h"
#include "text/ZOR_SizeText.h"

namespace {

// FileTypesMode: system files, all files (any other value too), the monitor's extensions
constexpr uint32_t kSystemFileTypes = 0;
constexpr uint32_t kListedFileTypes = 2;

// Upper case and without a dot, because HasExtensionOf upper-cases a name's extension before it
// looks it up.
const char* const kSystemExtensions[] = {"EXE", "DLL", "COM", "SYS", "BAT", "OCX", "INF", "JAR", "JS",
                                         "JSE", "VB",  "VBE", "VBS", "PIF", "WS",  "WSF", "SO",  "KO"};

// "libc.so.6", "libfoo.so.1.2": a shared object with a version behind ".so".
bool IsVersionedSharedObject(const char* name) {
    // Each ".so." is tried, not just the first: in "a.so.conf.so.1" the first is followed by
    // "conf.so.1" and fails, the second by "1" and matches. Nothing behind ".so." is no version.
    const char* so = strstr(name, ".so.");
    while (so) {
        const char* p = so + 4;
        bool version = *p != '\0';
        for (; *p; ++p)
            if (!isdigit(static_cast<unsigned char>(*p)) && *p != '.') version = false;
        if (version) return true;
        so = strstr(so + 1, ".so.");
    }
    return false;
}

// 1 when the name's extension, upper-cased, is a field of extensions.
int HasExtensionOf(const char* name, ZOR_ConfigObj* extensions) {
    // A missing set, or a name without an extension, counts as no match.
    char ext[256];
    if (!extensions || !ZOR_GetExtension(name, ext, sizeof ext) || !ext[0]) return 0;
    for (char* p = ext; *p; ++p) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    return extensions->IsFieldExists(ext) ? 1 : 0;
}

// Each folder of a walk stays open while its subfolders are walked, in the
// walk and in the walk ahead: the deepest path ("/a/a/...") takes about as
// many descriptors as it has bytes.
void RaiseDescriptorLimit() {
    // The walk needs up to kMaxPath descriptors; the 1024 on top leave room for what else the
    // process holds open.
    constexpr rlim_t kWalkDescriptors = ZOR_KvlTaskFim::kMaxPath + 1024;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kWalkDescriptors)
        return;
    // The soft limit can go no higher than the hard one, so a lower hard limit is taken as it is.
    // The limit belongs to the whole process and is not lowered again after the run.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kWalkDescriptors : std::min(kWalkDescriptors, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

ZOR_KvlTaskFim::ZOR_KvlTaskFim(ZOR_KvlTaskManager* manager, uint32_t mode) : ZOR_KvlTask(manager, mode) {
    // The base class has already set m_valid; the task stays valid only if its monitor and state
    // file are valid too.
    m_valid = (m_valid && m_monitor.IsValid() && m_stateFile.IsValid()) ? 1 : 0;
}

// The stop belongs here and not in the base class: by the time a base destructor runs, the members
// that ThreadFunc uses are already destroyed.
ZOR_KvlTaskFim::~ZOR_KvlTaskFim() { StopProcess(0); }

int ZOR_KvlTaskFim::StartProcess() {
    // The pauses are the running thread's: taken only for a start.
    if (IsStartable()) GetPerfDelay(m_monitor.GetPerfMode(), &m_itemPause, &m_blockPause);
    return StartTaskThread("ZOR_KvlTaskFim");
}

int ZOR_KvlTaskFim::StopProcess(int cancel) { return StopTaskThread(cancel, __FILE__); }

uint32_t ZOR_KvlTaskFim::ThreadFunc() {
    // Without a folder there is nothing to learn or compare: never a clean run.
    if (m_monitor.GetInputs()->Count() == 0) {
        GetProcessLog()->AddError(kRunErrorOp, m_monitor.GetName(), "%s", "Monitor Has No Directory");
        return FinishRun(0);
    }
    if (m_monitor.GetFileTypesMode() == kSystemFileTypes && !InitSystemExtensions()) return FinishRun(0);
    if (m_monitor.GetFileTypesMode() == kListedFileTypes && !InitListedExtensions()) return FinishRun(0);
    // State of an earlier run is dropped here; the xattr record and the gate below are likewise
    // made anew for each run.
    m_owners.Clear();
    m_xattrAbsence = std::make_shared<ZOR_XattrAbsence>();
    // Must exist before the walk: ListFolder and the walk ahead use the gate without a check for
    // null.
    m_gate = std::make_unique<ZOR_KvlFimWalkGate>();
    RaiseDescriptorLimit();
    // An item pause means a throttled run, which gets no pool. PrepareListing and StartPrefetch
    // test m_pool, so its absence also switches off parallel reading and the walk ahead.
    if (m_itemPause == 0) m_pool = std::make_unique<ZOR_KvlFimDigestPool>();
    int result = 0;
    // The learn or verify object is a temporary, destroyed at the end of its statement and so
    // before the pool is reset. Any other mode leaves result at 0.
    if (GetMode() == KVL_TASK_LEARN) result = ZOR_KvlFimLearn(*this).Run();
    else if (GetMode() == KVL_TASK_VERIFY) result = ZOR_KvlFimVerify(*this).Run();
    m_pool.reset();
    // Read by GetDescription once the status says completed.
    if (result && GetErrorCount() > 0) m_firstError = GetFailureMessage();
    return FinishRun(result);
}

int ZOR_KvlTaskFim::UpdateMonitorStatus(ZOR_KvlMonitor* monitor) {
    if (!monitor) return 0;
    char text[256];
    GetDescription(text, sizeof text);
    // The text can contain an error message, so it is passed as an argument; a '%' in it would be
    // misread in a format.
    monitor->Update("%s", text);
    return 1;
}

int ZOR_KvlTaskFim::GetDescription(char* buf, uint32_t size) {
    if (!buf || !size) return 0;
    char sizeText[256] = {};
    ZOR_FormatSize(m_byteCount.load(), sizeText, sizeof sizeText);
    // Each counter is loaded once, so that number and plural agree ("1 Dir, 2 Files") while the
    // run is still counting.
    uint32_t dirs = m_dirCount.load();
    uint32_t files = m_fileCount.load();
    std::string text = std::to_string(dirs) + " Dir" + (dirs == 1 ? "" : "s") + ", " + std::to_string(files) + " File" +
                       (files == 1 ? "" : "s") + ", " + sizeText;
    // A run that went on past what it could not read says so, with the first.
    if (GetStatus() == ZOR_PROCESS_COMPLETED && !m_firstError.empty())
        text += "; ended with errors, the first: " + m_firstError;
    // Text that does not fit is cut at size - 1 characters and still terminated.
    snprintf(buf, size, "%s", text.c_str());
    return 1;
}

// ---- system files

int ZOR_KvlTaskFim::InitSystemExtensions() {
    m_systemExtensions.Clear();
    for (const char* ext : kSystemExtensions)
        if (!m_systemExtensions.AddField(ext, "", 0)) return 0;
    return 1;
}

int ZOR_KvlTaskFim::InitListedExtensions() {
    m_listedExtensions.Clear();
    ZOR_ConfigObj* listed = m_monitor.GetExtensions();
    const uint32_t count = listed->GetFieldCount();
    for (uint32_t i = 0; i < count; ++i) {
        ZOR_Field* field = nullptr;
        if (!listed->GetFieldByIndex(i, &field) || !field || !field->GetName()) continue;
        // Entered as "txt", ".txt" or "*.txt": the extension is what follows the dot.
        std::string ext = field->GetName();
        // "*.txt" loses two characters and "txt" none. A name of only stars and dots gives npos,
        // which erases all of it, and the empty rest is skipped below.
        ext.erase(0, ext.find_first_not_of("*."));
        for (char& c : ext) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        // "txt" and "*.TXT" both end up as "TXT"; the second is passed over, not added twice.
        if (ext.empty() || m_listedExtensions.IsFieldExists(ext.c_str())) continue;
        if (!m_listedExtensions.AddField(ext.c_str(), "", 0)) return 0;
    }
    return 1;
}

int ZOR_KvlTaskFim::SystemFileFilter(const char* /*dirPath*/, const char* name, uint32_t flags, void* userData) {
    // Directories match whatever their name is, otherwise the walk could not reach the files below
    // them.
    if (flags & ZOR_MATCH_DIRECTORY) return 1;
    if (!name) return 0;
    // Programs often have no extension, so the executable flag is enough by itself, ahead of any
    // look at the name.
    if (flags & ZOR_MATCH_EXECUTABLE) return 1;
    if (IsVersionedSharedObject(name)) return 1;
    return HasExtensionOf(name, static_cast<ZOR_ConfigObj*>(userData));
}

// Unlike the system filter this one ignores the executable flag: the extension alone decides.
int ZOR_KvlTaskFim::ListedFileFilter(const char* /*dirPath*/, const char* name, uint32_t flags, void* userData) {
    if (flags & ZOR_MATCH_DIRECTORY) return 1;
    return name ? HasExtensionOf(name, static_cast<ZOR_ConfigObj*>(userData)) : 0;
}

void ZOR_KvlTaskFim::SetFileFilter(ZOR_Directory* dir) {
    const uint32_t mode = m_monitor.GetFileTypesMode();
    // The listing gets a bare pointer to the task's set, so the set must stay unchanged while
    // listings are running.
    if (mode == kSystemFileTypes) dir->SetFileMatchCallback(&ZOR_KvlTaskFim::SystemFileFilter, &m_systemExtensions);
    else if (mode == kListedFileTypes)
        dir->SetFileMatchCallback(&ZOR_KvlTaskFim::ListedFileFilter, &m_listedExtensions);
}

void ZOR_KvlTaskFim::PrepareListing(ZOR_Directory* dir, ZOR_DIGEST_WANTED_CALLBACK wanted, void* userData) {
    SetFileFilter(dir);
    dir->SetXattrAbsence(m_xattrAbsence);
    if (!m_pool) return;
    // Full speed: the listing reads the facts and digests of its files on the
    // workers, each file opened once.
    ZOR_KvlFimDigestPool* pool = m_pool.get();
    // The callbacks hold the bare pool pointer and must not be called after ThreadFunc has reset
    // the pool.
    dir->SetParallelFor(
        [pool](size_t count, const std::function<void(size_t)>& body) { pool->ParallelFor(count, body); });
    dir->SetRunJob([pool] { return pool->RunOne(); });
    tagZOR_DIGEST_REQUEST request;
    request.signatureType = m_monitor.GetSignatureType();
    request.blockPause = m_blockPause;
    request.stop = GetStopEvent();
    request.wanted = wanted;
    request.userData = userData;
    dir->SetDigestRequest(&request);
}

// ---- the walk of both runs

int ZOR_KvlTaskFim::WalkInputs(const char* missing, const std::function<int(const char* path)>& walk) {
    // A stop leaves the loop and still returns 1, so a caller that must know whether all inputs
    // were walked has to check the stop event as well. A missing folder or a failed walk returns 0
    // at once, without trying the inputs behind it.
    for (auto* input = m_monitor.GetInputs()->head; input; input = input->next) {
        if (StoppedAfterPause()) break;
        const char* path = input->GetKey();
        if (!path || !ZOR_IsPathExists(path)) {
            GetProcessLog()->AddError(kRunErrorOp, path ? path : "", "%s", missing);
            return 0;
        }
        if (!walk(path)) return 0;
    }
    return 1;
}

void ZOR_KvlTaskFim::StartPrefetch(const char* root) {
    // The previous input's walk ahead is ended before the learned sizes are moved to the new root.
    m_prefetch.reset();
    if (!m_pool) return;
    ZOR_KvlFimDigestPool* pool = m_pool.get();
    // Has to come before the prefetch is made, whose callback PrepareAhead looks up sizes under
    // this root.
    if (m_learnedSizes) m_learnedSizes->Seek(root);
    m_prefetch = std::make_unique<ZOR_KvlFimPrefetch>(
        root, [this](const std::string& path) { return m_monitor.IsDirExcluded(path.c_str()); },
        [pool](std::function<void()> job, bool first) { pool->Post(std::move(job), first); },
        [this, base = std::string(root)](ZOR_Directory* dir, const std::string& path) {
            PrepareAhead(dir, base, path);
        },
        [gate = m_gate.get()](const std::string& path) { gate->BeforeOpen(path); });
    // Without a usable walk ahead TakeNamesAhead does nothing, and the walk lists its folders
    // itself.
    if (!m_prefetch->IsValid()) m_prefetch.reset();
}

void ZOR_KvlTaskFim::PrepareAhead(ZOR_Directory* dir, const std::string& root, const std::string& path) {
    SetFileFilter(dir);
    dir->SetXattrAbsence(m_xattrAbsence);
    tagZOR_DIGEST_REQUEST request;
    request.signatureType = m_monitor.GetSignatureType();
    request.blockPause = m_blockPause;
    request.stop = GetStopEvent();
    // A learn sets no wanted callback. A verify limits the digests to sizes found in the learned
    // block, and asks for none ahead when contents are not monitored.
    if (GetMode() == KVL_TASK_VERIFY) {
        std::shared_ptr<const ZOR_KvlFimLearnedSizes::tagSIZES> sizes;
        if (m_learnedSizes && (m_monitor.GetMonitorFlags() & KVL_CHANGE_CONTENTS))
            sizes = m_learnedSizes->Find(root, path);
        // Without a learned block the comparison digests what it needs itself.
        if (!sizes) return dir->SetDigestRequest(nullptr);
        request.wanted = &ZOR_KvlFimLearnedSizes::SizeKept;
        // The bare pointer is taken before the move below empties sizes; keep then holds the block
        // alive for as long as the request exists.
        request.userData = const_cast<ZOR_KvlFimLearnedSizes::tagSIZES*>(sizes.get());
        request.keep = std::move(sizes);
    }
    dir->SetDigestRequest(&request);
}

void ZOR_KvlTaskFim::TakeNamesAhead(ZOR_Directory* dir, const char* path) {
    if (!m_prefetch) return;
    // The folder read ahead is destroyed at the end of this statement, so dir must have taken over
    // what it needs by then.
    if (std::unique_ptr<ZOR_Directory> ahead = m_prefetch->Take(path)) dir->AdoptNames(ahead.get());
}

std::string ZOR_KvlTaskFim::ChildPath(ZOR_Directory* dir, const std::string& name) const {
    return ZOR_SubFolder::Path(dir->GetFullPath(), name);
}

int ZOR_KvlTaskFim::ListFolder(ZOR_Directory* dir, ZOR_Directory* parent, const char* path,
                               const tagZOR_DIR_ENTRY* entry, uint32_t level, uint32_t* code) {
    // A subfolder is opened through its parent's descriptor, with the device and inode from the
    // listing, not by its path alone. The root has no parent and goes by path.
    if (parent && entry) {
        m_gate->BeforeOpen(path);
        dir->OpenBelow(parent->GetFolderFd(), entry->name, entry->device, entry->inode);
    }
    if (!dir->Parse(path, m_listingPattern.c_str(), m_listingFlags, level, code)) return 0;
    // Comes before the test for subfolders, so a folder whose subfolders were all dropped counts
    // as having none.
    DropLongEntries(dir);
    // A loop can only continue through a subfolder, so a folder without any needs no signature.
    if (!m_detectRecursion || dir->GetDirList()->empty()) return 1;
    if (!dir->CalcSignature()) {
        *code = ZOR_ERR_DIR_IDENTITY;
        return 0;
    }
    if (parent && parent->MatchSignature(dir->GetSignature())) {
        *code = ZOR_ERR_RECURSIVE_DIR;
        return 0;
    }
    return 1;
}

bool ZOR_KvlTaskFim::StoppedAfterPause() {
    ZOR_Event* stop = GetStopEvent();
    // The pause is a wait on the stop event, so a stop cuts it short; without a pause the event is
    // just polled.
    return m_itemPause ? stop->Wait(m_itemPause) == ZOR_WAIT_OBJECT : stop->IsSet() != 0;
}

void ZOR_KvlTaskFim::LogScanError(const char* path, uint32_t code) {
    char text[256];
    ZOR_GetErrorDescr(code, text, sizeof text);
    GetProcessLog()->AddError(kScanErrorOp, ZOR_BuildShortName(path ? path : "", 246).c_str(), "%s", text);
}

int ZOR_KvlTaskFim::StateFileError(const char* text) {
    GetProcessLog()->AddError(kRunErrorOp, m_stateFile.GetPath(), "%s", text);
    // Always 0, so that a caller can log and fail in one return statement.
    return 0;
}

// Entries whose paths are too long to open are named and left out. The learn
// names each; a verify names those made or changed since the learn, which
// the learned state cannot hold, so that none goes unseen.
void ZOR_KvlTaskFim::DropLongEntries(ZOR_Directory* dir) {
    // An empty name gives the length of what precedes every entry's name in its path. If even a
    // name of NAME_MAX bytes would fit behind it, no entry needs checking.
    const size_t base = ChildPath(dir, "").size();
    if (base + NAME_MAX < kMaxPath) return;
    const bool learn = GetMode() == KVL_TASK_LEARN;
    auto tooLong = [&](const tagZOR_DIR_ENTRY& entry) { return base + entry.name.size() >= kMaxPath; };
    auto named = [&](const tagZOR_DIR_ENTRY& entry) {
        if (learn) return true;
        // The later of both times counts: with a learn at 1000, a file created at 1200 but
        // carrying a modification time of 900 is named, while one with 800 and 900 is dropped
        // without a message.
        return std::max(ZOR_DateTimeToTime(&entry.date.creation), ZOR_DateTimeToTime(&entry.date.modification)) >
               m_learnedAt;
    };
    tagZOR_DIR_LIST& dirs = *dir->GetDirList();
    // Logged in a pass of its own, before remove_if moves the entries about.
    for (const tagZOR_DIR_ENTRY& entry : dirs)
        if (tooLong(entry) && named(entry)) LogScanError(ChildPath(dir, entry.name).c_str(), ZOR_ERR_DIR_NAME_TOO_LONG);
    dirs.erase(std::remove_if(dirs.begin(), dirs.end(), tooLong), dirs.end());
    tagZOR_DIR_LIST& files = *dir->GetFileList();
    std::vector<tagZOR_FILE_SIGNATURE>& signatures = *dir->GetFileSignatures();
    // Files and signatures belong together by index, so both are closed up in step. With the
    // second of three files too long, the third moves to index 1 along with its signature, and
    // both lists end at 2.
    size_t kept = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (tooLong(files[i])) {
            if (named(files[i])) LogScanError(ChildPath(dir, files[i].name).c_str(), ZOR_ERR_FILE_NAME_TOO_LONG);
            continue;
        }
        if (kept != i) {
            files[kept] = std::move(files[i]);
            if (i < signatures.size()) signatures[kept] = std::move(signatures[i]);
        }
        ++kept;
    }
    files.resize(kept);
    // Only ever shortened: a listing without digests has an empty list here, which must not be
    // filled up with blank signatures.
    if (signatures.size() > kept) signatures.resize(kept);
}

// Returns 1 to go on without the folder, with m_skipCode saying why it was left out, or 0 to end
// the walk.
int ZOR_KvlTaskFim::HandleScanError(const char* path, uint32_t code, uint32_t* err) {
    switch (code) {
    case ZOR_ERR_PATH_NOT_FOUND:
    case ZOR_ERR_FILE_NOT_FOUND:
    // The folder vanished or changed during the walk; it is skipped without a log entry.
    case ZOR_ERR_DIR_CHANGED: m_skipCode = code; return 1;
    case ZOR_ERR_ACCESS_DENIED:
        if (m_showScanErrors && path && !strstr(path, "System Volume Information")) LogScanError(path, code);
        m_skipCode = code;
        return 1;
    case ZOR_ERR_TOO_MANY_NESTED:
    case ZOR_ERR_RECURSIVE_DIR:
        if (m_showScanErrors) LogScanError(path, code);
        m_skipCode = code;
        return 1;
    case ZOR_ERR_DIR_PARSE_ABORTED:
    case ZOR_ERR_DIR_PARSE_CANCELED:
        // A stopped or aborted listing passes its code on unchanged and leaves m_skipCode alone.
        if (err) *err = code;
        return 0;
    default:
        // Unexpected errors are logged even when m_showScanErrors is off. *err is set in both
        // cases, so the return value, not *err, tells whether the walk goes on.
        LogScanError(path, code);
        if (err) *err = ZOR_ERR_DIR_PARSE_ABORTED;
        m_skipCode = code;
        return m_abortOnErrors ? 0 : 1;
    }
}
