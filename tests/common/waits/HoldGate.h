// A worker held at a known point until the test opens the gate: the worker
// calls Hold, the test waits for the hold, then opens; later holds pass.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

class HoldGate {
public:
    void Hold() {
        std::unique_lock<std::mutex> guard(m_lock);
        m_held = true;
        m_changed.notify_all();
        m_changed.wait_for(guard, std::chrono::seconds(20), [&] { return m_open; });
    }
    bool WaitHeld() {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_held; });
    }
    void Open() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_open = false;
};
