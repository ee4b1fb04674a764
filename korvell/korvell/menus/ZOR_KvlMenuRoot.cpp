/*
 * Top-level console menu from which the interactive mode is steered. Run loops over key presses: a
 * submenu key or ESC is written to next and ends the loop, so the caller makes the switch, while
 * the server information and the usage text are printed here and the loop goes on.
 */
#include "menus/ZOR_KvlMenuRoot.h"
#include <cstdio>
#include <memory>
#include "commands/ZOR_Korvell.h"
#include "commands/ZOR_KorvellRefusal.h"
#include "config/ZOR_ConfigObj.h"
#include "protocol/ZOR_KorvellInterface.h"

namespace {

constexpr int kAboutKey = 7;
constexpr int kUsageKey = 8;
// Keys up to this one are handed to the caller as the number of the next menu.
constexpr int kLastMenuKey = 4;
constexpr int kSettingsKey = 5;
constexpr int kToolsKey = 6;

const char* const kMenuText[] = {
    "Korvell Main Menu:\n\n",
    "[1] - Status\n",
    "[2] - Monitors\n",
    "[3] - Periodic Tests\n",
    "[4] - Notifications and Reports\n",
    "[5] - Settings and Configuration\n",
    "[6] - System Tools and Management\n",
    "[7] - About Korvell Server\n",
    "[8] - Command Line Usage\n",
    "[0] - Menu\n",
    "ESC - Exit\n",
    "\n",
};

}  // namespace

void ZOR_KvlMenuRoot::ShowMenu() {
    for (const char* line : kMenuText) fputs(line, stdout);
}

// Returns only with next set. A key without a branch, such as 9, is ignored and the next one is
// read.
int ZOR_KvlMenuRoot::Run(ZOR_Korvell* korvell, ZOR_KorvellInterface* connection, int32_t* next) {
    ShowMenu();
    for (;;) {
        // Reset on each round; a read that sets nothing acts like Enter and shows the menu again.
        int key = kKeyEnter;
        GetKey(&key);
        if (key == kKeyEsc) {
            *next = kLeave;
            return 1;
        }
        if (key == kKeyEnter) ShowMenu();
        else if (key <= kLastMenuKey) {
            *next = key;
            return 1;
        } else if (key == kSettingsKey || key == kToolsKey) {
            // Listed, but no menu stands behind them: the user stays here.
            printf("The menu \"%s\" is not available.\n\n",
                   key == kSettingsKey ? "Settings and Configuration" : "System Tools and Management");
        } else if (key == kAboutKey) {
            AboutServer(connection);
        } else if (key == kUsageKey) {
            korvell->PrintUsage();
        }
    }
}

int ZOR_KvlMenuRoot::AboutServer(ZOR_KorvellInterface* connection) {
    printf("About Korvell Server:\n\n");
    ZOR_ConfigObj* raw = nullptr;
    if (!connection->GetStatusObj(&raw) || !raw) {
        ZOR_KorvellRefusal::Print(connection, "ZOR_KvlMenuRoot::AboutServer: cannot get server status object.\n");
        return 0;
    }
    // Takes over the object the server call handed out.
    std::unique_ptr<ZOR_ConfigObj> status(raw);
    // Prints whatever fields the status object holds, in its order, so new ones appear without a
    // change here.
    for (ZOR_Field* field = status->GetFieldList()->GetHead(); field; field = field->next)
        printf("%-20s %s\n", field->GetName() ? field->GetName() : "", field->GetValue());
    printf("\n");
    return 1;
}
