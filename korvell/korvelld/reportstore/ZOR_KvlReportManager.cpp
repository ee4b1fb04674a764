/*
 * Keeps report files, index entries and loaded reports in step under one recursive lock. Init
 * settles the folder and loads the index, so it comes before the other operations. A save writes
 * the report file, adds its entry, prunes and then writes the index file; if the report file
 * cannot be written, a copy lives in the cache instead. Reading tries the cache, then the index,
 * then the disk. Deleting takes a report out of all three places.
 */
#include "reportstore/ZOR_KvlReportManager.h"
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>
#include "core/ZOR_Report.h"
#include "model/ZOR_KvlConfigUser.h"
#include "os/ZOR_Path.h"
#include "report/ZOR_KvlReport.h"
#include "settings/ZOR_IxoConfig.h"
#include "text/ZOR_ShownName.h"

namespace {

int EnsureFolder(const std::string& dir) {
    if (dir.empty()) return 0;
    return ZOR_IsPathExists(dir.c_str()) || ZOR_CreateDirectoryTree(dir, 0700);
}

void RemoveFile(const std::string& path) {
    // A file that is already gone is the wanted result, so ENOENT is not logged.
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        ZOR_REPORT(ZOR_LEVEL_WARNING, "ZOR_KvlReportManager: cannot delete report file - %s",
                   ZOR_ShownName(path).c_str());
}

}  // namespace

ZOR_KvlReportManager::ZOR_KvlReportManager(ZOR_IxoConfig* productConfig, ZOR_KvlConfigUser* userConfig)
    : m_productConfig(productConfig), m_userConfig(userConfig), m_index(userConfig) {
    m_valid = 1;
}

ZOR_KvlReportManager::~ZOR_KvlReportManager() { ClearCache(); }

int ZOR_KvlReportManager::Init() {
    auto lock = LockReports();
    if (!m_userConfig) return 0;
    if (!EnsureFolder(m_userConfig->GetReportsDir())) {
        std::string fallback = ZOR_JoinPath(m_productConfig ? m_productConfig->GetRootDir() : "", "reports");
        if (!EnsureFolder(fallback)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create default reports directory - %s",
                       ZOR_ShownName(fallback).c_str());
            return 0;
        }
        // The user configuration must be switched before the index loads, because the index path
        // and the report paths are built from its folder.
        m_userConfig->SetReportsDir(fallback.c_str());
    }
    return m_index.Load();
}

std::string ZOR_KvlReportManager::GetReportPath(uint32_t reportId) {
    char name[32];
    // The id is padded to six digits and longer ones are printed whole: 12 gives
    // "report_000012.qzr". A 32-bit id has at most ten digits, so the longest name is 21
    // characters and fits the buffer. ZOR_KvlReportIndex::Rebuild parses this pattern, so the two
    // must change together.
    snprintf(name, sizeof name, "report_%.6lu.qzr", static_cast<unsigned long>(reportId));
    return ZOR_JoinPath(m_userConfig ? m_userConfig->GetReportsDir() : "", name);
}

int ZOR_KvlReportManager::GetReportPath(uint32_t reportId, char* buf, uint32_t size) {
    if (!buf || !size) return 0;
    // A path longer than the buffer is cut and terminated, and the result is still 1.
    snprintf(buf, size, "%s", GetReportPath(reportId).c_str());
    return 1;
}

int ZOR_KvlReportManager::SaveReport(ZOR_KvlReport* report, uint32_t jobId, uint32_t* reportId) {
    auto lock = LockReports();
    if (!report) return 0;
    // A report never replaces a file: an id whose file is there (one the
    // index lost) is passed over for the next free one.
    std::string path;
    std::string reason;
    bool saved = false;
    uint32_t skipped = 0;
    // Each id is tried once, up to the try limit and below the invalid id. A failure other than an
    // existing file ends the loop, since another id would not cure it.
    for (uint32_t tries = 0; tries < kMaxIdTries && m_index.GetNextReportId() < ZOR_INVALID_ID; ++tries) {
        path = GetReportPath(m_index.GetNextReportId());
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            saved = report->SaveNew(path.c_str(), &reason);
            // EEXIST means a file appeared after the lstat check, so the id is passed over like
            // any taken one. This needs errno as SaveNew left it; nothing may be called in
            // between.
            if (saved || errno != EEXIST) break;
        }
        ++skipped;
        m_index.SkipReportId();
    }
    if (skipped)
        ZOR_REPORT(ZOR_LEVEL_WARNING, "ZOR_KvlReportManager: %lu report ids passed over: their report files are there",
                   static_cast<unsigned long>(skipped));
    if (!saved) {
        if (reason.empty()) reason = "no free report id";
        ZOR_REPORT(ZOR_LEVEL_ERROR,
                   "Cannot save the report of job %lu - %s (%s): it is kept in memory while the job lasts",
                   static_cast<unsigned long>(jobId), ZOR_ShownName(path).c_str(), reason.c_str());
        // The caller gets 0 here, yet reportId may be set: the report is then readable under that
        // id until ForgetJob or pruning.
        KeepInMemory(report, jobId, reportId);
        return 0;
    }
    uint32_t id = ZOR_INVALID_ID;
    if (!m_index.AddReport(report, jobId, path.c_str(), &id)) {
        // Without an entry the new file would be listed nowhere and would only block its id, so it
        // is taken back.
        RemoveFile(path);
        return 0;
    }
    // Pruned before the save, so that one write of the index covers both the new entry and the
    // removed ones.
    PruneOldest();
    if (reportId) *reportId = id;
    return m_index.Save();
}

// The head is the oldest entry, and reports kept in memory count towards the limit too. With 31
// entries one is deleted. The index file is left to the caller.
void ZOR_KvlReportManager::PruneOldest() {
    while (m_index.Count() > kMaxReports) DeleteReport(m_index.head->item->ReportId, 0);
}

void ZOR_KvlReportManager::KeepInMemory(ZOR_KvlReport* report, uint32_t jobId, uint32_t* reportId) {
    // The caller keeps its own report, so the cache gets a copy; the unique_ptr frees it on each
    // early return.
    std::unique_ptr<ZOR_KvlReport> copy(new (std::nothrow) ZOR_KvlReport());
    uint32_t id = ZOR_INVALID_ID;
    if (!copy || !copy->SetContents(report) || !m_index.AddReport(report, jobId, "", &id)) return;
    ZOR_KvlReportInfo* info = m_index.GetInfo(id);
    // AddReport marks every entry as stored. Without this change Serialize would list a report
    // that has no file, and ForgetJob would not find it.
    info->ReportStatus = ZOR_KvlReportInfo::kInMemory;
    // 240 bytes plus the 12 of the suffix make 252, within the 255 of the label, so the suffix is
    // not cut off.
    info->Label = std::string(report->GetLabel()).substr(0, 240) + " (not saved)";
    if (!m_cache.AddItemToTail(copy.get(), id)) {
        // The cached copy is the only source of such a report, so an entry without it must not
        // stay listed.
        m_index.DeleteReport(id);
        return;
    }
    // The cache item now holds the pointer. It must be released before pruning, which may delete
    // cached reports.
    copy.release();
    PruneOldest();
    if (reportId) *reportId = id;
}

int ZOR_KvlReportManager::ForgetJob(uint32_t jobId) {
    auto lock = LockReports();
    // Ids are gathered first because DeleteReport removes the very items this loop walks over. The
    // index file needs no save, as entries kept in memory are not in it.
    std::vector<uint32_t> gone;
    for (auto* it = m_index.head; it; it = it->next)
        if (it->item->IsInMemory() && it->item->JobId == jobId) gone.push_back(it->item->ReportId);
    for (uint32_t id : gone) DeleteReport(id, 0);
    return 1;
}

int ZOR_KvlReportManager::GetReport(uint32_t reportId, ZOR_KvlReport** report) {
    auto lock = LockReports();
    if (!report) return 0;
    // The cache comes first not just for speed: a report kept in memory has no file and can be
    // found only here.
    if (auto* cached = m_cache.FindById(reportId)) {
        *report = cached->item;
        return 1;
    }
    ZOR_KvlReportInfo* info = m_index.GetInfo(reportId);
    if (!info) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReportManager::GetReport: Invalid report ID - %lu",
                   static_cast<unsigned long>(reportId));
        return 0;
    }
    ZOR_KvlReport* loaded = new (std::nothrow) ZOR_KvlReport();
    if (!loaded || !loaded->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReportManager::GetReport: Cannot create report object");
        delete loaded;
        return 0;
    }
    // The file of an id is known; the stored name may predate a move of the folder.
    std::string path = GetReportPath(reportId);
    if (!loaded->Load(path.c_str())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReportManager::GetReport: Cannot load report file - %s",
                   ZOR_ShownName(path).c_str());
        delete loaded;
        return 0;
    }
    if (!m_cache.AddItemToTail(loaded, reportId)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReportManager::GetReport: Cannot create report object");
        delete loaded;
        return 0;
    }
    *report = loaded;
    return 1;
}

void ZOR_KvlReportManager::DropCached(uint32_t reportId) {
    auto* it = m_cache.FindById(reportId);
    if (!it) return;
    delete it->item;
    m_cache.RemoveItem(it);
}

int ZOR_KvlReportManager::DeleteReport(uint32_t reportId, int saveIndex) {
    auto lock = LockReports();
    ZOR_KvlReportInfo* info = m_index.GetInfo(reportId);
    // Read before the entry is deleted on the next line, as info dangles afterwards. An id without
    // an entry is treated as having a file, so a leftover file goes as well.
    bool hasFile = !info || !info->IsInMemory();
    m_index.DeleteReport(reportId);
    DropCached(reportId);
    // A report kept in memory skips this, since a file under its id would not be its own.
    if (hasFile) RemoveFile(GetReportPath(reportId));
    return saveIndex ? m_index.Save() : 1;
}

int ZOR_KvlReportManager::DeleteAllReports() {
    auto lock = LockReports();
    while (m_index.head) DeleteReport(m_index.head->item->ReportId, 0);
    if (!m_index.Save()) return 0;
    // The index is already empty here; this drops any cached report left over and sets the next id
    // back to 0.
    ClearCache();
    return 1;
}

// Empties the index in memory as well as the cache, so reports kept only in memory are lost and
// stored ones stay unlisted until Init loads the index again. Pointers from GetReport are invalid
// afterwards.
int ZOR_KvlReportManager::ClearCache() {
    auto lock = LockReports();
    while (auto* it = m_cache.head) {
        delete it->item;
        m_cache.RemoveItem(it);
    }
    m_index.Clear();
    return 1;
}
