// Failed logins per peer address: each failure from an address makes the
// answer to its next failure wait longer (doubling from kFirstDelay up to
// kMaxDelay); a success, or kForgetAfter without a failure, clears it. Over
// all addresses, failures are answered at most kGlobalRate a second: past that
// rate each failure waits for the next free turn (up to kMaxGlobalDelay), so
// that one guess from each of many addresses gains nothing. Shared by the
// connections of one server; safe from any thread.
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
    static constexpr uint32_t kGlobalRate = 10;         // failures answered per second, all addresses
    static constexpr uint32_t kMaxGlobalDelay = 8000;   // ms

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
    // The wait for the next free turn of all addresses (ms); takes the turn.
    uint32_t GlobalDelay(Clock::time_point now);

    std::mutex m_lock;
    std::map<std::string, Entry> m_entries;
    Clock::time_point m_nextTurn;  // when the next failure may be answered
};
