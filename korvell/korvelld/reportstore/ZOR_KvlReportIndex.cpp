/*
 * Keeps the list of stored reports in step with its index file and can make it again from the
 * report files. Load picks one of three paths: read the file, rebuild because it is missing, or
 * set it aside and rebuild because it is unreadable. All of them start from Clear and end with
 * m_nextReportId ready for the next AddReport. Entries are heap objects that the list only points
 * to, so they are deleted here whenever their item goes.
 */
#include "reportstore/ZOR_KvlReportIndex.h"
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "model/ZOR_KvlConfigUser.h"
#include "os/ZOR_KeepAside.h"
#include "os/ZOR_Path.h"
#include "report/ZOR_KvlReport.h"
#include "text/ZOR_ShownName.h"

ZOR_KvlReportIndex::ZOR_KvlReportIndex(ZOR_KvlConfigUser* user) : m_user(user) {}

ZOR_KvlReportIndex::~ZOR_KvlReportIndex() { Clear(); }

std::string ZOR_KvlReportIndex::GetIndexPath() const {
    return ZOR_JoinPath(m_user ? m_user->GetReportsDir() : "", kFileName);
}

// Every path returns 1: a lost or unreadable index costs a rebuild and log entries, not the start
// of the report store.
int ZOR_KvlReportIndex::Load() {
    Clear();
    std::string path = GetIndexPath();
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as present and takes the unreadable
    // path. Errors other than ENOENT go that way too.
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return LoadMissing();
    ZOR_ConfigObj obj("KvlReportIndex");
    uint32_t err = 0;
    if (obj.Load(path.c_str(), ZOR_GetDck(), &err) && Deserialize(&obj)) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReportIndex::Load: cannot load report index - %s (ERR:%lu)",
               ZOR_ShownName(path).c_str(), static_cast<unsigned long>(err));
    // One damaged file must not take the reports down: keep it, and make the
    // index again from the report files beside it.
    std::string kept = ZOR_KeepAside(path, &err);
    if (kept.empty())
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReportIndex::Load: cannot keep the unreadable report index %s (ERR:%lu)",
                   ZOR_ShownName(path).c_str(), static_cast<unsigned long>(err));
    else
        ZOR_REPORT(ZOR_LEVEL_WARNING, "ZOR_KvlReportIndex::Load: unreadable report index kept as %s",
                   ZOR_ShownName(kept).c_str());
    uint32_t found = Rebuild();
    ZOR_REPORT(ZOR_LEVEL_WARNING, "ZOR_KvlReportIndex::Load: report index made again from %lu report files of %s",
               static_cast<unsigned long>(found), m_user ? m_user->GetReportsDir() : "");
    // Saved only when the old file was moved aside; otherwise Save would write to the path where
    // the unreadable file still lies.
    if (!kept.empty()) Save();
    return 1;
}

// No index, but report files beside it: they are listed again, so that none
// is lost and no new report takes an id of theirs.
int ZOR_KvlReportIndex::LoadMissing() {
    uint32_t seen = 0;
    uint32_t found = Rebuild(&seen);
    // No report files at all is the normal first start, so there is no warning and no index file
    // is written.
    if (!seen) return 1;
    ZOR_REPORT(ZOR_LEVEL_WARNING,
               "ZOR_KvlReportIndex::Load: report index missing - %s: made again from %lu of %lu report files",
               ZOR_ShownName(GetIndexPath()).c_str(), static_cast<unsigned long>(found),
               static_cast<unsigned long>(seen));
    if (found) Save();
    return 1;
}

// The report files "report_<id>.qzr" of the reports folder, by id; those that
// cannot be loaded are left out (and left where they are). *seen counts them all.
uint32_t ZOR_KvlReportIndex::Rebuild(uint32_t* seen) {
    Clear();
    std::map<uint32_t, std::string> files;
    std::error_code ec;
    // With the error code overload, a folder that cannot be opened yields an empty walk instead of
    // an exception, and the index stays empty.
    for (const auto& entry : std::filesystem::directory_iterator(m_user ? m_user->GetReportsDir() : "", ec)) {
        std::string name = entry.path().filename().string();
        unsigned long id = 0;
        int used = 0;
        // %n stores how many characters were matched, which rejects names with a tail.
        // "report_000012.qzr" gives id 12 and used 17, its full length; with ".bak" added the
        // length is 21 and it is skipped. In "report_12.txt" the number still matches, but used
        // stays 0.
        if (sscanf(name.c_str(), "report_%lu.qzr%n", &id, &used) != 1 || size_t(used) != name.size() ||
            id >= ZOR_INVALID_ID || !entry.is_regular_file(ec))
            continue;
        // The map sorts by id, which keeps the list oldest first whatever order the folder
        // returns. Names that differ only in leading zeros share an id, and the last one met
        // stays.
        files[uint32_t(id)] = entry.path().string();
    }
    if (seen) *seen = uint32_t(files.size());
    uint32_t found = 0;
    for (const auto& [id, path] : files) {
        ZOR_KvlReport report;
        if (!report.Load(path.c_str())) continue;
        // AddReport takes its id from m_nextReportId, so setting it first gives the entry the id
        // of its file. If files 3 and 7 both load, the next id ends at 8. The job is unknown here,
        // hence job id 0.
        m_nextReportId = id;
        if (AddReport(&report, 0, path.c_str(), nullptr)) ++found;
    }
    return found;
}

int ZOR_KvlReportIndex::Save() {
    ZOR_ConfigObj obj("KvlReportIndex");
    if (!Serialize(&obj)) return 0;
    std::string path = GetIndexPath();
    uint32_t err = 0;
    if (!obj.Save(path.c_str(), ZOR_GetDck(), &err)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReportIndex::Save: cannot save report index - %s (ERR:%lu)",
                   ZOR_ShownName(path).c_str(), static_cast<unsigned long>(err));
        return 0;
    }
    return 1;
}

int ZOR_KvlReportIndex::AddReport(ZOR_KvlReport* report, uint32_t jobId, const char* fileName, uint32_t* reportId) {
    ZOR_KvlReportInfo* info = new (std::nothrow) ZOR_KvlReportInfo();
    if (!info || !report) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReportIndex::AddReport: Cannot create report info object");
        delete info;
        return 0;
    }
    info->ReportId = m_nextReportId;
    info->JobId = jobId;
    info->FileName = fileName ? fileName : "";
    info->ReportStatus = ZOR_KvlReportInfo::kStored;
    info->TotalChanges = report->GetChangeCount();
    info->FailedTasks = report->GetFailedTaskCount();
    // These cuts match the widths that ZOR_KvlReportInfo::Deserialize applies, so an entry reads
    // back with the same texts.
    info->Date = std::string(report->GetDate()).substr(0, 63);
    info->Time = std::string(report->GetTime()).substr(0, 63);
    info->ReportTitle = std::string(report->GetReportTitle()).substr(0, 255);
    info->HostName = std::string(report->GetHostName()).substr(0, 255);
    info->UserName = std::string(report->GetUserName()).substr(0, 255);
    info->Label = std::string(report->GetLabel()).substr(0, 255);
    if (!AddItemToTail(info, info->ReportId)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReportIndex::AddReport: Cannot create report info object");
        delete info;
        return 0;
    }
    if (reportId) *reportId = info->ReportId;
    // Advanced only after the entry is in the list, so a failed add uses up no id.
    ++m_nextReportId;
    return 1;
}

// Removes the entry only; the report file and the cached report are the manager's to remove. The
// entry must be deleted before RemoveItem, while the item that points to it is still there.
// m_nextReportId is not lowered.
int ZOR_KvlReportIndex::DeleteReport(uint32_t reportId) {
    Item* it = FindById(reportId);
    if (!it) return 0;
    delete it->item;
    RemoveItem(it);
    return 1;
}

ZOR_KvlReportInfo* ZOR_KvlReportIndex::GetInfo(uint32_t reportId) const {
    Item* it = FindById(reportId);
    return it ? it->item : nullptr;
}

// The entries are deleted before the base Clear drops the items that lead to them. Numbering falls
// back to 0, so a caller that keeps report files must load again or have their ids skipped.
int ZOR_KvlReportIndex::Clear() {
    for (Item* it = head; it; it = it->next) delete it->item;
    ZOR_List<ZOR_KvlReportInfo*>::Clear();
    m_nextReportId = 0;
    return 1;
}

// Each entry becomes a child object named by its id. A failure gives 0 and leaves obj partly
// filled, and Save then writes nothing.
int ZOR_KvlReportIndex::Serialize(ZOR_ConfigObj* obj) {
    for (Item* it = head; it; it = it->next) {
        if (it->item->IsInMemory()) continue;  // it has no file
        ZOR_ConfigObj* child = obj->AddConfigObj(std::to_string(it->item->ReportId).c_str());
        if (!child) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create report info config object");
            return 0;
        }
        if (!it->item->Serialize(child)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot serialize report info object");
            return 0;
        }
    }
    return 1;
}

int ZOR_KvlReportIndex::Deserialize(ZOR_ConfigObj* obj) {
    Clear();
    for (ZOR_Field* f = obj->GetFieldList()->GetHead(); f; f = f->next) {
        // The cast to ZOR_ConfigObj below holds only for fields of the object kind; others are
        // ignored.
        if (f->GetKind() != ZOR_FIELD_OBJECT) continue;
        ZOR_KvlReportInfo* info = new (std::nothrow) ZOR_KvlReportInfo();
        if (!info) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlReportIndex::Deserialize: cannot create report info object");
            return 0;
        }
        // An id that occurs twice fails the whole read, as FindById and deletion need unique ids.
        // Entries without an id keep 0, so two of them also clash. Load then rebuilds from the
        // files, and Rebuild clears what was read so far.
        if (!info->Deserialize(static_cast<ZOR_ConfigObj*>(f)) || FindById(info->ReportId) ||
            !AddItemToTail(info, info->ReportId)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot deserialize report info to the report index");
            delete info;
            return 0;
        }
        // Leaves the next id one above the highest listed, in whatever order they come: 4, 9, 7
        // gives 5, 10, 10.
        if (info->ReportId >= m_nextReportId) m_nextReportId = info->ReportId + 1;
    }
    return 1;
}
