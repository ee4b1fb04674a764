#include "protocol/ZOR_KvlLoginThrottle.h"
#include <algorithm>

namespace {
constexpr auto kTurn = std::chrono::microseconds(1000000 / ZOR_KvlLoginThrottle::kGlobalRate);
}

ZOR_KvlLoginThrottle::Entry& ZOR_KvlLoginThrottle::EntryOf(const std::string& address, Clock::time_point now) {
    auto it = m_entries.find(address);
    if (it != m_entries.end() && now - it->second.last > kForgetAfter) it->second.failures = 0;
    if (it == m_entries.end()) {
        if (m_entries.size() >= kMaxAddresses) Forget(now);
        it = m_entries.emplace(address, Entry{}).first;
        it->second.last = now;
    }
    return it->second;
}

uint32_t ZOR_KvlLoginThrottle::CountFailure(Entry* entry, Clock::time_point now) {
    if (entry->failures < UINT32_MAX) ++entry->failures;
    entry->last = now;
    uint32_t shift = std::min<uint32_t>(entry->failures - 1, 16);
    return uint32_t(std::min<uint64_t>(uint64_t(kFirstDelay) << shift, kMaxDelay));
}

uint32_t ZOR_KvlLoginThrottle::Failed(const std::string& address, uint32_t* failures) {
    auto now = Clock::now();
    std::lock_guard<std::mutex> lock(m_lock);
    Entry& entry = EntryOf(address, now);
    uint32_t own = CountFailure(&entry, now);
    if (failures) *failures = entry.failures;
    return std::max(own, GlobalDelay(now));
}

uint32_t ZOR_KvlLoginThrottle::GlobalDelay(Clock::time_point now) {
    constexpr auto kMax = std::chrono::milliseconds(kMaxGlobalDelay);
    // A burst of up to one second's rate is answered without a wait of its own.
    auto earliest = now - std::chrono::seconds(1);
    if (m_nextTurn < earliest) m_nextTurn = earliest;
    m_nextTurn = std::min(m_nextTurn + kTurn, now + kMax);
    if (m_nextTurn <= now) return 0;
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(m_nextTurn - now).count());
}

bool ZOR_KvlLoginThrottle::TryLogin(const std::string& address) {
    auto now = Clock::now();
    std::lock_guard<std::mutex> lock(m_lock);
    Entry& entry = EntryOf(address, now);
    // An answer may leave a moment before its turn's end (the wait is in whole
    // milliseconds): the client that read it and logs in again is not refused.
    if ((entry.trying && now - entry.tryingSince < kMaxCheck) || now + kAnswerSlack < entry.busyUntil) return false;
    entry.trying = true;
    entry.tryingSince = now;
    return true;
}

ZOR_KvlLoginThrottle::Turn ZOR_KvlLoginThrottle::FailedTurn(const std::string& address) {
    auto now = Clock::now();
    std::lock_guard<std::mutex> lock(m_lock);
    Entry& entry = EntryOf(address, now);
    auto own = std::chrono::milliseconds(CountFailure(&entry, now));
    entry.trying = false;
    Turn turn;
    turn.failures = entry.failures;
    // One answer per turn, in the order the failures came: the rate holds however many arrive.
    auto at = std::max(now + own, m_nextTurn);
    auto latest = now + std::chrono::milliseconds(kMaxWait);
    if (at > latest) {
        turn.answered = false;
        at = latest;
    } else {
        m_nextTurn = at + kTurn;
    }
    entry.busyUntil = at;
    turn.waitMs = uint32_t(std::chrono::ceil<std::chrono::milliseconds>(at - now).count());
    return turn;
}

void ZOR_KvlLoginThrottle::Succeeded(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_entries.erase(address);
}

// Drops the addresses not seen for a while; when none is that old, the oldest one.
void ZOR_KvlLoginThrottle::Forget(Clock::time_point now) {
    auto oldest = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (now - it->second.last > kForgetAfter && now >= it->second.busyUntil && !it->second.trying) {
            it = m_entries.erase(it);
            continue;
        }
        if (oldest == m_entries.end() || it->second.last < oldest->second.last) oldest = it;
        ++it;
    }
    if (m_entries.size() >= kMaxAddresses && oldest != m_entries.end()) m_entries.erase(oldest);
}
