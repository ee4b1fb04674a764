// The root menu of the interactive mode: the way to the submenus, the
// server's status object and the command-line usage.
#pragma once
#include "menus/ZOR_KvlMenu.h"

class ZOR_KvlMenuRoot : public ZOR_KvlMenu {
public:
    int Run(ZOR_Korvell* korvell, ZOR_KorvellInterface* connection, int32_t* next) override;
    int AboutServer(ZOR_KorvellInterface* connection);

private:
    static void ShowMenu();
};
