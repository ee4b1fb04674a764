// Failed logins per peer address: each failure from an address makes the
// answer to its next failure wait longer (doubling from kFirstDelay up to
// kMaxDelay); a success, or kForgetAfter without a failure, clears it. Over
// all addresses, failures are answered at most kGlobalRate a second: past that
// rate each failure waits for the next free turn (up to kMaxGlobalDelay), so
// that one guess from each of many addresses gains nothing. Shared by the
// connections of one server; safe from any thread.
//
// Turns of their own (TryLogin, FailedTurn) are for a server whose waiting
// answers hold no thread: an address tries one login at a time, and the
// answers to all failures leave one per turn, never more than kGlobalRate a
// second; a failure whose turn would come later than kMaxWait gets none.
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
    static constexpr uint32_t kGlobalRate = 10;                  // failures answered per second, all addresses
    static constexpr uint32_t kMaxGlobalDelay = 8000;            // ms
    static constexpr uint32_t kMaxWait = 8000;                   // ms: the latest turn a failure is answered in
    static constexpr std::chrono::seconds kMaxCheck{30};         // a check not ended by then holds the address no more
    static constexpr std::chrono::milliseconds kAnswerSlack{5};  // how early an answer may have left

    // The answer to one failed login.
    struct Turn {
        uint32_t waitMs = 0;    // until it may leave
        bool answered = true;   // false: the connection is closed unanswered after waitMs
        uint32_t failures = 0;  // in a row from the address
    };

    // Counts a failure; the delay (ms) before its answer and the failures in a row.
    uint32_t Failed(const std::string& address, uint32_t* failures);
    void Succeeded(const std::string& address);

    // Whether the address may have a login checked now: not while another of
    // its logins is checked or its last failure waits for its answer. A true
    // holds the address until FailedTurn or Succeeded.
    bool TryLogin(const std::string& address);
    // Counts a failure and gives its answer the turn after the address's own
    // wait and after every answer given a turn before it.
    Turn FailedTurn(const std::string& address);

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        uint32_t failures = 0;
        Clock::time_point last;
        Clock::time_point busyUntil;  // its last failure's answer
        Clock::time_point tryingSince;
        bool trying = false;
    };
    void Forget(Clock::time_point now);
    // The entry of the address, made when missing; its failures forgotten after kForgetAfter.
    Entry& EntryOf(const std::string& address, Clock::time_point now);
    // Counts a failure of the entry; its own wait (ms).
    static uint32_t CountFailure(Entry* entry, Clock::time_point now);
    // The wait for the next free turn of all addresses (ms); takes the turn.
    uint32_t GlobalDelay(Clock::time_point now);

    std::mutex m_lock;
    std::map<std::string, Entry> m_entries;
    Clock::time_point m_nextTurn;  // when the next failure may be answered
};
