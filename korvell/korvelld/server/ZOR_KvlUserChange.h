// One change of the shared user configuration by a command or a page: holds
// the change lock from before the change until its file is written, and the
// user-configuration lock while the change is made, with a copy of the
// configuration as it was. Save writes the file outside the user lock (the
// feeds and the engine go on meanwhile) before the caller answers; a save
// that fails puts the configuration back, so nothing the user was told had
// failed stays. After Save the change holds no lock.
#pragma once
#include <mutex>
#include "config/ZOR_ConfigObj.h"

class ZOR_KorvellCtrl;

class ZOR_KvlUserChange {
public:
    explicit ZOR_KvlUserChange(ZOR_KorvellCtrl* controller);
    ZOR_KvlUserChange(const ZOR_KvlUserChange&) = delete;
    ZOR_KvlUserChange& operator=(const ZOR_KvlUserChange&) = delete;

    // Writes the configuration file: result when it is on disk; else 0 with
    // the configuration as it was before the change.
    [[nodiscard]] int Save(int result = 1);

private:
    // The copy back in place; what only runs in the server (the monitors'
    // last tasks, the periodic jobs' start requests) stays as it is.
    void Restore();

    ZOR_KorvellCtrl* m_controller;
    std::unique_lock<std::mutex> m_changes;
    std::unique_lock<std::recursive_mutex> m_lock;
    ZOR_ConfigObj m_before{"UserConfig"};
    bool m_copied = false;
};
