// The addresses (brake keys) that logged in with the right login, each with
// the time of its last such login: at most kMaxEntries (the oldest goes for a
// newcomer), each forgotten kKeepFor after it. Its text form, one
// "<key> <seconds since 1970>" a line, is what a store keeps across
// restarts. Not locked: its owner locks it.
#pragma once
#include <chrono>
#include <map>
#include <string>

class ZOR_KvlLoginMemory {
public:
    using Clock = std::chrono::system_clock;
    static constexpr size_t kMaxEntries = 1024;
    static constexpr std::chrono::hours kKeepFor{24 * 30};
    // A login within this of the last one need not be stored again.
    static constexpr std::chrono::hours kRestamp{1};

    // Notes a right login; true when the stored text should change.
    bool Remember(const std::string& key, Clock::time_point now);
    // Drops the key; true when it was there.
    bool Forget(const std::string& key);
    bool Knows(const std::string& key, Clock::time_point now) const;
    std::string Text() const;
    // Takes the entries of a text (the malformed lines and the expired ones are skipped).
    void Read(const std::string& text, Clock::time_point now);

private:
    std::map<std::string, Clock::time_point> m_entries;
};
