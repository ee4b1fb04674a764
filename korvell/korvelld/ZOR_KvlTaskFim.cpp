/*
 * Records the monitored directory trees in a state file, or compares the trees with the state
 * recorded earlier. Learn writes the block of a directory ahead of those of its subdirectories;
 * verify follows the learned names in that same order and reads the blocks through one shared
 * reader, so both walks must keep the order. HandleScanError decides for both whether an error
 * ends the walk. Without an item pause a pool computes digests in parallel; otherwise the task
 * thread works file by file and waits on the stop event in between.
 */
#include "ZOR_KvlTaskFim.h"
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include "ZOR_ErrorCodes.h"
#include "ZOR_KvlFimDigestPool.h"
#include "ZOR_KvlFimDir.h"
#include "ZOR_KvlFimStateReader.h"
#include "ZOR_Path.h"
#include "ZOR_ProcessLog.h"
#include "ZOR_Report.h"
#include "ZOR_ShortName.h"
#include "ZOR_SizeText.h"
#include "ZOR_StringStor.h"
#include "ZOR_Sync.h"
#include "libixo.h"

namespace {

// Waits the pause on the stop event; true when it is set. Without a pause
// only tests it.
bool StopWait(ZOR_Event* stop, uint32_t ms) { return ms ? stop->Wait(ms) == ZOR_WAIT_OBJECT : stop->IsSet() != 0; }

constexpr uint32_t kMaxPath = 4096;
// Files whose digests are computed together in full-speed mode.
constexpr size_t kDigestWindow = 1024;
// Process-log operation types
constexpr uint32_t kScanErrorOp = 0;
constexpr uint32_t kRunErrorOp = 1;

// Must stay in upper case, because SystemFileFilter converts the extension to upper case before
// the look-up.
const char* const kSystemExtensions[] = {"EXE", "DLL", "COM", "SYS", "BAT", "OCX", "INF", "JAR", "JS",
                                         "JSE", "VB",  "VBE", "VBS", "PIF", "WS",  "WSF", "SO",  "KO"};

// "libc.so.6", "libfoo.so.1.2": a shared object with a version behind ".so".
bool IsVersionedSharedObject(const char* name) {
    // The search goes on after a failed match: in "x.so.bak.so.6" the first rest, "bak.so.6",
    // holds letters, but the second, "6", is a version. "libfoo.so.conf" has no further match and
    // fails.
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

void AppendNumber(std::string* line, uint64_t value) {
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room. to_chars
    // writes no terminator, which is why the end pointer bounds the append.
    char text[24];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    line->append(text, end);
}

// Appends at least width digits of value (zero-padded), as "%.*ld" does.
void AppendPadded(std::string* line, long value, int width) {
    // The digit loop below handles up to four digits, so negative and larger values go through
    // snprintf. The short way also needs a width of at most 4.
    if (value < 0 || value > 9999) {
        char text[24];
        int len = snprintf(text, sizeof text, "%.*ld", width, value);
        line->append(text, static_cast<size_t>(len));
        return;
    }
    char digits[4];
    long v = value;
    // All four places are filled from the right, then the tail is taken: 5 with width 2 becomes
    // "0005", one digit is significant, two are taken, and "05" is appended.
    for (int i = 3; i >= 0; --i, v /= 10) digits[i] = static_cast<char>('0' + v % 10);
    int significant = value >= 1000 ? 4 : value >= 100 ? 3 : value >= 10 ? 2 : 1;
    int take = std::max(width, significant);
    line->append(digits + 4 - take, static_cast<size_t>(take));
}

// " 2013/04/05 14:03:09"
void AppendDateTime(std::string* line, const tagZOR_DATE_TIME& dt) {
    line->push_back(' ');
    AppendPadded(line, dt.date.year, 4);
    line->push_back('/');
    AppendPadded(line, dt.date.month, 2);
    line->push_back('/');
    AppendPadded(line, dt.date.day, 2);
    line->push_back(' ');
    AppendPadded(line, dt.time.hour, 2);
    line->push_back(':');
    AppendPadded(line, dt.time.minute, 2);
    line->push_back(':');
    AppendPadded(line, dt.time.second, 2);
}

// "0 1 <attributes> <creation> <modification> '<owner>' <name>"
std::string FormatDirLine(const tagZOR_DIR_ENTRY& entry, const std::string& owner) {
    std::string line = "0 1 ";
    AppendNumber(&line, entry.attributes);
    AppendDateTime(&line, entry.date.creation);
    AppendDateTime(&line, entry.date.modification);
    line += " '";
    line += ZOR_EncodeToken(owner);
    line += "' ";
    line += ZOR_EncodeToken(entry.name);
    return line;
}

// "0 0 <size> <attributes> <creation> <modification> '<owner>' <signature> <name>"
std::string FormatFileLine(const tagZOR_DIR_ENTRY& entry, const std::string& owner, const char* signature) {
    std::string line = "0 0 ";
    line.reserve(160 + entry.name.size());
    AppendNumber(&line, entry.size);
    line.push_back(' ');
    AppendNumber(&line, entry.attributes);
    AppendDateTime(&line, entry.date.creation);
    AppendDateTime(&line, entry.date.modification);
    line += " '";
    line += ZOR_EncodeToken(owner);
    line += "' ";
    line += signature;
    line.push_back(' ');
    line += ZOR_EncodeToken(entry.name);
    return line;
}

bool IsRealDirectory(const char* path) {
    struct stat st{};
    // lstat looks at the entry itself, so a symbolic link gives false even when it points to a
    // directory.
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

ZOR_KvlTaskFim::ZOR_KvlTaskFim(ZOR_KvlTaskManager* manager, uint32_t mode) : ZOR_KvlTask(manager, mode) {
    m_valid = (m_valid && m_monitor.IsValid() && m_stateFile.IsValid()) ? 1 : 0;
}

// The worker uses the state file, the pool and the reader of this object, so it has to end before
// these members are destroyed.
ZOR_KvlTaskFim::~ZOR_KvlTaskFim() { StopProcess(0); }

int ZOR_KvlTaskFim::StartProcess() {
    // Tested before the pauses are set, since a second start would otherwise change them under the
    // running worker.
    if (GetStatus() != ZOR_PROCESS_IDLE) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskFim::StartProcess: already running");
        return 0;
    }
    GetPerfDelay(m_monitor.GetPerfMode(), &m_itemPause, &m_blockPause);
    return StartTaskThread("ZOR_KvlTaskFim");
}

int ZOR_KvlTaskFim::StopProcess(int cancel) { return StopTaskThread(cancel, __FILE__); }

uint32_t ZOR_KvlTaskFim::ThreadFunc() {
    // File types mode 0 restricts the listing to system files, and the filter needs its extension
    // table before the first directory is parsed.
    if (m_monitor.GetFileTypesMode() == 0 && !InitSystemExtensions()) return FinishRun(0);
    // User names are looked up anew in each run, so a name changed since the last run is noticed.
    m_owners.clear();
    // Whether the pool exists also decides how listings, digests and state blocks are processed
    // further down; a task with an item pause gets none.
    if (m_itemPause == 0) m_pool = std::make_unique<ZOR_KvlFimDigestPool>();
    int result = 0;
    if (GetMode() == KVL_TASK_LEARN) result = DoProcessLearn();
    else if (GetMode() == KVL_TASK_VERIFY) result = DoProcessVerify();
    // The pool and the reader serve a single run. The reader holds a plain pointer to m_stateFile
    // and must not be used after it.
    m_pool.reset();
    m_reader.reset();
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
    // Each counter is loaded once, because the worker may raise it between the printing of the
    // number and the choice of the plural.
    uint32_t dirs = m_dirCount.load();
    uint32_t files = m_fileCount.load();
    snprintf(buf, size, "%lu Dir%s, %lu File%s, %s", static_cast<unsigned long>(dirs), dirs == 1 ? "" : "s",
             static_cast<unsigned long>(files), files == 1 ? "" : "s", sizeText);
    return 1;
}

// ---- system files

int ZOR_KvlTaskFim::InitSystemExtensions() {
    m_systemExtensions.Clear();
    for (const char* ext : kSystemExtensions)
        if (!m_systemExtensions.AddField(ext, "", 0)) return 0;
    return 1;
}

// Directories always pass, or the walk could not reach system files below them. Files pass by
// their executable flag, then as versioned shared objects, and last by extension in any letter
// case.
int ZOR_KvlTaskFim::SystemFileFilter(const char* /*dirPath*/, const char* name, uint32_t flags, void* userData) {
    if (flags & ZOR_MATCH_DIRECTORY) return 1;
    if (!name) return 0;
    if (flags & ZOR_MATCH_EXECUTABLE) return 1;
    if (IsVersionedSharedObject(name)) return 1;
    char ext[256];
    if (!ZOR_GetExtension(name, ext, sizeof ext) || !ext[0]) return 0;
    for (char* p = ext; *p; ++p) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    auto* extensions = static_cast<ZOR_ConfigObj*>(userData);
    return extensions && extensions->IsFieldExists(ext) ? 1 : 0;
}

void ZOR_KvlTaskFim::PrepareListing(ZOR_Directory* dir) {
    if (m_monitor.GetFileTypesMode() == 0) dir->SetFileMatchCallback(&ZOR_KvlTaskFim::SystemFileFilter, &m_systemExtensions);
    if (m_pool) {
        // The callback holds the bare pool pointer, so a directory prepared here must not list
        // files after the pool is reset. The walks keep to this, as their directories are gone
        // before ThreadFunc drops the pool.
        ZOR_KvlFimDigestPool* pool = m_pool.get();
        dir->SetParallelFor(
            [pool](size_t count, const std::function<void(size_t)>& body) { pool->ParallelFor(count, body); });
    }
}

// ---- helpers

std::string ZOR_KvlTaskFim::ChildPath(ZOR_Directory* dir, const std::string& name) const {
    std::string path = dir->GetFullPath();
    // Dropping one trailing separator lets "/" and "etc" give "/etc", not "//etc". An empty name
    // gives the directory with a slash at its end, which SaveFiles uses to measure the prefix.
    if (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    path += '/';
    path += name;
    return path;
}

const std::string& ZOR_KvlTaskFim::OwnerName(uint32_t uid) {
    auto it = m_owners.find(uid);
    if (it != m_owners.end()) return it->second;
    // SaveFiles keeps pointers to several of these names at once, so m_owners must be a container
    // whose elements stay in place while it grows.
    return m_owners.emplace(uid, ZOR_GetUserNameOf(uid)).first->second;
}

int ZOR_KvlTaskFim::WriteDirLine(ZOR_Directory* /*dir*/, const tagZOR_DIR_ENTRY& entry, const std::string& owner) {
    return m_stateFile.WriteString(FormatDirLine(entry, owner));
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

// Returns 1 when the walk may go on without this path and 0 when it has to end. In the second case
// err carries the code that the callers hand upwards.
int ZOR_KvlTaskFim::HandleScanError(const char* path, uint32_t code, uint32_t* err) {
    switch (code) {
        case ZOR_ERR_PATH_NOT_FOUND:
        case ZOR_ERR_FILE_NOT_FOUND:
            // A path may vanish between being listed and being opened, so this is not logged.
            return 1;
        case ZOR_ERR_ACCESS_DENIED:
            if (m_showScanErrors && path && !strstr(path, "System Volume Information")) LogScanError(path, code);
            return 1;
        case ZOR_ERR_TOO_MANY_NESTED:
        case ZOR_ERR_RECURSIVE_DIR:
            if (m_showScanErrors) LogScanError(path, code);
            return 1;
        case ZOR_ERR_DIR_PARSE_ABORTED:
        case ZOR_ERR_DIR_PARSE_CANCELED:
            // The code passes up unchanged and unlogged, so a stop or an abort unwinds through the
            // levels without an entry for each parent.
            if (err) *err = code;
            return 0;
        default:
            LogScanError(path, code);
            // Replacing the code makes the parent levels take the abort branch above, so an error
            // that ends the walk is logged once, at the path where it arose.
            if (err) *err = ZOR_ERR_DIR_PARSE_ABORTED;
            return m_abortOnErrors ? 0 : 1;
    }
}

int ZOR_KvlTaskFim::GetDirectoryInfo(const char* path, tagZOR_DIR_ENTRY* entry, uint32_t* err) {
    if (!path || !entry) return 0;
    // A disk root gets attributes 0 and the current time for its dates, without asking for file
    // information.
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
    // The descriptor has to come first in the file, because verify checks it before it reads a
    // block. From here on each failure goes through Abort, so that a half-written state does not
    // take the place of the previous one.
    if (!m_stateFile.Create(GetUserConfig(), GetMonitorId())) {
        GetProcessLog()->AddError(kRunErrorOp, m_stateFile.GetPath(), "%s", "Cannot Create State File");
        return 0;
    }
    if (!m_stateFile.WriteDescriptor(m_monitor.GetType(), GetMonitorId())) {
        m_stateFile.Abort();
        return StateFileError("Cannot Write State File");
    }
    ZOR_Event* stop = GetStopEvent();
    for (auto* input = m_monitor.GetInputs()->head; input; input = input->next) {
        if (StopWait(stop, m_itemPause)) break;
        const char* path = input->GetKey();
        if (!path || !ZOR_IsPathExists(path)) {
            GetProcessLog()->AddError(kRunErrorOp, path ? path : "", "%s", "Diectory Does Not Exist");
            m_stateFile.Abort();
            return 0;
        }
        tagZOR_DIR_ENTRY entry{};
        uint32_t err = 0;
        if (!GetDirectoryInfo(path, &entry, &err)) {
            GetProcessLog()->AddError(kRunErrorOp, path, "%s", "Cannot Get Directory Info");
            m_stateFile.Abort();
            return 0;
        }
        // The null parent marks an input directory, for which a failed listing is an error and not
        // a skipped branch.
        if (!LearnDirectory(nullptr, path, &entry, 0, &err)) {
            GetProcessLog()->AddError(kRunErrorOp, path, "%s", "Cannot Learn Directory Status");
            m_stateFile.Abort();
            return 0;
        }
    }
    // A stopped learn keeps the previous state file.
    if (stop->IsSet()) {
        m_stateFile.Abort();
        return 0;
    }
    if (!m_stateFile.Commit()) return StateFileError("Cannot Close State File");
    return 1;
}

// Lists one directory, writes its block and then descends. The entry comes from the parent's
// listing, or from GetDirectoryInfo for an input, and supplies the attributes and dates. A return
// of 1 can also mean that the directory was skipped after a tolerated error.
int ZOR_KvlTaskFim::LearnDirectory(ZOR_Directory* parent, const char* path, tagZOR_DIR_ENTRY* entry, uint32_t level,
                                   uint32_t* err) {
    if (StopWait(GetStopEvent(), m_itemPause)) {
        if (err) *err = ZOR_ERR_DIR_PARSE_CANCELED;
        return 0;
    }
    if (strlen(path) >= kMaxPath) return HandleScanError(path, ZOR_ERR_DIR_NAME_TOO_LONG, err);
    std::unique_ptr<ZOR_Directory> dir(new (std::nothrow) ZOR_Directory(parent));
    if (!dir || !dir->IsValid()) return HandleScanError(path, ZOR_ERR_ALLOC, err);
    PrepareListing(dir.get());
    if (entry) {
        dir->SetAttributes(entry->attributes);
        dir->SetDate(&entry->date);
    }
    uint32_t code = 0;
    if (!dir->Parse(path, m_listingPattern.c_str(), m_listingFlags, level, &code)) {
        // An input that cannot be listed ends the learn whatever the code is; below an input,
        // HandleScanError may let the walk pass over the directory.
        if (!parent) {
            if (err) *err = code;
            return 0;
        }
        return HandleScanError(path, code, err);
    }
    // A directory without subdirectories cannot lead into a loop, so the signature is not computed
    // for it.
    if (m_detectRecursion && !dir->GetDirList()->empty()) {
        if (!dir->CalcSignature()) return HandleScanError(path, 100, err);
        if (parent && parent->MatchSignature(dir->GetSignature()))
            return HandleScanError(path, ZOR_ERR_RECURSIVE_DIR, err);
    }
    code = 0;
    // The block must be in the file before the descent starts, since verify expects a parent ahead
    // of its children.
    if (!SaveDirectoryState(dir.get(), &code)) return HandleScanError(path, code, err);
    // The files are written; only the subdirectories are needed below.
    tagZOR_DIR_LIST().swap(*dir->GetFileList());
    code = 0;
    if (!LearnSubDirs(dir.get(), level, &code)) return HandleScanError(path, code, err);
    return 1;
}

int ZOR_KvlTaskFim::LearnSubDirs(ZOR_Directory* dir, uint32_t level, uint32_t* err) {
    for (tagZOR_DIR_ENTRY& entry : *dir->GetDirList()) {
        // Success is returned on a stop because DoProcessLearn tests the event after its loop and
        // discards the file anyway.
        if (StopWait(GetStopEvent(), m_itemPause)) return 1;
        // A link that is not followed still has its line in the parent's block, but gets no block
        // of its own. The same holds for the excluded directories below, and verify copes with
        // both by peeking at the next block's path.
        if (entry.isLink && !m_followLinks) continue;
        std::string child = ChildPath(dir, entry.name);
        if (child.size() >= kMaxPath) {
            if (!HandleScanError(child.c_str(), ZOR_ERR_DIR_NAME_TOO_LONG, err)) return 0;
            continue;
        }
        if (m_monitor.IsDirExcluded(child.c_str())) continue;
        uint32_t code = 0;
        if (!LearnDirectory(dir, child.c_str(), &entry, level + 1, &code)) {
            if (err) *err = code;
            return 0;
        }
    }
    return 1;
}

int ZOR_KvlTaskFim::SaveDirectoryState(ZOR_Directory* dir, uint32_t* err) {
    tagZOR_DIR_LIST& dirs = *dir->GetDirList();
    tagZOR_DIR_LIST& files = *dir->GetFileList();
    // Two subdirectories and three files give a count of 5. Entries left out below for their path
    // length are counted too, so the count is an upper bound for the lines that follow.
    std::string head = std::to_string(KVL_FIM_RECORD_DIR) + " " + std::to_string(dirs.size() + files.size()) + " ";
    if (!m_stateFile.WriteString(head + ZOR_EncodeToken(dir->GetFullPath()))) return 0;
    ZOR_Event* stop = GetStopEvent();
    for (const tagZOR_DIR_ENTRY& entry : dirs) {
        std::string child = ChildPath(dir, entry.name);
        if (child.size() >= kMaxPath) {
            if (!HandleScanError(child.c_str(), ZOR_ERR_DIR_NAME_TOO_LONG, err)) return 0;
        } else if (!WriteDirLine(dir, entry, OwnerName(entry.uid))) {
            if (err) *err = 0;
            return 0;
        }
        if (StopWait(stop, m_itemPause)) {
            if (err) *err = ZOR_ERR_DIR_PARSE_CANCELED;
            return 0;
        }
    }
    if (!SaveFiles(dir, err)) return 0;
    // Counted after the whole block has been written, so a directory cut short by a stop or an
    // error is not included.
    ++m_dirCount;
    return 1;
}

int ZOR_KvlTaskFim::SaveFiles(ZOR_Directory* dir, uint32_t* err) {
    tagZOR_DIR_LIST& files = *dir->GetFileList();
    ZOR_Event* stop = GetStopEvent();
    const uint32_t sigType = m_monitor.GetSignatureType();
    const bool parallel = m_pool && m_itemPause == 0;
    // With a pause the window is one file, so that digest, line and wait take turns and the load
    // stays spread out.
    const size_t window = parallel ? kDigestWindow : 1;
    // Includes the separator: "/etc" gives 5, and adding the length of a name gives the full path
    // length without building the string.
    const size_t baseLength = ChildPath(dir, "").size();
    // Per file of a window: its digest and its line, made on the workers in
    // full-speed mode; then written in listing order.
    std::vector<tagKVL_FIM_DIGEST> digests;
    std::vector<std::string> lines;
    std::vector<const std::string*> owners;
    std::vector<uint32_t> order;

    for (size_t first = 0; first < files.size(); first += window) {
        // The last window may be shorter: 2500 files in parallel mode give windows of 1024, 1024
        // and 452.
        const size_t count = std::min(files.size(), first + window) - first;
        digests.assign(count, tagKVL_FIM_DIGEST{});
        lines.assign(count, std::string());
        owners.resize(count);
        order.resize(count);
        for (size_t k = 0; k < count; ++k) {
            // The owners are resolved before the workers start, because OwnerName may insert into
            // m_owners and takes no lock.
            owners[k] = &OwnerName(files[first + k].uid);
            order[k] = static_cast<uint32_t>(k);
        }
        // Writes nothing but slot k of digests and lines, which is why the workers can run it side
        // by side without a lock.
        auto prepare = [&](size_t k) {
            const tagZOR_DIR_ENTRY& entry = files[first + k];
            if (baseLength + entry.name.size() >= kMaxPath) return;
            tagKVL_FIM_DIGEST& d = digests[k];
            // Stays in the line for an empty file and for one whose digest could not be computed.
            const char* signature = "NA";
            if (entry.size != 0) {
                d.path = ChildPath(dir, entry.name);
                d.size = entry.size;
                d.isLink = entry.isLink;
                d.isRegular = entry.type == ZOR_ENTRY_FILE;
                if (ZOR_KvlFimDigestPool::Compute(&d, sigType, m_blockPause, stop)) signature = d.signature.c_str();
            }
            lines[k] = FormatFileLine(entry, *owners[k], signature);
        };
        if (parallel) {
            // Largest first, for an even load.
            std::stable_sort(order.begin(), order.end(),
                             [&](uint32_t a, uint32_t b) { return files[first + a].size > files[first + b].size; });
            // Sizes 5, 900 and 20 give the order 1, 2, 0. The results still land in the slots of
            // their own files, so the sorting does not reach the state file.
            m_pool->ParallelFor(count, [&](size_t k) { prepare(order[k]); });
        }

        for (size_t k = 0; k < count; ++k) {
            const tagZOR_DIR_ENTRY& entry = files[first + k];
            // The same length test as in prepare, which left this line empty; the two must agree
            // or an empty line would be written.
            if (baseLength + entry.name.size() >= kMaxPath) {
                if (!HandleScanError(ChildPath(dir, entry.name).c_str(), ZOR_ERR_FILE_NAME_TOO_LONG, err)) return 0;
            } else {
                // In paced mode the digest is computed here, so the wait at the end of the loop
                // separates two files.
                if (!parallel) prepare(k);
                const tagKVL_FIM_DIGEST& d = digests[k];
                // A file that could not be read is logged but keeps its line. A digest cut off by
                // a stop is not an error of the file and is left out of the log.
                if (entry.size != 0 && !d.ok && d.err != ZOR_ERR_CANCELED) LogScanError(d.path.c_str(), d.err);
                if (!m_stateFile.WriteString(lines[k])) {
                    if (err) *err = 0;
                    return 0;
                }
                ++m_fileCount;
                m_byteCount += entry.size;
            }
            // The cancel code travels up through HandleScanError, which ends the walk without
            // logging it.
            if (StopWait(stop, m_itemPause)) {
                if (err) *err = ZOR_ERR_DIR_PARSE_CANCELED;
                return 0;
            }
        }
    }
    return 1;
}

// ---- verify

int ZOR_KvlTaskFim::VerifyStateDescriptor() {
    return m_stateFile.VerifyDescriptor(m_monitor.GetType(), GetMonitorId(), "ZOR_KvlTaskFim");
}

int ZOR_KvlTaskFim::DoProcessVerify() {
    if (!m_stateFile.Open(GetUserConfig(), GetMonitorId())) {
        GetProcessLog()->AddError(kRunErrorOp, m_stateFile.GetPath(), "%s", "Cannot Open State File");
        return 0;
    }
    if (!VerifyStateDescriptor()) {
        m_stateFile.Close();
        return StateFileError("Cannot Verify State File");
    }
    // Created after the descriptor was read, as it goes on from the current line. One reader
    // serves all inputs, because its look-ahead line may already belong to the next one.
    m_reader = std::make_unique<ZOR_KvlFimStateReader>(&m_stateFile);
    ZOR_Event* stop = GetStopEvent();
    for (auto* input = m_monitor.GetInputs()->head; input; input = input->next) {
        // Unlike a stopped learn, a stopped verify ends as a success: the file is just closed, and
        // the changes found so far stand.
        if (StopWait(stop, m_itemPause)) break;
        const char* path = input->GetKey();
        if (!path || !ZOR_IsPathExists(path)) {
            GetProcessLog()->AddError(kRunErrorOp, path ? path : "", "%s", "Monitored Directory Does Not Exist");
            m_stateFile.Close();
            return 0;
        }
        uint32_t err = 0;
        if (!VerifyDirectory(nullptr, path, &err)) {
            GetProcessLog()->AddError(kRunErrorOp, path, "%s", "Cannot Verify Directory");
            m_stateFile.Close();
            return 0;
        }
        // VerifyDirectory counts the learned subdirectories but not the input itself. An input
        // with three of them and nothing deeper gives 3 + 1 = 4.
        ++m_dirCount;
    }
    m_stateFile.Close();
    return 1;
}

// Compares one directory with its learned block and then follows the subdirectories named in that
// block. On return the reader must stand behind the blocks of this directory and those below it,
// or the next sibling would find the wrong block.
int ZOR_KvlTaskFim::VerifyDirectory(ZOR_Directory* parent, const char* path, uint32_t* err) {
    ZOR_Event* stop = GetStopEvent();
    // A stopped verify compares nothing more; the run ends before the next input.
    if (stop->IsSet()) return 1;
    // A learned subdirectory that is now a file or a symbolic link counts as gone, while an input
    // merely has to exist.
    const bool exists = parent ? IsRealDirectory(path) : ZOR_IsPathExists(path) != 0;
    std::unique_ptr<ZOR_Directory> dir(new (std::nothrow) ZOR_Directory(parent));
    if (!dir || !dir->IsValid()) return HandleScanError(path, ZOR_ERR_ALLOC, err);
    if (exists) {
        PrepareListing(dir.get());
        uint32_t code = 0;
        if (!dir->Parse(path, m_listingPattern.c_str(), m_listingFlags, 0, &code)) {
            if (!HandleScanError(path, code, err)) return 0;
            // The error was tolerated, so the unread blocks of this subtree are dropped to bring
            // the reader to the next sibling.
            return m_reader->SkipBlocks(path);
        }
        if (m_detectRecursion && !dir->GetDirList()->empty()) {
            if (!dir->CalcSignature()) {
                if (!HandleScanError(path, 100, err)) return 0;
                return m_reader->SkipBlocks(path);
            }
            if (parent && parent->MatchSignature(dir->GetSignature())) {
                if (!HandleScanError(path, ZOR_ERR_RECURSIVE_DIR, err)) return 0;
                return m_reader->SkipBlocks(path);
            }
        }
    }
    // A subdirectory that the learn did not enter has no block.
    std::string next;
    // Nothing has been consumed at this point, so the block that was peeked at stays for the
    // directory it belongs to. An input is not tested this way; LoadState receives its path
    // directly.
    if (parent && (!m_reader->PeekDirectoryPath(&next) || next != path)) return 1;

    // The names are copied out so that the learned block can be freed before the descent;
    // otherwise the blocks of the whole branch would stay in memory.
    std::vector<std::string> children;
    {
        ZOR_KvlFimDir learned;
        if (!learned.LoadState(m_reader.get(), path, err, m_pool.get())) return 0;
        // The totals come from the learned state, not from the listing, so they also cover entries
        // that have disappeared since.
        m_dirCount += learned.GetDirList()->count;
        m_fileCount += learned.GetFileList()->count;
        m_byteCount += learned.GetByteCount();

        auto addChange = [this](uint32_t type, const char* description, const char* expected, const char* actual,
                                const char* object) { return AddChange(type, description, expected, actual, object); };
        if (exists) {
            if (!learned.Validate(dir.get(), &m_monitor, stop, m_itemPause, m_blockPause, addChange, err,
                                  m_pool.get(), GetProcessLog()))
                return 0;
        } else if (!stop->IsSet()) {
            // Nothing exists to compare with, so the learned entries are reported as missing one
            // by one. Those further down follow through the recursion, where each subdirectory is
            // found missing in turn.
            std::string base = path;
            if (!base.empty() && (base.back() == '/' || base.back() == '\\')) base.pop_back();
            for (tagKVL_FIM_ITEM* item = learned.GetDirList()->first; item; item = item->next) {
                if (!AddChange(KVL_CHANGE_MISSING, "Directory does not exist", nullptr, nullptr,
                               (base + "/" + item->name).c_str())) {
                    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskFim::VerifyDirectory: cannot add change to the report");
                    return 0;
                }
            }
            for (tagKVL_FIM_ITEM* item = learned.GetFileList()->first; item; item = item->next) {
                if (!AddChange(KVL_CHANGE_MISSING, "File does not exist", nullptr, nullptr,
                               (base + "/" + item->name).c_str())) {
                    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskFim::VerifyDirectory: cannot add change to the report");
                    return 0;
                }
            }
        }
        for (tagKVL_FIM_ITEM* item = learned.GetDirList()->first; item; item = item->next)
            children.emplace_back(item->name);
    }
    // Only the directory's identity is needed below.
    tagZOR_DIR_LIST().swap(*dir->GetFileList());
    // The signature and the path are still needed by the children, but the lists would add up over
    // the depth of the tree.
    tagZOR_DIR_LIST().swap(*dir->GetDirList());
    // A missing directory was never parsed and may have no path yet. ChildPath needs one, as "sub"
    // would otherwise become "/sub".
    if (!dir->GetFullPath()[0]) dir->SetFullPath(path);
    for (const std::string& name : children) {
        std::string child = ChildPath(dir.get(), name);
        if (m_monitor.IsDirExcluded(child.c_str())) {
            // A directory excluded since the learn still has blocks in the file, and they must be
            // passed over to keep the reader in step.
            m_reader->SkipBlocks(child);
            continue;
        }
        // The names come from the learned block, so a directory that is new on disk is not entered
        // here.
        if (!VerifyDirectory(dir.get(), child.c_str(), err)) return 0;
    }
    return 1;
}
