// Polls a condition until it holds or the time is up: for tests that wait on
// what another thread or process does. True when it held in time.
#pragma once
#include <chrono>
#include <functional>
#include <thread>

// pollMs: the pause between two looks (a costly condition looks less often).
inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000, int pollMs = 2) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return true;
}
