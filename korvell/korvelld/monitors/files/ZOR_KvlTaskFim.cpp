#include "monitors/files/ZOR_KvlTaskFim.h"
#include <sys/resource.h>
#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include "base/libixo.h"
#include "core/ZOR_DateTime.h"
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Report.h"
#include "core/ZOR_Sync.h"
#include "log/ZOR_ProcessLog.h"
#include "monitors/files/ZOR_KvlFimDigestPool.h"
#include "monitors/files/ZOR_KvlFimDir.h"
#include "monitors/files/ZOR_KvlFimLearnedSizes.h"
#include "monitors/files/ZOR_KvlFimPrefetch.h"
#include "monitors/files/ZOR_KvlFimStateReader.h"
#include "monitors/files/ZOR_KvlFimStateWriter.h"
#include "monitors/files/ZOR_KvlFimWalkGate.h"
#include "os/ZOR_Path.h"
#include "os/ZOR_SubFolder.h"
#include "os/ZOR_XattrAbsence.h"
#include "text/ZOR_ShortName.h"
#include "text/ZOR_SizeText.h"
#include "text/ZOR_StringStor.h"

namespace {

// Waits the pause on the stop event; true when it is set. Without a pause
// only tests it.
bool StopWait(ZOR_Event* stop, uint32_t ms) { return ms ? stop->Wait(ms) == ZOR_WAIT_OBJECT : stop->IsSet() != 0; }

constexpr uint32_t kMaxPath = 4096;
// What the listing of a verify gives when the folder is listed (else the walk's result).
constexpr int kListed = -1;
// Process-log operation types
constexpr uint32_t kScanErrorOp = 0;
constexpr uint32_t kRunErrorOp = 1;
// FileTypesMode: system files, all files (any other value too), the monitor's extensions
constexpr uint32_t kSystemFileTypes = 0;
constexpr uint32_t kListedFileTypes = 2;

const char* const kSystemExtensions[] = {"EXE", "DLL", "COM", "SYS", "BAT", "OCX", "INF", "JAR", "JS",
                                         "JSE", "VB",  "VBE", "VBS", "PIF", "WS",  "WSF", "SO",  "KO"};

// "libc.so.6", "libfoo.so.1.2": a shared object with a version behind ".so".
bool IsVersionedSharedObject(const char* name) {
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
    char ext[256];
    if (!extensions || !ZOR_GetExtension(name, ext, sizeof ext) || !ext[0]) return 0;
    for (char* p = ext; *p; ++p) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    return extensions->IsFieldExists(ext) ? 1 : 0;
}

// Each folder of a walk stays open while its subfolders are walked, in the
// walk and in the walk ahead: the deepest path ("/a/a/...") takes about as
// many descriptors as it has bytes.
void RaiseDescriptorLimit() {
    constexpr rlim_t kWalkDescriptors = kMaxPath + 1024;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kWalkDescriptors)
        return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kWalkDescriptors : std::min(kWalkDescriptors, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

// What the learn found of a subfolder it listed and could not enter as
// listed (it was removed or replaced meanwhile): a verify that finds one
// there compares what it holds with nothing.
bool IsNotEnteredByChange(uint32_t code) {
    return code == ZOR_ERR_DIR_CHANGED || code == ZOR_ERR_FILE_NOT_FOUND || code == ZOR_ERR_PATH_NOT_FOUND;
}

// The listed subfolder of that name (the listing is sorted by name); NULL when there is none.
const tagZOR_DIR_ENTRY* FindListed(const tagZOR_DIR_LIST& dirs, const std::string& name) {
    auto at = std::lower_bound(dirs.begin(), dirs.end(), name,
                               [](const tagZOR_DIR_ENTRY& e, const std::string& n) { return e.name < n; });
    return at != dirs.end() && at->name == name ? &*at : nullptr;
}

}  // namespace

ZOR_KvlTaskFim::ZOR_KvlTaskFim(ZOR_KvlTaskManager* manager, uint32_t mode) : ZOR_KvlTask(manager, mode) {
    m_valid = (m_valid && m_monitor.IsValid() && m_stateFile.IsValid()) ? 1 : 0;
}

ZOR_KvlTaskFim::~ZOR_KvlTaskFim() { StopProcess(0); }

int ZOR_KvlTaskFim::StartProcess() {
    // The pauses are the running thread's: taken only for a start.
    if (IsStartable()) GetPerfDelay(m_monitor.GetPerfMode(), &m_itemPause, &m_blockPause);
    return StartTaskThread("ZOR_KvlTaskFim");
}

int ZOR_KvlTaskFim::StopProcess(int cancel) { return StopTaskThread(cancel, __FILE__); }

uint32_t ZOR_KvlTaskFim::ThreadFunc() {
    if (m_monitor.GetFileTypesMode() == kSystemFileTypes && !InitSystemExtensions()) return FinishRun(0);
    if (m_monitor.GetFileTypesMode() == kListedFileTypes && !InitListedExtensions()) return FinishRun(0);
    m_owners.Clear();
    m_xattrAbsence = std::make_shared<ZOR_XattrAbsence>();
    m_gate = std::make_unique<ZOR_KvlFimWalkGate>();
    RaiseDescriptorLimit();
    if (m_itemPause == 0) m_pool = std::make_unique<ZOR_KvlFimDigestPool>();
    int result = 0;
    if (GetMode() == KVL_TASK_LEARN) result = DoProcessLearn();
    else if (GetMode() == KVL_TASK_VERIFY) result = DoProcessVerify();
    m_pool.reset();
    m_reader.reset();
    // Read by GetDescription once the status says completed.
    if (result && GetErrorCount() > 0) m_firstError = GetFailureReason();
    return FinishRun(result);
}

int ZOR_KvlTaskFim::UpdateMonitorStatus(ZOR_KvlMonitor* monitor) {
    if (!monitor) return 0;
    char text[256];
    GetDescription(text, sizeof text);
    monitor->Update("%s", text);
    return 1;
}

int ZOR_KvlTaskFim::GetDescription(char* buf, uint32_t size) {
    if (!buf || !size) return 0;
    char sizeText[256] = {};
    ZOR_FormatSize(m_byteCount.load(), sizeText, sizeof sizeText);
    uint32_t dirs = m_dirCount.load();
    uint32_t files = m_fileCount.load();
    std::string text = std::to_string(dirs) + " Dir" + (dirs == 1 ? "" : "s") + ", " + std::to_string(files) + " File" +
                       (files == 1 ? "" : "s") + ", " + sizeText;
    // A run that went on past what it could not read says so, with the first.
    if (GetStatus() == ZOR_PROCESS_COMPLETED && !m_firstError.empty())
        text += "; ended with errors, the first: " + m_firstError;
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
        ext.erase(0, ext.find_first_not_of("*."));
        for (char& c : ext) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        if (ext.empty() || m_listedExtensions.IsFieldExists(ext.c_str())) continue;
        if (!m_listedExtensions.AddField(ext.c_str(), "", 0)) return 0;
    }
    return 1;
}

int ZOR_KvlTaskFim::SystemFileFilter(const char* /*dirPath*/, const char* name, uint32_t flags, void* userData) {
    if (flags & ZOR_MATCH_DIRECTORY) return 1;
    if (!name) return 0;
    if (flags & ZOR_MATCH_EXECUTABLE) return 1;
    if (IsVersionedSharedObject(name)) return 1;
    return HasExtensionOf(name, static_cast<ZOR_ConfigObj*>(userData));
}

int ZOR_KvlTaskFim::ListedFileFilter(const char* /*dirPath*/, const char* name, uint32_t flags, void* userData) {
    if (flags & ZOR_MATCH_DIRECTORY) return 1;
    return name ? HasExtensionOf(name, static_cast<ZOR_ConfigObj*>(userData)) : 0;
}

void ZOR_KvlTaskFim::SetFileFilter(ZOR_Directory* dir) {
    const uint32_t mode = m_monitor.GetFileTypesMode();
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

// ---- helpers

void ZOR_KvlTaskFim::StartPrefetch(const char* root) {
    m_prefetch.reset();
    if (!m_pool) return;
    ZOR_KvlFimDigestPool* pool = m_pool.get();
    if (m_learnedSizes) m_learnedSizes->Seek(root);
    m_prefetch = std::make_unique<ZOR_KvlFimPrefetch>(
        root, [this](const std::string& path) { return m_monitor.IsDirExcluded(path.c_str()); },
        [pool](std::function<void()> job, bool first) { pool->Post(std::move(job), first); },
        [this, base = std::string(root)](ZOR_Directory* dir, const std::string& path) {
            PrepareAhead(dir, base, path);
        },
        [gate = m_gate.get()](const std::string& path) { gate->BeforeOpen(path); });
    if (!m_prefetch->IsValid()) m_prefetch.reset();
}

void ZOR_KvlTaskFim::PrepareAhead(ZOR_Directory* dir, const std::string& root, const std::string& path) {
    SetFileFilter(dir);
    dir->SetXattrAbsence(m_xattrAbsence);
    tagZOR_DIGEST_REQUEST request;
    request.signatureType = m_monitor.GetSignatureType();
    request.blockPause = m_blockPause;
    request.stop = GetStopEvent();
    if (GetMode() == KVL_TASK_VERIFY) {
        std::shared_ptr<const ZOR_KvlFimLearnedSizes::tagSIZES> sizes;
        if (m_learnedSizes && (m_monitor.GetMonitorFlags() & KVL_CHANGE_CONTENTS))
            sizes = m_learnedSizes->Find(root, path);
        // Without a learned block the comparison digests what it needs itself.
        if (!sizes) return dir->SetDigestRequest(nullptr);
        request.wanted = &ZOR_KvlFimLearnedSizes::SizeKept;
        request.userData = const_cast<ZOR_KvlFimLearnedSizes::tagSIZES*>(sizes.get());
        request.keep = std::move(sizes);
    }
    dir->SetDigestRequest(&request);
}

void ZOR_KvlTaskFim::TakeNamesAhead(ZOR_Directory* dir, const char* path) {
    if (!m_prefetch) return;
    if (std::unique_ptr<ZOR_Directory> ahead = m_prefetch->Take(path)) dir->AdoptNames(ahead.get());
}

std::string ZOR_KvlTaskFim::ChildPath(ZOR_Directory* dir, const std::string& name) const {
    return ZOR_SubFolder::Path(dir->GetFullPath(), name);
}

int ZOR_KvlTaskFim::ListFolder(ZOR_Directory* dir, ZOR_Directory* parent, const char* path,
                               const tagZOR_DIR_ENTRY* entry, uint32_t level, uint32_t* code) {
    if (parent && entry) {
        m_gate->BeforeOpen(path);
        dir->OpenBelow(parent->GetFolderFd(), entry->name, entry->device, entry->inode);
    }
    if (!dir->Parse(path, m_listingPattern.c_str(), m_listingFlags, level, code)) return 0;
    DropLongEntries(dir);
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

int ZOR_KvlTaskFim::WriteDirLine(ZOR_Directory* /*dir*/, const tagZOR_DIR_ENTRY& entry, const std::string& owner) {
    return WriteLine(ZOR_KvlFimStateWriter::FormatDirLine(entry, owner));
}

int ZOR_KvlTaskFim::WriteLine(std::string&& line) {
    if (!m_writer) return m_stateFile.WriteString(line);
    if (m_writer->HasFailed()) return 0;
    m_lines.push_back(std::move(line));
    return 1;
}

int ZOR_KvlTaskFim::FlushLines() {
    if (!m_writer || m_lines.empty()) return 1;
    int ok = m_writer->Put(std::move(m_lines));
    m_lines.clear();
    return ok;
}

template <typename T>
void ZOR_KvlTaskFim::Dispose(std::unique_ptr<T> garbage) {
    if (!m_pool || !garbage) return;
    std::shared_ptr<T> last(std::move(garbage));
    m_pool->Post([last] {}, true);
}

void ZOR_KvlTaskFim::LogScanError(const char* path, uint32_t code) {
    char text[256];
    ZOR_GetErrorDescr(code, text, sizeof text);
    GetProcessLog()->AddError(kScanErrorOp, ZOR_BuildShortName(path ? path : "", 246).c_str(), "%s", text);
}

int ZOR_KvlTaskFim::StateFileError(const char* text) {
    GetProcessLog()->AddError(kRunErrorOp, m_stateFile.GetPath(), "%s", text);
    return 0;
}

int ZOR_KvlTaskFim::WriteFailed(uint32_t* err) {
    if (!m_writeFailed) {
        m_writeFailed = true;
        // The writer thread writes nothing more once a line failed: its reason stays.
        const std::string& reason = m_stateFile.GetLastReason();
        GetProcessLog()->AddError(kRunErrorOp, m_stateFile.GetPath(), "%s%s%s", "Cannot Write State File",
                                  reason.empty() ? "" : ": ", reason.c_str());
    }
    if (err) *err = ZOR_ERR_DIR_PARSE_ABORTED;
    return 0;
}

int ZOR_KvlTaskFim::DamagedStateFile(const char* path) {
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskFim::VerifyDirectory: state file %s has no record for directory - %s",
               m_stateFile.GetPath(), path ? path : "");
    return StateFileError("State File is Damaged");
}

int ZOR_KvlTaskFim::WriteNotEntered(const std::string& path, uint32_t code, uint32_t* err) {
    if (!WriteLine(std::to_string(KVL_FIM_RECORD_NOT_ENTERED) + " " + std::to_string(code) + " " +
                   ZOR_EncodeToken(path)))
        return WriteFailed(err);
    return 1;
}

int ZOR_KvlTaskFim::TakeNotEntered(const char* path, uint32_t* code) {
    std::string next;
    uint32_t why = 0;
    if (!m_reader->PeekNotEntered(&next, &why) || next != path) return 0;
    m_reader->GetNextString(next);
    if (code) *code = why;
    return 1;
}

// Entries whose paths are too long to open are named and left out. The learn
// names each; a verify names those made or changed since the learn, which
// the learned state cannot hold, so that none goes unseen.
void ZOR_KvlTaskFim::DropLongEntries(ZOR_Directory* dir) {
    const size_t base = ChildPath(dir, "").size();
    if (base + NAME_MAX < kMaxPath) return;
    const bool learn = GetMode() == KVL_TASK_LEARN;
    auto tooLong = [&](const tagZOR_DIR_ENTRY& entry) { return base + entry.name.size() >= kMaxPath; };
    auto named = [&](const tagZOR_DIR_ENTRY& entry) {
        if (learn) return true;
        return std::max(ZOR_DateTimeToTime(&entry.date.creation), ZOR_DateTimeToTime(&entry.date.modification)) >
               m_learnedAt;
    };
    tagZOR_DIR_LIST& dirs = *dir->GetDirList();
    for (const tagZOR_DIR_ENTRY& entry : dirs)
        if (tooLong(entry) && named(entry)) LogScanError(ChildPath(dir, entry.name).c_str(), ZOR_ERR_DIR_NAME_TOO_LONG);
    dirs.erase(std::remove_if(dirs.begin(), dirs.end(), tooLong), dirs.end());
    tagZOR_DIR_LIST& files = *dir->GetFileList();
    std::vector<tagZOR_FILE_SIGNATURE>& signatures = *dir->GetFileSignatures();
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
    if (signatures.size() > kept) signatures.resize(kept);
}

int ZOR_KvlTaskFim::HandleScanError(const char* path, uint32_t code, uint32_t* err) {
    switch (code) {
    case ZOR_ERR_PATH_NOT_FOUND:
    case ZOR_ERR_FILE_NOT_FOUND:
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
        if (err) *err = code;
        return 0;
    default:
        LogScanError(path, code);
        if (err) *err = ZOR_ERR_DIR_PARSE_ABORTED;
        m_skipCode = code;
        return m_abortOnErrors ? 0 : 1;
    }
}

int ZOR_KvlTaskFim::HandleVerifyScanError(ZOR_Directory* parent, const char* path, uint32_t code, uint32_t* err) {
    // Listed, and no longer that folder when opened: never read through.
    if (code == ZOR_ERR_DIR_CHANGED) {
        if (!AddFolderChange(KVL_CHANGE_ATTRIBUTES, "Directory Cannot Be Read", nullptr, code, path)) return 0;
        return m_reader->SkipBlocks(path);
    }
    if (code != ZOR_ERR_ACCESS_DENIED) {
        if (!HandleScanError(path, code, err)) return 0;
        return m_reader->SkipBlocks(path);
    }
    ZOR_REPORT(ZOR_LEVEL_WARNING, "Cannot read directory - %s", path ? path : "");
    // Unreadable at learn too: nothing to compare, as learned.
    if (TakeNotEntered(path, nullptr)) return 1;
    std::string next;
    if (m_reader->PeekDirectoryPath(&next) && next == path) {
        if (!AddFolderChange(KVL_CHANGE_ATTRIBUTES, "Directory Cannot Be Read", nullptr, code, path)) return 0;
        return m_reader->SkipBlocks(path);
    }
    // A state file written before the walk records has no block for it either.
    if (!parent) return 0;
    return m_reader->HasWalkRecords() ? DamagedStateFile(path) : 1;
}

int ZOR_KvlTaskFim::GetDirectoryInfo(const char* path, tagZOR_DIR_ENTRY* entry, uint32_t* err) {
    if (!path || !entry) return 0;
    if (ZOR_IsDiskRoot(path)) {
        entry->attributes = 0;
        tagZOR_DATE_TIME now{};
        ZOR_GetCurrentDate(&now.date);
        ZOR_GetCurrentTime(&now.time);
        entry->date.creation = now;
        entry->date.modification = now;
        entry->date.access = now;
        return 1;
    }
    return ZOR_GetFileInfo(path, 0xFFFFFFFFu, entry, err);
}

// ---- learn

int ZOR_KvlTaskFim::DoProcessLearn() {
    if (!m_stateFile.Create(GetUserConfig(), GetMonitorId())) {
        GetProcessLog()->AddError(kRunErrorOp, m_stateFile.GetPath(), "%s", "Cannot Create State File");
        return 0;
    }
    m_writeFailed = false;
    if (!m_stateFile.WriteDescriptor(m_monitor.GetType(), GetMonitorId()) ||
        !m_stateFile.WriteString(std::to_string(KVL_FIM_RECORD_FORMAT) + " " + std::to_string(KVL_FIM_FORMAT_WALK))) {
        m_stateFile.Abort();
        return StateFileError("Cannot Write State File");
    }
    // Full speed: the lines are written on a thread of their own.
    if (m_pool) {
        m_writer = std::make_unique<ZOR_KvlFimStateWriter>(&m_stateFile);
        if (!m_writer->IsValid()) m_writer.reset();
    }
    int learned = LearnInputs();
    // The end record tells a whole file from a cut one.
    if (learned && !GetStopEvent()->IsSet() &&
        (!WriteLine(std::to_string(KVL_FIM_RECORD_END) + " " + std::to_string(m_dirCount.load())) || !FlushLines()))
        learned = WriteFailed(nullptr);
    if (m_writer && !m_writer->Finish() && learned) learned = WriteFailed(nullptr);
    m_writer.reset();
    m_lines.clear();
    // A stopped or failed learn keeps the previous state file.
    if (!learned || GetStopEvent()->IsSet()) {
        m_stateFile.Abort();
        return 0;
    }
    if (!m_stateFile.Commit()) return StateFileError("Cannot Close State File");
    return 1;
}

int ZOR_KvlTaskFim::LearnInputs() {
    ZOR_Event* stop = GetStopEvent();
    for (auto* input = m_monitor.GetInputs()->head; input; input = input->next) {
        if (StopWait(stop, m_itemPause)) break;
        const char* path = input->GetKey();
        if (!path || !ZOR_IsPathExists(path)) {
            GetProcessLog()->AddError(kRunErrorOp, path ? path : "", "%s", "Directory Does Not Exist");
            return 0;
        }
        tagZOR_DIR_ENTRY entry{};
        uint32_t err = 0;
        if (!GetDirectoryInfo(path, &entry, &err)) {
            GetProcessLog()->AddError(kRunErrorOp, path, "%s", "Cannot Get Directory Info");
            return 0;
        }
        StartPrefetch(path);
        int ok = LearnDirectory(nullptr, path, &entry, 0, &err);
        m_prefetch.reset();
        // A line that the writer could not write ends the walk as a failed write does.
        if (ok && m_writer && !m_writer->Drain()) ok = WriteFailed(&err);
        if (!ok) {
            GetProcessLog()->AddError(kRunErrorOp, path, "%s", "Cannot Learn Directory Status");
            return 0;
        }
    }
    return 1;
}

int ZOR_KvlTaskFim::LearnDirectory(ZOR_Directory* parent, const char* path, tagZOR_DIR_ENTRY* entry, uint32_t level,
                                   uint32_t* err) {
    if (StopWait(GetStopEvent(), m_itemPause)) {
        if (err) *err = ZOR_ERR_DIR_PARSE_CANCELED;
        return 0;
    }
    if (strlen(path) >= kMaxPath) return HandleScanError(path, ZOR_ERR_DIR_NAME_TOO_LONG, err);
    std::unique_ptr<ZOR_Directory> dir(new (std::nothrow) ZOR_Directory(parent));
    if (!dir || !dir->IsValid()) return HandleScanError(path, ZOR_ERR_ALLOC, err);
    PrepareListing(dir.get(), nullptr, nullptr);
    if (entry) {
        dir->SetAttributes(entry->attributes);
        dir->SetDate(&entry->date);
    }
    uint32_t code = 0;
    TakeNamesAhead(dir.get(), path);
    if (!ListFolder(dir.get(), parent, path, entry, level, &code)) {
        if (!parent && code != ZOR_ERR_DIR_IDENTITY) {
            if (err) *err = code;
            return 0;
        }
        // What cannot be read, or was no longer the folder listed, is named
        // at learn time; verify compares it as learned.
        if (code == ZOR_ERR_ACCESS_DENIED || code == ZOR_ERR_DIR_CHANGED) LogScanError(path, code);
        return HandleScanError(path, code, err);
    }
    code = 0;
    if (!SaveDirectoryState(dir.get(), &code)) return HandleScanError(path, code, err);
    AtPausePoint();
    // The files are written; only the subdirectories (opened below it) are needed below.
    dir->ReleaseFiles(true);
    code = 0;
    if (!LearnSubDirs(dir.get(), level, &code)) return HandleScanError(path, code, err);
    return 1;
}

int ZOR_KvlTaskFim::LearnSubDirs(ZOR_Directory* dir, uint32_t level, uint32_t* err) {
    for (tagZOR_DIR_ENTRY& entry : *dir->GetDirList()) {
        if (StopWait(GetStopEvent(), m_itemPause)) return 1;
        // Every subdirectory of the block has a block or a not-entered record, in walk order.
        std::string child = ChildPath(dir, entry.name);
        if (entry.isLink && !m_followLinks) {
            if (!WriteNotEntered(child, 0, err)) return 0;
            continue;
        }
        if (child.size() >= kMaxPath) {
            if (!HandleScanError(child.c_str(), ZOR_ERR_DIR_NAME_TOO_LONG, err)) return 0;
            if (!WriteNotEntered(child, ZOR_ERR_DIR_NAME_TOO_LONG, err)) return 0;
            continue;
        }
        if (m_monitor.IsDirExcluded(child.c_str())) {
            if (!WriteNotEntered(child, 0, err)) return 0;
            continue;
        }
        uint32_t code = 0;
        const uint32_t blocks = m_dirCount.load();
        m_skipCode = 0;
        if (!LearnDirectory(dir, child.c_str(), &entry, level + 1, &code)) {
            if (err) *err = code;
            return 0;
        }
        if (m_dirCount.load() == blocks && !WriteNotEntered(child, m_skipCode, err)) return 0;
    }
    return 1;
}

int ZOR_KvlTaskFim::SaveDirectoryState(ZOR_Directory* dir, uint32_t* err) {
    tagZOR_DIR_LIST& dirs = *dir->GetDirList();
    tagZOR_DIR_LIST& files = *dir->GetFileList();
    std::string head = std::to_string(KVL_FIM_RECORD_DIR) + " " + std::to_string(dirs.size() + files.size()) + " ";
    if (!WriteLine(head + ZOR_EncodeToken(dir->GetFullPath()))) return WriteFailed(err);
    ZOR_Event* stop = GetStopEvent();
    for (const tagZOR_DIR_ENTRY& entry : dirs) {
        std::string child = ChildPath(dir, entry.name);
        if (child.size() >= kMaxPath) {
            if (!HandleScanError(child.c_str(), ZOR_ERR_DIR_NAME_TOO_LONG, err)) return 0;
        } else if (!WriteDirLine(dir, entry, m_owners.Encoded(entry.uid, entry.gid))) {
            return WriteFailed(err);
        }
        if (StopWait(stop, m_itemPause)) {
            if (err) *err = ZOR_ERR_DIR_PARSE_CANCELED;
            return 0;
        }
    }
    if (!SaveFiles(dir, err)) return 0;
    if (!FlushLines()) return WriteFailed(err);
    ++m_dirCount;
    return 1;
}

int ZOR_KvlTaskFim::SaveFiles(ZOR_Directory* dir, uint32_t* err) {
    tagZOR_DIR_LIST& files = *dir->GetFileList();
    ZOR_Event* stop = GetStopEvent();
    const uint32_t sigType = m_monitor.GetSignatureType();
    const size_t baseLength = ChildPath(dir, "").size();
    // Full speed: the listing made the digests and the writer thread formats
    // the lines. Otherwise one file at a time: digest, line, pause.
    const bool batched = m_writer != nullptr;
    tagKVL_FIM_FILE_LINES batch;
    if (batched) {
        batch.owners.assign(files.size(), nullptr);
        batch.written.assign(files.size(), 0);
    }
    tagZOR_FILE_SIGNATURE own;
    for (size_t i = 0; i < files.size(); ++i) {
        const tagZOR_DIR_ENTRY& entry = files[i];
        if (baseLength + entry.name.size() >= kMaxPath) {
            if (!HandleScanError(ChildPath(dir, entry.name).c_str(), ZOR_ERR_FILE_NAME_TOO_LONG, err)) return 0;
        } else {
            const tagZOR_FILE_SIGNATURE* sig = nullptr;
            if (entry.size != 0 && !(sig = dir->GetFileSignature(i))) {
                dir->CalcFileSignature(entry, sigType, m_blockPause, stop, &own);
                sig = &own;
            }
            if (sig && sig->state == ZOR_SIGNATURE_FAILED && sig->err != ZOR_ERR_CANCELED)
                LogScanError(ChildPath(dir, entry.name).c_str(), sig->err);
            const std::string& owner = m_owners.Encoded(entry.uid, entry.gid);
            // A link's contents are its target: kept with its digest.
            std::string target;
            if (entry.isLink) dir->ReadLinkTarget(entry, &target);
            if (batched) {
                batch.owners[i] = &owner;
                batch.written[i] = 1;
                if (!target.empty()) {
                    batch.targets.resize(files.size());
                    batch.targets[i] = std::move(target);
                }
            } else {
                const bool ok = sig && sig->state == ZOR_SIGNATURE_DONE;
                if (!WriteLine(
                        ZOR_KvlFimStateWriter::FormatFileLine(entry, owner, ok ? sig->text.c_str() : "NA", target)))
                    return WriteFailed(err);
            }
            ++m_fileCount;
            m_byteCount += entry.size;
        }
        if (StopWait(stop, m_itemPause)) {
            if (err) *err = ZOR_ERR_DIR_PARSE_CANCELED;
            return 0;
        }
    }
    if (!batched || files.empty()) return 1;
    batch.files = std::move(files);
    batch.signatures = std::move(*dir->GetFileSignatures());
    if (!FlushLines() || !m_writer->Put(std::move(batch))) return WriteFailed(err);
    return 1;
}

// ---- verify

int ZOR_KvlTaskFim::VerifyStateDescriptor() {
    return m_stateFile.VerifyDescriptor(m_monitor.GetType(), GetMonitorId(), "ZOR_KvlTaskFim");
}

int ZOR_KvlTaskFim::DoProcessVerify() {
    // A vanished folder is the reason, also when it left no learned state behind.
    for (auto* input = m_monitor.GetInputs()->head; input; input = input->next) {
        const char* path = input->GetKey();
        if (path && ZOR_IsPathExists(path)) continue;
        GetProcessLog()->AddError(kRunErrorOp, path ? path : "", "%s", "Monitored Directory Does Not Exist");
        return 0;
    }
    if (!m_stateFile.Open(GetUserConfig(), GetMonitorId())) {
        GetProcessLog()->AddError(kRunErrorOp, m_stateFile.GetPath(), "%s", "Cannot Open State File");
        return 0;
    }
    if (!VerifyStateDescriptor()) {
        m_stateFile.Close();
        return StateFileError("Cannot Verify State File");
    }
    struct stat learned {};
    m_learnedAt = stat(m_stateFile.GetPath(), &learned) == 0 ? learned.st_mtime : 0;
    m_permissionsKnown = false;
    m_otherSignatureType = false;
    // Full speed: the lines are read ahead on a thread of their own, and the
    // walk ahead reads the learned sizes on a stream of its own.
    m_reader = std::make_unique<ZOR_KvlFimStateReader>(&m_stateFile, m_pool != nullptr);
    if (m_pool) m_learnedSizes = std::make_unique<ZOR_KvlFimLearnedSizes>(m_stateFile.GetPath());
    m_reader->ReadFormat();
    // Learned digests of another type are not compared: the verify is not whole.
    int verified = VerifyInputs() && !m_otherSignatureType;
    // A file that ends before its end record was cut.
    if (verified && m_reader->HasWalkRecords() && !GetStopEvent()->IsSet() && !m_reader->SkipToEnd())
        verified = DamagedStateFile("");
    m_prefetch.reset();
    m_learnedSizes.reset();
    m_reader.reset();
    m_stateFile.Close();
    return verified;
}

int ZOR_KvlTaskFim::VerifyInputs() {
    ZOR_Event* stop = GetStopEvent();
    for (auto* input = m_monitor.GetInputs()->head; input; input = input->next) {
        if (StopWait(stop, m_itemPause)) break;
        const char* path = input->GetKey();
        if (!path || !ZOR_IsPathExists(path)) {
            GetProcessLog()->AddError(kRunErrorOp, path ? path : "", "%s", "Monitored Directory Does Not Exist");
            return 0;
        }
        uint32_t err = 0;
        StartPrefetch(path);
        int ok = VerifyDirectory(nullptr, path, nullptr, &err);
        m_prefetch.reset();
        if (!ok) {
            GetProcessLog()->AddError(kRunErrorOp, path, "%s", "Cannot Verify Directory");
            return 0;
        }
        ++m_dirCount;
    }
    return 1;
}

int ZOR_KvlTaskFim::VerifyDirectory(ZOR_Directory* parent, const char* path, const tagZOR_DIR_ENTRY* listed,
                                    uint32_t* err) {
    // A stopped verify compares nothing more; the run ends before the next input.
    if (GetStopEvent()->IsSet()) return 1;
    const bool exists = parent ? listed != nullptr : ZOR_IsPathExists(path) != 0;
    std::unique_ptr<ZOR_Directory> dir(new (std::nothrow) ZOR_Directory(parent));
    if (!dir || !dir->IsValid()) return HandleScanError(path, ZOR_ERR_ALLOC, err);
    // The learned state of this directory only, dropped before the subdirectories.
    auto learned = std::make_unique<ZOR_KvlFimDir>();
    if (exists) {
        const int listing = ListForVerify(parent, path, listed, dir.get(), learned.get(), err);
        if (listing != kListed) return listing;
    }
    // A subdirectory that the learn did not enter has no block: a not-entered
    // record says why; a state file written before the records has nothing.
    uint32_t code = 0;
    if (parent && TakeNotEntered(path, &code)) return VerifyNotEntered(dir.get(), path, code, exists, err);
    std::string next;
    const bool records = parent && m_reader->HasWalkRecords();
    if (parent && (!m_reader->PeekDirectoryPath(&next) || next != path)) return records ? DamagedStateFile(path) : 1;
    if (!learned->LoadState(m_reader.get(), path, err, m_pool.get())) return records ? DamagedStateFile(path) : 0;
    if (!CompareLearned(dir.get(), path, exists, learned.get())) return 0;
    std::vector<std::string> children;
    for (tagKVL_FIM_ITEM* item = learned->GetDirList()->first; item; item = item->next)
        children.emplace_back(item->name);
    Dispose(std::move(learned));
    DropFiles(dir.get());
    if (!dir->GetFullPath()[0]) dir->SetFullPath(path);
    for (const std::string& name : children) {
        std::string child = ChildPath(dir.get(), name);
        if (m_monitor.IsDirExcluded(child.c_str())) {
            m_reader->SkipBlocks(child);
            continue;
        }
        if (!VerifyDirectory(dir.get(), child.c_str(), FindListed(*dir->GetDirList(), name), err)) return 0;
    }
    return 1;
}

int ZOR_KvlTaskFim::ListForVerify(ZOR_Directory* parent, const char* path, const tagZOR_DIR_ENTRY* listed,
                                  ZOR_Directory* dir, ZOR_KvlFimDir* learned, uint32_t* err) {
    // Full speed: the learned block is read first, so that the listing
    // digests the files whose size is unchanged while it has them open
    // (unless the walk ahead read them already).
    TakeNamesAhead(dir, path);
    const uint32_t digestFlags = dir->HasFactsAhead() ? 0 : m_monitor.GetMonitorFlags();
    const bool ahead = m_pool && learned->ReadAhead(m_reader.get(), path, digestFlags, m_pool.get());
    PrepareListing(dir, &ZOR_KvlFimDir::WantsDigest, learned);
    if (!ahead || learned->GetDigestCount() == 0) dir->SetDigestRequest(nullptr);
    uint32_t code = 0;
    if (ListFolder(dir, parent, path, listed, 0, &code)) return kListed;
    if (code != ZOR_ERR_DIR_IDENTITY && code != ZOR_ERR_RECURSIVE_DIR)
        return HandleVerifyScanError(parent, path, code, err);
    if (!HandleScanError(path, code, err)) return 0;
    return m_reader->SkipBlocks(path);
}

int ZOR_KvlTaskFim::CompareLearned(ZOR_Directory* dir, const char* path, bool exists, ZOR_KvlFimDir* learned) {
    if (!m_permissionsKnown && learned->HasPermissionBits()) m_permissionsKnown = true;
    learned->SetPermissionsKnown(m_permissionsKnown);
    learned->SetOwners(&m_owners);
    m_dirCount += learned->GetDirList()->count;
    m_fileCount += learned->GetFileList()->count;
    m_byteCount += learned->GetByteCount();
    ZOR_Event* stop = GetStopEvent();
    if (!exists) return stop->IsSet() || ReportLearnedMissing(path, *learned);
    auto addChange = [this](uint32_t type, const char* description, const char* expected, const char* actual,
                            const char* object) { return AddChange(type, description, expected, actual, object); };
    const int validated = learned->Validate(dir, {.monitor = &m_monitor,
                                                  .stop = stop,
                                                  .itemPause = m_itemPause,
                                                  .blockPause = m_blockPause,
                                                  .addChange = addChange,
                                                  .pool = m_pool.get(),
                                                  .log = GetProcessLog()});
    if (learned->GetOtherSignatureCount() && !m_otherSignatureType) {
        m_otherSignatureType = true;
        GetProcessLog()->AddError(kRunErrorOp, m_stateFile.GetPath(), "%s",
                                  "Digests Learned With Another Signature Type: Learn the Monitor Again");
    }
    return validated;
}

int ZOR_KvlTaskFim::ReportLearnedMissing(const char* path, ZOR_KvlFimDir& learned) {
    for (tagKVL_FIM_ITEM* item = learned.GetDirList()->first; item; item = item->next)
        if (!AddItemChange(KVL_CHANGE_MISSING, "Directory does not exist", ZOR_SubFolder::Path(path, item->name)))
            return 0;
    for (tagKVL_FIM_ITEM* item = learned.GetFileList()->first; item; item = item->next)
        if (!AddItemChange(KVL_CHANGE_MISSING, "File does not exist", ZOR_SubFolder::Path(path, item->name))) return 0;
    return 1;
}

int ZOR_KvlTaskFim::VerifyNotEntered(ZOR_Directory* dir, const char* path, uint32_t code, bool exists, uint32_t* err) {
    if (!exists) return 1;
    if (code == ZOR_ERR_ACCESS_DENIED)
        return AddFolderChange(KVL_CHANGE_ATTRIBUTES, "Directory Can Be Read", "Access Denied", 0, path);
    if (!IsNotEnteredByChange(code)) return 1;
    // Nothing of it was learned: what it holds is unexpected.
    if (!(m_monitor.GetMonitorFlags() & KVL_CHANGE_NEW)) {
        LogScanError(path, code);
        return 1;
    }
    return VerifyUnlearned(dir, err);
}

int ZOR_KvlTaskFim::VerifyUnlearned(ZOR_Directory* dir, uint32_t* err) {
    for (const tagZOR_DIR_ENTRY& entry : *dir->GetFileList())
        if (!AddItemChange(KVL_CHANGE_NEW, "Unexpected File Detected", ChildPath(dir, entry.name))) return 0;
    DropFiles(dir);
    for (const tagZOR_DIR_ENTRY& entry : *dir->GetDirList()) {
        if (StopWait(GetStopEvent(), m_itemPause)) return 1;
        const std::string child = ChildPath(dir, entry.name);
        if (!AddItemChange(KVL_CHANGE_NEW, "Unexpected Directory Detected", child)) return 0;
        if (m_monitor.IsDirExcluded(child.c_str())) continue;
        ZOR_Directory sub(dir);
        TakeNamesAhead(&sub, child.c_str());
        PrepareListing(&sub, nullptr, nullptr);
        sub.SetDigestRequest(nullptr);
        uint32_t code = 0;
        if (!ListFolder(&sub, dir, child.c_str(), &entry, 0, &code)) {
            if (code == ZOR_ERR_DIR_CHANGED || code == ZOR_ERR_ACCESS_DENIED) LogScanError(child.c_str(), code);
            if (!HandleScanError(child.c_str(), code, err)) return 0;
            continue;
        }
        if (!VerifyUnlearned(&sub, err)) return 0;
    }
    return 1;
}

int ZOR_KvlTaskFim::AddItemChange(uint32_t type, const char* description, const std::string& object) {
    if (AddChange(type, description, nullptr, nullptr, object.c_str())) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskFim::VerifyDirectory: cannot add change to the report");
    return 0;
}

int ZOR_KvlTaskFim::AddFolderChange(uint32_t type, const char* description, const char* expected, uint32_t code,
                                    const char* path) {
    char text[256] = {};
    if (code) ZOR_GetErrorDescr(code, text, sizeof text);
    if (AddChange(type, description, expected, code ? text : nullptr, path)) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskFim::VerifyDirectory: cannot add change to the report");
    return 0;
}

void ZOR_KvlTaskFim::DropFiles(ZOR_Directory* dir) {
    // Only the directory's identity, its subdirectories and its open folder are needed below.
    auto files = std::make_unique<std::pair<tagZOR_DIR_LIST, std::vector<tagZOR_FILE_SIGNATURE>>>();
    files->first.swap(*dir->GetFileList());
    files->second.swap(*dir->GetFileSignatures());
    Dispose(std::move(files));
    dir->ReleaseFiles(true);
}
