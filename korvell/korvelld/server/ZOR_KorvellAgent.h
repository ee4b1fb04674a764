// The server side of one command connection: every command of the protocol,
// on the connection's own thread, one at a time. Every command but Login
// requires a successful Login on the same connection. Request objects are
// only read; reply objects are new and belong to the caller on success.
// The core is ZOR_KorvellAgent.cpp; the commands are in one file per group.
#pragma once
#include <string>
#include "protocol/ZOR_VirtualKorvell.h"

class ZOR_DebugLog;
class ZOR_Event;
class ZOR_IxoConfig;
class ZOR_KorvellCtrl;
class ZOR_KorvellServer;
class ZOR_KvlAction;
class ZOR_KvlConfigUser;
class ZOR_KvlMonitor;
class ZOR_KvlPeriodicJob;
class ZOR_KvlTask;
class ZOR_KvlTaskManager;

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
    // Session (ZOR_KorvellAgentSession.cpp)
    int GetDebugLog(uint32_t lastMessageId, uint32_t count, uint32_t* logSessionId,
                    ZOR_ConfigObj** debugLogObj) override;
    int ClearDebugLog() override;
    int Login(const char* hostName, const char* userName, const char* password, uint32_t* loginStatus) override;
    int GetStatus(uint32_t* status) override;
    int GetStatusObj(ZOR_ConfigObj** statusObj) override;
    int GetServerInfo(char* hostName, char* version) override;
    // Configurations (ZOR_KorvellAgentSettings.cpp)
    int GetProductConfig(ZOR_ConfigObj** config) override;
    int SetProductConfig(ZOR_ConfigObj* config) override;
    int GetUserConfig(ZOR_ConfigObj** config) override;
    int SetUserConfig(ZOR_ConfigObj* config) override;
    // Monitors (ZOR_KorvellAgentMonitors.cpp)
    int GetMonitorCount(uint32_t* monitorCount) override;
    int GetMonitorStatusList(ZOR_ConfigObj** monitorStatusListObj) override;
    int GetMonitorInfo(uint32_t index, char* monitorName, uint32_t* type, uint32_t* enabled) override;
    int IsMonitorExists(const char* monitorName, uint32_t* status, uint32_t* type, uint32_t* enabled) override;
    int AddDefaultMonitors(uint32_t* monitorCount) override;
    int AddMonitorObj(const char* monitorName, ZOR_ConfigObj* monitorObj, uint32_t* monitorId) override;
    int GetMonitorObj(const char* monitorName, ZOR_ConfigObj** monitorObj) override;
    int SetMonitorObj(const char* monitorName, ZOR_ConfigObj* monitorObj) override;
    int CopyMonitor(const char* monitorName, const char* copyName) override;
    int RenameMonitor(const char* monitorName, const char* newName) override;
    int EnableMonitor(const char* monitorName, uint32_t status) override;
    int DeleteMonitor(const char* monitorName) override;
    int EnableAllMonitors() override;
    int DisableAllMonitors() override;
    int DeleteAllMonitors() override;
    // Jobs, tasks and reports (ZOR_KorvellAgentTasks.cpp)
    int CreateJob(uint32_t taskCount, const char* testName, const char* operationName, uint32_t* jobId) override;
    int GetJobStatus(uint32_t jobId, uint32_t* totalTasks, uint32_t* completedTasks, uint32_t* errorTasks) override;
    int DeleteJob(uint32_t jobId) override;
    int StartTask(const char* monitorName, uint32_t mode, uint32_t jobId, uint32_t* taskId) override;
    int GetTaskStatus(uint32_t taskId, uint32_t* status, char* statusString, char* progressString) override;
    int StopTask(uint32_t taskId) override;
    int StopAllTasks() override;
    int GetTaskReportObj(uint32_t taskId, ZOR_ConfigObj** reportObj) override;
    int GetJobReportObj(uint32_t jobId, ZOR_ConfigObj** reportObj) override;
    // Periodic jobs (ZOR_KorvellAgentPeriodic.cpp)
    int GetPeriodicJobCount(uint32_t* count) override;
    int GetPeriodicJobInfo(uint32_t index, char* jobName, uint32_t* jobId, uint32_t* monitorCount,
                           char* statusString) override;
    int GetPeriodicJobSetup(const char* jobName, uint32_t* timeUnits, uint32_t* timeValue, uint32_t* dayOfWeek,
                            char* timeOfDay) override;
    int IsPeriodicJobExists(const char* jobName, uint32_t* status, uint32_t* enabled) override;
    int GetPeriodicJobMonitors(const char* jobName, ZOR_ConfigObj** monitorsObj) override;
    int GetPeriodicJobObj(const char* jobName, ZOR_ConfigObj** jobObj) override;
    int SetPeriodicJobObj(const char* jobName, ZOR_ConfigObj* jobObj) override;
    int AddPeriodicJob(const char* jobName, uint32_t* jobId) override;
    int SetupPeriodicJob(const char* jobName, uint32_t timeUnits, uint32_t timeValue, uint32_t dayOfWeek,
                         const char* timeOfDay) override;
    int PeriodicJobAddMonitor(const char* jobName, const char* monitorName) override;
    int PeriodicJobDeleteMonitor(const char* jobName, const char* monitorName) override;
    int PeriodicJobDeleteAllMonitors(const char* jobName) override;
    int EnablePeriodicJob(const char* jobName) override;
    int DisablePeriodicJob(const char* jobName) override;
    int EnableAllPeriodicJobs() override;
    int DisableAllPeriodicJobs() override;
    int DeletePeriodicJob(const char* jobName) override;
    int DeleteAllPeriodicJobs() override;
    // Actions (ZOR_KorvellAgentActions.cpp) and SMTP (ZOR_KorvellAgentSmtp.cpp)
    int GetActionCount(uint32_t* count) override;
    int GetActionInfo(uint32_t index, uint32_t* id, uint32_t* type, uint32_t* trigger, uint32_t* enabled,
                      char* value) override;
    int IsActionExists(uint32_t actionId, uint32_t* status, uint32_t* enabled) override;
    int AddAction(uint32_t actionType, uint32_t actionTrigger, const char* actionValue, uint32_t* actionId) override;
    int SetupAction(uint32_t actionId, uint32_t actionType, uint32_t actionTrigger, const char* actionValue) override;
    int EnableAction(uint32_t actionId) override;
    int DisableAction(uint32_t actionId) override;
    int EnableAllActions() override;
    int DisableAllActions() override;
    int DeleteAction(uint32_t actionId) override;
    int DeleteAllActions() override;
    int SetupSmtpServer(const char* serverName, const char* userName, const char* password, const char* sourceAddress,
                        uint32_t port, uint32_t connectMode, uint32_t secureConnect, uint32_t doLogin,
                        uint32_t doVerify, uint32_t* status) override;
    const char* GetSmtpSetupReason() override { return m_smtpSetupReason.c_str(); }
    int GetSmtpServerSetup(ZOR_ConfigObj** configObj) override;
    int TestSmtpServer(uint32_t* status) override;
    // Server (ZOR_KorvellAgentSession.cpp)
    int StopServer() override;
    int Suspend() override;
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
    // The login rule: 1 when this connection has logged in, else the two
    // authentication messages and 0.
    int CheckLogin();
    // "AGENT:<client id> - <text>" at level 3.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // By exact name or id; the caller holds the user-configuration lock.
    ZOR_KvlPeriodicJob* FindPeriodicJob(const char* jobName);
    ZOR_KvlAction* FindAction(uint32_t actionId);
    // A new monitor name must be kept whole: not empty, not cut, no control
    // characters; a refusal is reported.
    static int CheckNewMonitorName(const char* method, const char* name);
    // The field check of a new or changed action; a refusal is reported.
    int CheckAction(const char* method, uint32_t actionType, uint32_t actionTrigger, const char* actionValue);
    int SetActionEnabled(const char* method, uint32_t actionId, int enabled);
    // What a client's copy of the user configuration may not change: masked
    // passwords become the stored ones, periodic jobs keep their run state.
    // The caller holds the user-configuration lock.
    void KeepServerFields(ZOR_KvlConfigUser* edited);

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
    // Fills one entry of the monitor status list; the caller holds both locks.
    int AddMonitorStatus(ZOR_ConfigObj* list, ZOR_KvlMonitor* monitor);

    uint32_t m_clientId = ZOR_INVALID_ID;
    ZOR_IxoConfig* m_productConfig;
    ZOR_KvlConfigUser* m_userConfig;
    ZOR_DebugLog* m_debugLog;
    ZOR_Event* m_stopEvent;
    ZOR_KorvellServer* m_server;
    ZOR_KorvellCtrl* m_controller;
    ZOR_KvlTaskManager* m_taskManager;
    int m_loggedIn = 0;
    std::string m_hostName;
    std::string m_userName;
    std::string m_smtpSetupReason;
};
