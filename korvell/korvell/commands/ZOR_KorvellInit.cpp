// Start-up of the client: option grammar, configurations, banner, command
// table and the small commands.
#include <cstdio>
#include <memory>
#include <string>
#include "base/libixo.h"
#include "commands/ZOR_Korvell.h"
#include "commands/ZOR_KorvellSecretOptions.h"
#include "config/ZOR_DashOptions.h"
#include "core/ZOR_Report.h"
#include "protocol/ZOR_KorvellInterface.h"

namespace {

const char* const kUsage[] = {
    "Korvell Command Line Utility Usage:\n\n",
    "korvell\n\n",
    "When started without command line parameters the command\n",
    "line utility is executed in the interactive mode.\n\n",
    "korvell -init\n\n",
    "Initializes the Korvell configuration, creates default system tests,\n",
    "learns the current system status and saves the reference system configuration.\n\n",
    "korvell -verify [ Monitor Name ]\n\n",
    "Verifies the current system status, saves reports and sends notifications if required.\n",
    "In order to verify a specific system monitor, specify the name of the system monitor to verify.\n\n",
    "korvell -learn [ Monitor Name ]\n\n",
    "Learns the current system status and saves the reference system configuration.\n",
    "In order to update a specific system monitor, specify the name of the system monitor to update.\n\n",
    "korvell -monitors\n\n",
    "Shows system monitors defined in the product configuration.\n\n",
    "korvell -add_monitor Monitor Name -type FIM -dir Directory\n\n",
    "Adds a file integrity monitor of the directory. It watches system files only:\n",
    "files with an execute bit, shared objects (.so, also libc.so.6), kernel modules (.ko)\n",
    "and files with a Windows system extension (.exe, .dll, .sys, .inf, .js, ...).\n",
    "Other files (.html, .php, .conf, ...) are not looked at. To watch every file, set the\n",
    "monitor's Monitor File Types to Monitor All Types of Files in the web console\n",
    "(Settings, Configure System Tests, the monitor) and learn it again.\n\n",
    "korvell -periodic_jobs\n\n",
    "Shows periodic tests defined in the product configuration.\n\n",
    "korvell -actions\n\n",
    "Shows E-Mail notifications and reports defined in the product configuration.\n\n",
    "korvell -clear\n\n",
    "Clears the current system configuration.\n\n",
    "korvell -about\n\n",
    "Shows extended information about the Korvell server.\n\n",
};

// The options of the commands besides the command keys themselves.
const char* const kOptions[] = {
    "host",
    "port",
    "user",
    "password",
    "type",
    "dir",
    "xml_file",
    "monitor",
    "time_units",
    "time_value",
    "day_of_week",
    "time_of_day",
    "trigger",
    "value",
    "smtp_server",
    "smtp_user",
    "smtp_password",
    "smtp_source_address",
    "smtp_port",
    "smtp_connect",
    "smtp_login",
    "smtp_verify",
    "i",
    "start_test",
    "stop_test",
    "password_file",
    "smtp_password_file",
};

tagKVL_CLI_COMMAND Entry(const char* name, int (ZOR_Korvell::*handler)()) {
    tagKVL_CLI_COMMAND entry{};
    snprintf(entry.name, sizeof entry.name, "%s", name);
    entry.handler = handler;
    return entry;
}

}  // namespace

void ZOR_Korvell::BuildCommandTable() {
    using K = ZOR_Korvell;
    m_commands = {
        Entry("clear", &K::ClearConfig),
        Entry("init", &K::InitConfig),
        Entry("learn", &K::LearnMonitors),
        Entry("verify", &K::VerifyMonitors),
        Entry("monitors", &K::ListMonitors),
        Entry("add_monitor", &K::AddMonitor),
        Entry("export_monitor", &K::ExportMonitor),
        Entry("import_monitor", &K::ImportMonitor),
        Entry("enable_monitor", &K::EnableMonitor),
        Entry("disable_monitor", &K::DisableMonitor),
        Entry("delete_monitor", &K::DeleteMonitor),
        Entry("delete_all_monitors", &K::DeleteAllMonitors),
        Entry("periodic_jobs", &K::ListPeriodicJobs),
        Entry("add_periodic_job", &K::AddPeriodicJob),
        Entry("setup_periodic_job", &K::SetupPeriodicJob),
        Entry("periodic_job_add_monitor", &K::PeriodicJobAddMonitor),
        Entry("periodic_job_monitors", &K::ListPeriodicJobMonitors),
        Entry("periodic_job_delete_monitor", &K::PeriodicJobDeleteMonitor),
        Entry("periodic_job_delete_all_monitors", &K::PeriodicJobDeleteAllMonitors),
        Entry("enable_periodic_job", &K::EnablePeriodicJob),
        Entry("disable_periodic_job", &K::DisablePeriodicJob),
        Entry("enable_all_periodic_jobs", &K::EnableAllPeriodicJobs),
        Entry("disable_all_periodic_jobs", &K::DisableAllPeriodicJobs),
        Entry("delete_periodic_job", &K::DeletePeriodicJob),
        Entry("delete_all_periodic_jobs", &K::DeleteAllPeriodicJobs),
        Entry("add_action", &K::AddAction),
        Entry("actions", &K::ListActions),
        Entry("setup_action", &K::SetupAction),
        Entry("enable_action", &K::EnableAction),
        Entry("disable_action", &K::DisableAction),
        Entry("enable_all_actions", &K::EnableAllActions),
        Entry("disable_all_actions", &K::DisableAllActions),
        Entry("delete_action", &K::DeleteAction),
        Entry("delete_all_actions", &K::DeleteAllActions),
        Entry("setup_smtp_server", &K::SetupSmtpServer),
        Entry("smtp_server", &K::ShowSmtpServer),
        Entry("test_smtp_server", &K::TestSmtpServer),
        Entry("test", &K::RunSelfTest),
        Entry("about", &K::AboutServer),
        Entry("help", &K::ShowHelp),
        Entry("v", &K::ShowVersion),
        Entry("", nullptr),
    };
}

int ZOR_Korvell::Run(int argc, char** argv) {
    BuildCommandTable();
    if (!ParseOptions(argc, argv)) {
        PrintUsage();
        return 0;
    }
    if (!CheckOptionNames()) return 0;
    if (!ZOR_KorvellSecretOptions(kMaxText).Resolve(&m_params)) return 0;
    if (!LoadConfigs()) return 0;
    printf("\nKorvell Command Line Utility v%s\n", kVersion);
    for (const tagKVL_CLI_COMMAND& entry : m_commands) {
        if (!entry.handler) break;
        if (!m_params.IsFieldExists(entry.name)) continue;
        m_command = entry.name;
        int result = (this->*entry.handler)();
        fflush(stdout);
        return result;
    }
    return RunInteractive();
}

int ZOR_Korvell::ParseOptions(int argc, char** argv) {
    ZOR_DashOptions options(&m_params);
    ZOR_DashOptions::Result result = options.Parse(argc, argv);
    if (result == ZOR_DashOptions::kTooLong)
        printf("The value of -%s is longer than %zu characters.\n", options.TooLongKey().c_str(),
               ZOR_DashOptions::kMaxValue);
    return result == ZOR_DashOptions::kParsed ? 1 : 0;
}

int ZOR_Korvell::CheckOptionNames() {
    for (ZOR_Field* field = m_params.GetFieldList()->GetHead(); field; field = field->next) {
        std::string key = field->GetName() ? field->GetName() : "";
        bool known = false;
        for (const tagKVL_CLI_COMMAND& entry : m_commands) known = known || (entry.handler && key == entry.name);
        for (const char* option : kOptions) known = known || key == option;
        if (known) continue;
        // A mistyped command must not fall through to the menus.
        printf("Invalid option - -%s\n", key.c_str());
        return 0;
    }
    return 1;
}

int ZOR_Korvell::LoadConfigs() {
    if (!m_config.Init(kProductConfigName) || !m_config.LoadConfig()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to load product configuration.");
        return 0;
    }
    if (m_config.GetProductType() != ZOR_PRODUCT_KORVELL_SERVER) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Product configuration file is invalid.");
        return 0;
    }
    if (!m_userConfig.Init()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to load user configuration file.");
        return 0;
    }
    if (m_userConfig.LoadConfig(&m_config)) return 1;
    ZOR_REPORT(
        ZOR_LEVEL_WARNING,
        "User configuration file is corrupted.\nResetting the current user profile to the default configuration.");
    if (!m_userConfig.Init() || !m_userConfig.InitDefConfig() || !m_userConfig.SaveConfig()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to reset user configuration file.");
        return 0;
    }
    return 1;
}

void ZOR_Korvell::PrintUsage() {
    for (const char* line : kUsage) fputs(line, stdout);
}

int ZOR_Korvell::AboutServer() {
    std::unique_ptr<ZOR_KorvellInterface> connection = Connect();
    if (!connection) return 0;
    ZOR_ConfigObj* rawStatus = nullptr;
    if (!connection->GetStatusObj(&rawStatus)) return 0;
    std::unique_ptr<ZOR_ConfigObj> status(rawStatus);
    connection.reset();
    for (ZOR_Field* field = status->GetFieldList()->GetHead(); field; field = field->next) {
        printf("%-20s %s\n", field->GetName() ? field->GetName() : "", field->GetValue());
    }
    return 1;
}

int ZOR_Korvell::ShowHelp() {
    PrintUsage();
    return 1;
}

int ZOR_Korvell::ShowVersion() { return 1; }
