// The monitors menu: list, add, set up, enable, disable and delete monitors,
// one by name or all at once.
#pragma once
#include <string>
#include "menus/ZOR_KvlMenu.h"

class ZOR_KvlMenuMonitors : public ZOR_KvlMenu {
public:
    int Run(ZOR_Korvell* korvell, ZOR_KorvellInterface* connection, int32_t* next) override;

    int ShowMonitors(ZOR_KorvellInterface* connection);
    int AddMonitor(ZOR_KorvellInterface* connection);
    int SetupMonitor(ZOR_KorvellInterface* connection);
    int EnableMonitor(ZOR_KorvellInterface* connection);
    int DisableMonitor(ZOR_KorvellInterface* connection);
    int EnableAllMonitors(ZOR_KorvellInterface* connection);
    int DisableAllMonitors(ZOR_KorvellInterface* connection);
    int DeleteMonitor(ZOR_KorvellInterface* connection);
    int DeleteAllMonitors(ZOR_KorvellInterface* connection);

private:
    static void ShowMenu();
    // List, prompt and exists check of the single-monitor items: 1 with the
    // name (and the monitor's type) of a monitor the server knows.
    int PickMonitor(ZOR_KorvellInterface* connection, const char* prompt, std::string* name, uint32_t* type);
    int RunOne(ZOR_KorvellInterface* connection, const char* prompt, int (*call)(ZOR_KorvellInterface*, const char*),
               const char* done);
};
