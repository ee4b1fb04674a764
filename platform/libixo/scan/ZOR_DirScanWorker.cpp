/*
 * Runs the loop of one scanning thread. Each round takes a folder from the manager, and ParseDir
 * lists it, checks it against its ancestors, reports its files and only then pushes its
 * subfolders. A stop is noticed between folders and after each entry. Errors go back to the
 * manager and do not end the loop, so one unreadable folder costs only its own subtree.
 */
#include "scan/ZOR_DirScanWorker.h"
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Report.h"
#include "os/ZOR_Directory.h"
#include "os/ZOR_Path.h"

namespace {

// Limit in milliseconds for each wait inside GetNextScanDir, and so for how late an idle worker
// sees a stop.
constexpr uint32_t kTakeWait = 100;

}  // namespace

ZOR_DirScanWorker::ZOR_DirScanWorker(ZOR_DirScanManager* manager, uint32_t workerId, int detectRecursive)
    : m_workerId(workerId), m_detectRecursive(detectRecursive), m_manager(manager) {}

ZOR_DirScanWorker::~ZOR_DirScanWorker() { Unlock(__FILE__); }

int ZOR_DirScanWorker::Start() {
    if (IsRunning()) {
        ZOR_REPORT(ZOR_LEVEL_WARNING, "ZOR_DirScanWorker::Start: Already running");
        return 0;
    }
    m_state = ZOR_STATUS_RUNNING;
    if (!Lock()) {
        m_state = ZOR_STATUS_STOPPED;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_DirScanWorker::Start: Cannot start file scanning thread");
        return 0;
    }
    return 1;
}

int ZOR_DirScanWorker::Stop() {
    if (!IsRunning()) return 1;
    m_state = ZOR_STATUS_STOPPED;
    Unlock(__FILE__);
    return 1;
}

uint32_t ZOR_DirScanWorker::ThreadFunc() {
    char path[ZOR_PATH_SIZE];
    while (Wait(0) == ZOR_WAIT_TIMEOUT) {
        uint32_t depth = 0;
        std::shared_ptr<const ZOR_DirScanManager::Ancestor> ancestors;
        if (!m_manager->GetNextScanDir(kTakeWait, path, sizeof path, &depth, &ancestors)) continue;
        uint32_t err = 0;
        if (!ParseDir(path, depth, ancestors, &err)) m_manager->HandleParseError(path, err);
        // Counted after failures too, or the scan would never be seen as complete. It must follow
        // ParseDir, so that subfolders are submitted before their parent is done.
        m_manager->DirScanCompleted(path);
    }
    m_state = 1;
    return 0;
}

int ZOR_DirScanWorker::ParseDir(const char* path, uint32_t depth,
                                const std::shared_ptr<const ZOR_DirScanManager::Ancestor>& ancestors, uint32_t* err) {
    ZOR_Directory dir;
    // Below a start folder nothing is opened through a link.
    if (!dir.ReadNames(path, depth > 0, err)) return 0;
    if (!dir.Parse(path, "*", m_manager->GetParseDirFlags(), 0, err)) return 0;
    dir.CalcSignature();
    std::string signature = dir.GetSignature();
    // A folder without subfolders cannot carry a loop further, so it is not compared. The check
    // precedes the files, which keeps those of a repeated folder from being reported again.
    if (m_detectRecursive && !dir.GetDirList()->empty()) {
        for (const ZOR_DirScanManager::Ancestor* a = ancestors.get(); a; a = a->parent.get()) {
            if (a->signature != signature) continue;
            *err = ZOR_ERR_RECURSIVE_DIR;
            return 0;
        }
    }
    std::string base = path;
    for (const tagZOR_DIR_ENTRY& entry : *dir.GetFileList()) {
        std::string full = ZOR_JoinPath(base, entry.name);
        if (full.size() >= m_maxPath) {
            m_manager->HandleParseError(full.c_str(), ZOR_ERR_FILE_NAME_TOO_LONG);
        } else {
            tagZOR_DIR_SCAN_ITEM item;
            item.workerId = m_workerId;
            item.fullPath = full.c_str();
            item.entry = &entry;
            uint32_t code = 0;
            m_manager->DirScanCallback(&item, &code);
        }
        if (Wait(0) == ZOR_WAIT_OBJECT) {
            *err = ZOR_ERR_DIR_PARSE_CANCELED;
            return 0;
        }
    }
    // One node is shared by all subfolders pushed below. For "/a/b" the chain is b, then a; the
    // shared pointers keep it alive until the last descendant is finished, on whichever thread.
    auto here =
        std::make_shared<const ZOR_DirScanManager::Ancestor>(ZOR_DirScanManager::Ancestor{signature, ancestors});
    for (const tagZOR_DIR_ENTRY& entry : *dir.GetDirList()) {
        // Links are not followed, so a linked folder is not listed below a start folder.
        if (entry.isLink) continue;
        std::string full = ZOR_JoinPath(base, entry.name);
        if (full.size() >= m_maxPath) {
            m_manager->HandleParseError(full.c_str(), ZOR_ERR_DIR_NAME_TOO_LONG);
        } else if (!m_manager->AddScanDir(full.c_str(), depth + 1, here, err)) {
            // The remaining subfolders are given up; those already pushed stay on the stack.
            return 0;
        }
        if (Wait(0) == ZOR_WAIT_OBJECT) {
            *err = ZOR_ERR_DIR_PARSE_CANCELED;
            return 0;
        }
    }
    return 1;
}
