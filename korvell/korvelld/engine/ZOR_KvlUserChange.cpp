/*
 * Carries a change from snapshot to disk by swapping whole serialised copies in and out of the
 * live configuration. The constructor takes the change lock, then the user lock, and serialises
 * the state before the caller's edits. Save calls Show first with that old copy and, once the file
 * is written, with the new one. The first Show notes the run states in m_hiddenRuns, which the
 * second compares through RanMeanwhile. Save works once per object, since it gives up both locks.
 */
#include "engine/ZOR_KvlUserChange.h"
#include <map>
#include <memory>
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlUserConfigOwner.h"
#include "model/ZOR_KvlActionList.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorList.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "model/ZOR_KvlPeriodicJobs.h"

// The guard's own steps: its two locks are held by the members.
ZOR_KvlUserChange::ZOR_KvlUserChange(ZOR_KvlUserConfigOwner* owner) ZOR_NO_THREAD_SAFETY_ANALYSIS
    : m_owner(owner),
      m_changes(owner->ChangesLock()),
      m_lock(owner->UserLock()) {
    // Settled before the caller changes anything: without this copy Save cannot hide or undo the
    // change and takes its shorter path.
    m_copied = owner->GetUserConfig()->Serialize(&m_before) == 1;
    for (auto* it = owner->GetUserConfig()->GetMonitorList()->head; it; it = it->next)
        m_monitorsBefore.push_back(it->item->GetId());
}

// Looks up each id noted by the constructor in the list as it stands: with 3, 5 and 8 before and 3
// and 8 now, the result is 5. Call it only with the new configuration in place; against the old
// one no monitor would be missing.
std::vector<uint32_t> ZOR_KvlUserChange::GoneMonitors() {
    std::vector<uint32_t> gone;
    ZOR_KvlMonitorList* monitors = m_owner->GetUserConfig()->GetMonitorList();
    for (uint32_t id : m_monitorsBefore)
        if (!monitors->GetMonitor(id, nullptr)) gone.push_back(id);
    return gone;
}

int ZOR_KvlUserChange::Save(int result) ZOR_NO_THREAD_SAFETY_ANALYSIS {
    // Owning the change lock doubles as the mark of a change not yet saved; unlocking a lock that
    // is not owned would throw.
    if (!m_changes.owns_lock()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlUserChange::Save: the change was saved already");
        return 0;
    }
    if (!m_copied) {
        // Nothing to go back to: the change stays whatever the disk says.
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlUserChange::Save: no copy of the configuration to put back");
        m_lock.unlock();
        int saved = m_owner->WriteUserConfig();
        std::vector<uint32_t> gone;
        if (saved) {
            m_lock.lock();
            gone = GoneMonitors();
            m_lock.unlock();
        }
        m_changes.unlock();
        if (!gone.empty()) m_owner->DeleteGoneMonitorFiles(gone);
        return saved ? result : 0;
    }
    ZOR_KvlConfigUser* user = m_owner->GetUserConfig();
    ZOR_ConfigObj after("SyncConf");
    bool taken = user->Serialize(&after) == 1;
    // The ids as the change left them (a list cleared starts again at 0).
    m_nextIds = {user->GetMonitorList()->GetNextMonitorId(), user->GetPeriodicJobs()->GetNextJobId(),
                 user->GetActionList()->GetNextActionId()};
    // Until the change is on disk the others see the configuration as it was.
    bool hidden = Show(&m_before, false);
    // Only the user lock is released for the write. The change lock still keeps another change
    // from starting, but the engine can move job runs on, which the second Show has to carry over.
    m_lock.unlock();
    int saved = taken && hidden && m_owner->WriteUserConfigCopy(&after);
    m_lock.lock();
    if (saved && !Show(&after, true)) saved = 0;
    if (!saved)
        ZOR_REPORT(ZOR_LEVEL_WARNING, "The change was not saved: the user configuration is as it was before it.");
    // The ids are collected under the user lock and used after both locks are released, as
    // DeleteGoneMonitorFiles requires.
    std::vector<uint32_t> gone;
    if (saved) gone = GoneMonitors();
    m_lock.unlock();
    m_changes.unlock();
    if (!gone.empty()) m_owner->DeleteGoneMonitorFiles(gone);
    return saved ? result : 0;
}

bool ZOR_KvlUserChange::Show(ZOR_ConfigObj* obj, bool keepRuns) {
    ZOR_KvlConfigUser* user = m_owner->GetUserConfig();
    ZOR_KvlMonitorList* monitors = user->GetMonitorList();
    std::map<uint32_t, uint32_t> lastTasks;
    for (auto* it = monitors->head; it; it = it->next) lastTasks[it->item->GetId()] = it->item->GetLastTaskId();
    std::map<uint32_t, int> startNow;
    std::map<uint32_t, std::unique_ptr<ZOR_KvlPeriodicJob>> running;
    // Cloned so that the run state can still be read after Deserialize has replaced what the list
    // holds.
    for (auto* it = user->GetPeriodicJobs()->head; it; it = it->next) {
        startNow[it->item->GetJobId()] = it->item->GetStartNow();
        running[it->item->GetJobId()].reset(it->item->Clone());
    }
    uint32_t monitorsStatus = monitors->GetMonitorsStatus();

    if (!user->Deserialize(m_owner->GetProductConfig(), obj)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlUserChange::Show: cannot put the user configuration in place");
        return false;
    }
    for (auto* it = monitors->head; it; it = it->next) {
        auto found = lastTasks.find(it->item->GetId());
        if (found != lastTasks.end()) it->item->SetLastTaskId(found->second);
    }
    for (auto* it = user->GetPeriodicJobs()->head; it; it = it->next) {
        auto found = startNow.find(it->item->GetJobId());
        if (found != startNow.end()) it->item->SetStartNow(found->second);
        // A job hidden as not running with start time 1000 and now running with 1000 was moved on
        // meanwhile, so its present run wins; if the pair is unchanged, the run state in obj
        // stays.
        auto run = running.find(it->item->GetJobId());
        if (keepRuns && run != running.end() && run->second && RanMeanwhile(*run->second))
            it->item->KeepRunState(run->second.get());
        if (!keepRuns) m_hiddenRuns[it->item->GetJobId()] = {it->item->IsRunning(), it->item->GetAbsStartTime()};
    }
    // Applied in both directions: if the change left the next id at 8 where the old copy says 7, 8
    // holds even when the save fails.
    monitors->RaiseNextMonitorId(m_nextIds.monitor);
    user->GetPeriodicJobs()->KeepNextId(m_nextIds.job);
    user->GetActionList()->KeepNextId(m_nextIds.action);
    // The pages that watch the list see it change.
    monitors->SetMonitorsStatus(monitorsStatus + 1);
    return true;
}

// A job without a note counts as moved on, so its present run state is kept.
bool ZOR_KvlUserChange::RanMeanwhile(const ZOR_KvlPeriodicJob& shown) const {
    auto hidden = m_hiddenRuns.find(shown.GetJobId());
    return hidden == m_hiddenRuns.end() || hidden->second != std::make_pair(shown.IsRunning(), shown.GetAbsStartTime());
}
