// What the task manager needs of the server controller that owns it.
#pragma once

class ZOR_KvlJobSink;
class ZOR_KvlReportManager;

class ZOR_KvlTaskOwner {
public:
    virtual ~ZOR_KvlTaskOwner() = default;
    // Asked at each job completion; NULL stores no report / runs no action.
    virtual ZOR_KvlReportManager* GetReportManager() = 0;
    virtual ZOR_KvlJobSink* GetJobSink() = 0;
    // Serialise the shared user configuration with the front ends; the lock
    // order is in server/ZOR_KvlLockOrder.h.
    virtual void LockUserConfig() {}
    virtual void UnlockUserConfig() {}
};
