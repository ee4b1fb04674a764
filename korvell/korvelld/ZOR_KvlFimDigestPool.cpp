/*
 * Computes file digests on a set of worker threads, with the calling thread working too. Run
 * orders a batch by size and gives ParallelFor a body that calls Compute for one entry; Compute
 * hashes a link's target text or passes a regular file to DigestFile. ParallelFor publishes body,
 * count, next index and a new generation under m_lock, wakes the workers, and every thread claims
 * indexes from m_next until they reach m_count. There is room for one job at a time, so calls to
 * ParallelFor must follow one another.
 */
#include "ZOR_KvlFimDigestPool.h"
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <memory>
#include <new>
#include <unistd.h>
#include "ZOR_Digest.h"
#include "ZOR_ErrorCodes.h"
#include "ZOR_File.h"
#include "ZOR_Sync.h"
#include "libixo.h"

namespace {


// Also the size of each thread's buffer. A file of 1200000 bytes, read in full blocks, comes as
// 512000, 512000 and 176000 bytes, and a read of 0 then ends it.
constexpr size_t kBlockSize = 512000;

void ToHex(const unsigned char* raw, uint32_t len, std::string* out) {
    static const char kHex[] = "0123456789ABCDEF";
    out->clear();
    for (uint32_t i = 0; i < len; ++i) {
        out->push_back(kHex[raw[i] >> 4]);
        out->push_back(kHex[raw[i] & 0xF]);
    }
}

// Closes the descriptor on every return from DigestFile. A copy would close the same number twice,
// so copying is off.
class FdCloser {
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser() {
        if (m_fd >= 0) close(m_fd);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int m_fd;
};

int DigestText(uint32_t type, const std::string& text, std::string* out) {
    unsigned char raw[ZOR_DIGEST_MAX_LENGTH];
    if (!ZOR_CalcSignature(type, reinterpret_cast<const unsigned char*>(text.data()),
                           static_cast<uint32_t>(text.size()), raw, sizeof raw))
        return 0;
    ToHex(raw, ZOR_GetSignatureLength(type), out);
    return 1;
}

// Digest of a regular file, read block by block; only a regular file is
// opened (never a link, never blocking on a FIFO). The stop event is tested
// after every block, and waited on for the block pause when there is one.
int DigestFile(tagKVL_FIM_DIGEST* entry, uint32_t type, uint32_t blockPause, ZOR_Event* stop) {
    // Made at a thread's first file and reused for its later ones, so a long batch does not
    // allocate per file.
    thread_local std::unique_ptr<unsigned char[]> t_buf;
    if (!t_buf) t_buf.reset(new (std::nothrow) unsigned char[kBlockSize]);
    if (!t_buf) {
        entry->err = ZOR_ERR_ALLOC;
        return 0;
    }
    int fd = open(entry->path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        entry->err = ZOR_ErrnoToError(errno, ZOR_ERR_OPEN_FILE);
        return 0;
    }
    FdCloser closer(fd);
    struct stat st{};
    // Tests what was really opened, since the path may name something else by now.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        entry->err = ZOR_ERR_FILE_ACCESS;
        return 0;
    }
    ZOR_Digest digest(type);
    if (!digest.IsValid()) {
        entry->err = ZOR_ERR_ALLOC;
        return 0;
    }
    for (;;) {
        ssize_t got = read(fd, t_buf.get(), kBlockSize);
        if (got < 0) {
            if (errno == EINTR) continue;
            entry->err = ZOR_ERR_READ_FILE;
            return 0;
        }
        if (got == 0) break;
        digest.Update(t_buf.get(), static_cast<size_t>(got));
        if (stop && (blockPause ? stop->Wait(blockPause) == ZOR_WAIT_OBJECT : stop->IsSet())) {
            entry->err = ZOR_ERR_CANCELED;
            return 0;
        }
    }
    unsigned char raw[ZOR_DIGEST_MAX_LENGTH];
    if (!digest.Final(raw, sizeof raw)) {
        entry->err = ZOR_ERR_FILE_SCAN;
        return 0;
    }
    ToHex(raw, digest.GetLength(), &entry->signature);
    entry->ok = 1;
    return 1;
}

// Cores this process may run on.
uint32_t UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask can hold fewer cores than the machine has. The fallback may report 0 when
    // the number is unknown, hence the minimum of 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<uint32_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Polls ready() for a short while; true as soon as it holds.
template <typename Ready>
bool SpinUntil(Ready ready) {
    constexpr auto kSpin = std::chrono::microseconds(2000);
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (uint32_t i = 0;; ++i) {
        if (ready()) return true;
        // The clock is read on one pass in 64, first at i = 63, to keep the polling cheap.
        if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::yield();
    }
}

}  // namespace

ZOR_KvlFimDigestPool::ZOR_KvlFimDigestPool(uint32_t threads) {
    if (threads == 0) threads = UsableCores();
    try {
        // Counts from 1 because the caller is one of the threads: 4 gives three workers, and 1
        // gives none, so ParallelFor runs in place.
        for (uint32_t i = 1; i < threads; ++i) m_workers.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
        // Fewer workers: the calling thread still does the work.
    }
    m_valid = 1;
}

ZOR_KvlFimDigestPool::~ZOR_KvlFimDigestPool() {
    {
        // Setting the flag under the lock keeps a worker from testing it, missing the notify and
        // then sleeping for good.
        std::lock_guard<std::mutex> lock(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_workers) t.join();
}

int ZOR_KvlFimDigestPool::Compute(tagKVL_FIM_DIGEST* entry, uint32_t signatureType, uint32_t blockPause,
                                  ZOR_Event* stop) {
    entry->ok = 0;
    entry->err = 0;
    entry->signature.clear();
    if (stop && stop->IsSet()) {
        entry->err = ZOR_ERR_CANCELED;
        return 0;
    }
    if (ZOR_GetSignatureLength(signatureType) == 0) {
        entry->err = ZOR_ERR_INVALID_PARAMETER;
        return 0;
    }
    if (entry->isLink) {
        // readlink cuts a long target without an error, so the buffer exceeds the listed size:
        // 5000 gives 5001 bytes, 20 gives 4096. It adds no terminator either; the resize sets the
        // true length.
        std::string target(entry->size + 1 > 4096 ? entry->size + 1 : 4096, '\0');
        ssize_t len = readlink(entry->path.c_str(), target.data(), target.size());
        if (len < 0) {
            entry->err = ZOR_ErrnoToError(errno, ZOR_ERR_OPEN_FILE);
            return 0;
        }
        target.resize(static_cast<size_t>(len));
        if (!DigestText(signatureType, target, &entry->signature)) {
            entry->err = ZOR_ERR_FILE_SCAN;
            return 0;
        }
        entry->ok = 1;
        return 1;
    }
    if (!entry->isRegular) {
        entry->err = ZOR_ERR_FILE_ACCESS;
        return 0;
    }
    return DigestFile(entry, signatureType, blockPause, stop);
}

void ZOR_KvlFimDigestPool::Run(std::vector<tagKVL_FIM_DIGEST>& batch, uint32_t signatureType, uint32_t blockPause,
                               ZOR_Event* stop) {
    if (batch.empty()) return;
    // Largest first, for an even load.
    std::vector<uint32_t> order(batch.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indexes, not entries, so the batch keeps its order: sizes 10, 900, 50 are started as
    // entries 1, 2, 0.
    std::stable_sort(order.begin(), order.end(),
                     [&batch](uint32_t a, uint32_t b) { return batch[a].size > batch[b].size; });
    ParallelFor(order.size(), [&](size_t i) { Compute(&batch[order[i]], signatureType, blockPause, stop); });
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
    // On return every index has been claimed, so m_busy at 0 then means that the workers' calls
    // have ended too.
    Work();
    // The last workers finish soon: look before sleeping.
    if (!SpinUntil([this] { return m_busy.load() == 0; })) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_done.wait(lock, [this] { return m_busy.load() == 0; });
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // Only the address of the caller's body was stored; a worker that looks for work after this
    // finds null and keeps waiting.
    m_body = nullptr;
}

void ZOR_KvlFimDigestPool::Work() {
    for (;;) {
        size_t i = m_next.fetch_add(1);
        if (i >= m_count) return;
        (*m_body.load())(i);
    }
}

void ZOR_KvlFimDigestPool::WorkerLoop() {
    // The last generation joined. Without it a worker would join the same job again while m_body
    // is still set.
    uint64_t seen = 0;
    for (;;) {
        // Jobs of one walk follow each other closely: a worker looks for the
        // next one a little while before it sleeps, since a wake-up is slow.
        auto ready = [&] { return m_quit.load() || (m_body.load() && m_generation.load() != seen); };
        SpinUntil(ready);
        std::unique_lock<std::mutex> lock(m_lock);
        m_wake.wait(lock, ready);
        if (m_quit.load()) return;
        seen = m_generation.load();
        // Counted before the lock is released, so the caller sees this worker as busy before it
        // claims an index.
        m_busy.fetch_add(1);
        lock.unlock();
        Work();
        lock.lock();
        if (m_busy.fetch_sub(1) == 1) m_done.notify_all();
    }
}
