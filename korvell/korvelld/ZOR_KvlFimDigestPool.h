// Worker threads that compute the file digests of one batch in parallel; the
// caller keeps the batch in its own order and reads the results from it.
#pragma once
#include <atomic>
#include <condition_variable>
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

    // One digest on the calling thread.
    static int Compute(tagKVL_FIM_DIGEST* entry, uint32_t signatureType, uint32_t blockPause, ZOR_Event* stop);

private:
    void WorkerLoop();
    void Work();  // takes entries of the current batch until none is left

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<std::thread> m_workers;
    bool m_quit = false;
    uint64_t m_generation = 0;
    uint32_t m_busy = 0;

    // Current batch, set under m_lock before the workers wake.
    std::vector<tagKVL_FIM_DIGEST>* m_batch = nullptr;
    std::vector<uint32_t> m_order;  // largest first, for an even load
    std::atomic<uint32_t> m_next{0};
    uint32_t m_signatureType = 0;
    uint32_t m_blockPause = 0;
    ZOR_Event* m_stop = nullptr;
};
