/*
 * Gathers refusals by address and reports them in one line. Count starts a period at the first
 * refusal and returns true for that one; Flush ends the period once kInterval has passed, or at
 * once when forced, and clears the counts. Both hold m_lock throughout.
 */
#include "command/ZOR_RefusalLog.h"
#include "core/ZOR_Report.h"

bool ZOR_RefusalLog::Count(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_lock);
    bool first = m_pending == 0;
    if (first) m_since = Clock::now();
    ++m_pending;
    auto it = m_counts.find(address);
    // When the map is full, a known address still gets its own count and only new ones fall under
    // m_others.
    if (it != m_counts.end()) ++it->second;
    else if (m_counts.size() < kMaxAddresses) m_counts.emplace(address, 1);
    else ++m_others;
    return first;
}

void ZOR_RefusalLog::Flush(bool force) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_pending == 0 || (!force && Clock::now() - m_since < kInterval)) return;
    std::string from;
    for (const auto& [address, count] : m_counts) {
        if (!from.empty()) from += ", ";
        from += (address.empty() ? std::string("unknown") : address) + " " + std::to_string(count);
    }
    if (m_others) from += ", others " + std::to_string(m_others);
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - m_since).count();
    ZOR_REPORT(ZOR_LEVEL_WARNING, "%s: %llu %s in %lld s, %s (from %s)", m_server.c_str(),
               static_cast<unsigned long long>(m_pending), m_what.c_str(), static_cast<long long>(seconds),
               m_reason.c_str(), from.c_str());
    m_counts.clear();
    m_others = 0;
    m_pending = 0;
}
