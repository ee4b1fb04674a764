// The settings form of one monitor ("setup_monitor") with the rows of its
// kind, the web row of each kind, and the registry key commands
// "reg_monitor_add_key" and "reg_monitor_del_key". The posted form is read
// by ZOR_KvlWebMonitorForm.
#pragma once
#include <string>
#include "core/ZOR_Types.h"

class ZOR_KvlMonitor;
class ZOR_KvlWebMonitorForm;
class ZOR_KvlWebSrv;
struct tagKVL_WEB_MONITOR_KIND;
struct tagZOR_HTTP_WEB_DATA;

class ZOR_KvlWebMonitorSetup {
public:
    static int SetupMonitor(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int RegAddKey(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int RegDelKey(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);

    // The web row of a monitor kind; NULL for a code outside the kinds.
    static const tagKVL_WEB_MONITOR_KIND* Kind(uint32_t type);

private:
    static ZOR_KvlMonitor* FindKnown(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int ShowForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlMonitor* monitor);
    static bool Checked(const ZOR_KvlWebMonitorForm& posted, ZOR_KvlMonitor* monitor, std::string* error);
};
