// What a change of the user configuration (ZOR_KvlUserChange) needs of the
// server controller that owns the configuration: its two locks, the
// configurations and the writes of the file. Lock order: server/ZOR_KvlLockOrder.h.
#pragma once
#include <cstdint>
#include <vector>
#include "core/ZOR_CheckedMutex.h"
#include "core/ZOR_ScopedLock.h"
#include "core/ZOR_ThreadSafety.h"

class ZOR_ConfigObj;
class ZOR_IxoConfig;
class ZOR_KvlConfigUser;

class ZOR_KvlUserConfigOwner {
public:
    // The user-configuration lock: held while the configuration is read or
    // changed (ZOR_ScopedLock, or a ZOR_KvlUserChange).
    ZOR_RecursiveMutex& UserLock() ZOR_RETURN_CAPABILITY(m_userLock) { return m_userLock; }
    // One change of the user configuration at a time, from its start until
    // its file is written (or the change put back).
    ZOR_PlainMutex& ChangesLock() ZOR_RETURN_CAPABILITY(m_changeLock) { return m_changeLock; }
    virtual ZOR_IxoConfig* GetProductConfig() = 0;
    virtual ZOR_KvlConfigUser* GetUserConfig() ZOR_REQUIRES(m_userLock) = 0;
    // Writes the user configuration, copied under the user lock (the caller holds the change lock).
    virtual int WriteUserConfig() ZOR_REQUIRES(m_changeLock) = 0;
    // Writes copy, a serialised user configuration, as the configuration
    // file (the caller holds the change lock, not the user lock).
    virtual int WriteUserConfigCopy(ZOR_ConfigObj* copy) ZOR_REQUIRES(m_changeLock) = 0;
    // Removes the files of monitors a saved change took away (their state
    // files). The caller holds none of the locks.
    virtual void DeleteGoneMonitorFiles(const std::vector<uint32_t>& monitorIds) = 0;

protected:
    ~ZOR_KvlUserConfigOwner() = default;

private:
    ZOR_RecursiveMutex m_userLock;
    ZOR_PlainMutex m_changeLock;
};
