/*
 * Runs the actions a finished job triggers, on a thread of its own. ExecuteActions copies the
 * job's report and the matching actions into a command and queues it, so the thread never needs
 * the job itself. ThreadFunc takes one command at a time and DoExecuteActions passes its actions
 * in list order to the e-mail, system log, report file or database handler. Mail, database and
 * compression settings are read under the owner's configuration lock when an action runs, not when
 * it is queued. ExecuteActions refuses work unless the controller is running.
 */
#include "actions/ZOR_KvlActionCtrl.h"
#include <unistd.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include "actions/ZOR_KvlActionCmd.h"
#include "base/libixo.h"
#include "core/ZOR_Report.h"
#include "crypto/ZOR_Secret.h"
#include "engine/ZOR_KvlJob.h"
#include "engine/ZOR_KvlTaskOwner.h"
#include "host/ZOR_EventLog.h"
#include "model/ZOR_KvlAction.h"
#include "model/ZOR_KvlConfigUser.h"
#include "net/ZOR_SmtpClient.h"
#include "product/ZOR_KvlTypes.h"
#include "product/ZOR_ProgressObj.h"
#include "product/libkvl.h"
#include "report/ZOR_KvlReport.h"
#include "report/ZOR_KvlReportFile.h"
#include "report/ZOR_KvlReportFormats.h"
#include "report/ZOR_KvlReporter.h"
#include "settings/ZOR_IxoConfig.h"
#include "store/ZOR_SqlManager.h"
#include "text/ZOR_ShownName.h"
#include "text/ZOR_StringList.h"

namespace {
constexpr const char* kCheckSettings =
    "Please, verify the e-mail account settings with korvell -setup_smtp_server or the web console's page "
    "Settings > Configure E-Mail Server.";

// The log formats use %ld, and a bare uint32_t would not match it where long has 64 bits.
long AsLong(uint32_t value) { return static_cast<long>(value); }

}  // namespace

// Snapshot of the mail account, so that no lock is held during the slow SMTP work. The defaults
// stand when there is no user configuration.
struct ZOR_KvlActionCtrl::MailSettings {
    std::string server;
    uint32_t port = 25;
    std::string account;
    std::string password;
    std::string address;
    int login = 0;
    int secure = 0;
    uint32_t mode = 0;
    // The declared destructor also rules out an implicit move, so a returned value is built in
    // place or copied, and each copy wipes its own password.
    ~MailSettings() { ZOR_SecretWipe(&password); }
};

// Snapshot of the database login, taken like MailSettings; enabled stays 0 without a user
// configuration.
struct ZOR_KvlActionCtrl::OdbcSettings {
    int enabled = 0;
    std::string dataSource;
    std::string user;
    std::string password;
    ~OdbcSettings() { ZOR_SecretWipe(&password); }
};

// The owner's user-configuration lock for one short read.
class ZOR_KvlActionCtrl::ConfigScope {
public:
    // A null owner is accepted and means that no lock is taken.
    explicit ConfigScope(ZOR_KvlTaskOwner* owner) : m_owner(owner) {
        if (m_owner) m_owner->LockUserConfig();
    }
    ~ConfigScope() {
        if (m_owner) m_owner->UnlockUserConfig();
    }
    // A copy would unlock the owner a second time.
    ConfigScope(const ConfigScope&) = delete;
    ConfigScope& operator=(const ConfigScope&) = delete;

private:
    ZOR_KvlTaskOwner* m_owner;
};

ZOR_KvlActionCtrl::ZOR_KvlActionCtrl(ZOR_IxoConfig* productConfig, ZOR_KvlConfigUser* userConfig)
    : m_productConfig(productConfig), m_userConfig(userConfig) {
    // Until the thread is started, this status makes ExecuteActions turn jobs away.
    m_status = ZOR_STATUS_STOPPED;
    m_valid = m_queue.IsValid();
}

ZOR_KvlActionCtrl::~ZOR_KvlActionCtrl() {
    // The thread has to stop before the queue is drained and the members go away. Commands still
    // queued are then deleted without being run.
    StopProcess();
    FreeQueuedCommands();
}

int ZOR_KvlActionCtrl::StartProcess() { return StartThread("ZOR_KvlActionCtrl"); }

int ZOR_KvlActionCtrl::StopProcess() {
    StopThread(__FILE__);
    return 1;
}

// Returns 1 when the batch is queued or no action applies, and 0 on failure. A batch is queued
// whole or not at all: if one copy fails, cmd frees the copies made before it.
int ZOR_KvlActionCtrl::ExecuteActions(ZOR_KvlJob* job) {
    if (m_status != ZOR_STATUS_RUNNING) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlActionCtrl::ExecuteActions: action controller is not running");
        return 0;
    }
    if (!job || !m_userConfig) return 0;
    std::unique_ptr<ZOR_KvlActionCmd> cmd(new (std::nothrow) ZOR_KvlActionCmd());
    if (!cmd || !cmd->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlActionCtrl::ExecuteActions: cannot create actions command object");
        return 0;
    }
    ZOR_KvlReport* report = job->GetReport();
    for (auto* it = m_userConfig->GetActionList()->head; it; it = it->next) {
        ZOR_KvlAction* action = it->item;
        if (!action || !action->IsEnabled()) continue;
        // The always-run flag skips only the trigger test; a disabled action has already been
        // passed over.
        if (!job->GetAlwaysRunActions() && !action->IsTriggered(report)) continue;
        std::unique_ptr<ZOR_KvlAction> copy(action->Clone());
        if (!copy) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlActionCtrl::ExecuteActions: cannot copy action object");
            return 0;
        }
        // The list gets the raw pointer while copy still owns the object, so a refused action is
        // freed on return.
        if (!cmd->GetActionList()->AddAction(copy.get())) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlActionCtrl::ExecuteActions: cannot add action to the command object");
            return 0;
        }
        copy.release();  // owned by the command's list
    }
    // Checked before the report is copied, so a job without matching actions costs no report copy
    // and no queue slot.
    if (cmd->GetActionList()->Count() == 0) return 1;
    if (!cmd->GetReport()->SetContents(report)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlActionCtrl::ExecuteActions: cannot copy report object");
        return 0;
    }
    // After a successful push the thread may already have taken and deleted the command, so
    // nothing may use it from here on. The release below only drops the pointer and does not touch
    // the object.
    if (!m_queue.PushItem(cmd.get())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlActionCtrl::ExecuteActions: command queue overflow");
        return 0;
    }
    cmd.release();  // owned by the queue until the thread takes it
    return 1;
}

uint32_t ZOR_KvlActionCtrl::ThreadFunc() {
    // A timeout from Wait(0) means that no stop has been requested. The pop has a time limit as
    // well, so an empty queue does not keep the loop from seeing a stop.
    while (Wait(0) == ZOR_WAIT_TIMEOUT) {
        ZOR_KvlActionCmd* taken = nullptr;
        if (!m_queue.PopItem(&taken, kCommandWait) || !taken) continue;
        // Ownership passes from the queue to this pointer, which frees the command after its
        // batch.
        std::unique_ptr<ZOR_KvlActionCmd> cmd(taken);
        DoExecuteActions(cmd.get());
    }
    return 1;
}

// Handler results are ignored, so a failed action does not hold up the next one. A stop request is
// noticed between actions, and the rest of the batch is then dropped.
int ZOR_KvlActionCtrl::DoExecuteActions(ZOR_KvlActionCmd* cmd) {
    ZOR_KvlReport* report = cmd->GetReport();
    // Every report file of one job carries the same date and time in its name.
    const std::string stamp = ZOR_KvlReportFile::Stamp();
    for (auto* it = cmd->GetActionList()->head; it && Wait(0) == ZOR_WAIT_TIMEOUT; it = it->next) {
        ZOR_KvlAction* action = it->item;
        uint32_t type = action->GetActionType();
        switch (type) {
        case KVL_ACTION_EMAIL_HTML:
        case KVL_ACTION_EMAIL_TEXT: DoExecuteActionEmail(action, report); break;
        case KVL_ACTION_EVENT_LOG_ERROR:
        case KVL_ACTION_EVENT_LOG_WARNING:
        case KVL_ACTION_EVENT_LOG_MESSAGE: DoExecuteActionEventLog(action, report); break;
        case KVL_ACTION_REPORT_SQL: DoExecuteActionDatabase(action, report); break;
        default:
            // File formats are looked up in the format table, so they need no case of their own
            // here.
            if (ZOR_KvlReportFormats::FindByActionType(type)) {
                DoExecuteActionReportFile(action, report, stamp);
                break;
            }
            // One action that cannot run never keeps the ones after it from running.
            ZOR_REPORT(ZOR_LEVEL_ERROR,
                       "ZOR_KvlActionCtrl::DoExecuteActions: invalid action type - %ld, action %lu skipped",
                       AsLong(type), static_cast<unsigned long>(action->GetActionId()));
            break;
        }
    }
    return 1;
}

// Unlike the other handlers, this one does not test the entry count, so a report without entries
// is mailed too. The body is exported completely before the server is contacted; a failed export
// therefore opens no connection.
int ZOR_KvlActionCtrl::DoExecuteActionEmail(ZOR_KvlAction* action, ZOR_KvlReport* report) {
    uint32_t format = action->GetActionType() == KVL_ACTION_EMAIL_HTML ? ZOR_SMTP_FORMAT_HTML : ZOR_SMTP_FORMAT_TEXT;
    std::string subject = BuildSubject(report);

    // Declared outside the block because the reporter writes into it and it must outlive the
    // reporter.
    ZOR_StringList body;
    {
        ZOR_KvlReporter reporter(m_productConfig, m_userConfig);
        if (!reporter.IsValid()) return 0;
        reporter.SetCompress(0);
        uint32_t outputType = format == ZOR_SMTP_FORMAT_HTML ? KVL_REPORT_HTML : KVL_REPORT_TEXT;
        if (!reporter.StartExport(report, outputType, &body)) return 0;
        // StartExport only begins the work; the body is complete once this wait returns 1.
        if (!WaitForExport(&reporter, kEmailPoll)) return 0;
    }

    MailSettings mail = ReadMailSettings();
    ZOR_SmtpClient smtp;
    // Lets a stop request reach the client during a slow connection or transfer.
    smtp.SetCancelEvent(GetStopEvent());
    if (!smtp.Connect(mail.server.c_str(), mail.port, mail.account.c_str(), mail.password.c_str(), mail.login,
                      mail.secure, mail.mode)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to connect to the specified SMTP server.");
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", kCheckSettings);
        return 0;
    }
    if (!smtp.SendMessage(mail.address.c_str(), action->GetActionValue(), subject.c_str(), &body, format)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to send e-mail notification to - %s",
                   ZOR_ShownName(action->GetActionValue()).c_str());
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", kCheckSettings);
        return 0;
    }
    return 1;
}

int ZOR_KvlActionCtrl::DoExecuteActionEventLog(ZOR_KvlAction* action, ZOR_KvlReport* report) {
    if (report->GetEntryCount() == 0) return 1;  // neither changes nor failed tasks
    uint32_t level;
    switch (action->GetActionType()) {
    case KVL_ACTION_EVENT_LOG_ERROR: level = ZOR_LEVEL_ERROR; break;
    case KVL_ACTION_EVENT_LOG_WARNING: level = ZOR_LEVEL_WARNING; break;
    case KVL_ACTION_EVENT_LOG_MESSAGE: level = ZOR_LEVEL_INFO; break;
    default:
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlActionCtrl::DoExecuteActionEventLog: invalid action type - %ld",
                   AsLong(action->GetActionType()));
        return 0;
    }
    // Without a product configuration type 200 is assumed, which gives the event number 200 * 200
    // + 1 = 40001 below.
    uint32_t productType = m_productConfig ? m_productConfig->GetProductType() : 200;
    const char* source = ZOR_GetProductName(productType);
    return ZOR_SystemLog(source ? source : "", productType * 200 + 1, level,
                         ZOR_ShownName(action->GetActionValue()).c_str());
}

int ZOR_KvlActionCtrl::DoExecuteActionReportFile(ZOR_KvlAction* action, ZOR_KvlReport* report,
                                                 const std::string& stamp) {
    if (report->GetEntryCount() == 0) return 1;  // neither changes nor failed tasks
    const tagKVL_REPORT_FORMAT* format = ZOR_KvlReportFormats::FindByActionType(action->GetActionType());
    if (!format) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlActionCtrl::DoExecuteActionReportFile: invalid report format - %ld",
                   AsLong(action->GetActionType()));
        return 0;
    }
    // Read once and used for both the path and the contents, so the two agree even if the setting
    // changes meanwhile.
    int compress = ReadCompressSetting();
    std::string path = BuildReportPath(action->GetActionType(), action->GetActionValue(), compress, stamp);
    if (path.empty()) return 0;
    std::string error;
    // Gives Save the same stop-aware wait as the other exports, with the polling interval for
    // files.
    auto wait = [this](ZOR_KvlReporter* reporter) { return WaitForExport(reporter, kFilePoll); };
    if (!ZOR_KvlReportFile::Save(m_productConfig, m_userConfig, report, format->outputType, path, compress, wait,
                                 &error)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlActionCtrl::DoExecuteActionReportFile: the action could not run: %s",
                   error.c_str());
        return 0;
    }
    return 1;
}

// Returns an empty string when the type has no file format or no path can be built; the caller
// then gives up.
std::string ZOR_KvlActionCtrl::BuildReportPath(uint32_t actionType, const std::string& value, int compress,
                                               const std::string& stamp) {
    const tagKVL_REPORT_FORMAT* format = ZOR_KvlReportFormats::FindByActionType(actionType);
    if (!format) return "";
    std::string error;
    std::string path = ZOR_KvlReportFile::BuildPath(format->outputType, value, compress, &error, stamp);
    if (path.empty()) ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlActionCtrl::DoExecuteActionReportFile: %s", error.c_str());
    return path;
}

int ZOR_KvlActionCtrl::DoExecuteActionDatabase(ZOR_KvlAction* action, ZOR_KvlReport* report) {
    if (report->GetEntryCount() == 0) return 1;  // neither changes nor failed tasks
    OdbcSettings odbc = ReadOdbcSettings();
    if (!odbc.enabled) {
        ZOR_REPORT(ZOR_LEVEL_ERROR,
                   "Action %lu (%s) is not run: ODBC Interface is disabled. Turn it on in the web console's settings "
                   "(Configure SQL Database).",
                   static_cast<unsigned long>(action ? action->GetActionId() : 0),
                   ZOR_KvlGetActionTypeName(KVL_ACTION_REPORT_SQL));
        return 0;
    }
    // Declared before the reporter and so destroyed after it, since the export works through this
    // connection.
    ZOR_SqlManager sql(m_productConfig, m_userConfig);
    if (!sql.Connect(odbc.dataSource.c_str(), odbc.user.c_str(), odbc.password.c_str(), nullptr, 0)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to connect to the specified ODBC data source.");
        return 0;
    }
    // A report stored already (by another action, or the client) counts as stored.
    ZOR_KvlReporter reporter(m_productConfig, m_userConfig);
    if (!reporter.IsValid()) return 0;
    reporter.SetCompress(0);
    reporter.SetManageReports(1);
    // Both steps must succeed: an export that starts but fails or is stopped also falls through to
    // the error line.
    if (reporter.StartExport(&sql, report, ZOR_INVALID_ID, KVL_SQL_SAVE_REPORT) &&
        WaitForExport(&reporter, kDatabasePoll))
        return 1;
    // One line names the report and why (a log line holds 255 characters).
    std::string reason = reporter.GetFailureReason();
    // The precision in %.40s cuts the report name to 40 bytes, which leaves room for the reason.
    ZOR_REPORT(ZOR_LEVEL_ERROR,
               "ZOR_KvlActionCtrl::DoExecuteActionDatabase: the action could not run: report \"%.40s\" of %s %s "
               "not stored (%s)",
               ZOR_ShownName(report->GetTestName()).c_str(), report->GetDate(), report->GetTime(),
               reason.empty() ? "no reason given" : reason.c_str());
    return 0;
}

std::string ZOR_KvlActionCtrl::BuildSubject(ZOR_KvlReport* report) {
    return "Korvell Notification - " + report->BuildSummaryText();
}

ZOR_KvlActionCtrl::MailSettings ZOR_KvlActionCtrl::ReadMailSettings() {
    MailSettings s;
    if (!m_userConfig) return s;
    // Held until the function returns. The strings are copied into s, so the caller can use them
    // after the unlock.
    ConfigScope lock(m_configLock);
    s.server = m_userConfig->GetEmailServer();
    s.port = m_userConfig->GetEmailServerPort();
    s.account = m_userConfig->GetEmailAccount();
    s.password = m_userConfig->GetEmailPassword();
    s.address = m_userConfig->GetEmailAddress();
    s.login = m_userConfig->GetEmailLogin();
    s.secure = m_userConfig->GetEmailSecureConnect();
    s.mode = m_userConfig->GetEmailConnectMode();
    return s;
}

ZOR_KvlActionCtrl::OdbcSettings ZOR_KvlActionCtrl::ReadOdbcSettings() {
    OdbcSettings s;
    // The defaults leave ODBC disabled, so the database action ends before it tries to connect.
    if (!m_userConfig) return s;
    ConfigScope lock(m_configLock);
    s.enabled = m_userConfig->GetEnableOdbc();
    s.dataSource = m_userConfig->GetOdbcDataSource();
    s.user = m_userConfig->GetOdbcUser();
    s.password = m_userConfig->GetOdbcPassword();
    return s;
}

int ZOR_KvlActionCtrl::ReadCompressSetting() {
    if (!m_userConfig) return 0;
    ConfigScope lock(m_configLock);
    // Any nonzero setting becomes 1; a stored 2, for example, is returned as 1.
    return m_userConfig->GetSaveCompressedReports() ? 1 : 0;
}

// Waits until the export ends or the controller is told to stop, and returns 1 only for a
// completed export. Wait is both the pause between polls and the stop check.
int ZOR_KvlActionCtrl::WaitForExport(ZOR_KvlReporter* reporter, uint32_t pollMs) {
    while (reporter->GetProcessStatus() == ZOR_PROCESS_RUNNING && Wait(pollMs) == ZOR_WAIT_TIMEOUT) {
    }
    // Still running here means that the loop ended for a stop. The status is read afresh, so an
    // export that finished at that very moment still counts as completed.
    if (reporter->GetProcessStatus() == ZOR_PROCESS_RUNNING) reporter->StopAll();
    return reporter->GetProcessStatus() == ZOR_PROCESS_COMPLETED ? 1 : 0;
}

// Call this only once the thread has stopped. A zero wait ends the loop as soon as the queue is
// empty, and each popped command belongs to this function, which deletes it.
void ZOR_KvlActionCtrl::FreeQueuedCommands() {
    ZOR_KvlActionCmd* cmd = nullptr;
    while (m_queue.PopItem(&cmd, 0)) delete cmd;
}
