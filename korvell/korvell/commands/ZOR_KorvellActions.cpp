// The action commands: list, add, set up, enable, disable and delete one or all.
#include <cstdio>
#include <memory>
#include "checks/ZOR_KvlActionTrigger.h"
#include "checks/ZOR_KvlFieldCheck.h"
#include "commands/ZOR_Korvell.h"
#include "commands/ZOR_KorvellRefusal.h"
#include "commands/ZOR_KvlListPrinter.h"
#include "product/ZOR_KvlTypes.h"
#include "protocol/ZOR_KorvellInterface.h"

namespace {

// The status IsActionExists gives for an action the server holds; OpenAction takes every other
// value as absent.
constexpr uint32_t kExists = 1;

// The ids are 32-bit, but the messages print them with %lu, whose argument must be an unsigned
// long. RunActionCall gets its formats as parameters, where the compiler may not notice a wrong
// argument type.
unsigned long AsULong(uint32_t value) { return static_cast<unsigned long>(value); }

// Shared by the three commands that act on every action, so that they count in the same way and
// print the same lines for a failed count and for an empty list.
const tagKVL_CLI_ITEMS kEveryAction = {&ZOR_KorvellInterface::GetActionCount, "Cannot get action count.\n",
                                       ZOR_KvlListPrinter::kNoActions};

}  // namespace

// Needs no connection, so a missing or malformed id ends the command before the server is
// contacted. Use *id only after a result of 1.
int ZOR_Korvell::ReadActionId(const char* key, uint32_t* id) {
    std::string text;
    if (!GetRequiredTextOption(key, &text, "Action ID is missing.\n")) return 0;
    // A decimal number only: a mistyped id must not name action 0.
    std::string message;
    if (!ZOR_KvlFieldCheck::IdText("action", text, id, &message)) return Refused(message);
    return 1;
}

// Stops at the first refused option, so one run reports one problem. The type is read first
// because the check of the value depends on it. Both -add_action and -setup_action come through
// here, so a setup without -trigger sends the default count and does not keep the one the action
// had.
int ZOR_Korvell::ReadActionSetup(uint32_t* type, uint32_t* trigger, std::string* value) {
    std::string typeName;
    std::string message;
    if (!GetRequiredTextOption("type", &typeName, "Action type is missing.\n")) return 0;
    if (!ZOR_KvlFieldCheck::ActionTypeName(typeName, type, &message)) return Refused(message);
    std::string text;
    *trigger = ZOR_KvlActionTrigger::kDefault;
    // Three results are told apart: -1 is an overlong text, already reported, and ends the
    // command; 0 keeps the default set above; 1 goes on to the check of the trigger.
    int found = GetTextOption("trigger", &text);
    if (found < 0) return 0;
    if (found && !ZOR_KvlActionTrigger::Read(ZOR_KvlActionTrigger::Front::kCommandLine, text, trigger, &message))
        return Refused(message);
    if (!GetRequiredTextOption("value", value, "Action value is missing.\n")) return 0;
    if (!ZOR_KvlFieldCheck::ActionValue(*type, *value, &message)) return Refused(message);
    return 1;
}

// A failed inquiry and an unknown id are separate cases with separate lines, since the call can
// succeed and still report that there is no such action. *connection is set only on success, and
// the caller then continues on the same login.
int ZOR_Korvell::OpenAction(uint32_t id, std::unique_ptr<ZOR_KorvellInterface>* connection) {
    uint32_t status = 0;
    uint32_t enabled = 0;
    auto opened = ConnectAndCall([&](ZOR_KorvellInterface* c) { return c->IsActionExists(id, &status, &enabled); },
                                 "Cannot inquire action (" + std::to_string(id) + ") status.\n");
    if (!opened) return 0;
    if (status != kExists) {
        printf("Action %lu does not exist.\n", AsULong(id));
        return 0;
    }
    *connection = std::move(opened);
    return 1;
}

// Both done and failed are printf formats and must hold exactly one %lu, for the id. With
// "-enable_action 7" the id 7 is read, looked up, passed to the call on the same connection, and
// "Action 7 enabled." is printed.
int ZOR_Korvell::RunActionCall(const char* key, int (ZOR_KorvellInterface::*call)(uint32_t), const char* done,
                               const char* failed) {
    uint32_t id = 0;
    if (!ReadActionId(key, &id)) return 0;
    std::unique_ptr<ZOR_KorvellInterface> connection;
    if (!OpenAction(id, &connection)) return 0;
    // The unique_ptr is dereferenced first because it has no ->* operator, and the outer
    // parentheses are needed because a call binds tighter than .* does.
    if (!((*connection).*call)(id)) {
        ZOR_KorvellRefusal::Print(connection.get(), failed, AsULong(id));
        return 0;
    }
    printf(done, AsULong(id));
    return 1;
}

int ZOR_Korvell::ListActions() {
    uint32_t count = 0;
    // The callback fills count, and the printer then uses the same connection, so listing takes
    // one login.
    auto connection = ConnectAndCall([&](ZOR_KorvellInterface* c) { return c->GetActionCount(&count); },
                                     "Cannot get action count.\n");
    if (!connection) return 0;
    return ZOR_KvlListPrinter::PrintActions(connection.get(), count, ZOR_KvlListPrinter::kCommandLine);
}

int ZOR_Korvell::AddAction() {
    uint32_t type = 0;
    uint32_t trigger = 0;
    std::string value;
    if (!ReadActionSetup(&type, &trigger, &value)) return 0;
    uint32_t id = 0;
    // A new action has no id to look up, so OpenAction is not used. The id comes back from the
    // call and is printed because the other action commands take it as their value.
    auto connection = ConnectAndCall(
        [&](ZOR_KorvellInterface* c) { return c->AddAction(type, trigger, value.c_str(), &id); },
        "Cannot add action.\n");
    if (!connection) return 0;
    printf("Action added as - %lu\n", AsULong(id));
    return 1;
}

int ZOR_Korvell::SetupAction() {
    uint32_t id = 0;
    uint32_t type = 0;
    uint32_t trigger = 0;
    std::string value;
    if (!ReadActionId("setup_action", &id)) return 0;
    if (!ReadActionSetup(&type, &trigger, &value)) return 0;
    std::unique_ptr<ZOR_KorvellInterface> connection;
    // Looking the action up first gives an unknown id its own line instead of the general setup
    // failure.
    if (!OpenAction(id, &connection)) return 0;
    if (!connection->SetupAction(id, type, trigger, value.c_str())) {
        ZOR_KorvellRefusal::Print(connection.get(), "Cannot setup action - %lu\n", AsULong(id));
        return 0;
    }
    printf("Action %lu updated.\n", AsULong(id));
    return 1;
}

// The key must equal the command's name in BuildCommandTable, since the action id is the value of
// that very option.
int ZOR_Korvell::EnableAction() {
    return RunActionCall("enable_action", &ZOR_KorvellInterface::EnableAction, "Action %lu enabled.\n",
                         "Cannot enable action - %lu\n");
}

int ZOR_Korvell::DisableAction() {
    return RunActionCall("disable_action", &ZOR_KorvellInterface::DisableAction, "Action %lu disabled.\n",
                         "Cannot disable action - %lu\n");
}

int ZOR_Korvell::DeleteAction() {
    return RunActionCall("delete_action", &ZOR_KorvellInterface::DeleteAction, "Action %lu deleted.\n",
                         "Cannot delete action - %lu\n");
}

int ZOR_Korvell::EnableAllActions() {
    return RunOnEvery(kEveryAction, &ZOR_KorvellInterface::EnableAllActions, "All actions enabled.\n",
                      "Cannot enable actions.\n");
}

int ZOR_Korvell::DisableAllActions() {
    return RunOnEvery(kEveryAction, &ZOR_KorvellInterface::DisableAllActions, "All actions disabled.\n",
                      "Cannot disable actions.\n");
}

int ZOR_Korvell::DeleteAllActions() {
    return RunOnEvery(kEveryAction, &ZOR_KorvellInterface::DeleteAllActions, "All actions deleted.\n",
                      "Cannot delete actions.\n");
}
