// The settings form of one monitor ("setup_monitor") with the rows of its
// kind, and the registry key commands "reg_monitor_add_key" and
// "reg_monitor_del_key". The posted form is read by ZOR_KvlWebMonitorForm.
#pragma once
#include <string>
#include "core/ZOR_Types.h"

class ZOR_KvlMonitor;
class ZOR_KvlWebSrv;
class ZOR_HttpPage;
struct tagZOR_HTTP_WEB_DATA;

class ZOR_KvlWebMonitorSetup {
public:
    static int SetupMonitor(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int RegAddKey(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int RegDelKey(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);

private:
    static ZOR_KvlMonitor* FindKnown(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int ShowForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlMonitor* monitor);
    static void AddFimForm(ZOR_HttpPage* page, ZOR_KvlMonitor* monitor);
    static void AddDrvForm(ZOR_HttpPage* page, ZOR_KvlMonitor* monitor);
    static void AddRegForm(ZOR_HttpPage* page, const char* sid, ZOR_KvlMonitor* monitor);
    static void AddSimpleForm(ZOR_HttpPage* page, ZOR_KvlMonitor* monitor);
};
