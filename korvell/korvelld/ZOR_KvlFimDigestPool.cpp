#include "ZOR_KvlFimDigestPool.h"
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include "ZOR_Digest.h"
#include "ZOR_ErrorCodes.h"
#include "ZOR_File.h"
#include "ZOR_Sync.h"
#include "libixo.h"

namespace {

int DigestText(uint32_t type, const std::string& text, std::string* out) {
    unsigned char raw[ZOR_DIGEST_MAX_LENGTH];
    if (!ZOR_CalcSignature(type, reinterpret_cast<const unsigned char*>(text.data()),
                           static_cast<uint32_t>(text.size()), raw, sizeof raw))
        return 0;
    static const char kHex[] = "0123456789ABCDEF";
    uint32_t len = ZOR_GetSignatureLength(type);
    out->clear();
    for (uint32_t i = 0; i < len; ++i) {
        out->push_back(kHex[raw[i] >> 4]);
        out->push_back(kHex[raw[i] & 0xF]);
    }
    return 1;
}

// Why a file could not be opened for its digest (access denied, gone, ...).
uint32_t OpenFailure(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ZOR_ErrnoToError(errno, ZOR_ERR_OPEN_FILE);
    close(fd);
    return ZOR_ERR_OPEN_FILE;
}

// Cores this process may run on.
uint32_t UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<uint32_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

ZOR_KvlFimDigestPool::ZOR_KvlFimDigestPool(uint32_t threads) {
    if (threads == 0) threads = UsableCores();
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
    char hex[ZOR_SIGNATURE_HEX_SIZE];
    uint32_t err = 0;
    if (!ZOR_CalcFileSigFast(signatureType, entry->path.c_str(), blockPause, stop, &err, hex, sizeof hex)) {
        entry->err = err == ZOR_ERR_OPEN_FILE ? OpenFailure(entry->path) : (err ? err : ZOR_ERR_FILE_SCAN);
        return 0;
    }
    entry->signature = hex;
    entry->ok = 1;
    return 1;
}

void ZOR_KvlFimDigestPool::Run(std::vector<tagKVL_FIM_DIGEST>& batch, uint32_t signatureType, uint32_t blockPause,
                               ZOR_Event* stop) {
    if (batch.empty()) return;
    if (m_workers.empty() || batch.size() == 1) {
        for (tagKVL_FIM_DIGEST& entry : batch) Compute(&entry, signatureType, blockPause, stop);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_batch = &batch;
        m_order.resize(batch.size());
        for (uint32_t i = 0; i < m_order.size(); ++i) m_order[i] = i;
        std::stable_sort(m_order.begin(), m_order.end(),
                         [&batch](uint32_t a, uint32_t b) { return batch[a].size > batch[b].size; });
        m_next.store(0);
        m_signatureType = signatureType;
        m_blockPause = blockPause;
        m_stop = stop;
        ++m_generation;
    }
    m_wake.notify_all();
    Work();
    std::unique_lock<std::mutex> lock(m_lock);
    m_done.wait(lock, [this] { return m_busy == 0; });
    m_batch = nullptr;
}

void ZOR_KvlFimDigestPool::Work() {
    for (;;) {
        uint32_t slot = m_next.fetch_add(1);
        if (slot >= m_order.size()) return;
        Compute(&(*m_batch)[m_order[slot]], m_signatureType, m_blockPause, m_stop);
    }
}

void ZOR_KvlFimDigestPool::WorkerLoop() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [&] { return m_quit || (m_batch && m_generation != seen); });
        if (m_quit) return;
        seen = m_generation;
        ++m_busy;
        lock.unlock();
        Work();
        lock.lock();
        if (--m_busy == 0) m_done.notify_all();
    }
}
