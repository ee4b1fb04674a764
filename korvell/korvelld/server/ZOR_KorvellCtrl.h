// The server controller: owns both configurations, the parsed command line,
// the debug log and the three engines, and while the servers run the agent
// factory and the command server. Its main loop starts the servers, watches
// for stop and restart requests, stops everything and saves the user
// configuration. Console mode runs the loop on the caller's thread, service
// mode on the controller's own worker thread.
#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "actions/ZOR_KvlActionCtrl.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_ThreadObj.h"
#include "core/ZOR_Types.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "engine/ZOR_KvlTaskOwner.h"
#include "log/ZOR_DebugLog.h"
#include "model/ZOR_KvlConfigUser.h"
#include "reportstore/ZOR_KvlReportManager.h"
#include "settings/ZOR_IxoConfig.h"
#include "web/ZOR_KvlWebController.h"

class ZOR_ConsoleInput;
class ZOR_KorvellFact;
class ZOR_KorvellServer;
class ZOR_KvlLoginThrottle;
class ZOR_KvlWebSrv;

// Error codes of Init (also the service's exit codes).
constexpr uint32_t KVL_CTRL_ERR_COMMAND_LINE = 104;
constexpr uint32_t KVL_CTRL_ERR_PRODUCT_CONFIG = 105;
constexpr uint32_t KVL_CTRL_ERR_PRODUCT_TYPE = 106;
constexpr uint32_t KVL_CTRL_ERR_USER_CONFIG = 107;
constexpr uint32_t KVL_CTRL_ERR_USER_RESET = 108;

constexpr const char* KVL_SERVER_VERSION = "1.7.18";

class ZOR_KorvellCtrl : public ZOR_ThreadObj, public ZOR_KvlTaskOwner, public ZOR_KvlWebController {
public:
    static constexpr uint32_t kDebugMessages = 500;
    static constexpr uint32_t kTickMs = 100;
    static constexpr uint32_t kRestartDelayMs = 1000;
    static constexpr uint32_t kStopSaveAttempts = 3;
    static constexpr uint32_t kStopSaveRetryMs = 1000;
    static constexpr uint32_t kPortRetryMs = 1000;

    ZOR_KorvellCtrl();
    ~ZOR_KorvellCtrl() override;

    int ParseCommandLine(int argc, char** argv);
    int Init(int argc, char** argv, uint32_t* error);
    // Service mode: runs Run on the worker thread. A stop from outside (a
    // pause) makes it startable again; a loop that ended by itself is not.
    int StartProcess();
    // The same after a pause: a port that another process took meanwhile
    // does not end the run (ContinueServers).
    int ResumeProcess();
    int StopProcess();
    uint32_t ThreadFunc() override;
    int Run();
    int StartServers(bool continued = false);
    // continued: the start after a pause, where a control port that cannot
    // be opened leaves the command server on its local socket alone and a
    // web port that cannot be opened leaves the web console out; both are
    // tried again each kPortRetryMs (RetryPorts) until they open.
    int StartServersOn(uint16_t controlPort, uint16_t webPort, bool continued = false);
    // The command server's local socket for the control port; one that cannot be made is logged and left out.
    void OpenLocalSocket(uint16_t controlPort);
    // The web console; one that cannot start is logged and left out.
    void StartWebServer(uint16_t port, const char* host);
    int StopServers();
    int SystemLog(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int ReleaseClientTasks(uint32_t clientId);
    // Writes the user configuration (atomically) as one change; a failure is reported.
    [[nodiscard]] int SaveUserConfig();
    // The same for a caller that holds the change lock: the configuration is
    // copied under the user lock and written outside it, so that the feeds
    // and the engine never wait for the disk.
    int WriteUserConfig() override ZOR_REQUIRES(ChangesLock());
    // Writes copy, a serialised user configuration, as the configuration
    // file (the caller holds the change lock, not the user lock).
    int WriteUserConfigCopy(ZOR_ConfigObj* copy) override ZOR_REQUIRES(ChangesLock());
    void DeleteGoneMonitorFiles(const std::vector<uint32_t>& monitorIds) override;
    // Deletes a monitor, for every front end: its running or waiting task is
    // stopped (its job keeps what its tasks ended with), the monitor leaves
    // the user configuration and every periodic job (saved before the call
    // returns) and its state file goes, with any half-written one. The caller holds neither the
    // task-manager nor the user-configuration lock.
    int DeleteMonitor(uint32_t clientId, uint32_t monitorId) override;
    // The same end for monitors a whole configuration left out (saved
    // already): their tasks stop and their state files go.
    void ForgetMonitors(uint32_t clientId, const std::vector<uint32_t>& monitorIds);
    // The server's one expiry of periodic jobs: a schedule whose start passed
    // unrun is reset once, or its job disabled when no next start can be
    // computed, and the change is saved. The front ends only read the status.
    int ExpirePeriodicJobs();
    // Set by the web console's restart page; the loop restarts the servers.
    void SetRestartFlag() override { m_restart.store(1); }
    // The ports a start of the servers gives for these settings: the custom
    // port when its flag is set, else the product's; the command line's
    // ports replace them for this run.
    void ResolveStartPorts(int useCustomControl, uint16_t control, int useCustomWeb, uint16_t web, uint16_t* controlOut,
                           uint16_t* webOut) override;
    // The same for the stored user configuration.
    void GetStartPorts(uint16_t* control, uint16_t* web) override;
    // 1 when both servers can start on these ports (a port the running
    // servers hold counts as free); 0 with the reason, for the user.
    int CheckStartPorts(uint16_t control, uint16_t web, std::string* problem) override;
    // The one check of new port settings, for every route that stores them:
    // settings as stored pass (the servers may be waiting for one of their
    // ports); else a custom port is a port, both servers can start on the
    // ports these settings give (CheckStartPorts), and a start without port
    // options gets two ports, a changed one free; 0 with the reason, for the user.
    int CheckPortChoice(int useCustomControl, uint16_t control, int useCustomWeb, uint16_t web,
                        std::string* problem) override;
    // The same check of new product ports, beside the stored user settings.
    int CheckProductPorts(uint16_t control, uint16_t web, std::string* problem);

    // ZOR_KvlTaskOwner and ZOR_KvlWebController
    ZOR_KvlReportManager* GetReportManager() override { return &m_reportManager; }
    ZOR_KvlJobSink* GetJobSink() override { return &m_actionCtrl; }
    // The user-configuration lock (UserLock) for the engine; order: server/ZOR_KvlLockOrder.h.
    void LockUserConfig() override ZOR_NO_THREAD_SAFETY_ANALYSIS { UserLock().lock(); }
    void UnlockUserConfig() override ZOR_NO_THREAD_SAFETY_ANALYSIS { UserLock().unlock(); }

    ZOR_IxoConfig* GetProductConfig() override { return &m_productConfig; }
    ZOR_KvlConfigUser* GetUserConfig() override ZOR_REQUIRES(UserLock()) { return &m_userConfig; }
    ZOR_ConfigObj* GetParams() { return &m_params; }
    ZOR_DebugLog* GetDebugLog() override { return &m_debugLog; }
    ZOR_KvlTaskManager* GetTaskManager() override { return &m_taskManager; }
    ZOR_KvlActionCtrl* GetActionCtrl() { return &m_actionCtrl; }
    const char* GetServerVersion() const override { return KVL_SERVER_VERSION; }
    int IsConsole() const { return m_console; }
    uint32_t GetStatus() const { return m_status.load(); }

private:
    // Console: ESC or SIGINT/SIGTERM/SIGHUP. Service: the worker's stop event.
    int IsStopRequested();
    // A server that cannot start on its new port starts again on the port it had.
    int RestartServers();
    // Readies the command server just made for the port: its limits, the
    // login brake, its local socket and the agents' factory.
    void OpenCommandServer(uint16_t controlPort);
    // After a continue: the ports not opened yet, once they are free.
    void RetryPorts();
    // Console: SIGUSR1 and SIGUSR2 are the service's; each is noted and ignored.
    void NoteServiceSignals();
    void SaveUserConfigAtStop();
    void WarnIfInitialLogin();
    // Port of a "Params" key, or fallback when the key is absent.
    uint16_t GetParamPort(const char* key, uint16_t fallback);
    // Every parsed option is one of the server's, with its value (ZOR_KvlServerOptions); else the message and 0.
    int CheckParams();
    // Start-up failures go to the sink (console, or standard error in service
    // mode), and in service mode also to the event log.
    void ReportStartFailure(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The port settings of both configurations.
    struct PortChoice {
        int useControl = 0;
        uint16_t control = 0;
        int useWeb = 0;
        uint16_t web = 0;
        uint16_t productControl = 0;
        uint16_t productWeb = 0;
        // The ports of a start without port options.
        uint16_t PlainControl() const { return useControl ? control : productControl; }
        uint16_t PlainWeb() const { return useWeb ? web : productWeb; }
        bool operator==(const PortChoice&) const = default;
    };
    PortChoice StoredPortChoice();
    int CheckPorts(const PortChoice& choice, std::string* problem);
    // 1 when a listener can be opened on the port (one the running servers hold counts as free).
    int CheckHeldPort(uint16_t port, const char* name, std::string* problem);

    ZOR_IxoConfig m_productConfig;
    ZOR_KvlConfigUser m_userConfig ZOR_GUARDED_BY(UserLock());
    ZOR_ConfigObj m_params;
    ZOR_DebugLog m_debugLog;
    ZOR_KvlTaskManager m_taskManager;
    ZOR_KvlActionCtrl m_actionCtrl;
    ZOR_KvlReportManager m_reportManager;
    int m_console = 0;
    std::atomic<int> m_restart{0};
    std::atomic<bool> m_continued{false};  // the next run of the loop ends a pause
    // Ports a continue could not open, tried again by the loop (0: none).
    uint16_t m_awaitedControlPort = 0;
    uint16_t m_awaitedWebPort = 0;
    std::chrono::steady_clock::time_point m_portRetryAt{};
    // Ports of the running command and web servers (0: not running).
    std::atomic<uint16_t> m_runningControlPort{0};
    std::atomic<uint16_t> m_runningWebPort{0};
    std::atomic<bool> m_warnedInitialLogin{false};  // the default-login warning is given at the first start only

    // Its locks (UserLock, ChangesLock) are the owner's; order: server/ZOR_KvlLockOrder.h.
    // A test hook (KORVELL_TEST_SAVE_DELAY_MS): each write of the user configuration takes this long.
    uint32_t m_saveDelayMs = 0;
    // After an expiry that could not be saved, the next try waits this long.
    static constexpr std::chrono::seconds kExpireRetry{60};
    std::chrono::steady_clock::time_point m_expireRetryAt{};
    std::unique_ptr<ZOR_ConsoleInput> m_consoleInput;
    std::unique_ptr<ZOR_KorvellFact> m_factory;
    // The login brake of both ports while the servers run: a command server opened again keeps it.
    std::unique_ptr<ZOR_KvlLoginThrottle> m_loginThrottle;
    std::unique_ptr<ZOR_KorvellServer> m_server;
    std::unique_ptr<ZOR_KvlWebSrv> m_webServer;
};
