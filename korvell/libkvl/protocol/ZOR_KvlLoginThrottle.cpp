#include "protocol/ZOR_KvlLoginThrottle.h"
#include <algorithm>

uint32_t ZOR_KvlLoginThrottle::Failed(const std::string& address, uint32_t* failures) {
    auto now = Clock::now();
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_entries.find(address);
    if (it != m_entries.end() && now - it->second.last > kForgetAfter) it->second.failures = 0;
    if (it == m_entries.end()) {
        if (m_entries.size() >= kMaxAddresses) Forget(now);
        it = m_entries.emplace(address, Entry{}).first;
    }
    Entry& entry = it->second;
    if (entry.failures < UINT32_MAX) ++entry.failures;
    entry.last = now;
    if (failures) *failures = entry.failures;
    uint32_t shift = std::min<uint32_t>(entry.failures - 1, 16);
    uint32_t own = uint32_t(std::min<uint64_t>(uint64_t(kFirstDelay) << shift, kMaxDelay));
    return std::max(own, GlobalDelay(now));
}

uint32_t ZOR_KvlLoginThrottle::GlobalDelay(Clock::time_point now) {
    constexpr auto kTurn = std::chrono::microseconds(1000000 / kGlobalRate);
    constexpr auto kMax = std::chrono::milliseconds(kMaxGlobalDelay);
    // A burst of up to one second's rate is answered without a wait of its own.
    auto earliest = now - std::chrono::seconds(1);
    if (m_nextTurn < earliest) m_nextTurn = earliest;
    m_nextTurn = std::min(m_nextTurn + kTurn, now + kMax);
    if (m_nextTurn <= now) return 0;
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(m_nextTurn - now).count());
}

void ZOR_KvlLoginThrottle::Succeeded(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_entries.erase(address);
}

// Drops the addresses not seen for a while; when none is that old, the oldest one.
void ZOR_KvlLoginThrottle::Forget(Clock::time_point now) {
    auto oldest = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (now - it->second.last > kForgetAfter) {
            it = m_entries.erase(it);
            continue;
        }
        if (oldest == m_entries.end() || it->second.last < oldest->second.last) oldest = it;
        ++it;
    }
    if (m_entries.size() >= kMaxAddresses && oldest != m_entries.end()) m_entries.erase(oldest);
}
