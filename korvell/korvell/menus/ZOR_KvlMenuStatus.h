// The status menu: the verification state of every monitor, the changes their
// last tasks found (shown, or saved as a report file or into the database),
// and verify, learn and initialise jobs over every monitor.
#pragma once
#include <memory>
#include "menus/ZOR_KvlMenu.h"

class ZOR_ConfigObj;
class ZOR_KvlReport;

class ZOR_KvlMenuStatus : public ZOR_KvlMenu {
public:
    int Run(ZOR_Korvell* korvell, ZOR_KorvellInterface* connection, int32_t* next) override;

    int ShowStatus(ZOR_KorvellInterface* connection);
    int ShowChanges(ZOR_KorvellInterface* connection);
    int SaveStatusReport(ZOR_Korvell* korvell, ZOR_KorvellInterface* connection);
    int VerifyStatus(ZOR_Korvell* korvell, ZOR_KorvellInterface* connection);
    int LearnStatus(ZOR_Korvell* korvell, ZOR_KorvellInterface* connection);
    int InitStatus(ZOR_Korvell* korvell, ZOR_KorvellInterface* connection);

private:
    static void ShowMenu();
    // The changes of every monitor's last task merged into report.
    int GatherChanges(ZOR_KorvellInterface* connection, ZOR_KvlReport* report);
    // Learns every monitor in a job with the given title.
    int LearnAll(ZOR_Korvell* korvell, ZOR_KorvellInterface* connection, const char* title);
};
