// Runs the actions of completed jobs on a thread of its own: e-mail with the
// job report, event-log entries, report files and export to the ODBC database.
// The task manager's thread only queues them (ExecuteActions, with the task
// manager's lock and the user-configuration lock held); commands run in the
// order in which their jobs completed.
#pragma once
#include <string>
#include "core/ZOR_DataQueue.h"
#include "core/ZOR_ThreadObj.h"
#include "core/ZOR_Types.h"
#include "engine/ZOR_KvlJobSink.h"

class ZOR_IxoConfig;
class ZOR_KvlAction;
class ZOR_KvlActionCmd;
class ZOR_KvlConfigUser;
class ZOR_KvlJob;
class ZOR_KvlReport;
class ZOR_KvlReporter;
class ZOR_KvlTaskOwner;

class ZOR_KvlActionCtrl : public ZOR_ThreadObj, public ZOR_KvlJobSink {
public:
    static constexpr uint32_t kQueueMax = 33;
    static constexpr uint32_t kCommandWait = 100;
    static constexpr uint32_t kEmailPoll = 200;
    static constexpr uint32_t kFilePoll = 200;
    static constexpr uint32_t kDatabasePoll = 100;

    ZOR_KvlActionCtrl(ZOR_IxoConfig* productConfig, ZOR_KvlConfigUser* userConfig);
    ~ZOR_KvlActionCtrl() override;
    ZOR_KvlActionCtrl(const ZOR_KvlActionCtrl&) = delete;
    ZOR_KvlActionCtrl& operator=(const ZOR_KvlActionCtrl&) = delete;

    int StartProcess();
    // Stops the thread; the status stays 11 until the owner sets it back to 10.
    int StopProcess();
    uint32_t GetStatus() const { return m_status.load(); }
    void SetStatus(uint32_t status) { m_status = status; }

    // The lock that the front ends take while they change the user
    // configuration; the controller's thread takes it to read the e-mail,
    // ODBC and report-file settings. NULL: no lock.
    void SetConfigLock(ZOR_KvlTaskOwner* owner) { m_configLock = owner; }

    int ExecuteActions(ZOR_KvlJob* job) override;
    uint32_t GetQueuedCount() { return m_queue.GetCount(); }

    int DoExecuteActions(ZOR_KvlActionCmd* cmd);
    int DoExecuteActionEmail(ZOR_KvlAction* action, ZOR_KvlReport* report);
    int DoExecuteActionEventLog(ZOR_KvlAction* action, ZOR_KvlReport* report);
    // A file written into a folder is named with stamp (the job's one), else the time of the call.
    int DoExecuteActionReportFile(ZOR_KvlAction* action, ZOR_KvlReport* report, const std::string& stamp = "");
    int DoExecuteActionDatabase(ZOR_KvlAction* action, ZOR_KvlReport* report);

    uint32_t ThreadFunc() override;

    // "Korvell Notification - ..." for the report; failed tasks are named.
    static std::string BuildSubject(ZOR_KvlReport* report);
    // The report file that an action of this type and value writes; "" on error.
    std::string BuildReportPath(uint32_t actionType, const std::string& value, int compress,
                                const std::string& stamp = "");

private:
    struct MailSettings;
    struct OdbcSettings;
    class ConfigScope;

    MailSettings ReadMailSettings();
    OdbcSettings ReadOdbcSettings();
    int ReadCompressSetting();
    // Polls a running export until it ends or the controller is stopped; 1 when it succeeded.
    int WaitForExport(ZOR_KvlReporter* reporter, uint32_t pollMs);
    void FreeQueuedCommands();

    ZOR_IxoConfig* m_productConfig;
    ZOR_KvlConfigUser* m_userConfig;
    ZOR_KvlTaskOwner* m_configLock = nullptr;
    ZOR_DataQueue<ZOR_KvlActionCmd*> m_queue{kQueueMax};
};
