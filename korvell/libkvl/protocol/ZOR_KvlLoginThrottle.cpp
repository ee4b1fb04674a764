/*
 * Shares out password checks at a limited overall rate and decides who goes next. A login takes a
 * ticket with Enter and calls Poll until the ticket is checked or turned away, or gives it up with
 * Leave; the caller then reports Succeeded or Failed, which shapes the rank of the address next
 * time. No thread runs here: Enter and Poll move the queue on through RunLocked. Methods ending in
 * Locked need m_lock held, and where both locks are taken, m_storeLock comes first.
 */
#include "protocol/ZOR_KvlLoginThrottle.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>
#include "core/ZOR_Report.h"
#include "net/ZOR_AddressKey.h"
#include "os/ZOR_NewFile.h"
#include "text/ZOR_ShownName.h"

namespace {
// The time one check takes up, in whole microseconds: a rate of 8 a second would give 125000.
constexpr auto kTurn = std::chrono::microseconds(1000000 / ZOR_KvlLoginThrottle::kGlobalRate);
constexpr auto kStale = std::chrono::seconds(2);  // a ticket nobody looks at for so long is gone
}  // namespace

bool ZOR_KvlLoginThrottle::Rank::IsBetterKind(const Rank& o) const {
    // The fields count in this order, and false sorts before true: remembered addresses first,
    // then those without trouble or company, then connections not refused before, then those with
    // fewer tickets of their own address ahead.
    return std::tie(stranger, busy, again, ahead) < std::tie(o.stranger, o.busy, o.again, o.ahead);
}

bool ZOR_KvlLoginThrottle::Rank::operator<(const Rank& o) const {
    if (IsBetterKind(o) || o.IsBetterKind(*this)) return IsBetterKind(o);
    // Within one kind, busy tickets go oldest first and the others newest first: of tickets 5 and
    // 9, 5 wins when both are busy and 9 when neither is. Ids differ, so no two tickets tie.
    return busy ? id < o.id : id > o.id;
}

std::string ZOR_KvlLoginThrottle::KeyOf(const std::string& address) { return ZOR_AddressKey::Of(address); }

bool ZOR_KvlLoginThrottle::IsTroubledLocked(const std::string& key, Clock::time_point now) {
    auto it = m_addresses.find(key);
    return it != m_addresses.end() && (it->second.failures > 0 || it->second.turnedAway) &&
           now - it->second.last <= kForgetAfter;
}

ZOR_KvlLoginThrottle::Address& ZOR_KvlLoginThrottle::AddressLocked(const std::string& key, Clock::time_point now) {
    auto it = m_addresses.find(key);
    if (it == m_addresses.end()) {
        // Room is made before the new entry goes in, which keeps the map within kMaxAddresses.
        if (m_addresses.size() >= kMaxAddresses) ForgetLocked(now);
        it = m_addresses.emplace(key, Address{}).first;
    }
    // An entry left alone for longer than kForgetAfter starts afresh, so old failures do not
    // lengthen a new delay. Each call renews the time, including those that only mark an address
    // as turned away.
    if (now - it->second.last > kForgetAfter) it->second = Address{};
    it->second.last = now;
    return it->second;
}

void ZOR_KvlLoginThrottle::TurnAwayLocked(Ticket* ticket, Clock::time_point now) {
    // The ticket stays in the map, because its login learns of the refusal from its next Poll.
    ticket->state = kNoTurn;
    AddressLocked(ticket->key, now).turnedAway = true;
}

std::map<uint64_t, ZOR_KvlLoginThrottle::Rank> ZOR_KvlLoginThrottle::RanksLocked(Clock::time_point now) {
    const auto wall = ZOR_KvlLoginMemory::Clock::now();
    std::map<std::string, size_t> waiting;
    std::map<uint64_t, Rank> ranks;
    // Ids grow with arrival, so the map's order is the order of coming. Three waiting tickets of
    // one address get 0, 1 and 2 ahead, and the second and third count as busy even if the address
    // has no failures.
    for (const auto& [id, ticket] : m_tickets) {
        if (ticket.state != kWait) continue;
        size_t& ahead = waiting[ticket.key];
        ranks.emplace(id, Rank{!m_remembered.Knows(ticket.key, wall), ahead > 0 || IsTroubledLocked(ticket.key, now),
                               ticket.again, ahead, id});
        ++ahead;
    }
    return ranks;
}

void ZOR_KvlLoginThrottle::RunLocked(Clock::time_point now) {
    for (auto it = m_tickets.begin(); it != m_tickets.end();) {
        // Clears out logins that stopped polling, and also granted turns that nobody came for.
        if (now - it->second.seen > kStale) {
            it = m_tickets.erase(it);
            continue;
        }
        if (it->second.state == kWait && now - it->second.since >= std::chrono::milliseconds(kMaxWait))
            TurnAwayLocked(&it->second, now);
        ++it;
    }
    // After a long pause the first round sets m_nextTurn to now and the second to now + kTurn,
    // which ends the loop: two turns at once. The ranks are made anew each round, because a
    // granted ticket changes what is ahead of the others.
    while (now >= m_nextTurn) {
        auto ranks = RanksLocked(now);
        auto best = std::min_element(ranks.begin(), ranks.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
        if (best == ranks.end()) return;
        Ticket& ticket = m_tickets[best->first];
        ticket.state = kCheck;
        ticket.seen = now;  // its login has kStale to come for it
        // A burst of two at most after a pause; one turn per kTurn after that.
        m_nextTurn = std::max(m_nextTurn, now - kTurn) + kTurn;
    }
}

uint64_t ZOR_KvlLoginThrottle::Enter(const std::string& address, bool again) {
    std::string line;
    uint64_t id = 0;
    {
        auto now = Clock::now();
        std::lock_guard<std::mutex> lock(m_lock);
        // Stale and overdue tickets go first, so they do not make the queue look full to the
        // newcomer.
        RunLocked(now);
        std::string key = KeyOf(address);
        auto ranks = RanksLocked(now);
        size_t ahead = size_t(std::count_if(m_tickets.begin(), m_tickets.end(), [&](const auto& t) {
            return t.second.state == kWait && t.second.key == key;
        }));
        Rank mine{!m_remembered.Knows(key, ZOR_KvlLoginMemory::Clock::now()), ahead > 0 || IsTroubledLocked(key, now),
                  again, ahead, m_nextId};
        // In a full queue the newcomer is measured against the worst ticket waiting. If even that
        // one is of a better kind, the newcomer gets 0; if it is of a worse kind, it gives way; if
        // they tie, the oldest of that kind does.
        if (ranks.size() >= kMaxWaiting) {
            auto worst = std::max_element(ranks.begin(), ranks.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
            if (worst->second.IsBetterKind(mine)) {
                // The mark makes the address count as busy when it next tries.
                AddressLocked(key, now).turnedAway = true;
                return 0;
            }
            // Of a kind tied with the newcomer's, the oldest gives way.
            if (!mine.IsBetterKind(worst->second))
                worst = std::find_if(ranks.begin(), ranks.end(), [&](const auto& r) {
                    return !r.second.IsBetterKind(mine) && !mine.IsBetterKind(r.second);
                });
            TurnAwayLocked(&m_tickets[worst->first], now);
        }
        id = m_nextId++;
        m_tickets.emplace(id, Ticket{key, again, kWait, now, now});
        // Run again with the new ticket in place, so that a free turn is granted now and the first
        // Poll can already find it.
        RunLocked(now);
        line = TakeLogLineLocked(now);
    }
    // Reported after the lock is released, so that writing the log holds up no other login.
    Log(line);
    return id;
}

ZOR_KvlLoginThrottle::Turn ZOR_KvlLoginThrottle::Poll(uint64_t ticket) {
    Turn turn;
    std::string line;
    {
        auto now = Clock::now();
        std::lock_guard<std::mutex> lock(m_lock);
        RunLocked(now);
        auto it = m_tickets.find(ticket);
        // A ticket that was dropped as stale or has already given its final answer gets the
        // default Turn.
        if (it == m_tickets.end()) return turn;
        turn.state = it->second.state;
        if (turn.state == kWait) {
            // Only a waiting ticket is renewed. Once granted, seen keeps the time of the turn,
            // from which lateMs is measured below.
            it->second.seen = now;
            auto ranks = RanksLocked(now);
            const Rank& mine = ranks.at(ticket);
            auto before = std::count_if(ranks.begin(), ranks.end(), [&](const auto& r) { return r.second < mine; });
            // With the next turn 40 ms away, three tickets before this one and a kTurn of 100 ms,
            // the wait is 340 ms. It is then held between 1, so that the caller does not spin, and
            // kMaxPoll, so that it comes back to renew its ticket and see a changed rank.
            auto due = std::max(m_nextTurn - now, Clock::duration::zero()) + before * kTurn;
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(due).count();
            turn.waitMs = uint32_t(std::clamp<int64_t>(ms, 1, kMaxPoll));
            return turn;
        }
        if (turn.state == kNoTurn) {
            // What remains of kMaxWait for a login turned away early; 0 when it has waited that
            // long already.
            auto left = std::chrono::milliseconds(kMaxWait) - (now - it->second.since);
            turn.waitMs = uint32_t(std::max<int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 0));
        }
        if (turn.state == kCheck) {
            turn.lateMs =
                uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now - it->second.seen).count());
            if (m_checks++ == 0) m_checksSince = now;
        }
        // A final state is handed out once; the ticket is gone after it.
        m_tickets.erase(it);
        line = TakeLogLineLocked(now);
    }
    Log(line);
    return turn;
}

void ZOR_KvlLoginThrottle::Leave(uint64_t ticket) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_tickets.erase(ticket);
}

uint32_t ZOR_KvlLoginThrottle::Failed(const std::string& address) {
    auto now = Clock::now();
    uint32_t failures = 0;
    bool forgotten = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const std::string key = KeyOf(address);
        Address& entry = AddressLocked(key, now);
        // Stops at the largest value instead of wrapping to 0, which would bring back the shortest
        // delay.
        if (entry.failures < UINT32_MAX) ++entry.failures;
        failures = entry.failures;
        // One wrong login costs the address its remembered place until it logs in right again.
        forgotten = m_remembered.Forget(key);
    }
    // Save takes m_lock itself, so it must be called after the block above has released it.
    if (forgotten) Save();
    return failures;
}

void ZOR_KvlLoginThrottle::Succeeded(const std::string& address) {
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const std::string key = KeyOf(address);
        // Clears the failures and the turned-away mark together.
        m_addresses.erase(key);
        changed = m_remembered.Remember(key, ZOR_KvlLoginMemory::Clock::now());
    }
    if (changed) Save();
}

bool ZOR_KvlLoginThrottle::IsRemembered(const std::string& address) {
    const std::string key = KeyOf(address);
    std::lock_guard<std::mutex> lock(m_lock);
    return m_remembered.Knows(key, ZOR_KvlLoginMemory::Clock::now());
}

void ZOR_KvlLoginThrottle::SetStore(const std::string& path) {
    std::string text;
    // An empty path means that nothing is kept on disk. A file that cannot be opened reads as
    // empty text, and either way the addresses already in memory stay.
    if (!path.empty()) {
        std::ifstream file(path);
        std::ostringstream read;
        if (file) read << file.rdbuf();
        text = read.str();
    }
    std::lock_guard<std::mutex> store(m_storeLock);
    m_store = path;
    std::lock_guard<std::mutex> lock(m_lock);
    m_remembered.Read(text, ZOR_KvlLoginMemory::Clock::now());
}

void ZOR_KvlLoginThrottle::Save() {
    // The text is taken under the store's lock, so that a later one is never written first.
    std::lock_guard<std::mutex> store(m_storeLock);
    if (m_store.empty()) return;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        text = m_remembered.Text();
    }
    // Written under the store's lock alone, so a slow disk does not stop logins from being ranked.
    ZOR_NewFile file(m_store);
    if (!file.Create(0600) || !file.Write(text.data(), text.size()) || !file.Commit())
        ZOR_REPORT(ZOR_LEVEL_WARNING, "Login brake: cannot keep the remembered addresses in %s (%s)",
                   ZOR_ShownName(m_store).c_str(), strerror(errno));
}

uint32_t ZOR_KvlLoginThrottle::AnswerDelay(uint32_t failures, uint32_t lateMs) {
    // The delay doubles with each failure: none or one gives kFirstDelay, three give a shift of 2
    // and so four times that, up to kMaxDelay. The shift stops at 16 and is done in 64 bits, so a
    // large count cannot overflow. Time already lost in coming late for the turn is taken off.
    uint32_t shift = std::min<uint32_t>(failures ? failures - 1 : 0, 16);
    uint32_t delay = uint32_t(std::min<uint64_t>(uint64_t(kFirstDelay) << shift, kMaxDelay));
    return delay > lateMs ? delay - lateMs : 0;
}

bool ZOR_KvlLoginThrottle::IsWaiting(const std::string& address) {
    std::string key = KeyOf(address);
    std::lock_guard<std::mutex> lock(m_lock);
    return std::any_of(m_tickets.begin(), m_tickets.end(),
                       [&](const auto& t) { return t.second.state == kWait && t.second.key == key; });
}

// Drops the addresses without a failure for a while; when none is that old, the oldest one.
void ZOR_KvlLoginThrottle::ForgetLocked(Clock::time_point now) {
    auto oldest = m_addresses.end();
    for (auto it = m_addresses.begin(); it != m_addresses.end();) {
        if (now - it->second.last > kForgetAfter) {
            it = m_addresses.erase(it);
            continue;
        }
        if (oldest == m_addresses.end() || it->second.last < oldest->second.last) oldest = it;
        ++it;
    }
    // Reached with a full map only when too few entries had expired; erasing others leaves the
    // iterator to the oldest survivor valid.
    if (m_addresses.size() >= kMaxAddresses && oldest != m_addresses.end()) m_addresses.erase(oldest);
}

std::string ZOR_KvlLoginThrottle::TakeLogLineLocked(Clock::time_point now) {
    // Looked at only when a login enters or gets its final answer, so an interval may run longer
    // than kLogInterval; the line gives its real length. Setting the count to 0 lets the next
    // check open a new one.
    if (m_checks == 0 || now - m_checksSince < kLogInterval) return "";
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_checksSince).count();
    std::string line = "Login brake: " + std::to_string(m_checks) + " password checks in " + std::to_string(ms) + " ms";
    m_checks = 0;
    return line;
}

void ZOR_KvlLoginThrottle::Log(const std::string& line) {
    if (!line.empty()) ZOR_REPORT(ZOR_LEVEL_DEBUG, "%s", line.c_str());
}
