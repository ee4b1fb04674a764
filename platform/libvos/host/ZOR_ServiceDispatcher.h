// Runs one service in the foreground (under systemd, Type=notify, or by
// hand): the service's main function on a thread of its own, while signals
// become the controls of the registered handler, which the dispatcher calls
// on its own thread: SIGTERM and SIGHUP stop, SIGINT shutdown, SIGUSR1
// pause, SIGUSR2 continue. Each status the service reports is passed to
// systemd (sd_notify) when NOTIFY_SOCKET is set. Create the dispatcher
// before any other thread: it blocks those signals on the creating thread,
// and later threads inherit the mask.
#pragma once
#include <signal.h>
#include <deque>
#include <mutex>
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

// Service states
constexpr uint32_t ZOR_SERVICE_STOPPED = 1;
constexpr uint32_t ZOR_SERVICE_START_PENDING = 2;
constexpr uint32_t ZOR_SERVICE_RUNNING = 4;
constexpr uint32_t ZOR_SERVICE_PAUSED = 7;

// Controls
constexpr uint32_t ZOR_SERVICE_CONTROL_STOP = 1;
constexpr uint32_t ZOR_SERVICE_CONTROL_PAUSE = 2;
constexpr uint32_t ZOR_SERVICE_CONTROL_CONTINUE = 3;
constexpr uint32_t ZOR_SERVICE_CONTROL_INTERROGATE = 4;
constexpr uint32_t ZOR_SERVICE_CONTROL_SHUTDOWN = 5;

constexpr uint32_t ZOR_SERVICE_OWN_AND_SHARED_PROCESS = 0x30;
constexpr uint32_t ZOR_SERVICE_ACCEPT_STOP_PAUSE_SHUTDOWN = 7;

struct tagZOR_SERVICE_STATUS {
    uint32_t serviceType;
    uint32_t currentState;
    uint32_t controlsAccepted;
    uint32_t exitCode;  // of the stop: 0 clean, else failed (systemd STATUS shows it)
    uint32_t serviceSpecificExitCode;
    uint32_t checkPoint;
    uint32_t waitHint;
};

class ZOR_ServiceDispatcher;
using ZOR_SERVICE_MAIN = void (*)(ZOR_ServiceDispatcher* dispatcher, int argc, char** argv);
using ZOR_SERVICE_HANDLER = void (*)(uint32_t control);
// Called on the dispatcher's thread between controls (every kPollMs).
using ZOR_SERVICE_IDLE = void (*)();

class ZOR_ServiceDispatcher : public ZOR_Object {
public:
    static constexpr uint32_t kPollMs = 200;

    ZOR_ServiceDispatcher();
    // Restores the signal mask of the creating thread.
    ~ZOR_ServiceDispatcher() override;
    ZOR_ServiceDispatcher(const ZOR_ServiceDispatcher&) = delete;
    ZOR_ServiceDispatcher& operator=(const ZOR_ServiceDispatcher&) = delete;

    // Runs main with the start parameters and serves controls until the
    // service has reported the stopped state (or main returned without a
    // handler). 1 when the service stopped with both exit codes 0.
    int Run(const char* serviceName, ZOR_SERVICE_MAIN main, int argc, char** argv, ZOR_SERVICE_IDLE idle = nullptr);
    // 1, or 0 for a name other than the dispatched service's.
    int RegisterHandler(const char* serviceName, ZOR_SERVICE_HANDLER handler);
    // Keeps the whole record and tells systemd.
    int SetStatus(const tagZOR_SERVICE_STATUS* status);
    // A control as if it came from the service manager; any thread.
    int PostControl(uint32_t control);

    tagZOR_SERVICE_STATUS GetStatus();

private:
    // The control of a signal, or 0 for none.
    static uint32_t ControlOfSignal(int signal);
    int TakeControl(uint32_t* control);
    void Notify(const tagZOR_SERVICE_STATUS& status);
    int IsStopped();

    sigset_t m_signals{};
    sigset_t m_savedMask{};
    std::mutex m_lock;  // everything below
    std::string m_name;
    ZOR_SERVICE_HANDLER m_handler = nullptr;
    tagZOR_SERVICE_STATUS m_status{};
    int m_reported = 0;
    int m_mainDone = 0;
    std::deque<uint32_t> m_controls;
};
