// Receiver of completed jobs: runs the actions that a job's report triggers.
#pragma once

class ZOR_KvlJob;

class ZOR_KvlJobSink {
public:
    virtual ~ZOR_KvlJobSink() = default;
    // Called on the task manager's thread with its lock held: copy what is
    // kept, never block. 1 when accepted.
    virtual int ExecuteActions(ZOR_KvlJob* job) = 0;
};

// Accepts every job and runs nothing.
class ZOR_KvlNullJobSink : public ZOR_KvlJobSink {
public:
    int ExecuteActions(ZOR_KvlJob*) override { return 1; }
};
