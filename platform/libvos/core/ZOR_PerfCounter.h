// Elapsed-time counter on the monotonic clock.
#pragma once
#include <chrono>

class ZOR_PerfCounter {
public:
    void Start() { m_start = std::chrono::steady_clock::now(); }
    // Milliseconds since Start, with fractions.
    double GetTime() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};
