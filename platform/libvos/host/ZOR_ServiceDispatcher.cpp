/*
 * Turns signals and posted controls into calls of one registered handler while the service's main
 * function runs on a second thread. Run polls: it takes a signal, queues its control, and then
 * passes the queued controls to the handler on the calling thread. The service registers its
 * handler and reports its status through the same object, so a mutex guards the state the threads
 * share. The loop ends once main has returned and, if a handler was registered, the last status
 * reported is stopped.
 */
#include "host/ZOR_ServiceDispatcher.h"
#include <pthread.h>
#include <systemd/sd-daemon.h>
#include <ctime>
#include <thread>

ZOR_ServiceDispatcher::ZOR_ServiceDispatcher() {
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGTERM);
    sigaddset(&m_signals, SIGHUP);
    sigaddset(&m_signals, SIGINT);
    sigaddset(&m_signals, SIGUSR1);
    sigaddset(&m_signals, SIGUSR2);
    // Blocked signals stay pending, which lets sigtimedwait collect them instead of their default
    // action ending the process. If blocking fails, m_valid is not set here and Run refuses to
    // start.
    if (pthread_sigmask(SIG_BLOCK, &m_signals, &m_savedMask) != 0) return;
    m_valid = 1;
}

ZOR_ServiceDispatcher::~ZOR_ServiceDispatcher() {
    if (!m_valid) return;
    // Signals still pending would act with their default once unblocked.
    struct timespec none = {0, 0};
    while (sigtimedwait(&m_signals, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &m_savedMask, nullptr);
}

uint32_t ZOR_ServiceDispatcher::ControlOfSignal(int signal) {
    switch (signal) {
    case SIGTERM:
    case SIGHUP: return ZOR_SERVICE_CONTROL_STOP;
    case SIGINT: return ZOR_SERVICE_CONTROL_SHUTDOWN;
    case SIGUSR1: return ZOR_SERVICE_CONTROL_PAUSE;
    case SIGUSR2: return ZOR_SERVICE_CONTROL_CONTINUE;
    // 0 is free to mean "no control", since the control codes start at 1.
    default: return 0;
    }
}

// Run stores the name before it starts the service's thread, so main can register at once. A later
// call replaces the handler.
int ZOR_ServiceDispatcher::RegisterHandler(const char* serviceName, ZOR_SERVICE_HANDLER handler) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!serviceName || m_name != serviceName || !handler) return 0;
    m_handler = handler;
    return 1;
}

int ZOR_ServiceDispatcher::SetStatus(const tagZOR_SERVICE_STATUS* status) {
    if (!status) return 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_status = *status;
        m_reported = 1;
    }
    // Sent after the lock is released, so a slow notification does not hold up the other threads.
    Notify(*status);
    return 1;
}

tagZOR_SERVICE_STATUS ZOR_ServiceDispatcher::GetStatus() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_status;
}

void ZOR_ServiceDispatcher::Notify(const tagZOR_SERVICE_STATUS& status) {
    switch (status.currentState) {
    case ZOR_SERVICE_START_PENDING: sd_notify(0, "STATUS=Starting"); break;
    case ZOR_SERVICE_RUNNING: sd_notify(0, "READY=1\nSTATUS=Running"); break;
    case ZOR_SERVICE_PAUSED: sd_notify(0, "STATUS=Paused"); break;
    case ZOR_SERVICE_STOPPED:
        // The service's own code wins when both are set: exitCode 1 with serviceSpecificExitCode 3
        // is shown as 3.
        if (status.serviceSpecificExitCode || status.exitCode)
            sd_notifyf(0, "STOPPING=1\nSTATUS=Stopped (exit code %lu)",
                       static_cast<unsigned long>(status.serviceSpecificExitCode ? status.serviceSpecificExitCode
                                                                                 : status.exitCode));
        else sd_notify(0, "STOPPING=1\nSTATUS=Stopped");
        break;
    default: break;
    }
}

int ZOR_ServiceDispatcher::PostControl(uint32_t control) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_controls.push_back(control);
    return 1;
}

int ZOR_ServiceDispatcher::TakeControl(uint32_t* control) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_controls.empty()) return 0;
    *control = m_controls.front();
    m_controls.pop_front();
    return 1;
}

int ZOR_ServiceDispatcher::IsStopped() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_mainDone) return 0;
    // Without a handler no stop control could be delivered, so waiting for a stopped status might
    // not end.
    if (!m_handler) return 1;  // main gave up before it could be controlled
    return m_reported && m_status.currentState == ZOR_SERVICE_STOPPED;
}

int ZOR_ServiceDispatcher::Run(const char* serviceName, ZOR_SERVICE_MAIN main, int argc, char** argv,
                               ZOR_SERVICE_IDLE idle) {
    if (!m_valid || !serviceName || !main) return 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_name = serviceName;
    }
    std::thread mainThread([this, main, argc, argv] {
        main(this, argc, argv);
        // Locked only after main returns, since main itself calls methods that take this lock.
        std::lock_guard<std::mutex> lock(m_lock);
        m_mainDone = 1;
    });
    while (!IsStopped()) {
        // 200 ms is 200000000 ns. tv_nsec must stay below one second, so kPollMs has to stay under
        // 1000.
        struct timespec wait = {0, long(kPollMs) * 1000000L};
        int signal = sigtimedwait(&m_signals, nullptr, &wait);
        // A timeout gives -1 and so no control.
        if (uint32_t control = signal > 0 ? ControlOfSignal(signal) : 0) PostControl(control);
        // The handler is copied under the lock but called outside it, because it may call
        // SetStatus or PostControl, which lock the same non-recursive mutex.
        ZOR_SERVICE_HANDLER handler = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            handler = m_handler;
        }
        // Controls wait for the handler; the service main registers it first.
        uint32_t control = 0;
        while (handler && TakeControl(&control)) handler(control);
        if (handler && idle) idle();
    }
    // m_mainDone is already set, so this wait is short; destroying an unjoined std::thread would
    // terminate the process.
    mainThread.join();
    tagZOR_SERVICE_STATUS last = GetStatus();
    return last.exitCode == 0 && last.serviceSpecificExitCode == 0;
}
