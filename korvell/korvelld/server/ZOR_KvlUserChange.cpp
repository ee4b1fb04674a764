/*
 * Guards one edit of the user configuration: the constructor takes both locks and a serialized
 * copy, the caller edits, and Save writes the file or puts the copy back. Only Save does either;
 * destroying the object without it merely releases the locks.
 */
#include "server/ZOR_KvlUserChange.h"
#include <map>
#include "core/ZOR_Report.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorList.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "model/ZOR_KvlPeriodicJobs.h"
#include "server/ZOR_KorvellCtrl.h"

// Members are initialised in declaration order, so the change lock is taken before the user lock,
// as the lock order demands, and the copy is made under both.
ZOR_KvlUserChange::ZOR_KvlUserChange(ZOR_KorvellCtrl* controller)
    : m_controller(controller), m_changes(controller->LockChanges()), m_lock(controller->LockUser()) {
    m_copied = controller->GetUserConfig()->Serialize(&m_before) == 1;
}

int ZOR_KvlUserChange::Save(int result) {
    // Save gives up the change lock at its end, so not owning it marks a second call.
    if (!m_changes.owns_lock()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlUserChange::Save: the change was saved already");
        return 0;
    }
    m_lock.unlock();
    int saved = m_controller->WriteUserConfig();
    if (!saved) {
        // No other change ran meanwhile: the change lock is still held.
        m_lock.lock();
        if (m_copied) Restore();
        else ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlUserChange::Save: no copy of the configuration to put back");
        m_lock.unlock();
    }
    m_changes.unlock();
    return saved ? result : 0;
}

void ZOR_KvlUserChange::Restore() {
    ZOR_KvlConfigUser* user = m_controller->GetUserConfig();
    ZOR_KvlMonitorList* monitors = user->GetMonitorList();
    // Live values are collected now, not taken from the copy, because tasks may have started
    // since. If the copy says 7 and the monitor is at 9, 9 is kept; a monitor the change had
    // removed comes back with the copy's value.
    std::map<uint32_t, uint32_t> lastTasks;
    for (auto* it = monitors->head; it; it = it->next) lastTasks[it->item->GetId()] = it->item->GetLastTaskId();
    std::map<uint32_t, int> startNow;
    for (auto* it = user->GetPeriodicJobs()->head; it; it = it->next)
        startNow[it->item->GetJobId()] = it->item->GetStartNow();
    // Read before Deserialize so that the number set at the end is one above the current one, 5
    // becoming 6.
    uint32_t monitorsStatus = monitors->GetMonitorsStatus();

    if (!user->Deserialize(m_controller->GetProductConfig(), &m_before)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlUserChange::Restore: cannot put the user configuration back");
        return;
    }
    for (auto* it = monitors->head; it; it = it->next) {
        auto found = lastTasks.find(it->item->GetId());
        if (found != lastTasks.end()) it->item->SetLastTaskId(found->second);
    }
    for (auto* it = user->GetPeriodicJobs()->head; it; it = it->next) {
        auto found = startNow.find(it->item->GetJobId());
        if (found != startNow.end()) it->item->SetStartNow(found->second);
    }
    // The pages that watch the list see it change back.
    monitors->SetMonitorsStatus(monitorsStatus + 1);
    ZOR_REPORT(ZOR_LEVEL_WARNING, "The change was not saved: the user configuration is as it was before it.");
}
