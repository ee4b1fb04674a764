// Which address of a full crowd of connections gives way to a newcomer: the
// one holding most; on a tie, the one whose oldest connection that may give
// way is the oldest of them all, never one for how its address sorts.
#pragma once
#include <cstdint>
#include <map>
#include <string>

class ZOR_GiveWay {
public:
    // One connection of address, ageMs since it was accepted; mayGo when it
    // is in a state in which it could be closed for the newcomer.
    void Add(const std::string& address, int64_t ageMs, bool mayGo = true);
    // One connection of address has gone.
    void Drop(const std::string& address);
    // Connections the address holds.
    uint32_t Count(const std::string& address) const;
    // All connections added and not dropped.
    uint32_t Total() const { return m_total; }
    // The address that gives way ("" when there is none).
    std::string Busiest() const;

private:
    struct Holding {
        uint32_t count = 0;
        int64_t oldestMs = -1;  // the age of its oldest connection that may go; -1 for none
    };
    std::map<std::string, Holding> m_holdings;
    uint32_t m_total = 0;
};
