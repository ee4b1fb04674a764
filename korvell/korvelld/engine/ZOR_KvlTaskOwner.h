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
    // Serialise the shared user configuration with the front ends. The task
    // manager takes it inside its own lock and never waits for a queued
    // command while holding it.
    virtual void LockUserConfig() {}
    virtual void UnlockUserConfig() {}
};
