/*
 * Maps the command names used in the console's addresses, such as the "status" in
 * "status?sid=...", to the static page functions that answer them. The data is one constant table,
 * which also marks for each name whether a session is needed. A caller gets the whole table
 * through All(); finding the row and acting on its session mark are left to that caller. The other
 * two functions only forward to the page classes, so their callers need to know this class alone.
 */
#include "web/ZOR_KvlWebCommands.h"
#include "web/ZOR_KvlWebMonitorSetup.h"
#include "web/pages/ZOR_KvlWebActionPages.h"
#include "web/pages/ZOR_KvlWebFeeds.h"
#include "web/pages/ZOR_KvlWebInfoPages.h"
#include "web/pages/ZOR_KvlWebJobPages.h"
#include "web/pages/ZOR_KvlWebLoginPages.h"
#include "web/pages/ZOR_KvlWebMonitorPages.h"
#include "web/pages/ZOR_KvlWebPtestPages.h"
#include "web/pages/ZOR_KvlWebReportPages.h"
#include "web/pages/ZOR_KvlWebSettingsPages.h"
#include "web/pages/ZOR_KvlWebStatusPages.h"

namespace {

// Whether a command answers without a session.
constexpr uint32_t kPublic = 0;
// Marks every row except "login" and the four ZOR_KvlWebFeeds rows. The mark is only data here:
// the handlers in the table are plain functions, and calling one directly skips whatever check is
// based on it.
constexpr uint32_t kSession = 1;

// Each row holds the name, the session mark and the handler, in the member order of
// tagKVL_WEB_COMMAND. Several names are close to each other but answer differently: "monitor" is a
// page and "monitors" a feed, "jobs" is a page and "jobs_status" its feed, so a lookup has to
// compare the whole name. The pages also write these names as literals in links, form actions and
// redirects, for example "stop_all?sid=" and "status?sid=%s", so renaming a row means changing
// those strings too.
const tagKVL_WEB_COMMAND kCommands[] = {
    {"login", kPublic, ZOR_KvlWebLoginPages::Login},
    {"status", kSession, ZOR_KvlWebStatusPages::Status},
    {"verify", kSession, ZOR_KvlWebJobPages::Verify},
    {"update", kSession, ZOR_KvlWebJobPages::Update},
    {"init", kSession, ZOR_KvlWebJobPages::Init},
    {"job", kSession, ZOR_KvlWebJobPages::Job},
    {"jst", kPublic, ZOR_KvlWebFeeds::Jst},
    {"jobs", kSession, ZOR_KvlWebJobPages::Jobs},
    {"jobs_status", kPublic, ZOR_KvlWebFeeds::JobsStatus},
    {"stop_all", kSession, ZOR_KvlWebJobPages::StopAll},
    {"monitors", kPublic, ZOR_KvlWebFeeds::Monitors},
    {"monitor", kSession, ZOR_KvlWebStatusPages::Monitor},
    {"view_reports", kSession, ZOR_KvlWebReportPages::ViewReports},
    {"view_report", kSession, ZOR_KvlWebReportPages::ViewReport},
    {"report_details", kSession, ZOR_KvlWebReportPages::ReportDetails},
    {"save_report", kSession, ZOR_KvlWebReportPages::SaveReport},
    {"monitor_report", kSession, ZOR_KvlWebReportPages::MonitorReport},
    {"delete_report", kSession, ZOR_KvlWebReportPages::DeleteReport},
    {"delete_all_reports", kSession, ZOR_KvlWebReportPages::DeleteAllReports},
    {"settings", kSession, ZOR_KvlWebSettingsPages::Settings},
    {"about", kSession, ZOR_KvlWebInfoPages::About},
    {"setup_monitors", kSession, ZOR_KvlWebMonitorPages::SetupMonitors},
    {"setup_monitor", kSession, ZOR_KvlWebMonitorSetup::SetupMonitor},
    {"add_monitor", kSession, ZOR_KvlWebMonitorPages::AddMonitor},
    {"monitor_details", kSession, ZOR_KvlWebMonitorPages::MonitorDetails},
    {"reg_monitor_add_key", kSession, ZOR_KvlWebMonitorSetup::RegAddKey},
    {"reg_monitor_del_key", kSession, ZOR_KvlWebMonitorSetup::RegDelKey},
    {"enable_monitor", kSession, ZOR_KvlWebMonitorPages::EnableMonitor},
    {"disable_monitor", kSession, ZOR_KvlWebMonitorPages::DisableMonitor},
    {"enable_monitors", kSession, ZOR_KvlWebMonitorPages::EnableMonitors},
    {"disable_monitors", kSession, ZOR_KvlWebMonitorPages::DisableMonitors},
    {"delete_monitor", kSession, ZOR_KvlWebMonitorPages::DeleteMonitor},
    {"delete_monitors", kSession, ZOR_KvlWebMonitorPages::DeleteMonitors},
    {"periodic_tests", kSession, ZOR_KvlWebPtestPages::PeriodicTests},
    {"add_ptest", kSession, ZOR_KvlWebPtestPages::AddPtest},
    {"setup_ptest", kSession, ZOR_KvlWebPtestPages::SetupPtest},
    {"enable_ptest", kSession, ZOR_KvlWebPtestPages::EnablePtest},
    {"disable_ptest", kSession, ZOR_KvlWebPtestPages::DisablePtest},
    {"enable_ptests", kSession, ZOR_KvlWebPtestPages::EnablePtests},
    {"disable_ptests", kSession, ZOR_KvlWebPtestPages::DisablePtests},
    {"delete_ptest", kSession, ZOR_KvlWebPtestPages::DeletePtest},
    {"delete_ptests", kSession, ZOR_KvlWebPtestPages::DeletePtests},
    {"ptests", kPublic, ZOR_KvlWebFeeds::Ptests},
    {"setup_actions", kSession, ZOR_KvlWebActionPages::SetupActions},
    {"add_action", kSession, ZOR_KvlWebActionPages::AddAction},
    {"setup_action", kSession, ZOR_KvlWebActionPages::SetupAction},
    {"enable_action", kSession, ZOR_KvlWebActionPages::EnableAction},
    {"disable_action", kSession, ZOR_KvlWebActionPages::DisableAction},
    {"enable_actions", kSession, ZOR_KvlWebActionPages::EnableActions},
    {"disable_actions", kSession, ZOR_KvlWebActionPages::DisableActions},
    {"delete_action", kSession, ZOR_KvlWebActionPages::DeleteAction},
    {"delete_actions", kSession, ZOR_KvlWebActionPages::DeleteActions},
    {"setup_ports", kSession, ZOR_KvlWebSettingsPages::SetupPorts},
    {"setup_login", kSession, ZOR_KvlWebSettingsPages::SetupLogin},
    {"setup_smtp", kSession, ZOR_KvlWebSettingsPages::SetupSmtp},
    {"test_smtp", kSession, ZOR_KvlWebSettingsPages::TestSmtp},
    {"setup_odbc", kSession, ZOR_KvlWebSettingsPages::SetupOdbc},
    {"test_odbc", kSession, ZOR_KvlWebSettingsPages::TestOdbc},
    {"restart_server", kSession, ZOR_KvlWebSettingsPages::RestartServer},
    {"message_console", kSession, ZOR_KvlWebInfoPages::MessageConsole},
    {"save_message_log", kSession, ZOR_KvlWebInfoPages::SaveMessageLog},
    {"help", kSession, ZOR_KvlWebInfoPages::Help},
};

}  // namespace

// The span points at the static table and copies nothing, so it stays valid for the life of the
// program. Its length comes from the array type, which means a new row is included without any
// count to update.
std::span<const tagKVL_WEB_COMMAND> ZOR_KvlWebCommands::All() { return kCommands; }

// The start page has no row in kCommands, so a search of the table by name does not find it and it
// has to be called through here.
int ZOR_KvlWebCommands::Root(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    return ZOR_KvlWebStatusPages::Root(srv, wd);
}

// SaveMessageLog builds its file name with the same function, so a caller that compares a
// requested name with this one matches the file that was written.
std::string ZOR_KvlWebCommands::MessageLogName(ZOR_KvlWebSrv* srv) { return ZOR_KvlWebInfoPages::MessageLogName(srv); }
