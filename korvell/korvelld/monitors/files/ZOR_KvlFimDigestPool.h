// Worker threads of a full-speed file-integrity run: they read the facts and
// digests of listed entries and parse state lines. Work comes as jobs in one
// queue that spans folders, so that no core waits at a folder's end; each
// caller keeps its results in its own order. A job posted wakes at most one
// sleeping worker; workers never spin.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_KvlFimDigestPool : public ZOR_Object {
public:
    using ZOR_JOB = std::function<void()>;

    // threads: the workers and the calling thread; 0: the cores the process
    // may run on but two (at least one).
    explicit ZOR_KvlFimDigestPool(uint32_t threads = 0);
    ~ZOR_KvlFimDigestPool() override;  // runs the jobs still queued, then ends the workers
    ZOR_KvlFimDigestPool(const ZOR_KvlFimDigestPool&) = delete;
    ZOR_KvlFimDigestPool& operator=(const ZOR_KvlFimDigestPool&) = delete;

    // The workers and the calling thread.
    uint32_t GetThreadCount() const { return static_cast<uint32_t>(m_workers.size()) + 1; }
    // Queues a job (first: before the jobs already queued); without workers
    // it runs at once.
    void Post(ZOR_JOB job, bool first = false);
    // Calls body(i) for every i below count on the workers and the calling
    // thread; returns when all calls have returned.
    void ParallelFor(size_t count, const std::function<void(size_t)>& body);
    // Runs the job that waits longest on the calling thread; false when none
    // waits. A thread that waits for jobs helps with them this way.
    bool RunOne();

private:
    void WorkerLoop();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<ZOR_JOB> m_jobs;  // under m_lock
    uint32_t m_sleeping = 0;     // under m_lock
    bool m_quit = false;         // under m_lock
    std::vector<std::thread> m_workers;
};
