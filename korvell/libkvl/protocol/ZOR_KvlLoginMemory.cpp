/*
 * Keeps a bounded map from address key to the time of its last right login, and turns it into text
 * and back. The caller passes in the current time, and Remember tells it when the text is worth
 * saving again. Expired entries are not swept: Knows ignores them, and they go when room is needed
 * or when a text is read.
 */
#include "protocol/ZOR_KvlLoginMemory.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <algorithm>
#include <sstream>
#include "net/ZOR_AddressKey.h"

namespace {

// A key as the brake makes it: an IPv4 address or an IPv6 /64.
bool IsKey(const std::string& key) {
    in_addr four{};
    if (inet_pton(AF_INET, key.c_str(), &four) == 1) return true;
    const std::string suffix = "/64";
    if (key.size() <= suffix.size() || key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    std::string address = key.substr(0, key.size() - suffix.size());
    in6_addr six{};
    // The address must also give back the very same key. A different spelling of the same network
    // would be stored but never found, since lookups compare the text.
    return inet_pton(AF_INET6, address.c_str(), &six) == 1 && ZOR_AddressKey::Of(address) == key;
}

}  // namespace

bool ZOR_KvlLoginMemory::Remember(const std::string& key, Clock::time_point now) {
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        // Worked out from the old time, before the next line replaces it.
        bool restamp = now - it->second >= kRestamp;
        it->second = now;
        return restamp;
    }
    if (m_entries.size() >= kMaxEntries)
        m_entries.erase(std::min_element(m_entries.begin(), m_entries.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; }));
    m_entries.emplace(key, now);
    return true;
}

bool ZOR_KvlLoginMemory::Forget(const std::string& key) { return m_entries.erase(key) > 0; }

bool ZOR_KvlLoginMemory::Knows(const std::string& key, Clock::time_point now) const {
    auto it = m_entries.find(key);
    return it != m_entries.end() && now - it->second <= kKeepFor;
}

std::string ZOR_KvlLoginMemory::Text() const {
    std::string text;
    for (const auto& [key, when] : m_entries)
        text += key + " " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count()) +
                "\n";
    return text;
}

void ZOR_KvlLoginMemory::Read(const std::string& text, Clock::time_point now) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line) && m_entries.size() < kMaxEntries) {
        std::istringstream fields(line);
        std::string key;
        long long seconds = 0;
        std::string rest;
        // A line needs exactly two fields; a third one makes it malformed.
        if (!(fields >> key >> seconds) || (fields >> rest) || key.empty()) continue;
        if (!IsKey(key)) continue;
        Clock::time_point when{std::chrono::seconds(seconds)};
        // A time in the future is dropped too, as it would be kept for longer than kKeepFor.
        if (when > now || now - when > kKeepFor) continue;
        m_entries[key] = when;
    }
}
