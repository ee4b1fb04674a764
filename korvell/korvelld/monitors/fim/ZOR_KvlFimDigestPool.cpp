#include "ZOR_KvlFimDigestPool.h"
#include <sched.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <system_error>

namespace {

// Cores this process may run on.
uint32_t UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<uint32_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Each worker gets a descriptor table of its own: opening and closing files
// on many threads of one process otherwise contend for the one table's lock.
// It keeps only the standard descriptors of the process, so a worker uses
// only what it opens itself.
void UsePrivateDescriptors() {
    if (unshare(CLONE_FILES) == 0) close_range(3, ~0u, 0);
}

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Jobs of one walk follow each other closely and a wake-up is slow, so a
// thread looks a short while before it sleeps; true as soon as ready() holds.
template <typename Ready>
bool SpinUntil(Ready ready) {
    constexpr auto kSpin = std::chrono::microseconds(100);
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (uint32_t i = 1;; ++i) {
        if (ready()) return true;
        if ((i & 63) == 0 && std::chrono::steady_clock::now() >= until) return false;
        CpuRelax();
    }
}

}  // namespace

ZOR_KvlFimDigestPool::ZOR_KvlFimDigestPool(uint32_t threads) {
    // Two cores are left to the threads that read or write the state file
    // and read the names of the next directories.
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
        m_generation.fetch_add(1);
    }
    m_wake.notify_all();
    for (std::thread& t : m_workers) t.join();
}

void ZOR_KvlFimDigestPool::ParallelFor(size_t count, const std::function<void(size_t)>& body) {
    if (count == 0) return;
    if (m_workers.empty() || count == 1) {
        for (size_t i = 0; i < count; ++i) body(i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_body = &body;
        m_count = count;
        m_next.store(0);
        m_generation.fetch_add(1);
    }
    m_wake.notify_all();
    Work();
    SpinUntil([this] { return m_busy.load() == 0; });
    std::unique_lock<std::mutex> lock(m_lock);
    m_done.wait(lock, [this] { return m_busy.load() == 0; });
    // Workers that wake from now on find no job.
    m_body = nullptr;
}

void ZOR_KvlFimDigestPool::Work() {
    for (;;) {
        size_t i = m_next.fetch_add(1);
        if (i >= m_count) return;
        (*m_body)(i);
    }
}

void ZOR_KvlFimDigestPool::WorkerLoop() {
    UsePrivateDescriptors();
    uint64_t seen = 0;
    for (;;) {
        SpinUntil([&] { return m_generation.load() != seen; });
        std::unique_lock<std::mutex> lock(m_lock);
        m_wake.wait(lock, [&] { return m_generation.load() != seen; });
        if (m_quit) return;
        seen = m_generation.load();
        if (!m_body) continue;  // that job has ended already
        m_busy.fetch_add(1);
        lock.unlock();
        Work();
        lock.lock();
        if (m_busy.fetch_sub(1) == 1) m_done.notify_all();
    }
}
