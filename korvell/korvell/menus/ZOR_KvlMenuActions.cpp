/*
 * Lists, adds, changes, enables, disables and deletes the server's actions from a console menu.
 * Run hands a key table to the shared submenu loop, and each item makes its requests over the one
 * connection. Items for a single action go through PickAction, which lists the actions, reads an
 * id and checks that it exists before anything is changed. Adding and setting up share AskAction
 * for type, trigger and value, while the "All" items use the base class's RunAll with its
 * confirmation. An item that stops early returns 0, and the menu carries on.
 */
#include "menus/ZOR_KvlMenuActions.h"
#include <cstdio>
#include <string>
#include "checks/ZOR_KvlActionTrigger.h"
#include "checks/ZOR_KvlFieldCheck.h"
#include "commands/ZOR_KorvellRefusal.h"
#include "commands/ZOR_KvlListPrinter.h"
#include "model/ZOR_KvlAction.h"
#include "product/ZOR_KvlTypes.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "report/ZOR_KvlReportFormats.h"

namespace {

constexpr uint32_t kExists = 1;
constexpr const char* kNotFound = "\nThe specified action does not exist.\n\n";
constexpr const char* kNoneDefined = "No actions defined in the Korvell configuration.\n\n";
constexpr const char* kAddressQuestion = "Please, enter the destination E-Mail address:";
constexpr const char* kMessageQuestion = "Please, enter the system event log message:";
constexpr const char* kFileQuestion = "Please, enter a file name or directory to save report to:";

// The numbers here must follow the order of kItems in Run, since a key is turned into an index
// there. 0 and ESC have no entry in that table; the submenu loop handles them itself.
const char* const kMenuText[] = {
    "Korvell Actions:\n\n",
    "[1] - Show Actions\n",
    "[2] - Add Action\n",
    "[3] - Setup Action\n",
    "[4] - Enable Action\n",
    "[5] - Disable Action\n",
    "[6] - Enable All Actions\n",
    "[7] - Disable All Actions\n",
    "[8] - Delete Action\n",
    "[9] - Delete All Actions\n",
    "[0] - Menu\n",
    "ESC - Back\n",
    "\n",
};

// The picker entry and the value question of each action type that saves no
// report file; a report file's entry is its format's.
struct ActionChoice {
    // Matched by value in FindChoice, so the order of the table does not affect the picker.
    uint32_t type;
    const char* label;
    const char* question;  // nullptr: the type has no value
};

const ActionChoice kChoices[] = {
    {KVL_ACTION_EMAIL_HTML, "Send HTML E-Mail Notification", kAddressQuestion},
    {KVL_ACTION_EMAIL_TEXT, "Send Text E-Mail Notification", kAddressQuestion},
    {KVL_ACTION_EVENT_LOG_ERROR, "Send Error to the System Event Log", kMessageQuestion},
    {KVL_ACTION_EVENT_LOG_WARNING, "Send Warning to the System Event Log", kMessageQuestion},
    {KVL_ACTION_EVENT_LOG_MESSAGE, "Send Message to the System Event Log", kMessageQuestion},
    {KVL_ACTION_REPORT_SQL, "Save Report to an SQL Database", nullptr},
};

// nullptr is a normal answer: the type then takes its label from the report formats and its value
// question is kFileQuestion.
const ActionChoice* FindChoice(uint32_t type) {
    for (const ActionChoice& choice : kChoices)
        if (choice.type == type) return &choice;
    return nullptr;
}

// "[6]  - Save HTML Report File": the key is the type plus one.
void PrintChoice(uint32_t type) {
    // A report format's label replaces one from kChoices if both know the type, and the label
    // stays empty if neither does.
    std::string label;
    if (const ActionChoice* choice = FindChoice(type)) label = choice->label;
    if (const tagKVL_REPORT_FORMAT* format = ZOR_KvlReportFormats::FindByActionType(type))
        label = ZOR_KvlReportFormats::SaveLabel(*format);
    // The padding keeps the dashes in one column: type 8 prints "[9]  - " with two spaces, type 9
    // prints "[10] - " with one.
    printf("[%lu]%s- %s\n", static_cast<unsigned long>(type + 1), type + 1 < 10 ? "  " : " ", label.c_str());
}

// uint32_t need not be unsigned long, and a %lu argument must be exactly that.
unsigned long AsULong(uint32_t value) { return static_cast<unsigned long>(value); }

// -1 when the request failed, else 1 when the action exists and 0 when not.
int ActionExists(ZOR_KorvellInterface* connection, uint32_t id) {
    // Keeps a failed request apart from a missing action, so that Found can print the
    // communication line for one and kNotFound for the other. Any status but kExists counts as
    // missing, and the enabled flag plays no part.
    uint32_t status = 0;
    uint32_t enabled = 0;
    if (!connection->IsActionExists(id, &status, &enabled)) return -1;
    return status == kExists ? 1 : 0;
}

}  // namespace

void ZOR_KvlMenuActions::ShowMenu() { PrintLines(kMenuText); }

int ZOR_KvlMenuActions::Run(ZOR_Korvell* /*korvell*/, ZOR_KorvellInterface* connection, int32_t* next) {
    using M = ZOR_KvlMenuActions;
    // Key k runs entry k - 1: key 1 is ShowActions, key 9 is DeleteAllActions. Moving an entry
    // changes what a key does, so kMenuText has to move with it.
    static constexpr int (M::*const kItems[])(ZOR_KorvellInterface*) = {
        &M::ShowActions,      &M::AddAction,         &M::SetupAction,  &M::EnableAction,     &M::DisableAction,
        &M::EnableAllActions, &M::DisableAllActions, &M::DeleteAction, &M::DeleteAllActions,
    };
    return RunItems(this, &ShowMenu, kItems, connection, next);
}

// Also the first step of PickAction, so a 0 from here stops the single-action items before they
// prompt for an id.
int ZOR_KvlMenuActions::ShowActions(ZOR_KorvellInterface* connection) {
    uint32_t count = 0;
    if (!connection->GetActionCount(&count)) {
        PrintNoConnection(connection);
        return 0;
    }
    if (!ZOR_KvlListPrinter::PrintActions(connection, count, ZOR_KvlListPrinter::kMenus)) return 0;
    printf("\n");
    return 1;
}

// The outputs are filled one by one as the answers pass, so after a 0 they may be partly set and
// must not be used. An empty answer to any of the questions gives up the whole entry.
int ZOR_KvlMenuActions::AskAction(uint32_t* type, uint32_t* trigger, std::string* value) {
    printf("Select Action Type:\n\n");
    for (uint32_t code = 0; code < KVL_ACTION_COUNT; ++code) PrintChoice(code);
    printf("\n");
    uint32_t number = 0;
    if (!GetNumber("", &number)) return 0;
    // Testing for 0 first keeps the subtraction below from wrapping round to 4294967295. The
    // picker shows type + 1, so an answer of 6 selects type 5.
    if (number < 1 || number > KVL_ACTION_COUNT) {
        printf("Invalid action type.\n");
        return 0;
    }
    *type = number - 1;
    std::string text;
    std::string message;
    if (!GetString("\nPlease, enter the number of changes to trigger the action:", &text, kNumberSize)) return 0;
    if (!ZOR_KvlActionTrigger::Read(ZOR_KvlActionTrigger::Front::kMenus, text, trigger, &message))
        return Refused(message);
    // A type without a value returns below without asking, and the request then carries an empty
    // string rather than old text.
    value->clear();
    const ActionChoice* choice = FindChoice(*type);
    const char* question = choice ? choice->question : kFileQuestion;
    // Only a table entry with a null question ends here, and it skips the value check too. A type
    // absent from the table has kFileQuestion and goes on.
    if (!question) return 1;
    printf("\n");
    if (!GetString(question, value, kNameSize)) return 0;
    // The type is passed along because the check of a value depends on what kind of action it
    // belongs to.
    if (!ZOR_KvlFieldCheck::ActionValue(*type, *value, &message)) return Refused(message);
    return 1;
}

// Nothing is sent until every answer has passed its check, so giving up halfway leaves the
// configuration as it was. The id printed is the one the call hands back.
int ZOR_KvlMenuActions::AddAction(ZOR_KorvellInterface* connection) {
    uint32_t type = 0;
    uint32_t trigger = 0;
    std::string value;
    if (!AskAction(&type, &trigger, &value)) return 0;
    uint32_t id = 0;
    if (!connection->AddAction(type, trigger, value.c_str(), &id)) {
        ZOR_KorvellRefusal::Print(connection, "Cannot add action.\n");
        return 0;
    }
    printf("\n%lu - action added.\n\n", AsULong(id));
    return 1;
}

int ZOR_KvlMenuActions::PickAction(ZOR_KorvellInterface* connection, const char* prompt, uint32_t* id) {
    if (!ShowActions(connection)) return 0;
    if (!GetId(prompt, "action", id)) return 0;
    // The typed id may be well formed and still name no action, so it is looked up with a request
    // of its own. Callers still test the result of their own call afterwards.
    return Found(connection, ActionExists(connection, *id), kNotFound);
}

// Type, trigger and value are all asked anew and sent together; the action's present settings are
// not offered as defaults, so the user must retype those that should stay.
int ZOR_KvlMenuActions::SetupAction(ZOR_KorvellInterface* connection) {
    uint32_t id = 0;
    if (!PickAction(connection, "\nPlease, specify the ID of the action to setup:", &id)) return 0;
    uint32_t type = 0;
    uint32_t trigger = 0;
    std::string value;
    if (!AskAction(&type, &trigger, &value)) return 0;
    if (!connection->SetupAction(id, type, trigger, value.c_str())) {
        ZOR_KorvellRefusal::Print(connection, "Cannot update action.\n");
        return 0;
    }
    printf("\n%lu - action updated.\n\n", AsULong(id));
    return 1;
}

// The single-action items differ only in prompt, call and closing line. There is no confirmation
// here, so a deletion takes effect as soon as an existing id is entered.
int ZOR_KvlMenuActions::RunOne(ZOR_KorvellInterface* connection, const char* prompt,
                               int (ZOR_KorvellInterface::*call)(uint32_t), const char* done) {
    uint32_t id = 0;
    if (!PickAction(connection, prompt, &id)) return 0;
    if (!(connection->*call)(id)) {
        PrintNoConnection(connection);
        return 0;
    }
    // done is used as the format itself, so it must hold exactly one %lu and no other conversion;
    // pass only literals written for this.
    printf(done, AsULong(id));
    return 1;
}

int ZOR_KvlMenuActions::EnableAction(ZOR_KorvellInterface* connection) {
    return RunOne(connection, "Please, specify the ID of the action to enable:", &ZOR_KorvellInterface::EnableAction,
                  "\n%lu - action enabled.\n\n");
}

int ZOR_KvlMenuActions::DisableAction(ZOR_KorvellInterface* connection) {
    return RunOne(connection, "Please, specify the ID of the action to disable:", &ZOR_KorvellInterface::DisableAction,
                  "\n%lu - action disabled.\n\n");
}

int ZOR_KvlMenuActions::DeleteAction(ZOR_KorvellInterface* connection) {
    return RunOne(connection, "Please, specify the ID of the action to delete:", &ZOR_KorvellInterface::DeleteAction,
                  "\n%lu - action deleted.\n\n");
}

// The count request is the same for all three "All" items, and with no actions kNoneDefined is
// printed in place of the question.
int ZOR_KvlMenuActions::EnableAllActions(ZOR_KorvellInterface* connection) {
    return RunAll(connection, &ZOR_KorvellInterface::GetActionCount, kNoneDefined,
                  "Are you sure you want to enable all actions (Yes/No)?", &ZOR_KorvellInterface::EnableAllActions,
                  "\nAll actions enabled.\n\n");
}

int ZOR_KvlMenuActions::DisableAllActions(ZOR_KorvellInterface* connection) {
    return RunAll(connection, &ZOR_KorvellInterface::GetActionCount, kNoneDefined,
                  "Are you sure you want to disable all actions (Yes/No)?", &ZOR_KorvellInterface::DisableAllActions,
                  "\nAll actions disabled.\n\n");
}

// Unlike DeleteAction, this runs only after the answer YES; an empty line or another word leaves
// the actions in place.
int ZOR_KvlMenuActions::DeleteAllActions(ZOR_KorvellInterface* connection) {
    return RunAll(connection, &ZOR_KorvellInterface::GetActionCount, kNoneDefined,
                  "Are you sure you want to delete all actions (Yes/No)?", &ZOR_KorvellInterface::DeleteAllActions,
                  "\nAll actions deleted.\n\n");
}
