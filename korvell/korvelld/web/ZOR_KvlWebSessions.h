// The web console's session table, one per process so that sessions outlive
// a restart of the servers. An id is 128 random bits from getrandom, valid on
// the calendar day it was issued and only for the login it was issued for
// (kept as a digest). Ids are compared in constant time; Logout removes one.
#pragma once
#include <array>
#include <mutex>
#include <string>
#include <vector>
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Types.h"

class ZOR_KvlWebSessions {
public:
    static constexpr size_t kIdLength = 32;
    static constexpr size_t kMaxEntries = 4096;  // per day; the oldest goes first

    static ZOR_KvlWebSessions& Instance();

    // A new id for this login into buf (at least 33 bytes); 0 when no random
    // bytes could be had.
    int MakeSessionId(const char* user, const char* password, char* buf, uint32_t size);
    int CheckSessionId(const char* id, const char* user, const char* password);
    int EndSession(const char* id);
    // Exact compare whose time does not depend on where the texts differ.
    static bool SameText(const std::string& a, const std::string& b);

private:
    struct Entry {
        std::string id;
        tagZOR_DATE date;
        std::array<unsigned char, 32> login;
    };

    static std::array<unsigned char, 32> LoginDigest(const char* user, const char* password);
    static bool SameDay(const tagZOR_DATE& a, const tagZOR_DATE& b);
    void DropOld(const tagZOR_DATE& today);
    Entry* Find(const std::string& id);

    std::mutex m_lock;
    std::vector<Entry> m_entries;
};
