/*
 * Console menu that manages the server's monitors over an open connection. Run hands a table of
 * item methods to the shared menu loop, and each item talks to the user with prompts and to the
 * server through the connection. The items for a single monitor go through PickMonitor, which
 * lists the monitors, asks for a name and checks it with the server before anything is changed.
 * The items for all monitors go through RunAll with a count call, a question and the bulk call.
 * Items return 1 when done and 0 when cancelled, refused or failed.
 */
#include "menus/ZOR_KvlMenuMonitors.h"
#include "commands/ZOR_KorvellRefusal.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "checks/ZOR_KvlFieldCheck.h"
#include "commands/ZOR_KvlListPrinter.h"
#include "config/ZOR_ConfigObj.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorKinds.h"
#include "product/ZOR_KvlTypes.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "text/ZOR_ShownName.h"

namespace {

// The status value that counts as existing; whatever else the server reports is taken as not
// there.
constexpr uint32_t kExists = 1;
constexpr const char* kNotFound = "\nThe specified monitor does not exist.\n\n";
constexpr const char* kNoneDefined = "\nNo monitors defined in the Korvell configuration.\n\n";

// The numbered lines follow the order of kItems in Run, so a new or moved item has to change in
// both places.
const char* const kMenuText[] = {
    "Korvell Monitors:\n\n",
    "[1] - Show Monitors\n",
    "[2] - Add Monitor\n",
    "[3] - Setup Monitor\n",
    "[4] - Enable Monitor\n",
    "[5] - Disable Monitor\n",
    "[6] - Enable All Monitors\n",
    "[7] - Disable All Monitors\n",
    "[8] - Delete Monitor\n",
    "[9] - Delete All Monitors\n",
    "[0] - Menu\n",
    "ESC - Back\n",
    "\n",
};

// The result of FindPickerKey is used without a null check, so every key from 1 to PickerKeys()
// must have a kind behind it.
void PrintTypePicker() {
    printf("\nSelect Monitor Type:\n\n");
    for (uint32_t key = 1; key <= ZOR_KvlMonitorKinds::PickerKeys(); ++key)
        printf("[%lu] - %s\n", static_cast<unsigned long>(key), ZOR_KvlMonitorKinds::FindPickerKey(key)->descriptionEx);
    printf("ESC - Cancel\n\n");
}

// -1 when the request failed, else 1 when the monitor exists and 0 when not.
int MonitorExists(ZOR_KorvellInterface* connection, const char* name, uint32_t* type) {
    uint32_t status = 0;
    uint32_t enabled = 0;
    // A failed request gets its own value, so that AddMonitor does not take a lost connection for
    // a free name.
    if (!connection->IsMonitorExists(name, &status, type, &enabled)) return -1;
    return status == kExists ? 1 : 0;
}

// EnableMonitor takes an on/off flag and DeleteMonitor does not. These three wrappers give them
// the one signature that RunOne accepts.
int Enable(ZOR_KorvellInterface* connection, const char* name) { return connection->EnableMonitor(name, 1); }
int Disable(ZOR_KorvellInterface* connection, const char* name) { return connection->EnableMonitor(name, 0); }
int Delete(ZOR_KorvellInterface* connection, const char* name) { return connection->DeleteMonitor(name); }

}  // namespace

void ZOR_KvlMenuMonitors::ShowMenu() { PrintLines(kMenuText); }

int ZOR_KvlMenuMonitors::Run(ZOR_Korvell* /*korvell*/, ZOR_KorvellInterface* connection, int32_t* next) {
    using M = ZOR_KvlMenuMonitors;
    // The position in the table stands for the menu key: ShowMonitors comes first for key 1,
    // DeleteAllMonitors ninth for key 9.
    static constexpr int (M::*const kItems[])(ZOR_KorvellInterface*) = {
        &M::ShowMonitors,      &M::AddMonitor,         &M::SetupMonitor,  &M::EnableMonitor,     &M::DisableMonitor,
        &M::EnableAllMonitors, &M::DisableAllMonitors, &M::DeleteMonitor, &M::DeleteAllMonitors,
    };
    return RunItems(this, &ShowMenu, kItems, connection, next);
}

int ZOR_KvlMenuMonitors::ShowMonitors(ZOR_KorvellInterface* connection) {
    printf("Korvell Monitors:\n\n");
    ZOR_ConfigObj* raw = nullptr;
    // A call that succeeds but hands back no object is treated like a refusal, so the printer
    // below never gets a null list.
    if (!connection->GetMonitorStatusList(&raw) || !raw) {
        ZOR_KorvellRefusal::Print(connection, "ZOR_KvlMenuMonitors::ShowMonitors: cannot get list of monitors.\n");
        return 0;
    }
    // The caller owns the list it receives; the unique_ptr frees it on return.
    std::unique_ptr<ZOR_ConfigObj> list(raw);
    ZOR_KvlListPrinter::PrintMonitors(list.get());
    printf("\n");
    return 1;
}

// Asks for name, type and folder in turn and checks each answer before the next question. The
// server is asked to add the monitor only at the end, so leaving the dialog early changes nothing
// there.
int ZOR_KvlMenuMonitors::AddMonitor(ZOR_KorvellInterface* connection) {
    std::string name;
    if (!GetString("Please, specify a unique monitor name:", &name, kNameSize)) return 0;
    std::string message;
    // The name is checked locally first, which spares a request for one that could not be used
    // anyway.
    if (!ZOR_KvlFieldCheck::Name("Monitor", name, &message)) return Refused(message);
    uint32_t type = 0;
    int exists = MonitorExists(connection, name.c_str(), &type);
    if (exists < 0) {
        PrintNoConnection(connection);
        return 0;
    }
    if (exists) {
        printf("\nThe specified monitor name is already in use.\n\n");
        return 0;
    }
    PrintTypePicker();
    // Starts as ESC, so a read that sets no key counts as a cancel.
    int key = kKeyEsc;
    GetDigit(&key);
    if (key == kKeyEsc) return 0;
    // Keys below 1 are caught before the cast, because a negative key would become a huge unsigned
    // number: -1 would turn into 4294967295.
    const tagKVL_MONITOR_KIND* kind = key < 1 ? nullptr : ZOR_KvlMonitorKinds::FindPickerKey(uint32_t(key));
    if (!kind) {
        printf("\nInvalid monitor type.\n\n");
        return 0;
    }
    if (kind->type != KVL_MONITOR_FIM) {
        // Only file-integrity monitors are made here, as with the add_monitor command.
        printf("\nOnly file integrity monitors can be added here.\n\n");
        return 0;
    }
    std::string dir;
    if (!GetString("Please, specify a directory to monitor:", &dir, kPathSize)) return 0;
    if (!ZOR_KvlFieldCheck::MonitorFolder(dir, &message)) return Refused(message);
    ZOR_KvlMonitorFim monitor;
    monitor.SetName(name.c_str());
    uint32_t id = 0;
    // The request is sent only if the folder was accepted by the monitor object; either failure
    // ends in the same message.
    if (!monitor.AddDir(dir.c_str()) || !connection->AddMonitor(name.c_str(), &monitor, &id)) {
        ZOR_KorvellRefusal::Print(connection, "Cannot add monitor - %s\n", ZOR_ShownName(name).c_str());
        return 0;
    }
    printf("\n%ld - FIM monitor added.\n\n", static_cast<long>(id));
    return 1;
}

// The list is shown first so the user can copy a name from it; if it cannot be fetched, no prompt
// follows. Found receives the -1, 0 or 1 of MonitorExists together with the text for a missing
// monitor. On success type holds what the server reported, which SetupMonitor needs.
int ZOR_KvlMenuMonitors::PickMonitor(ZOR_KorvellInterface* connection, const char* prompt, std::string* name,
                                     uint32_t* type) {
    if (!ShowMonitors(connection)) return 0;
    if (!GetString(prompt, name, kNameSize)) return 0;
    return Found(connection, MonitorExists(connection, name->c_str(), type), kNotFound);
}

// Replaces the folders of an existing file monitor with the one folder entered here. The object is
// fetched from the server, edited locally and sent back whole.
int ZOR_KvlMenuMonitors::SetupMonitor(ZOR_KorvellInterface* connection) {
    std::string name;
    uint32_t type = 0;
    if (!PickMonitor(connection, "Please, specify the monitor to setup:", &name, &type)) return 0;
    if (type != KVL_MONITOR_FIM) {
        const tagKVL_MONITOR_KIND* kind = ZOR_KvlMonitorKinds::Find(type);
        // Two different refusals: a type that is unknown or has no picker key is reported as
        // invalid with its number, while a kind the picker does offer is only said not to be
        // configurable here.
        if (!kind || !kind->pickerKey) {
            printf("ZOR_KvlMenuMonitors::SetupMonitor: invalid monitor type - %ld\n", static_cast<long>(type));
        } else {
            printf("\nOnly file integrity monitors can be set up here.\n\n");
        }
        return 0;
    }
    std::string dir;
    if (!GetString("\nPlease, specify a directory to monitor:", &dir, kPathSize)) return 0;
    std::string message;
    if (!ZOR_KvlFieldCheck::MonitorFolder(dir, &message)) return Refused(message);
    ZOR_KvlMonitor* raw = nullptr;
    // Fetched only after the folder has passed its check, so a bad folder costs no request.
    if (!connection->GetMonitor(name.c_str(), &raw) || !raw) {
        ZOR_KorvellRefusal::Print(connection, "Cannot get monitor object.\n");
        return 0;
    }
    std::unique_ptr<ZOR_KvlMonitor> monitor(raw);
    // The type number came from an earlier request, so the class of the object itself is checked
    // before its file-monitor members are used.
    auto* fim = dynamic_cast<ZOR_KvlMonitorFim*>(monitor.get());
    if (!fim) {
        printf("Cannot get monitor object.\n");
        return 0;
    }
    // Without this the new folder would join the old ones instead of replacing them: a monitor
    // with three folders would end up with four, not one.
    fim->GetInputs()->Clear();
    if (!fim->AddDir(dir.c_str()) || !connection->SetMonitor(name.c_str(), fim)) {
        ZOR_KorvellRefusal::Print(connection, "Cannot update monitor.\n");
        return 0;
    }
    printf("\n%s - monitor updated.\n\n", ZOR_ShownName(name).c_str());
    return 1;
}

// Shared path of enable, disable and delete: pick a monitor, run the call on its name, print the
// result. The done text is used as a printf format, so it must hold exactly one %s, for the name.
int ZOR_KvlMenuMonitors::RunOne(ZOR_KorvellInterface* connection, const char* prompt,
                                int (*call)(ZOR_KorvellInterface*, const char*), const char* done) {
    std::string name;
    uint32_t type = 0;
    if (!PickMonitor(connection, prompt, &name, &type)) return 0;
    if (!call(connection, name.c_str())) {
        PrintNoConnection(connection);
        return 0;
    }
    printf(done, name.c_str());
    return 1;
}

int ZOR_KvlMenuMonitors::EnableMonitor(ZOR_KorvellInterface* connection) {
    return RunOne(connection, "Please, specify the monitor to enable:", Enable, "\n%s - monitor enabled.\n\n");
}

int ZOR_KvlMenuMonitors::DisableMonitor(ZOR_KorvellInterface* connection) {
    return RunOne(connection, "Please, specify the monitor to disable:", Disable, "\n%s - monitor disabled.\n\n");
}

int ZOR_KvlMenuMonitors::DeleteMonitor(ZOR_KorvellInterface* connection) {
    return RunOne(connection, "Please, specify the monitor to delete:", Delete, "\n%s - monitor deleted.\n\n");
}

int ZOR_KvlMenuMonitors::EnableAllMonitors(ZOR_KorvellInterface* connection) {
    // The done text is empty because the right message is known only after the check below of
    // which monitors are really enabled.
    if (!RunAll(connection, &ZOR_KorvellInterface::GetMonitorCount, kNoneDefined,
                "Are you sure you want to enable all monitors (Yes/No)?", &ZOR_KorvellInterface::EnableAllMonitors, ""))
        return 0;
    // The server leaves a file monitor without a folder disabled.
    std::vector<std::string> disabled;
    // Counts again and reads every monitor back by index, since the bulk call does not say which
    // ones were left disabled.
    uint32_t count = 0;
    if (connection->GetMonitorCount(&count)) {
        for (uint32_t i = 0; i < count; ++i) {
            // Zeroed and one longer than the name limit, which leaves room for the terminator.
            char name[kNameSize + 1] = {};
            // Preset to enabled, so only a monitor explicitly reported as disabled gets onto the
            // list.
            uint32_t type = 0, enabled = 1;
            if (connection->GetMonitorInfo(i, name, &type, &enabled) && !enabled) disabled.push_back(name);
        }
    }
    if (disabled.empty()) {
        printf("\nAll monitors enabled.\n\n");
        return 1;
    }
    printf("\n");
    // With three monitors of which one has no folder, this prints one line for that monitor, and
    // the closing line speaks for the other two.
    for (const std::string& name : disabled)
        printf("%s - monitor stays disabled: a file monitor needs at least one folder.\n", ZOR_ShownName(name).c_str());
    printf("All other monitors enabled.\n\n");
    return 1;
}

int ZOR_KvlMenuMonitors::DisableAllMonitors(ZOR_KorvellInterface* connection) {
    return RunAll(connection, &ZOR_KorvellInterface::GetMonitorCount, kNoneDefined,
                  "Are you sure you want to disable all monitors (Yes/No)?", &ZOR_KorvellInterface::DisableAllMonitors,
                  "\nAll monitors disabled.\n\n");
}

// Differs from the other bulk items only in the call and the texts; the count call lets RunAll
// answer with kNoneDefined when there is nothing to delete.
int ZOR_KvlMenuMonitors::DeleteAllMonitors(ZOR_KorvellInterface* connection) {
    return RunAll(connection, &ZOR_KorvellInterface::GetMonitorCount, kNoneDefined,
                  "Are you sure you want to delete all monitors (Yes/No)?", &ZOR_KorvellInterface::DeleteAllMonitors,
                  "\nAll monitors deleted.\n\n");
}
