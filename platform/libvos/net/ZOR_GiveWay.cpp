/*
 * Counts connections per address key and picks the key that should yield to a newcomer. Add and
 * Drop keep the counts and the total in step, and Busiest only reads them.
 */
#include "net/ZOR_GiveWay.h"
#include "net/ZOR_AddressKey.h"

void ZOR_GiveWay::Add(const std::string& address, int64_t ageMs, bool mayGo) {
    Holding& holding = m_holdings[ZOR_AddressKey::Of(address)];
    ++holding.count;
    ++m_total;
    // A connection that may not go still counts, but its age does not weigh in a tie.
    if (mayGo && ageMs > holding.oldestMs) holding.oldestMs = ageMs;
}

void ZOR_GiveWay::Drop(const std::string& address) {
    auto it = m_holdings.find(ZOR_AddressKey::Of(address));
    // Unknown keys and zero counts are ignored, so neither counter can wrap below zero.
    if (it == m_holdings.end() || it->second.count == 0) return;
    --it->second.count;
    --m_total;
}

uint32_t ZOR_GiveWay::Count(const std::string& address) const {
    auto it = m_holdings.find(ZOR_AddressKey::Of(address));
    return it == m_holdings.end() ? 0 : it->second.count;
}

std::string ZOR_GiveWay::Busiest(const std::string& newcomer) const {
    const bool strangerComes = !m_remembered || !m_remembered(ZOR_AddressKey::Of(newcomer));
    const std::string* chosen = nullptr;
    const Holding* best = nullptr;
    for (const auto& [key, holding] : m_holdings) {
        if (holding.count == 0) continue;
        bool more = !best || holding.count > best->count ||
                    (holding.count == best->count && holding.oldestMs > best->oldestMs);
        // A remembered key is passed over without becoming best, so it cannot hide a stranger that
        // holds fewer.
        if (!more || (strangerComes && m_remembered && m_remembered(key))) continue;
        chosen = &key;
        best = &holding;
    }
    return chosen ? *chosen : std::string();
}
