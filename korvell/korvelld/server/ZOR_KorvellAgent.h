// The server side of one command connection: every command of the protocol,
// on the connection's own thread, one at a time. The server calls an
// operation only as its command's row allows (protocol/ZOR_KorvellCommands.h:
// all but Login after a successful Login on the same connection). Request
// objects are only read; reply objects are new and belong to the caller on
// success. What an operation refuses it reports at error level: the server
// answers those messages as the refusal's reason.
// The core is ZOR_KorvellAgent.cpp; the commands are in one file per group.
#pragma once
#include <string>
#include "core/ZOR_ThreadSafety.h"
#include "protocol/ZOR_VirtualKorvell.h"
#include "server/ZOR_KorvellCtrl.h"

class ZOR_DebugLog;
class ZOR_Event;
class ZOR_IxoConfig;
class ZOR_KorvellServer;
class ZOR_KvlAction;
class ZOR_KvlConfigUser;
class ZOR_KvlMonitor;
class ZOR_KvlPeriodicJob;
class ZOR_KvlTask;

class ZOR_KorvellAgent : public ZOR_VirtualKorvell {
public:
    static constexpr size_t kMaxLogLine = 4095;
    // An SMTP check answers within the client's 60 s reply time.
    static constexpr uint32_t kSmtpConnectSeconds = 15;
    static constexpr uint32_t kSmtpTotalSeconds = 40;
    // Sent in place of a stored password; sent back, it keeps the stored one.
    static constexpr const char* kPasswordMask = "********";

    ZOR_KorvellAgent(ZOR_IxoConfig* productConfig, ZOR_KvlConfigUser* userConfig, ZOR_DebugLog* debugLog,
                     ZOR_Event* stopEvent, ZOR_KorvellServer* server, ZOR_KorvellCtrl* controller);
    // Logs the disconnection of a logged-in client.
    ~ZOR_KorvellAgent() override;
    ZOR_KorvellAgent(const ZOR_KorvellAgent&) = delete;
    ZOR_KorvellAgent& operator=(const ZOR_KorvellAgent&) = delete;

    uint32_t GetClientId() const { return m_clientId; }
    void SetClientId(uint32_t id) { m_clientId = id; }

    int IsAgent() override;
    // The commands, one file per group: login, status, debug log, stop and
    // suspend in ZOR_KorvellAgentSession.cpp, the configurations in ...Settings,
    // the monitors in ...Monitors, jobs, tasks and their reports in ...Tasks,
    // periodic jobs in ...Periodic, actions in ...Actions, SMTP in ...Smtp.
#define ZOR_KORVELL_COMMAND(name, access, parameters, ...) int name parameters override;
    ZOR_KORVELL_COMMANDS(ZOR_KORVELL_COMMAND, ZOR_KORVELL_COMMAND)
#undef ZOR_KORVELL_COMMAND
    const char* GetSmtpSetupReason() override { return m_smtpSetupReason.c_str(); }
    const char* GetTaskAhead() override { return m_taskAhead.c_str(); }

private:
    // Shared by the command groups (ZOR_KorvellAgent.cpp).
    // The size of a reply text buffer.
    static constexpr uint32_t kTextSize = ZOR_NAME_SIZE;
    // Into a reply buffer of kTextSize bytes.
    static void CopyText(char* dst, const char* src);
    static long AsLong(uint32_t value) { return static_cast<long>(value); }
    static unsigned long AsULong(uint32_t value) { return static_cast<unsigned long>(value); }
    // A new reply object, or NULL.
    static ZOR_ConfigObj* NewObject(const char* name);
    // A value the field check refused: its message under the method's name
    // (control characters escaped), and 0.
    static int Refused(const char* method, const std::string& message);
    // A task whose run has ended but which the task manager has not completed
    // yet: its report is not in its job's report, so it still counts as running.
    // The caller holds the task-manager lock.
    static bool IsEnding(ZOR_KvlTask* task);
    // "AGENT:<client id> - <text>" at level 3.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // By exact name or id; the caller holds the user-configuration lock.
    ZOR_KvlPeriodicJob* FindPeriodicJob(const char* jobName) ZOR_REQUIRES(m_controller->UserLock());
    ZOR_KvlAction* FindAction(uint32_t actionId) ZOR_REQUIRES(m_controller->UserLock());
    // A new monitor name must be kept whole: not empty, not cut, no control
    // characters; a refusal is reported.
    static int CheckNewMonitorName(const char* method, const char* name);
    // The field check of a new or changed action; a refusal is reported.
    int CheckAction(const char* method, uint32_t actionType, uint32_t actionTrigger, const char* actionValue);
    int SetActionEnabled(const char* method, uint32_t actionId, int enabled);
    // What a client's copy of the user configuration may not change: masked
    // passwords become the stored ones, periodic jobs keep their run state.
    // The caller holds the user-configuration lock.
    void KeepServerFields(ZOR_KvlConfigUser* edited) ZOR_REQUIRES(m_controller->UserLock());
    // Port settings that edited changes must give the two servers two ports.
    int CheckPorts(ZOR_KvlConfigUser* edited, std::string* message);

    // What a test connection to the SMTP server needs; the password is wiped with it.
    struct SmtpSettings {
        std::string server;
        uint32_t port = 25;
        std::string user;
        std::string password;
        int login = 0;
        int secure = 0;
        uint32_t mode = 0;
        ~SmtpSettings();
    };
    // A copy of the stored settings, taken under the user-configuration lock.
    SmtpSettings ReadSmtpSettings();
    // Connects and disconnects at once; takes no lock. A failure's reason
    // goes to *reason (may be NULL).
    int ConnectSmtp(const SmtpSettings& settings, std::string* reason);
    // A set-up refused for reason: reported and kept for the reply; 1.
    int RefuseSmtpSetup(const std::string& reason);
    // Asks the task manager to delete the monitor's tasks (waits; no lock held).
    void DeleteMonitorTasks(uint32_t monitorId);
    // A refused StartTask: its reason reported on the connection's thread, so the reply carries it; 0.
    int RefuseStartTask(const std::string& reason);
    // Fills one entry of the monitor status list; the caller holds both locks.
    int AddMonitorStatus(ZOR_ConfigObj* list, ZOR_KvlMonitor* monitor)
        ZOR_REQUIRES(m_taskManager->TasksLock(), m_controller->UserLock());

    uint32_t m_clientId = ZOR_INVALID_ID;
    ZOR_IxoConfig* m_productConfig;
    ZOR_KvlConfigUser* m_userConfig ZOR_PT_GUARDED_BY(m_controller->UserLock());
    ZOR_DebugLog* m_debugLog;
    ZOR_Event* m_stopEvent;
    ZOR_KorvellServer* m_server;
    ZOR_KorvellCtrl* m_controller;
    ZOR_KvlTaskManager* m_taskManager;
    std::string m_hostName;
    std::string m_userName;
    std::string m_smtpSetupReason;
    std::string m_taskAhead;  // of the last GetTaskStatus
};
