#include "monitors/files/ZOR_KvlFimDigestPool.h"
#include <sched.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>

namespace {

// Cores this process may run on.
uint32_t UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<uint32_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// One ParallelFor: indexes are taken one by one by whoever runs it.
struct tagLOOP {
    std::atomic<size_t> next{0};
    size_t count = 0;
    const std::function<void(size_t)>* body = nullptr;
    std::mutex lock;
    std::condition_variable finished;
    size_t done = 0;  // under lock

    void Run() {
        size_t ran = 0;
        for (size_t i; (i = next.fetch_add(1)) < count; ++ran) (*body)(i);
        if (!ran) return;
        std::lock_guard<std::mutex> guard(lock);
        done += ran;
        if (done == count) finished.notify_all();
    }
};

}  // namespace

ZOR_KvlFimDigestPool::ZOR_KvlFimDigestPool(uint32_t threads) {
    // Two cores are left to the walk ahead and the threads that read or
    // write the state file: when they wait for a core, the workers soon run
    // out of work.
    if (threads == 0) threads = std::max(1u, UsableCores() - std::min(UsableCores(), 2u));
    try {
        for (uint32_t i = 1; i < threads; ++i) m_workers.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
        // Fewer workers: the calling thread still does the work.
    }
    m_valid = 1;
}

ZOR_KvlFimDigestPool::~ZOR_KvlFimDigestPool() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_workers) t.join();
    // Without workers (or after them) nothing may stay unrun.
    for (ZOR_JOB& job : m_jobs) job();
}

void ZOR_KvlFimDigestPool::Post(ZOR_JOB job, bool first) {
    if (m_workers.empty()) {
        job();
        return;
    }
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (first) m_jobs.push_front(std::move(job));
        else m_jobs.push_back(std::move(job));
        wake = m_sleeping > 0;
    }
    if (wake) m_wake.notify_one();
}

void ZOR_KvlFimDigestPool::ParallelFor(size_t count, const std::function<void(size_t)>& body) {
    if (count == 0) return;
    if (m_workers.empty() || count == 1) {
        for (size_t i = 0; i < count; ++i) body(i);
        return;
    }
    // Helpers that start after the loop has ended find no index left; they
    // share the loop so that it outlives them.
    auto loop = std::make_shared<tagLOOP>();
    loop->count = count;
    loop->body = &body;
    const size_t helpers = std::min(count - 1, m_workers.size());
    for (size_t h = 0; h < helpers; ++h) Post([loop] { loop->Run(); }, true);
    loop->Run();
    std::unique_lock<std::mutex> lock(loop->lock);
    loop->finished.wait(lock, [&] { return loop->done == loop->count; });
}

bool ZOR_KvlFimDigestPool::RunOne() {
    ZOR_JOB job;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_jobs.empty()) return false;
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
    }
    job();
    return true;
}

void ZOR_KvlFimDigestPool::WorkerLoop() {
    for (;;) {
        ZOR_JOB job;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            while (m_jobs.empty() && !m_quit) {
                ++m_sleeping;
                m_wake.wait(lock);
                --m_sleeping;
            }
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}
