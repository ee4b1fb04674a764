// The settings form of one monitor ("setup_monitor") around the rows of its
// kind (ZOR_KvlWebMonitorKinds), the rows that the kinds share, and the
// registry key commands "reg_monitor_add_key" and "reg_monitor_del_key".
// The posted form is read by ZOR_KvlWebMonitorForm.
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_ThreadSafety.h"
#include "core/ZOR_Types.h"
#include "web/ZOR_KvlWebSrv.h"

class ZOR_ConfigObj;
class ZOR_HttpPage;
class ZOR_KvlMonitor;
class ZOR_KvlWebMonitorForm;
class ZOR_KvlWebSrv;
struct tagZOR_HTTP_WEB_DATA;

class ZOR_KvlWebMonitorSetup {
public:
    static int SetupMonitor(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int RegAddKey(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int RegDelKey(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);

    // The most a text field of the form takes.
    static constexpr uint32_t kTextMax = 4096;
    // The most registry key rows a form shows.
    static constexpr uint32_t kMaxShownKeys = 100;
    // The rows the kinds share: the change-type boxes of the monitor's kind
    // (noun fills a label's %s), the performance mode, and the fields of a
    // list (ZOR_KvlWebMonitorForm::ReadList reads them back).
    static void AddChangeTypes(ZOR_HttpPage* page, ZOR_KvlMonitor* monitor, const char* noun = "");
    static void AddPerfSelect(ZOR_HttpPage* page, uint32_t mode, bool wide);
    static void AddListFields(ZOR_HttpPage* page, const char* name, const std::vector<std::string>& shown, char sep);
    // The rows of a kind with no fields beside the change types and the performance mode.
    static void AddPlainRows(ZOR_HttpPage* page, const char* sid, ZOR_KvlMonitor* monitor);
    // The names of the fields of obj that have one.
    static std::vector<std::string> FieldNames(ZOR_ConfigObj* obj);

private:
    static ZOR_KvlMonitor* FindKnown(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) ZOR_REQUIRES(srv->UserLock());
    static int ShowForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlMonitor* monitor);
    static bool Checked(const ZOR_KvlWebMonitorForm& posted, ZOR_KvlMonitor* monitor, std::string* error);
};
