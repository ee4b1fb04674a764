/*
 * Runs the server from start to stop. Init must succeed first: it parses the options and loads
 * both configurations. Run, called directly or through ThreadFunc on the worker thread, then
 * resolves the ports, starts the engines and servers, and ticks until a stop, serving restarts,
 * port retries and job expiry between ticks. The start and stop methods share the running and
 * awaited ports, so a failed start can fall back to earlier ports or be tried again. Saving takes
 * the change lock before the user lock, and the file is written with the user lock released.
 */
#include "server/ZOR_KorvellCtrl.h"
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include "base/libixo.h"
#include "config/ZOR_DashOptions.h"
#include "core/ZOR_Report.h"
#include "crypto/ZOR_ProtectedFile.h"
#include "crypto/ZOR_Secret.h"
#include "engine/ZOR_KvlSetting.h"
#include "engine/ZOR_KvlUserChange.h"
#include "host/ZOR_EventLog.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "model/ZOR_KvlPeriodicJobs.h"
#include "monitors/ZOR_KvlMonitorTaskFactory.h"
#include "net/ZOR_TcpSock.h"
#include "net/ZOR_VirtualTcpSock.h"
#include "os/ZOR_Path.h"
#include "protocol/ZOR_KorvellServer.h"
#include "protocol/ZOR_KvlLoginThrottle.h"
#include "server/ZOR_ConsoleInput.h"
#include "server/ZOR_KorvellFact.h"
#include "server/ZOR_KvlServerLimits.h"
#include "server/ZOR_KvlServerOptions.h"
#include "text/ZOR_ShownName.h"
#include "web/ZOR_KvlWebSrv.h"

namespace {

// Gives an empty string when the name cannot be read; the callers use it only in log lines. The
// zeroed buffer and the size less one keep a cut name terminated.
std::string LocalHostName() {
    char buf[ZOR_NAME_SIZE] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return "";
    return buf;
}

// 1 when a listener can be opened on the port now (the probe closes it at once).
int CanListen(uint16_t port, uint32_t* error) {
    // An invalid probe leaves *error untouched, so callers set it to 0 first. The port can be
    // taken again right after the probe, so a real open still needs its own check.
    ZOR_TcpSock probe;
    return probe.IsValid() && probe.Listen(port, error);
}

}  // namespace

// Members are built in the order the header declares them: the configurations come before the
// engines that get their addresses, and the server pointers come last, so they are destroyed
// first.
ZOR_KorvellCtrl::ZOR_KorvellCtrl()
    : m_productConfig(ZOR_PRODUCT_KORVELL_SERVER),
      m_userConfig(&m_productConfig),
      m_params("Params"),
      m_debugLog(kDebugMessages),
      m_taskManager(&m_productConfig, &m_userConfig, this),
      m_actionCtrl(&m_productConfig, &m_userConfig),
      m_reportManager(&m_productConfig, &m_userConfig) {
    m_actionCtrl.SetConfigLock(this);
    m_taskManager.SetTaskFactory(std::make_unique<ZOR_KvlMonitorTaskFactory>());
    m_saveDelayMs = static_cast<uint32_t>(ZOR_KvlSetting::Number("KORVELL_TEST_SAVE_DELAY_MS", 0, 60000, 0));
    m_status.store(ZOR_STATUS_STOPPED);
    m_valid = 1;
}

ZOR_KorvellCtrl::~ZOR_KorvellCtrl() {
    // The loop's thread uses the members: end it before they go.
    StopThread(__FILE__);
    // Run takes the servers down on each of its exits. This covers servers started through the
    // public start methods without Run.
    if (m_server || m_factory || m_webServer) StopServers();
}

int ZOR_KorvellCtrl::ParseCommandLine(int argc, char** argv) {
    ZOR_DashOptions options(&m_params);
    ZOR_DashOptions::Result result = options.Parse(argc, argv);
    if (result == ZOR_DashOptions::kTooLong)
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellCtrl::ParseCommandLine: value of -%s is too long",
                   options.TooLongKey().c_str());
    return result == ZOR_DashOptions::kParsed ? 1 : 0;
}

// Reads m_params, so ParseCommandLine has to fill it first; Init's short circuit keeps that order.
int ZOR_KorvellCtrl::CheckParams() {
    std::string message;
    if (ZOR_KvlServerOptions::Check(&m_params, &message)) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellCtrl::Init: %s", message.c_str());
    ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", ZOR_KvlServerOptions::kUsage);
    return 0;
}

// 0 from ParsePort means no usable port, and the fallback is used. With control_port given as 7100
// the result is 7100 whatever the fallback is.
uint16_t ZOR_KorvellCtrl::GetParamPort(const char* key, uint16_t fallback) {
    uint16_t port = ZOR_KvlServerOptions::ParsePort(m_params.GetField(key));
    return port ? port : fallback;
}

// Returns 1, or 0 with one of the KVL_CTRL_ERR codes in *error; on success *error is left as it
// was. A user configuration that cannot be loaded is not fatal: it is replaced by the defaults,
// and only a failed reset ends the start.
int ZOR_KorvellCtrl::Init(int argc, char** argv, uint32_t* error) {
    std::string confName = "korvelld";
    if (!ParseCommandLine(argc, argv) || !CheckParams()) {
        *error = KVL_CTRL_ERR_COMMAND_LINE;
        return 0;
    }
    // Only the presence of the option counts, not its value.
    if (m_params.IsFieldExists("console")) m_console = 1;
    if (const char* name = m_params.GetField("conf_name")) confName = std::string(name).substr(0, 255);
    // Console keys and stop signals, before any worker thread exists.
    if (m_console && !m_consoleInput) m_consoleInput = std::make_unique<ZOR_ConsoleInput>();

    if (!m_productConfig.Init(confName.c_str()) || !m_productConfig.LoadConfig()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to load product configuration.");
        *error = KVL_CTRL_ERR_PRODUCT_CONFIG;
        return 0;
    }
    if (m_productConfig.GetProductType() != ZOR_PRODUCT_KORVELL_SERVER) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Product configuration file is invalid.");
        *error = KVL_CTRL_ERR_PRODUCT_TYPE;
        return 0;
    }
    // Held to the end of Init, because the load and the reset below change m_userConfig in place.
    ZOR_ScopedLock lock(UserLock());
    if (!m_userConfig.Init()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to load user configuration file.");
        *error = KVL_CTRL_ERR_USER_CONFIG;
        return 0;
    }
    // A save cut short by a crash leaves its temporary copy behind.
    ZOR_ProtectedFile::RemoveStaleTemps(m_productConfig.GetConfigFileName());
    ZOR_ProtectedFile::RemoveStaleTemps(m_userConfig.GetConfigFileName());
    if (m_userConfig.LoadConfig(&m_productConfig)) return 1;
    ZOR_REPORT(ZOR_LEVEL_WARNING,
               "User configuration file is corrupted. Resetting the current user profile to the default "
               "configuration.");
    // Saved through the configuration itself: SaveUserConfig takes the change lock before the user
    // lock, and the user lock is already held here.
    if (!m_userConfig.Init() || !m_userConfig.InitDefConfig() || !m_userConfig.SaveConfig()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to reset user configuration file.");
        *error = KVL_CTRL_ERR_USER_RESET;
        return 0;
    }
    return 1;
}

// The servers start later, in Run on the new thread, so their failure does not show in this
// result; ThreadFunc stores it in m_status.
int ZOR_KorvellCtrl::StartProcess() { return StartThread("ZOR_KorvellCtrl"); }

int ZOR_KorvellCtrl::ResumeProcess() {
    // Set before the thread starts, because Run takes the flag as its first step. A failed start
    // clears it again, or a later plain start would count as the end of a pause.
    m_continued.store(true);
    if (StartProcess()) return 1;
    m_continued.store(false);
    return 0;
}

int ZOR_KorvellCtrl::StopProcess() {
    // A loop that ended by itself keeps its result: a later start is refused.
    bool pause = m_status.load() == ZOR_STATUS_RUNNING;
    // The status had to be read before this: as the loop ends, ThreadFunc stores Run's result over
    // the running status.
    StopThread(__FILE__);
    // Stopped from outside (pause): startable again.
    if (pause) m_status.store(ZOR_STATUS_STOPPED);
    return 1;
}

uint32_t ZOR_KorvellCtrl::ThreadFunc() {
    int result = Run();
    m_status.store(static_cast<uint32_t>(result));
    return static_cast<uint32_t>(result);
}

int ZOR_KorvellCtrl::IsStopRequested() {
    // A wait of 0 ms only polls the stop event, so the loop is not held up here.
    if (Wait(0) == ZOR_WAIT_OBJECT) return 1;
    return m_consoleInput && m_consoleInput->IsStopRequested();
}

// Returns 0 when the servers cannot start or restart, and 1 after a requested stop.
int ZOR_KorvellCtrl::Run() {
    // The exchange uses the flag up, so only the first start of this run tolerates a taken port; a
    // restart later in the same run does not. A failed start can leave engines running, which is
    // why StopServers follows.
    if (!StartServers(m_continued.exchange(false))) {
        StopServers();
        return 0;
    }
    WarnIfInitialLogin();
    for (;;) {
        // This wait is also the loop's clock: without a StopServer request it lasts 100 ms, so the
        // checks below run up to ten times a second and must stay cheap.
        if (m_factory->GetStopEvent()->Wait(kTickMs) == ZOR_WAIT_OBJECT) {
            // The StopServer reply is still on its way: stop at the next tick.
            std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
            break;
        }
        if (IsStopRequested()) break;
        NoteServiceSignals();
        RetryPorts();
        ExpirePeriodicJobs();
        // The restart page only raises the flag. The restart runs here, on the loop's thread, so
        // the web server is not torn down by the request that asked for it.
        if (m_restart.load() && !RestartServers()) {
            StopServers();
            return 0;
        }
    }
    StopServers();
    // Saved after the servers are gone, so that no front end can change the configuration behind
    // the last write.
    SaveUserConfigAtStop();
    return 1;
}

// Both ports listen on every interface: a login anyone can look up is worth a
// warning at the start (once: not again when a pause ends), and so is a login
// without a password, which nobody can use.
void ZOR_KorvellCtrl::WarnIfInitialLogin() {
    if (m_warnedInitialLogin.exchange(true)) return;
    ZOR_ScopedLock lock(UserLock());
    // A file without a password opens no port: nobody gets in until it has one again.
    if (!*m_userConfig.GetServerPassword()) {
        ZOR_REPORT(ZOR_LEVEL_WARNING,
                   "The server login has no password, so no login is taken on any port: stop the server and move "
                   "the user configuration file %s aside; the server then starts with the initial login, which "
                   "you change at once in the web console's settings (Configure Server Login).",
                   m_userConfig.GetConfigFileName());
        return;
    }
    if (!ZOR_SecretEqual(m_userConfig.GetServerPassword(), ZOR_KvlConfigUser::kInitialLogin)) return;
    ZOR_REPORT(ZOR_LEVEL_WARNING,
               "The server login is still the default one: change it in the web console's settings "
               "(Configure Server Login), both ports listen on every interface.");
}

int ZOR_KorvellCtrl::SaveUserConfig() {
    // The change lock comes first and WriteUserConfig takes the user lock inside it. A caller that
    // already holds the change lock calls WriteUserConfig itself.
    ZOR_ScopedLock changes(ChangesLock());
    return WriteUserConfig();
}

int ZOR_KorvellCtrl::WriteUserConfig() {
    ZOR_ConfigObj copy("SyncConf");
    {
        ZOR_ScopedLock lock(UserLock());
        // On failure nothing is written, so the file on disk stays as it was.
        if (m_userConfig.Serialize(&copy) != 1) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to save user configuration file - %s",
                       ZOR_ShownName(m_userConfig.GetConfigFileName()).c_str());
            return 0;
        }
    }
    return WriteUserConfigCopy(&copy);
}

int ZOR_KorvellCtrl::WriteUserConfigCopy(ZOR_ConfigObj* copy) {
    std::string file;
    {
        ZOR_ScopedLock lock(UserLock());
        // Copied under the lock, because the name is used below after the lock is released.
        file = m_userConfig.GetConfigFileName();
    }
    // A configuration without a file name has nowhere to go and counts as saved.
    if (file.empty()) return 1;
    // The caller holds the change lock here but not the user lock, so a slow write delays other
    // changes and not readers.
    if (m_saveDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(m_saveDelayMs));
    if (copy->Save(file.c_str(), ZOR_GetDck())) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to save user configuration file - %s", ZOR_ShownName(file).c_str());
    return 0;
}

int ZOR_KorvellCtrl::DeleteMonitor(uint32_t clientId, uint32_t monitorId) {
    // Its tasks end first: the task manager takes the user configuration after its own lock.
    m_taskManager.DeleteMonitor(clientId, monitorId);
    // Its state file goes once the change is saved.
    ZOR_KvlUserChange change(this);
    // When the configuration's own delete returns 0, nothing is saved and the call returns 0; the
    // monitor's tasks have been ended by then all the same.
    return m_userConfig.DeleteMonitor(monitorId) && change.Save(1);
}

void ZOR_KorvellCtrl::DeleteGoneMonitorFiles(const std::vector<uint32_t>& monitorIds) {
    // Only the state is handled here. ForgetMonitors goes through the task manager's full delete,
    // which also stops the tasks.
    for (uint32_t id : monitorIds) m_taskManager.DeleteGoneMonitorState(id);
}

void ZOR_KorvellCtrl::ForgetMonitors(uint32_t clientId, const std::vector<uint32_t>& monitorIds) {
    // The task manager's delete stops the tasks and removes the state of a monitor no longer configured.
    for (uint32_t id : monitorIds) m_taskManager.DeleteMonitor(clientId, id);
}

// Called on each tick, so it first looks for an expired job under the user lock alone and opens a
// change only when there is one. Returns 1 also when there is nothing to do or a retry is not due
// yet; 0 only when the save failed.
int ZOR_KorvellCtrl::ExpirePeriodicJobs() {
    if (std::chrono::steady_clock::now() < m_expireRetryAt) return 1;
    auto expired = [this]() ZOR_REQUIRES(UserLock()) {
        for (auto* it = m_userConfig.GetPeriodicJobs()->head; it; it = it->next)
            if (it->item->IsExpired()) return true;
        return false;
    };
    {
        ZOR_ScopedLock lock(UserLock());
        if (!expired()) return 1;
    }
    // The user lock of the first look is released by now, so the change can take its locks in the
    // usual order. Another thread may have altered the jobs in between, so each is tested again
    // below.
    ZOR_KvlUserChange change(this);
    for (auto* it = m_userConfig.GetPeriodicJobs()->head; it; it = it->next)
        if (it->item->IsExpired()) it->item->CalcTimeLeft(nullptr);
    if (change.Save(1)) return 1;
    // Without this a full disk would mean a failed save on each tick. A failure at 10:00:00 keeps
    // the calls quiet until 10:01:00, about 600 ticks.
    m_expireRetryAt = std::chrono::steady_clock::now() + kExpireRetry;
    return 0;
}

// What the user changed must not be lost silently: a failed save at stop is
// reported with its reason and tried again before the server ends.
void ZOR_KorvellCtrl::SaveUserConfigAtStop() {
    for (uint32_t attempt = 1;; ++attempt) {
        // Each attempt serialises the configuration again, so it writes the current state and not
        // a copy from the first try.
        if (SaveUserConfig()) return;
        std::string file;
        {
            ZOR_ScopedLock lock(UserLock());
            file = m_userConfig.GetConfigFileName();
        }
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to save configuration. (%s, attempt %lu of %lu)",
                   ZOR_ShownName(file).c_str(), static_cast<unsigned long>(attempt),
                   static_cast<unsigned long>(kStopSaveAttempts));
        // The last attempt returns without a pause: three failures cost two waits of 1000 ms
        // besides the writes.
        if (attempt >= kStopSaveAttempts) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopSaveRetryMs));
    }
}

// Starts on the ports the settings give now. If only the web server fails, it alone goes back to
// its previous port; if the start itself fails, both servers go back. A return of 0 ends Run.
int ZOR_KorvellCtrl::RestartServers() {
    ZOR_REPORT(ZOR_LEVEL_WARNING, "------------ SERVER RESTART COMMAND ------------");
    // Cleared before the delay, so a request that arrives during the restart raises it again and
    // is served on a later tick.
    m_restart.store(0);
    // The old servers keep running for this second, which leaves time for the reply to the restart
    // request.
    std::this_thread::sleep_for(std::chrono::milliseconds(kRestartDelayMs));
    // Read before StopServers, which sets both to 0.
    uint16_t lastControl = m_runningControlPort.load(), lastWeb = m_runningWebPort.load();
    uint16_t control = 0, web = 0;
    GetStartPorts(&control, &web);
    StopServers();
    if (StartServersOn(control, web)) {
        // A web server that fails does not fail StartServersOn, so it is checked here. With the
        // web port changed from 8080 to a taken 8081, the console comes back on 8080; an unchanged
        // port is not tried twice.
        if (!m_webServer && lastWeb && lastWeb != web) {
            ZOR_REPORT(ZOR_LEVEL_WARNING, "Korvell web server starts again on its previous port - %d", lastWeb);
            StartWebServer(lastWeb, LocalHostName().c_str());
        }
        return 1;
    }
    // No other port to go back to: either the control port was not open before, or it is the one
    // that just failed.
    if (!lastControl || lastControl == control) return 0;
    ZOR_REPORT(ZOR_LEVEL_WARNING, "Korvell servers start again on their previous ports - %d, %d", lastControl, lastWeb);
    // The failed start may have left the engines running, and the second start needs them stopped.
    StopServers();
    return StartServersOn(lastControl, lastWeb ? lastWeb : web);
}

void ZOR_KorvellCtrl::ReportStartFailure(const char* format, ...) {
    char text[ZOR_NAME_SIZE] = {};
    va_list args;
    va_start(args, format);
    // Formatted once into a fixed buffer, because args cannot be walked twice; a longer message is
    // cut. The text is then passed through "%s", so a percent sign in it is not read as a format.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", text);
    if (!m_console) SystemLog(ZOR_LEVEL_ERROR, "%s", text);
}

void ZOR_KorvellCtrl::ResolveStartPorts(int useCustomControl, uint16_t control, int useCustomWeb, uint16_t web,
                                        uint16_t* controlOut, uint16_t* webOut) {
    // Supplies the product ports; the four user settings are replaced by the arguments. With
    // product control port 7000 and custom port 9001, flag 0 gives 7000 and flag 1 gives 9001,
    // while control_port 7100 on the command line gives 7100 in both cases.
    PortChoice choice = StoredPortChoice();
    choice.useControl = useCustomControl;
    choice.control = control;
    choice.useWeb = useCustomWeb;
    choice.web = web;
    *controlOut = GetParamPort("control_port", choice.PlainControl());
    *webOut = GetParamPort("web_access_port", choice.PlainWeb());
}

void ZOR_KorvellCtrl::GetStartPorts(uint16_t* control, uint16_t* web) {
    // StoredPortChoice takes the same lock again further down this call, so UserLock has to let
    // one thread take it twice.
    ZOR_ScopedLock lock(UserLock());
    ResolveStartPorts(m_userConfig.GetUseCustomControlPort(), m_userConfig.GetServerControlPort(),
                      m_userConfig.GetUseCustomWebAccessPort(), m_userConfig.GetWebAccessPort(), control, web);
}

ZOR_KorvellCtrl::PortChoice ZOR_KorvellCtrl::StoredPortChoice() {
    ZOR_ScopedLock lock(UserLock());
    // The braces fill PortChoice by position: this order has to follow the order of its fields.
    return {m_userConfig.GetUseCustomControlPort(),   m_userConfig.GetServerControlPort(),
            m_userConfig.GetUseCustomWebAccessPort(), m_userConfig.GetWebAccessPort(),
            m_productConfig.GetControlPort(),         m_productConfig.GetWebAccessPort()};
}

int ZOR_KorvellCtrl::CheckPortChoice(int useCustomControl, uint16_t control, int useCustomWeb, uint16_t web,
                                     std::string* problem) {
    PortChoice choice = StoredPortChoice();
    choice.useControl = useCustomControl;
    choice.control = control;
    choice.useWeb = useCustomWeb;
    choice.web = web;
    return CheckPorts(choice, problem);
}

int ZOR_KorvellCtrl::CheckProductPorts(uint16_t control, uint16_t web, std::string* problem) {
    PortChoice choice = StoredPortChoice();
    choice.productControl = control;
    choice.productWeb = web;
    return CheckPorts(choice, problem);
}

// Checks two starts: one with this run's command line and one without port options.
// CheckPortChoice and CheckProductPorts both pass a full set of settings, with the part that is
// not changing taken from the store.
int ZOR_KorvellCtrl::CheckPorts(const PortChoice& choice, std::string* problem) {
    PortChoice stored = StoredPortChoice();
    // What is stored was taken before: the servers may be waiting for a port of it.
    if (choice == stored) return 1;
    // Port 0 is no port: the next start would listen on any the system gives.
    uint16_t control = choice.PlainControl(), web = choice.PlainWeb();
    if (control == 0 || web == 0) {
        *problem = control == 0 ? "The control port number is invalid." : "The web access port number is invalid.";
        return 0;
    }
    // With web_access_port 9000 on the command line, a new control port 8000 and a stored web port
    // 8000, this run's pair is 8000 and 9000 and passes. The plain pair is 8000 and 8000, and the
    // test further down refuses it.
    uint16_t nowControl = GetParamPort("control_port", control), nowWeb = GetParamPort("web_access_port", web);
    if (!CheckStartPorts(nowControl, nowWeb, problem)) return 0;
    // The command line's ports may hide a clash or a held port of a start without them.
    if (control == web) {
        *problem = "The control port and the web access port must not be the same.";
        return 0;
    }
    // A port equal to nowControl was probed just above, and one equal to the stored port is not
    // new, so only a changed port hidden by the command line is probed here.
    if (control != nowControl && control != stored.PlainControl() && !CheckHeldPort(control, "control port", problem))
        return 0;
    return web == nowWeb || web == stored.PlainWeb() || CheckHeldPort(web, "web access port", problem);
}

int ZOR_KorvellCtrl::CheckHeldPort(uint16_t port, const char* name, std::string* problem) {
    // The servers' own ports would fail the probe although a restart frees them, so they pass
    // first; this also lets the two ports be swapped. Callers rule out port 0 beforehand, since it
    // would match a server that is not running.
    if (port == m_runningControlPort.load() || port == m_runningWebPort.load()) return 1;
    uint32_t error = 0;
    if (CanListen(port, &error)) return 1;
    char text[ZOR_NAME_SIZE] = {};
    snprintf(text, sizeof text, "The %s %u cannot be opened (ERR:%lu).", name, static_cast<unsigned>(port),
             static_cast<unsigned long>(error));
    *problem = text;
    return 0;
}

int ZOR_KorvellCtrl::CheckStartPorts(uint16_t control, uint16_t web, std::string* problem) {
    if (control == 0 || web == 0) {
        *problem = control == 0 ? "The control port number is invalid." : "The web access port number is invalid.";
        return 0;
    }
    if (control == web) {
        *problem = "The control port and the web access port must not be the same.";
        return 0;
    }
    // The control port is probed first, and the first problem found is the one reported.
    return CheckHeldPort(control, "control port", problem) && CheckHeldPort(web, "web access port", problem);
}

int ZOR_KorvellCtrl::StartServers(bool continued) {
    uint16_t controlPort = 0, webPort = 0;
    GetStartPorts(&controlPort, &webPort);
    return StartServersOn(controlPort, webPort, continued);
}

// Brings up the engines, the factory, the login brake, the command server and the web server in
// that order, since the later ones get pointers to the earlier ones. A return of 0 does not undo
// what was started: the caller has to call StopServers, as Run does.
int ZOR_KorvellCtrl::StartServersOn(uint16_t controlPort, uint16_t webPort, bool continued) {
    // One port cannot serve both: refused before either listens, as the ports page refuses it.
    if (controlPort == webPort) {
        ReportStartFailure("The control port and the web access port must not be the same.");
        return 0;
    }
    std::string host = LocalHostName();
    ZOR_KvlServerLimits limits;
    limits.ApplyTo(&m_taskManager);

    if (!m_reportManager.Init()) {
        ReportStartFailure("Cannot initialize Korvell report manager.");
        return 0;
    }
    // Runs before the task manager, because GetJobSink gives it out as the sink for jobs.
    if (!m_actionCtrl.StartProcess()) {
        ReportStartFailure("Cannot start Korvell action controller.");
        return 0;
    }
    if (!m_taskManager.StartProcess()) {
        ReportStartFailure("Cannot start Korvell task manager.");
        return 0;
    }
    m_factory = std::make_unique<ZOR_KorvellFact>(&m_productConfig, &m_userConfig, &m_debugLog, this);
    if (!m_factory->IsValid()) {
        ReportStartFailure("Cannot create Korvell server factory.");
        m_factory.reset();
        return 0;
    }
    m_loginThrottle = std::make_unique<ZOR_KvlLoginThrottle>();
    // The addresses that logged in right are kept beside the user configuration.
    std::string configFile;
    {
        ZOR_ScopedLock lock(UserLock());
        configFile = m_userConfig.GetConfigFileName();
    }
    // Without a configuration file there is no directory to keep the addresses in, and no store is
    // set.
    if (!configFile.empty())
        m_loginThrottle->SetStore(ZOR_JoinPath(ZOR_GetDirName(configFile.c_str()), ZOR_KvlLoginThrottle::kStoreName));
    uint32_t error = 0;
    m_server = std::make_unique<ZOR_KorvellServer>(m_factory.get(), controlPort, &error);
    // A server without a listening port did not start, whatever its flag says.
    const bool listening = m_server->IsValid() && m_server->GetPort() != 0;
    // A plain start or a restart fails here. After a pause the start goes on, with the port left
    // to RetryPorts.
    if (!listening && !continued) {
        ReportStartFailure("Cannot start Korvell server on port - %d (ERR:%lu)", controlPort,
                           static_cast<unsigned long>(error));
        m_server.reset();
        return 0;
    }
    OpenCommandServer(controlPort);
    if (listening) {
        m_runningControlPort.store(controlPort);
        ZOR_REPORT(ZOR_LEVEL_INFO, "Korvell Server v%s Started on - %s:%ld", KVL_SERVER_VERSION, host.c_str(),
                   static_cast<long>(controlPort));
    } else {
        // Taken during the pause (by another user, say): the server stays up for root's local socket.
        m_awaitedControlPort = controlPort;
        ZOR_REPORT(ZOR_LEVEL_WARNING,
                   "Korvell server cannot open its control port %d (ERR:%lu): it answers on its local socket "
                   "only, and opens the port once it is free.",
                   controlPort, static_cast<unsigned long>(error));
    }
    StartWebServer(webPort, host.c_str());
    // Only a start after a pause waits for the web port. After a plain start a web server that
    // failed is reported by StartWebServer and not tried again by the loop.
    if (continued && !m_webServer) {
        m_awaitedWebPort = webPort;
        ZOR_REPORT(ZOR_LEVEL_WARNING, "Korvell web server cannot open its port %d: it starts once the port is free.",
                   webPort);
    }
    ZOR_REPORT(ZOR_LEVEL_INFO, "Korvell Server Initialization Completed");
    return 1;
}

void ZOR_KorvellCtrl::OpenCommandServer(uint16_t controlPort) {
    ZOR_KvlServerLimits().ApplyTo(m_server.get());
    m_server->SetLoginThrottle(m_loginThrottle.get());
    // A server that is not listening reports port 0, so the wanted port is passed in its place;
    // the socket path then matches the control port in either case.
    OpenLocalSocket(m_server->GetPort() ? m_server->GetPort() : controlPort);
    m_factory->SetServer(m_server.get());
}

void ZOR_KorvellCtrl::RetryPorts() {
    // Both are 0 in a normal run, so the tick ends here.
    if (!m_awaitedControlPort && !m_awaitedWebPort) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < m_portRetryAt) return;
    // Set before the attempts, so a failed one also waits the full 1000 ms.
    m_portRetryAt = now + std::chrono::milliseconds(kPortRetryMs);
    uint32_t error = 0;
    const std::string host = LocalHostName();
    // Probed first because opening the port means replacing the command server, which ends its
    // local connections. That is worth doing only when the port looks free.
    if (m_awaitedControlPort && CanListen(m_awaitedControlPort, &error)) {
        const uint16_t port = m_awaitedControlPort;
        // The local socket's connections end with the server that served them alone.
        m_factory->SetServer(nullptr);
        m_server.reset();
        m_server = std::make_unique<ZOR_KorvellServer>(m_factory.get(), port, &error);
        OpenCommandServer(port);
        // The port may have been taken between the probe and the open. The new server then serves
        // the local socket alone, and the awaited port stays set for the next try.
        if (m_server->IsValid() && m_server->GetPort() != 0) {
            m_awaitedControlPort = 0;
            m_runningControlPort.store(port);
            ZOR_REPORT(ZOR_LEVEL_INFO, "Korvell server listens on its control port again - %s:%d", host.c_str(), port);
        }
    }
    // StartWebServer reports each failure as an error, so the probe also keeps the log from
    // gaining a line every second while the port is taken.
    if (m_awaitedWebPort && CanListen(m_awaitedWebPort, &error)) {
        StartWebServer(m_awaitedWebPort, host.c_str());
        if (m_webServer) m_awaitedWebPort = 0;
    }
}

void ZOR_KorvellCtrl::NoteServiceSignals() {
    // Service mode has no console input, and there is nothing to note.
    if (!m_consoleInput) return;
    while (int taken = m_consoleInput->TakeServiceSignal())
        ZOR_REPORT(ZOR_LEVEL_INFO, "Korvell Server runs in a console: %s (%s) is for the service and is ignored.",
                   taken == SIGUSR1 ? "SIGUSR1" : "SIGUSR2", taken == SIGUSR1 ? "pause" : "continue");
}

// The administrator's way in on this host; the server runs without it when it cannot be made.
void ZOR_KorvellCtrl::OpenLocalSocket(uint16_t controlPort) {
    std::string path = m_productConfig.GetControlSocketPath(controlPort);
    // An empty path means there is no local socket to open, which is not reported.
    if (path.empty()) return;
    uint32_t error = 0;
    std::string reason;
    if (!m_server->ListenLocal(path, &error, &reason))
        ZOR_REPORT(ZOR_LEVEL_WARNING, "Cannot open the local control socket - %s (%s)", ZOR_ShownName(path).c_str(),
                   reason.c_str());
}

void ZOR_KorvellCtrl::StartWebServer(uint16_t port, const char* host) {
    uint32_t error = 0;
    // Kept in a local until it runs: on failure it is destroyed on return and m_webServer stays
    // empty, which is how RestartServers, StartServersOn and RetryPorts see that the start failed.
    auto web = std::make_unique<ZOR_KvlWebSrv>(this);
    web->SetLimits(ZOR_KvlWebSrv::LimitsFromEnvironment());
    // One brake for the logins of both ports, kept while the servers run.
    if (m_loginThrottle) web->SetLoginThrottle(m_loginThrottle.get());
    // The commands are registered before StartProcess opens the port, so no request can arrive
    // ahead of them.
    if (!web->IsValid() || !web->RegisterCommands() || !web->StartProcess(port, &error)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot start Korvell web server on port - %d (ERR:%lu)", port,
                   static_cast<unsigned long>(error));
        return;
    }
    m_webServer = std::move(web);
    m_runningWebPort.store(port);
    ZOR_REPORT(ZOR_LEVEL_INFO, "Korvell Web Server Started on - %s:%d", host, port);
}

// Takes down the users before what they use: the web and command servers hold pointers to the
// login brake and the factory, and the engines go after these. It also works after a partial start
// and when called twice, since an empty pointer is simply reset again.
int ZOR_KorvellCtrl::StopServers() {
    m_webServer.reset();
    m_runningWebPort.store(0);
    m_server.reset();
    m_runningControlPort.store(0);
    // Cleared with the servers, because RetryPorts uses m_factory without a test and must find
    // nothing awaited once the factory is gone.
    m_awaitedControlPort = 0;
    m_awaitedWebPort = 0;
    m_loginThrottle.reset();
    m_factory.reset();
    m_taskManager.StopProcess();
    // Set by hand so that the engine can be started again by the next StartServersOn, as a restart
    // needs; the action controller gets the same.
    m_taskManager.m_status.store(ZOR_STATUS_STOPPED);
    m_actionCtrl.StopProcess();
    m_actionCtrl.m_status.store(ZOR_STATUS_STOPPED);
    m_reportManager.ClearCache();
    return 1;
}

int ZOR_KorvellCtrl::SystemLog(uint32_t level, const char* format, ...) {
    char text[ZOR_NAME_SIZE] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    uint32_t productType = m_productConfig.GetProductType();
    // The number passed with the entry depends on the product type: type 1 gives 202 and type 2
    // gives 402.
    return ZOR_SystemLog(ZOR_GetProductName(productType), productType * 200 + 2, level, text);
}

int ZOR_KorvellCtrl::ReleaseClientTasks(uint32_t clientId) {
    m_taskManager.ReleaseTaskCmd(clientId);
    m_taskManager.ReleaseClientJobs(clientId);
    return 1;
}
