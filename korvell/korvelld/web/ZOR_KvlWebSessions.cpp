/*
 * Issues, checks and ends login sessions held in one table in memory, with a single mutex guarding
 * every access to it. An entry ties a random id to its day of issue and to a digest of the login,
 * so a check with another user name or password fails even for a known id. Outdated entries are
 * dropped when a new id is made or when an outdated one is presented; no timer is involved.
 */
#include "web/ZOR_KvlWebSessions.h"
#include <algorithm>
#include <cstring>
#include "core/ZOR_Report.h"
#include "crypto/ZOR_Digest.h"
#include "crypto/ZOR_RandomText.h"

ZOR_KvlWebSessions& ZOR_KvlWebSessions::Instance() {
    static ZOR_KvlWebSessions sessions;
    return sessions;
}

bool ZOR_KvlWebSessions::SameText(const std::string& a, const std::string& b) {
    // The length is not secret; the bytes are.
    size_t n = std::max(a.size(), b.size());
    // Volatile keeps the compiler from ending the loop early once a difference is known. Unequal
    // lengths set it from the start, yet the loop still runs in full.
    volatile unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff = diff | static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

std::array<unsigned char, 32> ZOR_KvlWebSessions::LoginDigest(const char* user, const char* password) {
    // The zero byte keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would
    // give the same digest.
    std::string login = std::string(user ? user : "") + '\0' + (password ? password : "");
    std::array<unsigned char, 32> digest{};
    ZOR_Digest sha(ZOR_DIGEST_SHA256);
    sha.Update(login.data(), login.size());
    sha.Final(digest.data(), static_cast<uint32_t>(digest.size()));
    return digest;
}

bool ZOR_KvlWebSessions::SameDay(const tagZOR_DATE& a, const tagZOR_DATE& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

void ZOR_KvlWebSessions::DropOld(const tagZOR_DATE& today) {
    std::erase_if(m_entries, [&](const Entry& e) { return !SameDay(e.date, today); });
}

ZOR_KvlWebSessions::Entry* ZOR_KvlWebSessions::Find(const std::string& id) {
    // Every entry is compared, so the time tells nothing about the match.
    Entry* found = nullptr;
    for (auto& e : m_entries)
        if (SameText(e.id, id) && !found) found = &e;
    return found;
}

int ZOR_KvlWebSessions::MakeSessionId(const char* user, const char* password, char* buf, uint32_t size) {
    std::string id = ZOR_RandomHex(16);
    if (id.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlWebSrv::MakeSessionId: no random bytes");
        return 0;
    }
    // 16 bytes make 32 hex digits, and the terminating zero needs one more.
    if (size <= id.size()) return 0;
    tagZOR_DATE today{};
    ZOR_GetCurrentDate(&today);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Dropping comes first, so that the limit counts today's sessions alone. New entries go to
        // the end, which makes the first one the oldest.
        DropOld(today);
        if (m_entries.size() >= kMaxEntries) m_entries.erase(m_entries.begin());
        m_entries.push_back(Entry{id, today, LoginDigest(user, password)});
    }
    memcpy(buf, id.c_str(), id.size() + 1);
    return 1;
}

int ZOR_KvlWebSessions::CheckSessionId(const char* id, const char* user, const char* password) {
    if (!id) return 0;
    tagZOR_DATE today{};
    ZOR_GetCurrentDate(&today);
    // Hashed before the lock is taken, to keep the locked part short.
    auto login = LoginDigest(user, password);
    std::lock_guard<std::mutex> lock(m_lock);
    Entry* entry = Find(id);
    if (!entry) return 0;
    if (!SameDay(entry->date, today)) {
        // An id issued at 23:59 ends at midnight. The entry pointer is invalid after this call, as
        // the vector has shifted.
        DropOld(today);
        return 0;
    }
    return SameText(std::string(entry->login.begin(), entry->login.end()), std::string(login.begin(), login.end())) ? 1
                                                                                                                    : 0;
}

int ZOR_KvlWebSessions::EndSession(const char* id) {
    if (!id) return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    Entry* entry = Find(id);
    if (!entry) return 0;
    // The pointer's distance from the start of the vector is its index; the lock held since Find
    // keeps it valid.
    m_entries.erase(m_entries.begin() + (entry - m_entries.data()));
    return 1;
}
