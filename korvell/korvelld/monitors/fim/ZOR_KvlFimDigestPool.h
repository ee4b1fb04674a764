// Worker threads of a full-speed file-integrity run: they read the facts and
// digests of the entries of a listing, and parse state lines, in parallel;
// the caller keeps every result in its own order. Each worker has a
// descriptor table of its own and never uses descriptors of other threads.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include "ZOR_Object.h"
#include "ZOR_Types.h"

class ZOR_KvlFimDigestPool : public ZOR_Object {
public:
    // threads 0: the cores the process may run on but two (at least one).
    explicit ZOR_KvlFimDigestPool(uint32_t threads = 0);
    ~ZOR_KvlFimDigestPool() override;
    ZOR_KvlFimDigestPool(const ZOR_KvlFimDigestPool&) = delete;
    ZOR_KvlFimDigestPool& operator=(const ZOR_KvlFimDigestPool&) = delete;

    // The workers and the calling thread.
    uint32_t GetThreadCount() const { return static_cast<uint32_t>(m_workers.size()) + 1; }
    // Calls body(i) for every i below count on the workers and the calling
    // thread; returns when all calls have returned. One job at a time.
    void ParallelFor(size_t count, const std::function<void(size_t)>& body);

private:
    void WorkerLoop();
    void Work();  // takes indexes of the current job until none is left

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<std::thread> m_workers;
    bool m_quit = false;                   // under m_lock
    std::atomic<uint64_t> m_generation{0};  // one more per job
    std::atomic<uint32_t> m_busy{0};        // workers inside the current job

    // Current job, set under m_lock before the generation moves on.
    const std::function<void(size_t)>* m_body = nullptr;
    size_t m_count = 0;
    std::atomic<size_t> m_next{0};
};
