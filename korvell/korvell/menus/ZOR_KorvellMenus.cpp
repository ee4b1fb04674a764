// The interactive mode: one connection, one menu at a time, until the root
// menu is left.
#include <cstdio>
#include <memory>
#include "commands/ZOR_Korvell.h"
#include "menus/ZOR_KvlMenuActions.h"
#include "menus/ZOR_KvlMenuMonitors.h"
#include "menus/ZOR_KvlMenuPeriodicTests.h"
#include "menus/ZOR_KvlMenuRoot.h"
#include "menus/ZOR_KvlMenuStatus.h"
#include "protocol/ZOR_KorvellInterface.h"

// The caller owns the menu it gets back. The result is nullptr for a type outside 0 to 4, and also
// for a menu whose IsValid fails, which the unique_ptr frees on the way out.
ZOR_KvlMenu* ZOR_Korvell::CreateMenu(uint32_t type) {
    std::unique_ptr<ZOR_KvlMenu> menu;
    switch (type) {
    case 0: menu = std::make_unique<ZOR_KvlMenuRoot>(); break;
    case 1: menu = std::make_unique<ZOR_KvlMenuStatus>(); break;
    case 2: menu = std::make_unique<ZOR_KvlMenuMonitors>(); break;
    case 3: menu = std::make_unique<ZOR_KvlMenuPeriodicTests>(); break;
    case 4: menu = std::make_unique<ZOR_KvlMenuActions>(); break;
    default: printf("ZOR_Korvell::CreateMenu: Invalid menu type - %ld\n", static_cast<long>(type)); return nullptr;
    }
    if (!menu->IsValid()) return nullptr;
    return menu.release();
}

int ZOR_Korvell::RunInteractive() {
    std::unique_ptr<ZOR_KorvellInterface> connection = Connect();
    if (!connection) return 0;
    int32_t type = ZOR_KvlMenu::kRootMenu;
    std::unique_ptr<ZOR_KvlMenu> menu(CreateMenu(static_cast<uint32_t>(type)));
    while (menu) {
        // Preset to leave, so a menu that returns 1 without choosing a successor ends the session
        // with success.
        int32_t next = ZOR_KvlMenu::kLeave;
        int result = menu->Run(this, connection.get(), &next);
        fflush(stdout);
        if (!result) return 0;
        if (next == ZOR_KvlMenu::kLeave) return 1;
        // The same object runs again here, so whatever a menu holds in its members survives; only
        // a change of type builds a new one.
        if (next == type) continue;
        menu.reset();
        type = next;
        menu.reset(CreateMenu(static_cast<uint32_t>(type)));
    }
    // Reached only when CreateMenu gave no menu, at the start or on a switch, so it counts as a
    // failure.
    return 0;
}
