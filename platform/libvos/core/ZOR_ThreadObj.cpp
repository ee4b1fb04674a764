/*
 * Runs one worker thread at a time and stops it through an event: Lock starts it, ThreadFunc can
 * watch the event with Wait, and Unlock sets the event and joins. m_ctl guards the std::thread
 * object, while m_running and m_threadId are atomic so that they can be read without it. A thread
 * that ended by itself stays joinable until a later Lock or Unlock joins it.
 */
#include "core/ZOR_ThreadObj.h"
#include <chrono>
#include <exception>
#include <system_error>
#include "core/ZOR_Report.h"

ZOR_ThreadObj::ZOR_ThreadObj(int /*needCom: no COM on this platform*/) { m_valid = m_stop.IsValid(); }

ZOR_ThreadObj::~ZOR_ThreadObj() { ZOR_ThreadObj::Unlock(__FILE__); }

int ZOR_ThreadObj::Lock() {
    std::lock_guard<std::mutex> lock(m_ctl);
    if (m_running.load()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ThreadObj::Lock: thread is already running");
        return 0;
    }
    // Assigning over a joinable std::thread would end the process.
    Join();  // a thread that ended by itself
    if (!m_stop.IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ThreadObj::Lock: no stop event");
        return 0;
    }
    // A stop signal left from the last run would end the new thread's first Wait at once.
    m_stop.Reset();
    // Set before the thread starts: a short ThreadFunc may finish before the constructor returns,
    // and the 0 stored by Run must not be overwritten.
    m_running = 1;
    try {
        m_thread = std::thread(&ZOR_ThreadObj::Run, this);
    } catch (const std::system_error& e) {
        m_running = 0;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ThreadObj::Lock: cannot start thread - %s", e.what());
        return 0;
    }
    m_threadId = m_thread.get_id();
    return 1;
}

int ZOR_ThreadObj::Unlock(const char* sourceFile) {
    m_stop.Set();
    // Tested before m_ctl is taken: another thread may hold it while joining this one, and both
    // would then wait forever.
    if (m_threadId.load() == std::this_thread::get_id()) {
        ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_ThreadObj::Unlock: called from its own thread (%s)",
                   sourceFile ? sourceFile : "");
        return 0;
    }
    std::lock_guard<std::mutex> lock(m_ctl);
    if (m_thread.get_id() == std::this_thread::get_id()) return 0;  // started a moment ago
    Join();
    return 1;
}

int ZOR_ThreadObj::IsStartable() const { return m_status.load() == ZOR_STATUS_STOPPED && !m_running.load(); }

int ZOR_ThreadObj::StartThread(const char* owner) {
    if (!IsStartable()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s::StartProcess: already running", owner ? owner : "ZOR_ThreadObj");
        return 0;
    }
    m_status.store(ZOR_STATUS_RUNNING);
    if (!Lock()) {
        // 0 is not ZOR_STATUS_STOPPED, so IsStartable stays false until the owner stores 10 again.
        m_status.store(0);
        return 0;
    }
    return 1;
}

int ZOR_ThreadObj::StopThread(const char* sourceFile) {
    if (m_status.load() != ZOR_STATUS_RUNNING && !HasThread()) return 0;
    Unlock(sourceFile);
    return 1;
}

int ZOR_ThreadObj::RequestStop(uint32_t ms) {
    m_stop.Set();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Polled every 5 ms, since joining a std::thread has no time limit.
    while (m_running.load()) {
        if (m_threadId.load() == std::this_thread::get_id()) return 0;
        if (std::chrono::steady_clock::now() >= end) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 1;
}

uint32_t ZOR_ThreadObj::Wait(uint32_t ms) {
    if (!m_stop.IsValid()) return 0;
    return m_stop.Wait(ms);
}

void ZOR_ThreadObj::Run() {
    try {
        ThreadFunc();
    } catch (const std::exception& e) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ThreadObj::Run: thread ended by an exception - %s", e.what());
    } catch (...) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ThreadObj::Run: thread ended by an exception");
    }
    // Reached after an exception too; one that left Run would end the process.
    m_running = 0;
}

int ZOR_ThreadObj::HasThread() {
    std::lock_guard<std::mutex> lock(m_ctl);
    return m_thread.joinable() ? 1 : 0;
}

// The caller holds m_ctl. The id is cleared because a later thread may get the same one and would
// be taken for this worker.
void ZOR_ThreadObj::Join() {
    if (!m_thread.joinable()) return;
    m_thread.join();
    m_threadId = std::thread::id();
}
