// The login brake of both ports: a login waits for its turn before its
// password is compared, and turns are given at most kGlobalRate a second over
// all addresses together, however many connections or addresses guess.
//
// Turns go first to remembered addresses (ZOR_KvlLoginMemory: those that
// logged in with the right login in the last 30 days, and have not failed a
// login since), before every other whenever they came; then to quiet
// addresses (no failure and no login turned away in
// kForgetAfter, no other login waiting), then to a connection's first login
// before a connection's next one, then to the first waiting login of each
// address before its second, and so on. One address's logins keep the order
// they came in; of quiet addresses the newest login goes first (a crowd of
// new addresses that came before does not hold it up), of the others the
// oldest. At most kMaxWaiting logins wait: past that the last login of the
// address holding most gives way to a newcomer of a better kind, the oldest
// login of the newcomer's own kind to a newcomer tied with the worst, and a
// newcomer of a worse kind gets no turn. A login that has waited kMaxWait gets
// none either. A login without a turn is not compared at all. An IPv6
// address counts by its /64, so that one host cannot pose as many.
//
// The answer to a failure still waits longer with each failure from its
// address (from kFirstDelay, doubling up to kMaxDelay), so that a client that
// guesses one login after another goes slower still. The checks made are
// summed in a debug line once per kLogInterval. With a store (SetStore) the
// remembered addresses are kept in that file across restarts, written
// anew (beside it, then renamed) when they change. Shared
// by the servers of one process, which also keep the connections of
// remembered addresses against crowds (IsRemembered); safe from any thread.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include "protocol/ZOR_KvlLoginMemory.h"

class ZOR_KvlLoginThrottle {
public:
    static constexpr uint32_t kGlobalRate = 10;  // logins compared per second, all addresses
    static constexpr uint32_t kMaxWait = 8000;   // ms a login may wait for its turn
    static constexpr size_t kMaxWaiting = kGlobalRate * kMaxWait / 1000;
    static constexpr uint32_t kMaxPoll = 200;     // ms between two looks of a waiting login
    static constexpr uint32_t kFirstDelay = 250;  // ms
    static constexpr uint32_t kMaxDelay = 4000;   // ms
    static constexpr std::chrono::seconds kForgetAfter{300};
    static constexpr std::chrono::seconds kLogInterval{1};
    static constexpr size_t kMaxAddresses = 4096;
    static constexpr const char* kStoreName = "remembered-logins";  // the store's file name, by custom

    enum State { kWait, kCheck, kNoTurn };
    struct Turn {
        State state = kNoTurn;
        uint32_t waitMs = 0;  // kWait: until the next look; kNoTurn: until it would have waited kMaxWait
        uint32_t lateMs = 0;  // kCheck: how long after its turn it came
    };

    // The address as the brake counts it: an IPv6 address by its /64.
    static std::string KeyOf(const std::string& address);

    // Queues a login from address (again: its connection has failed before);
    // its ticket, or 0 when it gets no turn.
    uint64_t Enter(const std::string& address, bool again);
    // Whether the ticket's turn has come. kCheck comes once: the login is
    // compared then. kNoTurn ends the ticket.
    Turn Poll(uint64_t ticket);
    // Gives a ticket up (its login went away).
    void Leave(uint64_t ticket);
    // Counts a failure of a compared login; the failures from the address in
    // kForgetAfter. The address is remembered no more.
    uint32_t Failed(const std::string& address);
    // A compared login was right: the address is remembered, its failures forgotten.
    void Succeeded(const std::string& address);
    // Whether the address (or key) logged in right and has not failed since.
    bool IsRemembered(const std::string& address);
    // Reads the remembered addresses from the file at path and keeps them
    // there from now on ("": in memory only). Call before the first login.
    void SetStore(const std::string& path);
    // How long the answer to a failure waits, after failures from its address
    // (ms), counted from its turn: lateMs of it have passed already.
    static uint32_t AnswerDelay(uint32_t failures, uint32_t lateMs = 0);
    // Whether the address has a login waiting for its turn.
    bool IsWaiting(const std::string& address);

private:
    using Clock = std::chrono::steady_clock;
    struct Address {
        uint32_t failures = 0;
        bool turnedAway = false;  // a login of it got no turn
        Clock::time_point last;
    };
    struct Ticket {
        std::string key;
        bool again = false;
        State state = kWait;
        Clock::time_point since;
        Clock::time_point seen;  // last looked at, or given its turn
    };
    // The order of turns: the smaller goes first.
    struct Rank {
        bool stranger;  // not remembered
        bool busy;      // not quiet
        bool again;
        size_t ahead;  // waiting logins of the same address before it
        uint64_t id;
        bool operator<(const Rank& o) const;
        // Of a kind that goes first, whenever it came.
        bool IsBetterKind(const Rank& o) const;
    };

    bool IsTroubledLocked(const std::string& key, Clock::time_point now);
    // The address's entry, its past forgotten after kForgetAfter; seen now.
    Address& AddressLocked(const std::string& key, Clock::time_point now);
    void TurnAwayLocked(Ticket* ticket, Clock::time_point now);
    // Ends tickets nobody looks at any more and those that waited too long; gives the turns due.
    void RunLocked(Clock::time_point now);
    std::map<uint64_t, Rank> RanksLocked(Clock::time_point now);
    void ForgetLocked(Clock::time_point now);
    // The debug line of the checks, when an interval has passed ("" otherwise).
    std::string TakeLogLineLocked(Clock::time_point now);
    static void Log(const std::string& line);
    // Writes the remembered addresses to the store.
    void Save();

    std::mutex m_storeLock;  // the store's writes; taken before m_lock
    std::string m_store;
    std::mutex m_lock;
    ZOR_KvlLoginMemory m_remembered;
    std::map<std::string, Address> m_addresses;
    std::map<uint64_t, Ticket> m_tickets;  // by ticket, in the order they came
    uint64_t m_nextId = 1;
    Clock::time_point m_nextTurn;
    uint64_t m_checks = 0;  // in the current log interval
    Clock::time_point m_checksSince;
};
