// Connections (or logins) a server turned away, counted per peer address and
// reported as one summary line per interval, so that a flood never floods the
// log (nor pushes other lines out of the message console). Safe from any
// thread.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class ZOR_RefusalLog {
public:
    static constexpr std::chrono::seconds kInterval{10};
    static constexpr size_t kMaxAddresses = 8;  // named in one line; the rest are summed up

    // server names the server in the line ("Command server"), what was
    // turned away follows the count, reason ends it.
    ZOR_RefusalLog(const char* server, const char* reason, const char* what = "connections closed")
        : m_server(server), m_reason(reason), m_what(what) {}

    // True for the first count of an interval.
    bool Count(const std::string& address);
    // Writes the summary once the interval has passed since the first count (at once with force).
    void Flush(bool force = false);

private:
    using Clock = std::chrono::steady_clock;

    std::string m_server;
    std::string m_reason;
    std::string m_what;
    std::mutex m_lock;
    std::map<std::string, uint64_t> m_counts;
    uint64_t m_others = 0;  // counts of addresses beyond the listed ones
    uint64_t m_pending = 0;
    Clock::time_point m_since;
};
