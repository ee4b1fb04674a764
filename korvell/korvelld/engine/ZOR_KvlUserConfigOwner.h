// What a change of the user configuration (ZOR_KvlUserChange) needs of the
// server controller that owns the configuration: its two locks, the
// configurations and the writes of the file. Lock order: server/ZOR_KvlLockOrder.h.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

class ZOR_ConfigObj;
class ZOR_IxoConfig;
class ZOR_KvlConfigUser;

class ZOR_KvlUserConfigOwner {
public:
    // The user-configuration lock.
    [[nodiscard]] virtual std::unique_lock<std::recursive_mutex> LockUser() = 0;
    // One change of the user configuration at a time, from its start until
    // its file is written (or the change put back).
    [[nodiscard]] virtual std::unique_lock<std::mutex> LockChanges() = 0;
    virtual ZOR_IxoConfig* GetProductConfig() = 0;
    virtual ZOR_KvlConfigUser* GetUserConfig() = 0;
    // Writes the user configuration, copied under the user lock (the caller holds LockChanges).
    virtual int WriteUserConfig() = 0;
    // Writes copy, a serialised user configuration, as the configuration
    // file (the caller holds LockChanges, not the user lock).
    virtual int WriteUserConfigCopy(ZOR_ConfigObj* copy) = 0;
    // Removes the files of monitors a saved change took away (their state
    // files). The caller holds none of the locks.
    virtual void DeleteGoneMonitorFiles(const std::vector<uint32_t>& monitorIds) = 0;

protected:
    ~ZOR_KvlUserConfigOwner() = default;
};
