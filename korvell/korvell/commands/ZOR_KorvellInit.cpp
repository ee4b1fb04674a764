// Start-up of the client: option grammar, configurations, banner, command
// table and the small commands.
#include <cstdio>
#include <memory>
#include <string>
#include "base/libixo.h"
#include "checks/ZOR_KvlActionTrigger.h"
#include "commands/ZOR_Korvell.h"
#include "commands/ZOR_KorvellRefusal.h"
#include "commands/ZOR_KorvellSecretOptions.h"
#include "config/ZOR_DashOptions.h"
#include "core/ZOR_Report.h"
#include "model/ZOR_KvlActionKinds.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "report/ZOR_KvlReportFormats.h"
#include "text/ZOR_ShownName.h"

namespace {

// Written with fputs, so a percent sign would print as it stands, and each text must bring its own
// line ends.
const char* const kUsageHead[] = {
    "Korvell Command Line Utility Usage:\n\n",
    "korvell\n\n",
    "When started without command line parameters the command\n",
    "line utility is executed in the interactive mode.\n\n",
};

const char* const kOptionsHead = "Options of the commands (a value is the words after the option):\n\n";

// The name is copied and cut to 255 characters, but the other texts are kept as bare pointers.
// They must live as long as the table does, which holds for string literals and for the static
// string behind AddActionHelp.
tagKVL_CLI_COMMAND Entry(const char* name, int (ZOR_Korvell::*handler)(), const char* arguments, const char* help,
                         const char* menu = nullptr) {
    tagKVL_CLI_COMMAND entry{};
    snprintf(entry.name, sizeof entry.name, "%s", name);
    entry.handler = handler;
    entry.arguments = arguments;
    entry.help = help;
    entry.menu = menu;
    return entry;
}

// The value each kind of action takes, in the help's words; nullptr: none.
const char* ValueHint(const tagKVL_ACTION_KIND& kind) {
    // Kinds with a report file format take a path. A kind that none of the tests matches falls
    // through to "message text", so a new kind that takes something else needs a test of its own.
    // Each hint must be returned from one place only, because AddActionHelp compares hints by
    // address.
    if (ZOR_KvlReportFormats::FindByActionType(kind.type)) return "an existing folder, or a file in one";
    if (kind.type == KVL_ACTION_EMAIL_HTML || kind.type == KVL_ACTION_EMAIL_TEXT) return "recipient";
    if (kind.type == KVL_ACTION_REPORT_SQL) return nullptr;
    return "message text";
}

// "-add_action"'s description, from the action kinds: their type names in
// type order, each run of kinds that take one kind of value followed by it.
const char* AddActionHelp() {
    // Built on the first call and kept until the program ends, because the command table stores
    // only the pointer to its characters. A local string would leave that pointer dangling.
    static const std::string kHelp = [] {
        std::string text = "Adds an action:";
        size_t lineStart = 0;
        // Adds one word, on a new line when the current line, a space and the word would together
        // pass 90 characters. With 85 characters on the line, a word of 4 still fits (85 + 4 + 1 =
        // 90) and a word of 5 starts the next line. A name with its hint counts as one word and is
        // not split, so it can overrun the limit by itself.
        auto put = [&](const std::string& word) {
            if (text.size() - lineStart + word.size() + 1 > 90) {
                text += "\n";
                lineStart = text.size();
            } else {
                text += " ";
            }
            text += word;
        };
        const auto kinds = ZOR_KvlActionKinds::All();
        for (size_t i = 0; i < kinds.size(); ++i) {
            const char* hint = ValueHint(kinds[i]);
            // The test for the last kind must come first, since there is no kinds[i + 1] after it.
            // The hints are compared as pointers, not as text. Two neighbouring e-mail kinds A and
            // B come out as "A, B (value: recipient),", with the hint only after the second; a run
            // whose hint is nullptr gets its names alone.
            const bool lastOfRun = i + 1 == kinds.size() || ValueHint(kinds[i + 1]) != hint;
            std::string word = kinds[i].name;
            if (lastOfRun && hint) word += std::string(" (value: ") + hint + ")";
            put(word + (i + 1 == kinds.size() ? "." : ","));
        }
        return text + "\n";
    }();
    return kHelp.c_str();
}

// "-trigger"'s description, in the command line's words for the trigger.
const char* TriggerHelp() {
    using Trigger = ZOR_KvlActionTrigger;
    // The range and the default are taken from the class that also checks -trigger in
    // ReadActionSetup, so the help follows when those limits change. The string is static because
    // the option table keeps only its pointer.
    static const std::string kHelp = "Change count from which an action runs, " +
                                     Trigger::Range(Trigger::Front::kCommandLine) + ", default " +
                                     std::to_string(Trigger::kDefault) + ".";
    return kHelp.c_str();
}

}  // namespace

// Besides feeding the usage text, this list decides which options are accepted: CheckOptionNames
// refuses a key found neither here nor among the commands, so a new option of a command must be
// added here too. The list does not tie an option to its commands, so a known option passes the
// name check with any of them. It is filled on the first call, when TriggerHelp also builds its
// text.
const std::vector<tagKVL_CLI_OPTION>& ZOR_Korvell::GetOptionTable() {
    static const std::vector<tagKVL_CLI_OPTION> kOptions = {
        {"host", "name", "Server host name or address (default localhost)."},
        {"port", "n", "Server control port (default 9140)."},
        {"user", "name", "Login user name (default: the ServerUserName setting)."},
        {"password", "text", "Login password (default: the ServerPassword setting; KORVELL_PASSWORD)."},
        {"password_file", "file", "Login password from a file, instead of -password."},
        {"type", "type", "Monitor type (FIM) or action type (EMAIL-TEXT, REPORT-PDF, ...)."},
        {"dir", "folder", "Folder of a new file-integrity monitor (an absolute path)."},
        {"xml_file", "file", "XML file of -export_monitor."},
        {"monitor", "name", "Monitor of a periodic-job command."},
        {"time_units", "unit", "SECONDS, MINUTES, HOURS, DAYS or WEEKS."},
        {"time_value", "n", "1 to 9999."},
        {"day_of_week", "d", "1 Sunday to 7 Saturday."},
        {"time_of_day", "hh:mm", "Time of day of the schedule."},
        {"trigger", "n", TriggerHelp()},
        {"value", "text", "Action value: e-mail address, message text, report folder or file."},
        {"smtp_server", "host", "SMTP server."},
        {"smtp_user", "user", "SMTP user name."},
        {"smtp_password", "password", "SMTP password (KORVELL_SMTP_PASSWORD)."},
        {"smtp_password_file", "file", "SMTP password from a file, instead of -smtp_password."},
        {"smtp_source_address", "address", "E-mail source address."},
        {"smtp_port", "n", "SMTP port (default 25)."},
        {"smtp_connect", "SSL|TLS", "Implicit TLS or STARTTLS (plain when absent)."},
        {"smtp_login", "0|1", "0: no SMTP login."},
        {"smtp_verify", "0|1", "0: stored without a test connection."},
        {"i", "passes", "Passes of -test."},
        {"start_test", "name", "Test of -test to start with."},
        {"stop_test", "name", "Test of -test to stop after."},
    };
    return kOptions;
}

// The order of the entries matters twice: the usage text follows it, and Run starts the first
// entry whose key was given. With both -verify and -learn typed, only learn runs, whichever came
// first on the command line. The entry without a handler must stay last, since Run and PrintUsage
// stop there and would miss anything after it. The table is assigned as a whole, so a second call
// gives the same table and no duplicates.
void ZOR_Korvell::BuildCommandTable() {
    using K = ZOR_Korvell;
    m_commands = {
        Entry("clear", &K::ClearConfig, "",
              "Deletes every periodic job, monitor and action of the server (asks for Yes first).\n"),
        Entry("init", &K::InitConfig, "",
              "Initializes the Korvell configuration, creates default system tests,\n"
              "learns the current system status and saves the reference system configuration.\n",
              "Status > Initialize System Status"),
        Entry("learn", &K::LearnMonitors, " [ Monitor Name ]",
              "Learns the current system status and saves the reference system configuration.\n"
              "In order to update a specific system monitor, specify the name of the system monitor to update.\n",
              "Status > Learn Current System Status"),
        Entry("verify", &K::VerifyMonitors, " [ Monitor Name ]",
              "Verifies the current system status, saves reports and sends notifications if required.\n"
              "In order to verify a specific system monitor, specify the name of the system monitor to verify.\n",
              "Status > Verify System Status"),
        Entry("monitors", &K::ListMonitors, "", "Shows system monitors defined in the product configuration.\n",
              "Monitors > Show Monitors"),
        Entry("add_monitor", &K::AddMonitor, " Monitor Name -type FIM -dir Directory",
              "Adds a file integrity monitor of the directory. It watches system files only:\n"
              "files with an execute bit, shared objects (.so, also libc.so.6), kernel modules (.ko)\n"
              "and files with a Windows system extension (.exe, .dll, .sys, .inf, .js, ...).\n"
              "Other files (.html, .php, .conf, ...) are not looked at. To watch every file, set the\n"
              "monitor's Monitor File Types to Monitor All Types of Files in the web console\n"
              "(Settings, Configure System Tests, the monitor) and learn it again.\n",
              "Monitors > Add Monitor"),
        Entry("export_monitor", &K::ExportMonitor, " Monitor Name -xml_file File",
              "Writes a file integrity monitor to an XML file.\n"),
        Entry("import_monitor", &K::ImportMonitor, " File",
              "Adds a file integrity monitor from an XML file, or updates the monitor of its name.\n"),
        Entry("enable_monitor", &K::EnableMonitor, " Monitor Name", "Enables a monitor.\n",
              "Monitors > Enable Monitor"),
        Entry("disable_monitor", &K::DisableMonitor, " Monitor Name", "Disables a monitor.\n",
              "Monitors > Disable Monitor"),
        Entry("delete_monitor", &K::DeleteMonitor, " Monitor Name", "Deletes a monitor and its learned state.\n",
              "Monitors > Delete Monitor"),
        Entry("delete_all_monitors", &K::DeleteAllMonitors, "", "Deletes every monitor.\n",
              "Monitors > Delete All Monitors"),
        Entry("periodic_jobs", &K::ListPeriodicJobs, "", "Shows periodic tests defined in the product configuration.\n",
              "Periodic Tests > Show Periodic Tests"),
        Entry("add_periodic_job", &K::AddPeriodicJob, " Job Name", "Adds a periodic job.\n",
              "Periodic Tests > Add Periodic Test"),
        Entry("setup_periodic_job", &K::SetupPeriodicJob,
              " Job Name [-time_units unit] [-time_value n] [-day_of_week d] [-time_of_day hh:mm]",
              "Sets the schedule of a periodic job (default: every 24 hours at 12:00).\n",
              "Periodic Tests > Setup Periodic Test"),
        Entry("periodic_job_add_monitor", &K::PeriodicJobAddMonitor, " Job Name -monitor Monitor Name",
              "Adds a monitor to a periodic job.\n"),
        Entry("periodic_job_monitors", &K::ListPeriodicJobMonitors, " Job Name",
              "Shows the monitors of a periodic job.\n"),
        Entry("periodic_job_delete_monitor", &K::PeriodicJobDeleteMonitor, " Job Name -monitor Monitor Name",
              "Removes a monitor from a periodic job.\n"),
        Entry("periodic_job_delete_all_monitors", &K::PeriodicJobDeleteAllMonitors, " Job Name",
              "Removes every monitor from a periodic job.\n"),
        Entry("enable_periodic_job", &K::EnablePeriodicJob, " Job Name", "Enables a periodic job.\n",
              "Periodic Tests > Enable Periodic Test"),
        Entry("disable_periodic_job", &K::DisablePeriodicJob, " Job Name", "Disables a periodic job.\n",
              "Periodic Tests > Disable Periodic Test"),
        Entry("enable_all_periodic_jobs", &K::EnableAllPeriodicJobs, "", "Enables every periodic job.\n",
              "Periodic Tests > Enable All Periodic Tests"),
        Entry("disable_all_periodic_jobs", &K::DisableAllPeriodicJobs, "", "Disables every periodic job.\n",
              "Periodic Tests > Disable All Periodic Tests"),
        Entry("delete_periodic_job", &K::DeletePeriodicJob, " Job Name", "Deletes a periodic job.\n",
              "Periodic Tests > Delete Periodic Test"),
        Entry("delete_all_periodic_jobs", &K::DeleteAllPeriodicJobs, "", "Deletes every periodic job.\n",
              "Periodic Tests > Delete All Periodic Tests"),
        Entry("add_action", &K::AddAction, " -type Type [-trigger n] -value Value", AddActionHelp(),
              "Notifications and Reports > Add Action"),
        Entry("actions", &K::ListActions, "",
              "Shows E-Mail notifications and reports defined in the product configuration.\n",
              "Notifications and Reports > Show Actions"),
        Entry("setup_action", &K::SetupAction, " Action ID -type Type [-trigger n] -value Value",
              "Changes an action.\n", "Notifications and Reports > Setup Action"),
        Entry("enable_action", &K::EnableAction, " Action ID", "Enables an action.\n",
              "Notifications and Reports > Enable Action"),
        Entry("disable_action", &K::DisableAction, " Action ID", "Disables an action.\n",
              "Notifications and Reports > Disable Action"),
        Entry("enable_all_actions", &K::EnableAllActions, "", "Enables every action.\n",
              "Notifications and Reports > Enable All Actions"),
        Entry("disable_all_actions", &K::DisableAllActions, "", "Disables every action.\n",
              "Notifications and Reports > Disable All Actions"),
        Entry("delete_action", &K::DeleteAction, " Action ID", "Deletes an action.\n",
              "Notifications and Reports > Delete Action"),
        Entry("delete_all_actions", &K::DeleteAllActions, "", "Deletes every action.\n",
              "Notifications and Reports > Delete All Actions"),
        Entry("setup_smtp_server", &K::SetupSmtpServer,
              " -smtp_server host -smtp_user user -smtp_password password -smtp_source_address address\n"
              "    [-smtp_port n] [-smtp_connect SSL|TLS] [-smtp_login 0|1] [-smtp_verify 0|1]",
              "Sets the server's SMTP settings for e-mail actions and switches e-mail on.\n"),
        Entry("smtp_server", &K::ShowSmtpServer, "", "Shows the server's SMTP settings (never the password).\n"),
        Entry("test_smtp_server", &K::TestSmtpServer, "", "Lets the server connect to its SMTP server once.\n"),
        Entry("test", &K::RunSelfTest, " [ Test Name ] [-i passes] [-start_test name] [-stop_test name]",
              "Runs the end-to-end self-test. It deletes every monitor, periodic job and action of the server.\n"),
        Entry("about", &K::AboutServer, "", "Shows extended information about the Korvell server.\n",
              "About Korvell Server"),
        Entry("help", &K::ShowHelp, "", "Shows this text.\n", "Command Line Usage"),
        Entry("v", &K::ShowVersion, "", "Shows the version banner only, without contacting the server.\n"),
        Entry("", nullptr, "", ""),
    };
}

// Returns 1 for success and 0 for a failure, the reverse of a process exit code. The table is
// built first because the name check and the usage text need it. A handler starts only when the
// options, the secrets and the configurations have all been accepted, so handlers can rely on
// them.
int ZOR_Korvell::Run(int argc, char** argv) {
    BuildCommandTable();
    if (!ParseOptions(argc, argv)) {
        PrintUsage();
        return 0;
    }
    // Done before Resolve is handed m_params, so that the check sees the options as they were
    // typed.
    if (!CheckOptionNames()) return 0;
    if (!ZOR_KorvellSecretOptions(kMaxText).Resolve(&m_params)) return 0;
    if (!LoadConfigs()) return 0;
    printf("\nKorvell Command Line Utility v%s\n", kVersion);
    for (const tagKVL_CLI_COMMAND& entry : m_commands) {
        if (!entry.handler) break;
        // The presence of the key is enough to choose the command; its value may be empty, as with
        // -learn for every monitor.
        if (!m_params.IsFieldExists(entry.name)) continue;
        // Set before the call, so that the handler and the methods it uses can already tell which
        // command is running.
        m_command = entry.name;
        int result = (this->*entry.handler)();
        fflush(stdout);
        return result;
    }
    // Reached only when no command key was given. Connection options alone, such as -host, also
    // lead here, and the menus then run with them still in m_params.
    return RunInteractive();
}

// Any result but kParsed gives 0, on which Run prints the usage text. An overlong value therefore
// shows its own line first and the usage after it, while other errors of the grammar show the
// usage alone.
int ZOR_Korvell::ParseOptions(int argc, char** argv) {
    ZOR_DashOptions options(&m_params);
    ZOR_DashOptions::Result result = options.Parse(argc, argv);
    if (result == ZOR_DashOptions::kTooLong)
        printf("The value of -%s is longer than %zu bytes.\n", options.TooLongKey().c_str(),
               ZOR_DashOptions::kMaxValue);
    return result == ZOR_DashOptions::kParsed ? 1 : 0;
}

// Compares each given key with the names of both tables, exactly and with case, and stops at the
// first unknown one. The command table must have been built before, or every command would count
// as unknown.
int ZOR_Korvell::CheckOptionNames() {
    for (ZOR_Field* field = m_params.GetFieldList()->GetHead(); field; field = field->next) {
        std::string key = field->GetName() ? field->GetName() : "";
        bool known = false;
        // The handler test leaves out the closing entry of the table. Its name is empty, so
        // without the test an empty key, or a field without a name, would pass as a known command.
        for (const tagKVL_CLI_COMMAND& entry : m_commands) known = known || (entry.handler && key == entry.name);
        for (const tagKVL_CLI_OPTION& option : GetOptionTable()) known = known || key == option.name;
        if (known) continue;
        // A mistyped command must not fall through to the menus.
        printf("Invalid option - -%s\n", ZOR_ShownName(key).c_str());
        return 0;
    }
    return 1;
}

// The product configuration comes first because the user configuration is loaded against it. The
// two are treated differently: any failure of the product configuration ends the start, while a
// user configuration that does not load is replaced by the defaults.
int ZOR_Korvell::LoadConfigs() {
    if (!m_config.Init(kProductConfigName) || !m_config.LoadConfig()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to load product configuration.");
        return 0;
    }
    // Can be tested only after LoadConfig, since the constructor starts the object with an invalid
    // type. It stops a file that loads well but belongs to another product type.
    if (m_config.GetProductType() != ZOR_PRODUCT_KORVELL_SERVER) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Product configuration file is invalid.");
        return 0;
    }
    if (!m_userConfig.Init()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to load user configuration file.");
        return 0;
    }
    // The normal way out; everything below is the fallback for a profile that could not be loaded.
    if (m_userConfig.LoadConfig(&m_config)) return 1;
    ZOR_REPORT(
        ZOR_LEVEL_WARNING,
        "User configuration file is corrupted. Resetting the current user profile to the default configuration.");
    // The order matters: the object is initialized again after the failed load, then given the
    // defaults, and only then saved. The chain stops at the first failure, so nothing is saved
    // unless both earlier steps worked. When all three succeed the start goes on, which is why the
    // message above is only a warning.
    if (!m_userConfig.Init() || !m_userConfig.InitDefConfig() || !m_userConfig.SaveConfig()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to reset user configuration file.");
        return 0;
    }
    return 1;
}

// Serves both -help and a command line that could not be parsed. It builds the table itself when
// that is still empty, so it does not depend on Run having done so.
void ZOR_Korvell::PrintUsage() {
    if (m_commands.empty()) BuildCommandTable();
    for (const char* line : kUsageHead) fputs(line, stdout);
    for (const tagKVL_CLI_COMMAND& entry : m_commands) {
        if (!entry.handler) break;
        // Nothing separates the name from the arguments in this format, so a non-empty arguments
        // text must begin with its own space. The help text ends in a line end and the format adds
        // another, which leaves a blank line between two commands.
        printf("korvell -%s%s\n\n%s\n", entry.name, entry.arguments, entry.help);
    }
    fputs(kOptionsHead, stdout);
    for (const tagKVL_CLI_OPTION& option : GetOptionTable()) {
        // Name and value are joined first so that they are padded as one column of 28 characters.
        // The longest of them, "-smtp_source_address address", fills it exactly; a longer one
        // would not be cut but would push its description to the right.
        std::string key = std::string("-") + option.name + " " + option.value;
        printf("  %-28s %s\n", key.c_str(), option.help);
    }
    printf("\n");
}

// Shows whatever fields the server's status holds, in the order of its list, so a field added on
// the server appears without a change here.
int ZOR_Korvell::AboutServer() {
    ZOR_ConfigObj* rawStatus = nullptr;
    auto connection = ConnectAndCall([&](ZOR_KorvellInterface* c) { return c->GetStatusObj(&rawStatus); },
                                     "Cannot get server status.\n");
    if (!connection) return 0;
    // The call hands the status over as a raw pointer; from here the unique_ptr owns it and
    // deletes it on return.
    std::unique_ptr<ZOR_ConfigObj> status(rawStatus);
    // The loop below reads only the status object, so the connection is let go before the output
    // and not held while it is printed.
    connection.reset();
    for (ZOR_Field* field = status->GetFieldList()->GetHead(); field; field = field->next) {
        printf("%-20s %s\n", field->GetName() ? field->GetName() : "", field->GetValue());
    }
    return 1;
}

// Help that was asked for counts as success, while Run returns 0 after printing the same text for
// a command line it could not parse. As a command it runs after the configurations are loaded, so
// the banner stands above the text.
int ZOR_Korvell::ShowHelp() {
    PrintUsage();
    return 1;
}

// Run has printed the banner before it calls any handler, so only the success is left to report.
// The configurations are loaded before that too, so -v gives 0 when they cannot be.
int ZOR_Korvell::ShowVersion() { return 1; }
