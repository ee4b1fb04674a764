// The notifications and reports menu: list, add, set up, enable, disable and
// delete actions, one by id or all at once.
#pragma once
#include <string>
#include "menus/ZOR_KvlMenu.h"

class ZOR_KvlMenuActions : public ZOR_KvlMenu {
public:
    int Run(ZOR_Korvell* korvell, ZOR_KorvellInterface* connection, int32_t* next) override;

    int ShowActions(ZOR_KorvellInterface* connection);
    int AddAction(ZOR_KorvellInterface* connection);
    int SetupAction(ZOR_KorvellInterface* connection);
    int EnableAction(ZOR_KorvellInterface* connection);
    int DisableAction(ZOR_KorvellInterface* connection);
    int EnableAllActions(ZOR_KorvellInterface* connection);
    int DisableAllActions(ZOR_KorvellInterface* connection);
    int DeleteAction(ZOR_KorvellInterface* connection);
    int DeleteAllActions(ZOR_KorvellInterface* connection);

private:
    static void ShowMenu();
    // Type, trigger and value, as add and setup ask them.
    int AskAction(uint32_t* type, uint32_t* trigger, std::string* value);
    // List, prompt and exists check: 1 with the id of an action the server knows.
    int PickAction(ZOR_KorvellInterface* connection, const char* prompt, uint32_t* id);
    int RunOne(ZOR_KorvellInterface* connection, const char* prompt, int (ZOR_KorvellInterface::*call)(uint32_t),
               const char* done);
};
