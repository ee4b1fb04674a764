// Worker threads that compute the file digests of one batch in parallel; the
// caller keeps the batch in its own order and reads the results from it.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "ZOR_Object.h"
#include "ZOR_Types.h"

class ZOR_Event;

// One entry to digest, and its result.
struct tagKVL_FIM_DIGEST {
    std::string path;
    uint64_t size = 0;
    uint32_t isLink = 0;     // digest of the link's target text; the link is never followed
    uint32_t isRegular = 0;  // only regular files are opened
    std::string signature;   // upper-case hex; empty when the digest failed
    uint32_t err = 0;        // 120 when the stop event ended it
    int ok = 0;
};

class ZOR_KvlFimDigestPool : public ZOR_Object {
public:
    // threads 0: one per core the process may run on.
    explicit ZOR_KvlFimDigestPool(uint32_t threads = 0);
    ~ZOR_KvlFimDigestPool() override;
    ZOR_KvlFimDigestPool(const ZOR_KvlFimDigestPool&) = delete;
    ZOR_KvlFimDigestPool& operator=(const ZOR_KvlFimDigestPool&) = delete;

    // Computes every entry of the batch (the calling thread works too) and
    // returns when all are done; entries not begun when the stop event is set
    // end with code 120.
    void Run(std::vector<tagKVL_FIM_DIGEST>& batch, uint32_t signatureType, uint32_t blockPause, ZOR_Event* stop);
    uint32_t GetThreadCount() const { return static_cast<uint32_t>(m_workers.size()) + 1; }
    // Calls body(i) for every i below count on the workers and the calling
    // thread; returns when all calls have returned.
    void ParallelFor(size_t count, const std::function<void(size_t)>& body);

    // One digest on the calling thread.
    static int Compute(tagKVL_FIM_DIGEST* entry, uint32_t signatureType, uint32_t blockPause, ZOR_Event* stop);

private:
    void WorkerLoop();
    void Work();  // takes indexes of the current job until none is left

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<std::thread> m_workers;
    std::atomic<bool> m_quit{false};
    std::atomic<uint64_t> m_generation{0};
    std::atomic<uint32_t> m_busy{0};

    // Current job, set under m_lock before the workers wake.
    std::atomic<const std::function<void(size_t)>*> m_body{nullptr};
    size_t m_count = 0;
    std::atomic<size_t> m_next{0};
};
