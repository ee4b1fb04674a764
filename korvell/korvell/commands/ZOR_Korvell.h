// The application object of the command-line client: the product and user
// configurations, the parsed command line ("Params") and the commands.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"
#include "model/ZOR_KvlConfigUser.h"
#include "settings/ZOR_IxoConfig.h"

class ZOR_Korvell;
class ZOR_KorvellInterface;
class ZOR_KorvellStopSignals;
class ZOR_KvlMenu;
class ZOR_KvlMonitor;
class ZOR_KvlReport;

// One entry of the command table; the table ends with an entry without a
// handler. The usage text (-help) is made from the entries.
struct tagKVL_CLI_COMMAND {
    char name[256];
    int (ZOR_Korvell::*handler)();
    const char* arguments;  // what follows "-name" in its usage line
    const char* help;       // its description, lines ending in "\n"
    // The menu item that offers it, "Menu > Item" (or a root item alone) in
    // the menus' own words; nullptr when no menu offers it.
    const char* menu;
};

// One option of the commands besides the command keys, with its line of the usage text.
struct tagKVL_CLI_OPTION {
    const char* name;
    const char* value;  // what it takes, as the usage text names it
    const char* help;
};

// One started task of a learn or verify run.
struct tagKVL_CLI_TASK {
    std::string MonitorName;
    uint32_t TaskId;
};
using ZOR_KvlCliTaskList = std::vector<tagKVL_CLI_TASK>;

// What CreateJob and StartTask get for one kind of run, and the texts of its failures.
struct tagKVL_CLI_JOB {
    const char* TestName;
    const char* OperationName;
    uint32_t Mode;
    const char* WaitLabel;
    const char* StartOneFailed;  // one named monitor
    const char* StartAllFailed;  // every monitor
};

// A kind of item of the client's "all" commands: how the server counts
// them, and the lines when it cannot or holds none.
struct tagKVL_CLI_ITEMS {
    int (ZOR_KorvellInterface::*count)(uint32_t*);
    const char* countFailed;
    const char* none;
};

class ZOR_Korvell : public ZOR_Object {
public:
    static constexpr const char* kVersion = "1.7.18";
    static constexpr const char* kProductConfigName = "korvelld";
    static constexpr uint32_t kTransportParam = 1000;
    static constexpr size_t kMaxText = 255;  // text option read by a command

    ZOR_Korvell();
    ~ZOR_Korvell() override;
    ZOR_Korvell(const ZOR_Korvell&) = delete;
    ZOR_Korvell& operator=(const ZOR_Korvell&) = delete;

    // Start-up and dispatch (ZOR_KorvellInit).
    int Run(int argc, char** argv);
    int ParseOptions(int argc, char** argv);
    // 1 when every key is a command or an option of the client; else 0
    // after "Invalid option - -<key>".
    int CheckOptionNames();
    int LoadConfigs();
    int RunInteractive();
    // The menu of a type (0 root, 1 status, 2 monitors, 3 periodic tests, 4
    // actions), owned by the caller; nullptr after a message for any other type.
    ZOR_KvlMenu* CreateMenu(uint32_t type);
    void PrintUsage();

    // Connection and option reading (ZOR_KorvellTools).
    // The logged-in connection; nullptr after a message.
    std::unique_ptr<ZOR_KorvellInterface> Connect();
    // The logged-in connection once call has succeeded on it; nullptr after
    // the connection's message, or after failed with the server's reason.
    std::unique_ptr<ZOR_KorvellInterface> ConnectAndCall(const std::function<int(ZOR_KorvellInterface*)>& call,
                                                         const std::string& failed);
    // 1 with a non-empty value; 0 when missing or empty; -1 (after a message)
    // when longer than kMaxText.
    int GetTextOption(const char* key, std::string* value);
    // The option's text; 0 after printing missing when the option is absent or empty.
    int GetRequiredTextOption(const char* key, std::string* value, const char* missing);
    // 1 with the number; 0 when missing or empty; -1 (after a message) when
    // the value is not a decimal number up to max.
    int GetNumberOption(const char* key, uint64_t max, uint64_t* value);
    // A value the field check refused: its message as one line, and 0.
    static int Refused(const std::string& message);
    // Asks the question; 1 only for the answer "YES" in any case.
    int Confirm(const char* question);

    // Learn, verify, init and clear (ZOR_KorvellProc).
    int ClearConfig();
    int InitConfig();
    int LearnMonitors();
    int VerifyMonitors();
    // One line per task: 1 once every task has ended (completed, failed or
    // canceled on the server); 0 when a status request fails or ESC is pressed.
    // A failed task's line gives the reason the server recorded; unfinished
    // (when given) counts the tasks that ended other than completed, and
    // canceled (when given) gets the monitors of those that ended canceled.
    // Meanwhile a terminal on standard error shows the progress line
    // (console/ZOR_KorvellProgressLine.h): the running task's counts, or the
    // task a queued one waits for.
    int WaitForTasks(ZOR_KorvellInterface* connection, const ZOR_KvlCliTaskList& tasks, const char* label,
                     uint32_t* unfinished = nullptr, std::vector<std::string>* canceled = nullptr);
    // After a wait left early: the tasks go on in the server.
    static void PrintWaitLeft(const char* operation);
    // The self-test's wait: 0 on a failed task, or (when stop is given) once a stop signal came.
    int WaitForTasksQuiet(ZOR_KorvellInterface* connection, const ZOR_KvlCliTaskList& tasks,
                          ZOR_KorvellStopSignals* stop = nullptr);
    // The console wait of learn and init: 1 only when every task completed.
    int WaitForJob(ZOR_KorvellInterface* connection, const ZOR_KvlCliTaskList& tasks, const char* label);

    // Report output (ZOR_KorvellReports).
    // The change lines (failed tasks are not changes).
    int PrintReportChanges(ZOR_KvlReport* report);
    // The count line and lines of the changes, then those of the failed
    // tasks, then the monitors whose tasks were canceled (the changes listed
    // are then incomplete); "No Changes Detected" only when there is none.
    int PrintReportSummary(ZOR_KvlReport* report, const std::vector<std::string>& canceled = {});
    // savedPath, when given, receives the name of the file written.
    int SaveReportFile(ZOR_KvlReport* report, const char* path, uint32_t format, std::string* savedPath = nullptr);
    int SaveReportToDatabase(ZOR_KvlReport* report);

    // Monitor commands (ZOR_KorvellMonitors).
    int ListMonitors();
    int AddMonitor();
    int AddMonitorFim(ZOR_KorvellInterface* connection, const char* monitorName);
    int ExportMonitor();
    int ImportMonitor();
    int EnableMonitor();
    int DisableMonitor();
    int DeleteMonitor();
    int DeleteAllMonitors();

    // Periodic-job commands (ZOR_KorvellPeriodic).
    int ListPeriodicJobs();
    int AddPeriodicJob();
    int SetupPeriodicJob();
    int PeriodicJobAddMonitor();
    int ListPeriodicJobMonitors();
    int PeriodicJobDeleteMonitor();
    int PeriodicJobDeleteAllMonitors();
    int EnablePeriodicJob();
    int DisablePeriodicJob();
    int DeletePeriodicJob();
    int EnableAllPeriodicJobs();
    int DisableAllPeriodicJobs();
    int DeleteAllPeriodicJobs();

    // Action commands (ZOR_KorvellActions).
    int ListActions();
    int AddAction();
    int SetupAction();
    int EnableAction();
    int DisableAction();
    int DeleteAction();
    int EnableAllActions();
    int DisableAllActions();
    int DeleteAllActions();

    // SMTP commands (ZOR_KorvellSmtp).
    int SetupSmtpServer();
    int ShowSmtpServer();
    int TestSmtpServer();

    // Small commands (ZOR_KorvellInit).
    int RunSelfTest();
    int AboutServer();
    int ShowHelp();
    int ShowVersion();

    ZOR_IxoConfig* GetProductConfig() { return &m_config; }
    ZOR_KvlConfigUser* GetUserConfig() { return &m_userConfig; }
    ZOR_ConfigObj* GetParams() { return &m_params; }
    const std::vector<tagKVL_CLI_COMMAND>& GetCommandTable() const { return m_commands; }
    static const std::vector<tagKVL_CLI_OPTION>& GetOptionTable();
    void BuildCommandTable();

private:
    int DeleteAllForInit(ZOR_KorvellInterface* connection);
    int ReadMonitorName(const char* key, std::string* name);
    // Periodic jobs: the name of the command key, then a connection on
    // which the job is known to exist; 0 (after its line) when the command
    // ends here, refused.
    int ReadPeriodicJobName(const char* key, std::string* name);
    int OpenPeriodicJob(const std::string& name, std::unique_ptr<ZOR_KorvellInterface>* connection);
    // One call on one existing job, with its two lines; 0 when refused.
    int RunPeriodicJobCall(const char* key, int (ZOR_KorvellInterface::*call)(const char*), const char* done,
                           const char* failed);
    // One "all" command of periodic jobs or actions: the call, unless the
    // server holds none of them; its two lines.
    int RunOnEvery(const tagKVL_CLI_ITEMS& items, int (ZOR_KorvellInterface::*call)(), const char* done,
                   const char* failed);
    // Actions: the id of the command key, the type, trigger and value options.
    int ReadActionId(const char* key, uint32_t* id);
    int ReadActionSetup(uint32_t* type, uint32_t* trigger, std::string* value);
    // A connection on which the action is known to exist; 0 after the line.
    int OpenAction(uint32_t id, std::unique_ptr<ZOR_KorvellInterface>* connection);
    int RunActionCall(const char* key, int (ZOR_KorvellInterface::*call)(uint32_t), const char* done,
                      const char* failed);
    int SetMonitorEnabled(const char* key, uint32_t enabled);
    // Over the server's monitor of the imported one's name; one result line.
    int UpdateFromXml(ZOR_KorvellInterface* connection, ZOR_KvlMonitor* imported);
    int StartMonitorTask(ZOR_KorvellInterface* connection, const std::string& name, const tagKVL_CLI_JOB& job,
                         uint32_t* jobId, ZOR_KvlCliTaskList* tasks);
    // 1 with the tasks started (none when the server has no monitor; *empty set).
    int StartAllTasks(ZOR_KorvellInterface* connection, const tagKVL_CLI_JOB& job, int listErrorShown, uint32_t* jobId,
                      ZOR_KvlCliTaskList* tasks, int* empty);
    // The task of the named monitor, or with no name those of every monitor.
    int StartJobTasks(ZOR_KorvellInterface* connection, const std::string& name, const tagKVL_CLI_JOB& job,
                      int listErrorShown, uint32_t* jobId, ZOR_KvlCliTaskList* tasks, int* empty);

    ZOR_IxoConfig m_config;
    ZOR_KvlConfigUser m_userConfig;
    ZOR_ConfigObj m_params;
    uint32_t m_transportParam = kTransportParam;
    std::vector<tagKVL_CLI_COMMAND> m_commands;
    std::string m_command;  // name of the command that runs
};
