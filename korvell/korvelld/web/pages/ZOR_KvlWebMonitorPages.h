// The monitor pages: the list "setup_monitors", "add_monitor",
// "monitor_details", enabling, disabling and deleting one or all monitors.
// Every change is written to the user configuration file before the answer.
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_ThreadSafety.h"
#include "core/ZOR_Types.h"
#include "web/ZOR_KvlWebSrv.h"

class ZOR_KvlWebSrv;
struct tagZOR_HTTP_WEB_DATA;

class ZOR_KvlWebMonitorPages {
public:
    static int SetupMonitors(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int AddMonitor(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int MonitorDetails(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int EnableMonitor(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int DisableMonitor(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int EnableMonitors(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int DisableMonitors(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int DeleteMonitor(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int DeleteMonitors(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);

private:
    static int SetOne(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, int enabled);
    static int SetAll(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, int enabled);
    // The periodic tests that name the monitor, each " (Disabled)" when it
    // is, while their "<br>"-joined text stays below 4096 characters.
    static std::vector<std::string> PeriodicTests(ZOR_KvlWebSrv* srv, const char* monitorName)
        ZOR_REQUIRES(srv->UserLock());
    // That text shortened for the list, as HTML.
    static std::string PeriodicTestsCell(const std::vector<std::string>& names);
    static int ShowAddForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
};
