// The periodic tests menu: list, add, set up, enable, disable and delete
// periodic jobs, one by name or all at once.
#pragma once
#include <string>
#include "menus/ZOR_KvlMenu.h"

class ZOR_KvlMenuPeriodicTests : public ZOR_KvlMenu {
public:
    int Run(ZOR_Korvell* korvell, ZOR_KorvellInterface* connection, int32_t* next) override;

    int ShowPeriodicTests(ZOR_KorvellInterface* connection);
    int AddPeriodicTest(ZOR_KorvellInterface* connection);
    int SetupPeriodicTest(ZOR_KorvellInterface* connection);
    int EnablePeriodicTest(ZOR_KorvellInterface* connection);
    int DisablePeriodicTest(ZOR_KorvellInterface* connection);
    int EnableAllPeriodicTests(ZOR_KorvellInterface* connection);
    int DisableAllPeriodicTests(ZOR_KorvellInterface* connection);
    int DeletePeriodicTest(ZOR_KorvellInterface* connection);
    int DeleteAllPeriodicTests(ZOR_KorvellInterface* connection);

private:
    // A schedule as the dialog of add and setup asks it.
    struct Schedule {
        uint32_t timeUnits = 0;
        uint32_t timeValue = 0;
        uint32_t dayOfWeek = 0;
        std::string timeOfDay;
    };

    static void ShowMenu();
    int AskSchedule(Schedule* schedule);
    // List, prompt and exists check: 1 with the name of a job the server knows.
    int PickPeriodicTest(ZOR_KorvellInterface* connection, const char* prompt, std::string* name);
    int RunOne(ZOR_KorvellInterface* connection, const char* prompt, int (ZOR_KorvellInterface::*call)(const char*),
               const char* done);
};
