// A test's hold on a learn's worker: called each time the learn has part of
// its new state in hand and has not kept it yet. Unset it is a null check.
#pragma once

class ZOR_KvlPausePoint {
public:
    using Callback = void (*)(void* user);
    // Set before the task starts.
    void SetPauseCallback(Callback callback, void* user) {
        m_callback = callback;
        m_user = user;
    }

protected:
    void AtPausePoint() const {
        if (m_callback) m_callback(m_user);
    }

private:
    Callback m_callback = nullptr;
    void* m_user = nullptr;
};
