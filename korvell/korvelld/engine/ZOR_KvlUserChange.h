// One change of the shared user configuration by a command or a page: holds
// the change lock from before the change until its file is written, and the
// user-configuration lock while the change is made, with a copy of the
// configuration as it was. Save takes a copy of the changed configuration
// and puts the one from before back, so that the others (feeds, sessions,
// the command port, the engine) go on with what is on disk; it writes the
// copy outside the user lock and shows it to them only once it is on disk.
// A save that fails leaves the configuration as it was. Files beside the
// configuration (the state files of monitors it took away) go only once it
// is on disk. After Save the change holds no lock.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_ThreadSafety.h"
#include "engine/ZOR_KvlUserConfigOwner.h"

class ZOR_KvlPeriodicJob;

class ZOR_SCOPED_CAPABILITY ZOR_KvlUserChange {
public:
    explicit ZOR_KvlUserChange(ZOR_KvlUserConfigOwner* owner) ZOR_ACQUIRE(owner->ChangesLock(), owner->UserLock());
    // A change that was not saved gives its locks back unsaved.
    ~ZOR_KvlUserChange() ZOR_RELEASE() = default;
    ZOR_KvlUserChange(const ZOR_KvlUserChange&) = delete;
    ZOR_KvlUserChange& operator=(const ZOR_KvlUserChange&) = delete;

    // Writes the configuration file: result when it is on disk and shown to
    // the others; else 0 with the configuration as it was before the change.
    [[nodiscard]] int Save(int result = 1);

private:
    // The configuration of obj in place (the caller holds the user lock);
    // what only runs in the server (the monitors' last tasks, the periodic
    // jobs' start requests and, with keepRuns, the runs the engine made
    // meanwhile) stays as it is. Without keepRuns the run state shown is
    // noted: a job whose run state is still that one kept the change's own.
    bool Show(ZOR_ConfigObj* obj, bool keepRuns) ZOR_REQUIRES(m_owner->UserLock());
    // True when the engine moved the job's run on since the change was hidden.
    bool RanMeanwhile(const ZOR_KvlPeriodicJob& shown) const;
    // The monitors of before that the configuration shown no longer holds.
    std::vector<uint32_t> GoneMonitors() ZOR_REQUIRES(m_owner->UserLock());

    ZOR_KvlUserConfigOwner* m_owner;
    std::unique_lock<ZOR_PlainMutex> m_changes;
    std::unique_lock<ZOR_RecursiveMutex> m_lock;
    ZOR_ConfigObj m_before{"UserConfig"};
    bool m_copied = false;
    std::vector<uint32_t> m_monitorsBefore;
    // The next ids of the changed lists, which a configuration put in place
    // keeps (no id is given twice).
    struct NextIds {
        uint32_t monitor = 0;
        uint32_t job = 0;
        uint32_t action = 0;
    } m_nextIds;
    // Each job's Running flag and start time as the hiding show left them.
    std::map<uint32_t, std::pair<int, uint64_t>> m_hiddenRuns;
};
