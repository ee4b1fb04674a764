// Failed logins per peer address: each failure from an address makes the
// answer to its next failure wait longer (doubling from kFirstDelay up to
// kMaxDelay); a success, or kForgetAfter without a failure, clears it. Shared
// by the connections of one server; safe from any thread.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class ZOR_KvlLoginThrottle {
public:
    static constexpr uint32_t kFirstDelay = 250;  // ms
    static constexpr uint32_t kMaxDelay = 4000;   // ms
    static constexpr std::chrono::seconds kForgetAfter{300};
    static constexpr size_t kMaxAddresses = 4096;

    // Counts a failure; the delay (ms) before its answer and the failures in a row.
    uint32_t Failed(const std::string& address, uint32_t* failures);
    void Succeeded(const std::string& address);

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        uint32_t failures = 0;
        Clock::time_point last;
    };
    void Forget(Clock::time_point now);

    std::mutex m_lock;
    std::map<std::string, Entry> m_entries;
};
