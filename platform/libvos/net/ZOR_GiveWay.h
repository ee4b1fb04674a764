// Which address of a full crowd of connections gives way to a newcomer: the
// one holding most; on a tie, the one whose oldest connection that may give
// way is the oldest of them all, never one for how its address sorts. The
// addresses are counted by their key (ZOR_AddressKey: an IPv6 one by its
// /64). A newcomer that is not remembered (one that logged in right before)
// never makes a remembered address give way.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

class ZOR_GiveWay {
public:
    // One connection of address, ageMs since it was accepted; mayGo when it
    // is in a state in which it could be closed for the newcomer.
    void Add(const std::string& address, int64_t ageMs, bool mayGo = true);
    // One connection of address has gone.
    void Drop(const std::string& address);
    // Connections the address's key holds.
    uint32_t Count(const std::string& address) const;
    // All connections added and not dropped.
    uint32_t Total() const { return m_total; }
    // The key of the address that gives way to a newcomer from newcomer ("" when there is none).
    std::string Busiest(const std::string& newcomer = "") const;
    // Which keys are remembered (none without it).
    void SetRemembered(std::function<bool(const std::string& key)> remembered) { m_remembered = std::move(remembered); }

private:
    struct Holding {
        uint32_t count = 0;
        int64_t oldestMs = -1;  // the age of its oldest connection that may go; -1 for none
    };
    std::map<std::string, Holding> m_holdings;  // by key
    std::function<bool(const std::string&)> m_remembered;
    uint32_t m_total = 0;
};
