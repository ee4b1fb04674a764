#include "monitors/files/ZOR_KvlFimVerify.h"
#include <sys/stat.h>
#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>
#include "base/libixo.h"
#include "checks/ZOR_KvlFieldCheck.h"
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Report.h"
#include "log/ZOR_ProcessLog.h"
#include "monitors/files/ZOR_KvlFimDigestPool.h"
#include "monitors/files/ZOR_KvlFimDir.h"
#include "monitors/files/ZOR_KvlFimLearnedSizes.h"
#include "monitors/files/ZOR_KvlFimPrefetch.h"
#include "monitors/files/ZOR_KvlFimStateReader.h"
#include "monitors/files/ZOR_KvlTaskFim.h"
#include "os/ZOR_Path.h"
#include "os/ZOR_SubFolder.h"
#include "text/ZOR_ShownName.h"

namespace {

constexpr uint32_t kRunErrorOp = ZOR_KvlTaskFim::kRunErrorOp;

// What the listing of a verify gives when the folder is listed (else the walk's result).
constexpr int kListed = -1;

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

ZOR_KvlFimVerify::ZOR_KvlFimVerify(ZOR_KvlTaskFim& task) : m_task(task) {}

ZOR_KvlFimVerify::~ZOR_KvlFimVerify() = default;

int ZOR_KvlFimVerify::Run() {
    // A vanished folder is the reason, also when it left no learned state behind.
    for (auto* input = m_task.m_monitor.GetInputs()->head; input; input = input->next) {
        const char* path = input->GetKey();
        if (path && ZOR_IsPathExists(path)) continue;
        m_task.GetProcessLog()->AddError(kRunErrorOp, path ? path : "", "%s", "Monitored Directory Does Not Exist");
        return 0;
    }
    if (!m_task.m_stateFile.Open(m_task.GetUserConfig(), m_task.GetMonitorId())) {
        m_task.GetProcessLog()->AddError(kRunErrorOp, m_task.m_stateFile.GetPath(), "%s", "Cannot Open State File");
        return 0;
    }
    if (!VerifyStateDescriptor()) {
        m_task.m_stateFile.Close();
        return m_task.StateFileError("Cannot Verify State File");
    }
    struct stat learned {};
    m_task.m_learnedAt = stat(m_task.m_stateFile.GetPath(), &learned) == 0 ? learned.st_mtime : 0;
    // Full speed: the lines are read ahead on a thread of their own, and the
    // walk ahead reads the learned sizes on a stream of its own.
    m_reader = std::make_unique<ZOR_KvlFimStateReader>(&m_task.m_stateFile, m_task.m_pool != nullptr);
    if (m_task.m_pool) m_task.m_learnedSizes = std::make_unique<ZOR_KvlFimLearnedSizes>(m_task.m_stateFile.GetPath());
    m_reader->ReadFormat();
    // Learned digests of another type are not compared: the verify is not whole.
    int verified = VerifyInputs() && !m_otherSignatureType;
    // A file that ends before its end record was cut.
    if (verified && m_reader->HasWalkRecords() && !m_task.GetStopEvent()->IsSet() && !m_reader->SkipToEnd())
        verified = DamagedStateFile("");
    m_task.m_prefetch.reset();
    m_task.m_learnedSizes.reset();
    m_reader.reset();
    m_task.m_stateFile.Close();
    return verified;
}

int ZOR_KvlFimVerify::VerifyInputs() {
    return m_task.WalkInputs("Monitored Directory Does Not Exist",
                             [this](const char* path) { return VerifyInput(path); });
}

int ZOR_KvlFimVerify::VerifyInput(const char* input) {
    uint32_t err = 0;
    // A folder learned in another form of the same folder ("/x//a/./b/", as
    // older builds stored it) is walked as learned: the state names its
    // subfolders so.
    std::string learned;
    const bool other = m_reader->PeekDirectoryPath(&learned) && learned != input &&
                       ZOR_KvlFieldCheck::FolderPath(learned) == ZOR_KvlFieldCheck::FolderPath(input);
    const char* path = other ? learned.c_str() : input;
    m_task.StartPrefetch(path);
    int ok = VerifyDirectory(nullptr, path, nullptr, &err);
    m_task.m_prefetch.reset();
    if (!ok) {
        m_task.GetProcessLog()->AddError(kRunErrorOp, path, "%s", "Cannot Verify Directory");
        return 0;
    }
    ++m_task.m_dirCount;
    return 1;
}

int ZOR_KvlFimVerify::VerifyDirectory(ZOR_Directory* parent, const char* path, const tagZOR_DIR_ENTRY* listed,
                                      uint32_t* err) {
    // A stopped verify compares nothing more; the run ends before the next input.
    if (m_task.GetStopEvent()->IsSet()) return 1;
    const bool exists = parent ? listed != nullptr : ZOR_IsPathExists(path) != 0;
    std::unique_ptr<ZOR_Directory> dir(new (std::nothrow) ZOR_Directory(parent));
    if (!dir || !dir->IsValid()) return m_task.HandleScanError(path, ZOR_ERR_ALLOC, err);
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
    if (!learned->LoadState(m_reader.get(), path, err, m_task.m_pool.get()))
        return records ? DamagedStateFile(path) : 0;
    if (!CompareLearned(dir.get(), path, exists, learned.get())) return 0;
    std::vector<std::string> children;
    for (tagKVL_FIM_ITEM* item = learned->GetDirList()->first; item; item = item->next)
        children.emplace_back(item->name);
    Dispose(std::move(learned));
    DropFiles(dir.get());
    if (!dir->GetFullPath()[0]) dir->SetFullPath(path);
    for (const std::string& name : children) {
        std::string child = m_task.ChildPath(dir.get(), name);
        if (m_task.m_monitor.IsDirExcluded(child.c_str())) {
            m_reader->SkipBlocks(child);
            continue;
        }
        if (!VerifyDirectory(dir.get(), child.c_str(), FindListed(*dir->GetDirList(), name), err)) return 0;
    }
    return 1;
}

int ZOR_KvlFimVerify::ListForVerify(ZOR_Directory* parent, const char* path, const tagZOR_DIR_ENTRY* listed,
                                    ZOR_Directory* dir, ZOR_KvlFimDir* learned, uint32_t* err) {
    // Full speed: the learned block is read first, so that the listing
    // digests the files whose size is unchanged while it has them open
    // (unless the walk ahead read them already).
    m_task.TakeNamesAhead(dir, path);
    const uint32_t digestFlags = dir->HasFactsAhead() ? 0 : m_task.m_monitor.GetMonitorFlags();
    const bool ahead = m_task.m_pool && learned->ReadAhead(m_reader.get(), path, digestFlags, m_task.m_pool.get());
    m_task.PrepareListing(dir, &ZOR_KvlFimDir::WantsDigest, learned);
    if (!ahead || learned->GetDigestCount() == 0) dir->SetDigestRequest(nullptr);
    uint32_t code = 0;
    if (m_task.ListFolder(dir, parent, path, listed, 0, &code)) return kListed;
    if (code != ZOR_ERR_DIR_IDENTITY && code != ZOR_ERR_RECURSIVE_DIR)
        return HandleVerifyScanError(parent, path, code, err);
    if (!m_task.HandleScanError(path, code, err)) return 0;
    return m_reader->SkipBlocks(path);
}

int ZOR_KvlFimVerify::CompareLearned(ZOR_Directory* dir, const char* path, bool exists, ZOR_KvlFimDir* learned) {
    if (!m_permissionsKnown && learned->HasPermissionBits()) m_permissionsKnown = true;
    learned->SetPermissionsKnown(m_permissionsKnown);
    learned->SetOwners(&m_task.m_owners);
    m_task.m_dirCount += learned->GetDirList()->count;
    m_task.m_fileCount += learned->GetFileList()->count;
    m_task.m_byteCount += learned->GetByteCount();
    ZOR_Event* stop = m_task.GetStopEvent();
    if (!exists) return stop->IsSet() || ReportLearnedMissing(path, *learned);
    auto addChange = [this](uint32_t type, const char* description, const char* expected, const char* actual,
                            const char* object) {
        return m_task.AddChange(type, description, expected, actual, object);
    };
    const int validated = learned->Validate(dir, {.monitor = &m_task.m_monitor,
                                                  .stop = stop,
                                                  .itemPause = m_task.m_itemPause,
                                                  .blockPause = m_task.m_blockPause,
                                                  .addChange = addChange,
                                                  .pool = m_task.m_pool.get(),
                                                  .log = m_task.GetProcessLog()});
    if (learned->GetOtherSignatureCount() && !m_otherSignatureType) {
        m_otherSignatureType = true;
        m_task.GetProcessLog()->AddError(kRunErrorOp, m_task.m_stateFile.GetPath(), "%s",
                                         "Digests Learned With Another Signature Type: Learn the Monitor Again");
    }
    return validated;
}

int ZOR_KvlFimVerify::ReportLearnedMissing(const char* path, ZOR_KvlFimDir& learned) {
    for (tagKVL_FIM_ITEM* item = learned.GetDirList()->first; item; item = item->next)
        if (!AddItemChange(KVL_CHANGE_MISSING, "Directory does not exist", ZOR_SubFolder::Path(path, item->name)))
            return 0;
    for (tagKVL_FIM_ITEM* item = learned.GetFileList()->first; item; item = item->next)
        if (!AddItemChange(KVL_CHANGE_MISSING, "File does not exist", ZOR_SubFolder::Path(path, item->name))) return 0;
    return 1;
}

int ZOR_KvlFimVerify::VerifyNotEntered(ZOR_Directory* dir, const char* path, uint32_t code, bool exists,
                                       uint32_t* err) {
    if (!exists) return 1;
    if (code == ZOR_ERR_ACCESS_DENIED)
        return AddFolderChange(KVL_CHANGE_ATTRIBUTES, "Directory Can Be Read", "Access Denied", 0, path);
    if (!IsNotEnteredByChange(code)) return 1;
    // Nothing of it was learned: what it holds is unexpected.
    if (!(m_task.m_monitor.GetMonitorFlags() & KVL_CHANGE_NEW)) {
        m_task.LogScanError(path, code);
        return 1;
    }
    return VerifyUnlearned(dir, err);
}

int ZOR_KvlFimVerify::VerifyUnlearned(ZOR_Directory* dir, uint32_t* err) {
    for (const tagZOR_DIR_ENTRY& entry : *dir->GetFileList())
        if (!AddItemChange(KVL_CHANGE_NEW, "Unexpected File Detected", m_task.ChildPath(dir, entry.name))) return 0;
    DropFiles(dir);
    for (const tagZOR_DIR_ENTRY& entry : *dir->GetDirList()) {
        if (m_task.StoppedAfterPause()) return 1;
        const std::string child = m_task.ChildPath(dir, entry.name);
        if (!AddItemChange(KVL_CHANGE_NEW, "Unexpected Directory Detected", child)) return 0;
        if (m_task.m_monitor.IsDirExcluded(child.c_str())) continue;
        ZOR_Directory sub(dir);
        m_task.TakeNamesAhead(&sub, child.c_str());
        m_task.PrepareListing(&sub, nullptr, nullptr);
        sub.SetDigestRequest(nullptr);
        uint32_t code = 0;
        if (!m_task.ListFolder(&sub, dir, child.c_str(), &entry, 0, &code)) {
            if (code == ZOR_ERR_DIR_CHANGED || code == ZOR_ERR_ACCESS_DENIED) m_task.LogScanError(child.c_str(), code);
            if (!m_task.HandleScanError(child.c_str(), code, err)) return 0;
            continue;
        }
        if (!VerifyUnlearned(&sub, err)) return 0;
    }
    return 1;
}

int ZOR_KvlFimVerify::HandleVerifyScanError(ZOR_Directory* parent, const char* path, uint32_t code, uint32_t* err) {
    // Listed, and no longer that folder when opened: never read through.
    if (code == ZOR_ERR_DIR_CHANGED) {
        if (!AddFolderChange(KVL_CHANGE_ATTRIBUTES, "Directory Cannot Be Read", nullptr, code, path)) return 0;
        return m_reader->SkipBlocks(path);
    }
    if (code != ZOR_ERR_ACCESS_DENIED) {
        if (!m_task.HandleScanError(path, code, err)) return 0;
        return m_reader->SkipBlocks(path);
    }
    ZOR_REPORT(ZOR_LEVEL_WARNING, "Cannot read directory - %s", ZOR_ShownName(path).c_str());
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

int ZOR_KvlFimVerify::TakeNotEntered(const char* path, uint32_t* code) {
    std::string next;
    uint32_t why = 0;
    if (!m_reader->PeekNotEntered(&next, &why) || next != path) return 0;
    m_reader->GetNextString(next);
    if (code) *code = why;
    return 1;
}

int ZOR_KvlFimVerify::VerifyStateDescriptor() {
    return m_task.m_stateFile.VerifyDescriptor(m_task.m_monitor.GetType(), m_task.GetMonitorId(), "ZOR_KvlTaskFim");
}

int ZOR_KvlFimVerify::DamagedStateFile(const char* path) {
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskFim::VerifyDirectory: state file %s has no record for directory - %s",
               ZOR_ShownName(m_task.m_stateFile.GetPath()).c_str(), ZOR_ShownName(path).c_str());
    return m_task.StateFileError("State File is Damaged");
}

int ZOR_KvlFimVerify::AddItemChange(uint32_t type, const char* description, const std::string& object) {
    if (m_task.AddChange(type, description, nullptr, nullptr, object.c_str())) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskFim::VerifyDirectory: cannot add change to the report");
    return 0;
}

int ZOR_KvlFimVerify::AddFolderChange(uint32_t type, const char* description, const char* expected, uint32_t code,
                                      const char* path) {
    char text[256] = {};
    if (code) ZOR_GetErrorDescr(code, text, sizeof text);
    if (m_task.AddChange(type, description, expected, code ? text : nullptr, path)) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskFim::VerifyDirectory: cannot add change to the report");
    return 0;
}

template <typename T>
void ZOR_KvlFimVerify::Dispose(std::unique_ptr<T> garbage) {
    if (!m_task.m_pool || !garbage) return;
    std::shared_ptr<T> last(std::move(garbage));
    m_task.m_pool->Post([last] {}, true);
}

void ZOR_KvlFimVerify::DropFiles(ZOR_Directory* dir) {
    // Only the directory's identity, its subdirectories and its open folder are needed below.
    auto files = std::make_unique<std::pair<tagZOR_DIR_LIST, std::vector<tagZOR_FILE_SIGNATURE>>>();
    files->first.swap(*dir->GetFileList());
    files->second.swap(*dir->GetFileSignatures());
    Dispose(std::move(files));
    dir->ReleaseFiles(true);
}
