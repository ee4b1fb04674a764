/*
 * Carries one user's settings, monitors, periodic jobs and actions between the configuration file,
 * client copies and memory. LoadConfig reads the file through Deserialize, then separates shared
 * ids and names, mends stored rules and saves again if anything changed. Jobs refer to monitors by
 * name, not by id, so deleting, renaming or replacing monitors must go through the methods here
 * that adjust the jobs as well. Clone and SetConfig also use Serialize and Deserialize, so copying
 * can create a reports folder or lead to a save.
 */
#include "model/ZOR_KvlConfigUser.h"
#include <unistd.h>
#include <algorithm>
#include <memory>
#include <new>
#include <set>
#include "base/libixo.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "model/ZOR_KvlStoredRules.h"
#include "os/ZOR_Path.h"
#include "settings/ZOR_IxoConfig.h"
#include "text/ZOR_ShownName.h"

namespace {

constexpr size_t kMaxReportsDir = 4095;
constexpr const char* kNextMonitorId = "NextMonitorId";
constexpr const char* kNextJobId = "NextJobId";
constexpr const char* kNextActionId = "NextActionId";
// Only the owner may list, enter or write the folder.
constexpr uint32_t kReportsDirMode = 0700;

}  // namespace

ZOR_KvlConfigUser::ZOR_KvlConfigUser(ZOR_IxoConfig* productConfig) : ZOR_IxoConfigUser(productConfig) {
    // The object counts as invalid until the last line has checked all three lists.
    m_valid = 0;
    SetServerControlPort(ZOR_GetServerControlPort(ZOR_PRODUCT_KORVELL_SERVER));
    SetServerUserName(kInitialLogin);
    SetServerPassword(kInitialLogin);
    m_valid = (m_monitorList.IsValid() && m_periodicJobs.IsValid() && m_actionList.IsValid()) ? 1 : 0;
}

void ZOR_KvlConfigUser::SetReportsDir(const char* dir) {
    m_reportsDir = dir ? dir : "";
    if (m_reportsDir.size() > kMaxReportsDir) m_reportsDir.resize(kMaxReportsDir);
}

int ZOR_KvlConfigUser::GetDefaultAdvancedOptions(tagZOR_ADVANCED_OPTION*, uint32_t, uint32_t*) { return 1; }

// Accepts a file of any version as it stands and asks for no resave.
int ZOR_KvlConfigUser::FixConfigVersion(const char*, ZOR_ConfigObj*, int* resave) {
    if (resave) *resave = 0;
    return 1;
}

int ZOR_KvlConfigUser::ValidateVersionChange(ZOR_IxoConfig*) { return 1; }

namespace {

// A reports folder this user can write into, made when missing.
bool UsableReportsDir(const std::string& dir) {
    // UseDefaultReportsDir passes an empty path when there is no root folder to build on, which
    // has to count as unusable.
    if (dir.empty()) return false;
    if (!ZOR_IsPathExists(dir.c_str())) return ZOR_CreateDirectoryTree(dir, kReportsDirMode);
    // Creating files in a folder needs both write and search permission, so both are asked for.
    return access(dir.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

int ZOR_KvlConfigUser::UseDefaultReportsDir(ZOR_IxoConfig* productConfig) {
    ZOR_IxoConfig* config = productConfig ? productConfig : GetProductConfig();
    std::string root = config ? config->GetRootDir() : "";
    std::string dir = root.empty() ? std::string() : ZOR_JoinPath(root, "reports");
    if (UsableReportsDir(dir)) {
        SetReportsDir(dir.c_str());
        return 1;
    }
    // A user other than SYSTEM who may not write into the product's root folder
    // keeps the reports in his own configuration folder.
    std::string own = *GetConfigFileName() ? ZOR_JoinPath(ZOR_GetDirName(GetConfigFileName()), "reports") : "";
    // The fallback is tried only after the product's folder has failed, and SYSTEM never gets it:
    // for that user the call fails instead.
    if (!IsSystem() && UsableReportsDir(own)) {
        SetReportsDir(own.c_str());
        return 1;
    }
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create reports directory - %s",
               ZOR_ShownName(dir.empty() ? "reports" : dir).c_str());
    return 0;
}

int ZOR_KvlConfigUser::InitDefConfig() {
    ZOR_IxoConfig* config = GetProductConfig();
    if (!config) return 0;
    // Replaces the port that the constructor had set with the one of the product configuration.
    SetServerControlPort(config->GetControlPort());
    SetWebAccessPort(config->GetWebAccessPort());
    if (!InitDefaultAdvancedOptions()) return 0;
    // Missing module files leave the register empty; the next start builds it again.
    if (!InitDefaultPlugins()) ZOR_REPORT(ZOR_LEVEL_INFO, "Cannot init default plugins");
    if (!UseDefaultReportsDir(config)) return 0;
    m_monitorList.SetStateDirectory(GetDataDirectory());
    return 1;
}

int ZOR_KvlConfigUser::LoadConfig(ZOR_IxoConfig* productConfig) {
    // Set ahead of Deserialize, so the list already knows its folder while the monitors are read.
    m_monitorList.SetStateDirectory(GetDataDirectory());
    ZOR_ConfigObj obj("SyncConf");
    uint32_t err = 0;
    if (!LoadConfigObj(&obj, &err)) {
        ZOR_REPORT(ZOR_LEVEL_INFO, "Error (%" PRIu32 ") loading user config file - %s", err,
                   ZOR_ShownName(GetConfigFileName()).c_str());
        return 0;
    }
    if (!Deserialize(productConfig, &obj)) return 0;
    // Done here and not in Deserialize, so copies made by SetConfig or Clone do not pass through
    // it.
    m_periodicJobs.ClearRunning();
    // The counts are only added up to learn whether anything changed, so all repairs share one
    // save. Mend comes last and sees the lists after ids and names have been separated.
    uint32_t moved = m_monitorList.SeparateSharedIds();
    moved += m_monitorList.SeparateSharedNames();
    moved += m_periodicJobs.SeparateSharedIds();
    moved += m_actionList.SeparateSharedIds();
    // What no route would take is mended as the ids are.
    moved += ZOR_KvlStoredRules::Mend(Parts(), productConfig);
    // A failed save is reported but does not fail the load: the repaired configuration in memory
    // is usable, and the next load repairs the file's contents again.
    if (moved && !SaveConfig())
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to save user configuration file - %s",
                   ZOR_ShownName(GetConfigFileName()).c_str());
    return 1;
}

int ZOR_KvlConfigUser::SaveConfig() {
    // During the base class's part of Deserialize the lists are not read yet, and a save would
    // overwrite the file with incomplete contents. The request is noted instead, and Deserialize
    // carries it out at its end.
    if (m_reading) {
        m_savePending = true;
        return 1;
    }
    // A configuration without a file name lives in memory only, so there is nothing to write and
    // the call succeeds.
    if (!*GetConfigFileName()) return 1;
    ZOR_ConfigObj obj("SyncConf");
    if (!Serialize(&obj)) return 0;
    return obj.Save(GetConfigFileName(), ZOR_GetDck()) ? 1 : 0;
}

int ZOR_KvlConfigUser::Serialize(ZOR_ConfigObj* obj) {
    if (!obj || !ZOR_IxoConfigUser::Serialize(obj)) return 0;
    obj->AddField("ReportsDir", m_reportsDir.c_str(), 0);
    // The next ids are stored because the lists alone do not show them: if job 5 was the highest
    // and is deleted, the remaining jobs would suggest 5 again, while the stored 6 prevents its
    // reuse.
    obj->AddField(kNextMonitorId, m_monitorList.GetNextMonitorId(), 0);
    obj->AddField(kNextJobId, m_periodicJobs.GetNextJobId(), 0);
    obj->AddField(kNextActionId, m_actionList.GetNextActionId(), 0);
    ZOR_ConfigObj* child = obj->AddConfigObj("MonitorList");
    if (!child || !m_monitorList.Serialize(child)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot serialize monitor list");
        return 0;
    }
    child = obj->AddConfigObj("PeriodicJobs");
    if (!child || !m_periodicJobs.Serialize(child)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot serialize periodic jobs");
        return 0;
    }
    child = obj->AddConfigObj("ActionList");
    if (!child || !m_actionList.Serialize(child)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot serialize actions");
        return 0;
    }
    return 1;
}

int ZOR_KvlConfigUser::Deserialize(ZOR_IxoConfig* productConfig, ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    m_reading = true;
    m_savePending = false;
    int baseRead = ZOR_IxoConfigUser::Deserialize(obj);
    // The pending request is copied before the flags are reset, since the early return below must
    // leave both of them cleared.
    bool save = m_savePending;
    m_reading = false;
    m_savePending = false;
    // A refused object leaves the reports folder as it was.
    if (!baseRead) return 0;

    std::string dir;
    obj->GetField("ReportsDir", &dir);
    SetReportsDir(dir.c_str());
    // An absent field and a folder that no longer exists are treated alike: the default folder is
    // used and the file is saved with it.
    if (m_reportsDir.empty() || !ZOR_IsPathExists(m_reportsDir.c_str())) {
        if (!UseDefaultReportsDir(productConfig)) return 0;
        save = true;
    }

    ZOR_ConfigObj* child = nullptr;
    // A configuration without this object passes and leaves the list as it is. An object that
    // cannot be read refuses everything when m_whole is set; otherwise only this list is emptied
    // and reading goes on. Jobs and actions follow the same pattern.
    if (obj->GetField("MonitorList", &child) && child && !m_monitorList.Deserialize(child)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot deserialize monitor list");
        if (m_whole) return 0;
        m_monitorList.ClearAll();
    }
    // An older file without it: the list's next id lies above the highest read.
    uint32_t nextMonitorId = 0;
    if (obj->GetField(kNextMonitorId, &nextMonitorId)) m_monitorList.RaiseNextMonitorId(nextMonitorId);
    child = nullptr;
    if (obj->GetField("PeriodicJobs", &child) && child && !m_periodicJobs.Deserialize(child)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot deserialize periodic jobs");
        if (m_whole) return 0;
        m_periodicJobs.ClearAll();
    }
    uint32_t nextId = 0;
    if (obj->GetField(kNextJobId, &nextId)) m_periodicJobs.KeepNextId(nextId);
    child = nullptr;
    if (obj->GetField("ActionList", &child) && child && !m_actionList.Deserialize(child)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot deserialize actions");
        if (m_whole) return 0;
        m_actionList.ClearAll();
    }
    nextId = 0;
    // Must follow the reading of the list, because both DeserializeList and the ClearAll above
    // restart the ids and would undo an earlier raise.
    if (obj->GetField(kNextActionId, &nextId)) m_actionList.KeepNextId(nextId);

    // A file written by another version is saved again even if nothing else changed.
    if (std::string(GetSavedProductVersion()) != ZOR_IXO_VERSION) save = true;
    // The reasons gathered above lead to a single save, whose result becomes the result of the
    // whole read.
    return save ? SaveConfig() : 1;
}

// Strict form of Deserialize, in which one unreadable list refuses the object. Members read before
// the refusal have already changed, so after a 0 this configuration is a mixture and is not to be
// used.
int ZOR_KvlConfigUser::DeserializeWhole(ZOR_IxoConfig* productConfig, ZOR_ConfigObj* obj) {
    m_whole = true;
    int read = Deserialize(productConfig, obj);
    m_whole = false;
    return read;
}

namespace {

// The names of a job that the stored job held name stored monitors: each
// follows its monitor by id (a rename, a swap or a chain of renames) and
// leaves with a monitor left out. A name the client put in itself stays as it
// is. Each name is listed once.
void FollowStoredMonitors(ZOR_KvlPeriodicJob* job, ZOR_KvlPeriodicJob* storedJob, ZOR_KvlMonitorList* storedList,
                          ZOR_KvlMonitorList* list) {
    ZOR_ConfigObj* names = job->GetMonitors();
    // The new names are gathered in a separate list, so a swap works in one pass: with monitors A
    // and B exchanging names, A becomes B and B becomes A, and neither step sees the other's
    // result.
    std::vector<std::string> now;
    std::set<std::string> moved;
    bool changed = false;
    for (ZOR_Field* f = names->GetFieldList()->GetHead(); f; f = f->next) {
        std::string name = f->GetName() ? f->GetName() : "";
        ZOR_KvlMonitor* was = nullptr;
        ZOR_KvlMonitor* is = nullptr;
        std::string follows = name;
        // Only a name that the stored job held and that names a stored monitor is followed. For a
        // new job storedJob is null, so its names stay as the client wrote them.
        if (storedJob && storedJob->GetMonitors()->IsFieldExists(name.c_str()) &&
            storedList->GetMonitor(name.c_str(), &was)) {
            // The monitor's id is gone from the new list, so its name is dropped from the job.
            if (!list->GetMonitor(was->GetId(), &is)) {
                changed = true;
                continue;
            }
            follows = is->GetName();
        }
        // Suppose A was renamed to B and the client also added B to the job: A turns into B, and
        // the second B is dropped because moved holds it. A client's own X, X is not in moved, so
        // both stay.
        bool listed = std::find(now.begin(), now.end(), follows) != now.end();
        // A name the client listed twice itself stays twice, for the check to refuse.
        if (listed && (follows != name || moved.count(follows))) {
            changed = true;
            continue;
        }
        if (follows != name) {
            changed = true;
            moved.insert(follows);
        }
        now.push_back(follows);
    }
    if (!changed) return;
    // Rewriting waits until here because the loop above walks these same fields.
    names->Clear();
    for (const std::string& name : now) names->AddField(name.c_str(), "");
}

}  // namespace

// Prepares a configuration received from a client to replace the stored one. The ids must be
// settled first, since the update status, the list of gone monitors and the jobs' names are all
// matched by id afterwards.
void ZOR_KvlConfigUser::KeepServerOwn(ZOR_KvlConfigUser* stored, std::vector<uint32_t>* gone) {
    if (!stored) return;
    m_monitorList.KeepIdsOf(stored->m_monitorList);
    m_periodicJobs.KeepIdsOf(stored->m_periodicJobs);
    m_actionList.KeepIdsOf(stored->m_actionList);
    for (auto* it = m_monitorList.head; it; it = it->next) {
        ZOR_KvlMonitor* before = nullptr;
        // A monitor the stored list does not know is new, and KeepUpdateStatus receives null for
        // it.
        if (!stored->m_monitorList.GetMonitor(it->id, &before)) before = nullptr;
        it->item->KeepUpdateStatus(before);
    }
    // The caller may pass null if it has no use for the ids of stored monitors that the new list
    // leaves out.
    if (gone)
        for (auto* it = stored->m_monitorList.head; it; it = it->next)
            if (!m_monitorList.FindById(it->id)) gone->push_back(it->id);
    for (auto* job = m_periodicJobs.head; job; job = job->next) {
        ZOR_KvlPeriodicJob* storedJob = nullptr;
        if (!stored->m_periodicJobs.GetJob(job->item->GetJobId(), &storedJob)) storedJob = nullptr;
        FollowStoredMonitors(job->item, storedJob, &stored->m_monitorList, &m_monitorList);
    }
}

int ZOR_KvlConfigUser::DeleteMonitor(uint32_t monitorId) {
    ZOR_KvlMonitor* monitor = nullptr;
    if (!m_monitorList.GetMonitor(monitorId, &monitor)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid monitor ID - %" PRIu32, monitorId);
        return 0;
    }
    // The name is copied because the monitor is deleted before the jobs are told which name to
    // drop.
    std::string name = monitor->GetName();
    if (!m_monitorList.DeleteMonitor(monitorId)) return 0;
    m_periodicJobs.RemoveMonitor(name.c_str());
    return 1;
}

int ZOR_KvlConfigUser::RenameMonitor(const char* oldName, const char* newName) {
    // The jobs are touched only once the list has accepted the new name, so a refused rename
    // changes nothing in them.
    if (!m_monitorList.RenameMonitor(oldName, newName)) return 0;
    // The jobs that ran it run it under its new name.
    m_periodicJobs.RenameMonitor(oldName, newName);
    return 1;
}

int ZOR_KvlConfigUser::DeleteAllMonitors() {
    // Emptied first so that no job keeps naming a deleted monitor; the jobs themselves stay in
    // their list.
    for (auto* it = m_periodicJobs.head; it; it = it->next) it->item->ClearAll();
    return m_monitorList.DeleteAll();
}

ZOR_KvlConfigUser* ZOR_KvlConfigUser::Clone(ZOR_IxoConfig* productConfig) {
    std::unique_ptr<ZOR_KvlConfigUser> copy(new (std::nothrow) ZOR_KvlConfigUser(productConfig));
    if (!copy || !copy->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create ZOR_KvlConfigUser");
        return nullptr;
    }
    // If this fails, the unique_ptr frees the half-filled copy.
    if (!copy->SetConfig(productConfig, this)) return nullptr;
    return copy.release();
}

ZOR_KvlConfigParts ZOR_KvlConfigUser::Parts() {
    // The lists are handed over as pointers, so changes made through them reach this configuration
    // and the parts must not outlive it. The reports folder is a copy: a later SetReportsDir does
    // not show in parts taken earlier.
    return {this, m_reportsDir, &m_monitorList, &m_periodicJobs, &m_actionList};
}

int ZOR_KvlConfigUser::SetConfig(ZOR_IxoConfig* productConfig, ZOR_KvlConfigUser* src) {
    if (!src) return 0;
    // Without this, the configuration would be read back over itself, with the folder checks and
    // possible save that Deserialize brings.
    if (src == this) return 1;
    ZOR_ConfigObj obj("UserConfig");
    if (!src->Serialize(&obj)) return 0;
    return Deserialize(productConfig, &obj);
}
