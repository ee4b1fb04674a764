// Every command of the client's command table, run once through a real
// korvell against a real korvelld -console: each prints its answer. The cases
// run in their order on one server, so each finds what the ones before it left.
// Each refusal of kRefusals runs too, on a server of its own, and leaves its
// lists as they were. A command added to the table without its case here fails
// the first test; one that takes arguments and has no refusal here fails
// EveryCommandThatTakesArgumentsHasItsRefusal.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>
#include "commands/ZOR_Korvell.h"
#include "peers/SmtpTestServer.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

namespace fs = std::filesystem;

namespace {

struct CommandCase {
    std::string command;            // the table's name, without the dash
    std::vector<std::string> args;  // "{tree}", "{out}" and "{smtp}" are filled in
    std::string input;              // standard input
    std::string expected;           // a text of its answer
    int exitCode;
};

// In the order they run; the names of the monitor, job and action they share.
const std::vector<CommandCase> kCases = {
    {"v", {}, "", "Korvell Command Line Utility v1.7.18", 0},
    {"help", {}, "", "Korvell Command Line Utility Usage:", 0},
    {"about", {}, "", "Version              1.7.18", 0},
    {"add_monitor", {"Files", "-type", "FIM", "-dir", "{tree}"}, "", "0 - FIM monitor added.", 0},
    {"monitors", {}, "", "Files", 0},
    {"export_monitor", {"Files", "-xml_file", "{out}/files.xml"}, "", "Files - monitor exported to - ", 0},
    {"import_monitor", {"{out}/files.xml"}, "", "Files - monitor updated.", 0},
    {"disable_monitor", {"Files"}, "", "Files - monitor disabled.", 0},
    {"enable_monitor", {"Files"}, "", "Files - monitor enabled.", 0},
    {"learn", {"Files"}, "YES\n", "Learning: Files                 ... Ok", 0},
    {"verify", {"Files"}, "", "Verifying: Files                 ... Ok", 0},
    {"add_periodic_job", {"Nightly"}, "", "Nightly - periodic job added.", 0},
    {"setup_periodic_job",
     {"Nightly", "-time_units", "hours", "-time_value", "6"},
     "",
     "Nightly - periodic job configured.",
     0},
    {"periodic_job_add_monitor",
     {"Nightly", "-monitor", "Files"},
     "",
     "Files - monitor added to the periodic job - Nightly",
     0},
    {"periodic_job_monitors", {"Nightly"}, "", "Nightly - periodic job monitors:\n\nFiles", 0},
    {"periodic_job_delete_monitor",
     {"Nightly", "-monitor", "Files"},
     "",
     "Files - monitor deleted from the periodic job - Nightly",
     0},
    {"periodic_job_delete_all_monitors", {"Nightly"}, "", "All monitors deleted from the periodic job - Nightly", 0},
    {"enable_periodic_job", {"Nightly"}, "", "Nightly - periodic job enabled.", 0},
    {"disable_periodic_job", {"Nightly"}, "", "Nightly - periodic job disabled.", 0},
    {"enable_all_periodic_jobs", {}, "", "All periodic job enabled.", 0},
    {"disable_all_periodic_jobs", {}, "", "All periodic job disabled.", 0},
    {"periodic_jobs", {}, "", "1 Periodic Job:", 0},
    {"delete_periodic_job", {"Nightly"}, "", "Nightly - periodic job deleted.", 0},
    {"delete_all_periodic_jobs", {}, "", "No periodic jobs defined in the Korvell configuration.", 0},
    {"add_action", {"-type", "REPORT-TEXT", "-value", "{out}"}, "", "Action added as - 0", 0},
    {"actions", {}, "", "0 Enabled REPORT-TEXT 1 ", 0},
    {"setup_action", {"0", "-type", "REPORT-CSV", "-value", "{out}"}, "", "Action 0 updated.", 0},
    {"disable_action", {"0"}, "", "Action 0 disabled.", 0},
    {"enable_action", {"0"}, "", "Action 0 enabled.", 0},
    {"disable_all_actions", {}, "", "All actions disabled.", 0},
    {"enable_all_actions", {}, "", "All actions enabled.", 0},
    {"delete_action", {"0"}, "", "Action 0 deleted.", 0},
    {"delete_all_actions", {}, "", "No actions defined in the Korvell configuration.", 0},
    {"setup_smtp_server",
     {"-smtp_server", "127.0.0.1", "-smtp_port", "{smtp}", "-smtp_user", "mailer", "-smtp_password", "secret",
      "-smtp_source_address", "korvell@example.org", "-smtp_login", "0"},
     "",
     "SMTP Server configuration updated.",
     0},
    {"smtp_server", {}, "", "127.0.0.1", 0},
    {"test_smtp_server", {}, "", "Successfully connected to the specified SMTP server.", 0},
    {"test", {"Test Actions Management"}, "", "Test Actions Management          ... Ok", 0},
    {"delete_monitor", {"Files"}, "", "Files - monitor deleted.", 0},
    {"init", {}, "YES\n", "6 default monitors added.", 0},
    {"delete_all_monitors", {}, "", "System Files - monitor deleted.", 0},
    {"clear", {}, "YES\n", "Korvell product configuration cleared.", 0},
};

// What the client refuses, each command that takes arguments at least once.
// They run in this order on one server after kMetByRefusals: none changes it.
const std::vector<CommandCase> kRefusals = {
    {"learn", {"Nope"}, "YES\n", "Invalid monitor name - Nope", 1},
    {"verify", {"Nope"}, "", "Invalid monitor name - Nope", 1},
    {"add_monitor", {"Files", "-type", "FIM", "-dir", "{tree}"}, "", "Files - monitor already exists.", 1},
    {"add_monitor", {"Other", "-type", "FIM"}, "", "Monitor directory is missing.", 1},
    {"export_monitor",
     {"Nope", "-xml_file", "{out}/nope.xml"},
     "",
     "Cannot get monitor - Nope: Invalid monitor name - Nope",
     1},
    {"import_monitor", {"{out}/absent.xml"}, "", "Error loading XML file - ", 1},
    {"enable_monitor", {"Nope"}, "", "Invalid monitor name - Nope", 1},
    {"disable_monitor", {"Nope"}, "", "Invalid monitor name - Nope", 1},
    {"delete_monitor", {"Nope"}, "", "Invalid monitor name - Nope", 1},
    {"add_periodic_job", {"Nightly"}, "", "Nightly - periodic job already exists.", 1},
    {"setup_periodic_job", {"Nope"}, "", "Nope - periodic job does not exist.", 1},
    {"setup_periodic_job",
     {"Nightly", "-time_units", "fortnights"},
     "",
     "Invalid periodic test time units - fortnights",
     1},
    {"periodic_job_add_monitor", {"Nightly", "-monitor", "Nope"}, "", "Nope - monitor does not exist.", 1},
    {"periodic_job_monitors", {"Nope"}, "", "Nope - periodic job does not exist.", 1},
    {"periodic_job_delete_monitor", {"Nope", "-monitor", "Files"}, "", "Nope - periodic job does not exist.", 1},
    {"periodic_job_delete_monitor", {"Nightly"}, "", "Monitor name is missing.", 1},
    {"periodic_job_delete_all_monitors", {"Nope"}, "", "Nope - periodic job does not exist.", 1},
    {"enable_periodic_job", {"Nope"}, "", "Nope - periodic job does not exist.", 1},
    {"disable_periodic_job", {"Nope"}, "", "Nope - periodic job does not exist.", 1},
    {"delete_periodic_job", {"Nope"}, "", "Nope - periodic job does not exist.", 1},
    {"add_action", {"-type", "PDF", "-value", "{out}"}, "", "Invalid action type name - PDF", 1},
    {"add_action", {"-type", "REPORT-TEXT"}, "", "Action value is missing.", 1},
    {"setup_action", {"7", "-type", "REPORT-CSV", "-value", "{out}"}, "", "Action 7 does not exist.", 1},
    {"enable_action", {"7"}, "", "Action 7 does not exist.", 1},
    {"disable_action", {"x"}, "", "Invalid action ID - x", 1},
    {"delete_action", {"7"}, "", "Action 7 does not exist.", 1},
    {"setup_smtp_server",
     {"-smtp_server", "127.0.0.1", "-smtp_user", "mailer", "-smtp_password", "secret"},
     "",
     "E-Mail source address is missing.",
     1},
    {"setup_smtp_server",
     {"-smtp_server", "127.0.0.1", "-smtp_user", "mailer", "-smtp_password", "secret", "-smtp_source_address",
      "korvell@example.org", "-smtp_connect", "STARTTLS"},
     "",
     "Invalid SMTP connect mode - STARTTLS",
     1},
    {"test", {"Nope"}, "", "Cannot access test - Nope", 1},
};

// The cases of kCases that leave what the refusals meet: a monitor in a
// periodic job and an action.
const std::vector<std::string> kMetByRefusals = {"add_monitor", "add_periodic_job", "periodic_job_add_monitor",
                                                 "add_action"};

// The lists a refusal must leave as they were.
const std::vector<std::vector<std::string>> kLists = {
    {"-monitors"}, {"-periodic_jobs"}, {"-periodic_job_monitors", "Nightly"}, {"-actions"}, {"-smtp_server"}};

std::string Filled(std::string arg, const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [key, value] : values)
        for (size_t at = arg.find(key); at != std::string::npos; at = arg.find(key)) arg.replace(at, key.size(), value);
    return arg;
}

class EveryClientCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Prepared());
        ASSERT_TRUE(m_client.Prepare());
        for (const char* sub : {"tree", "out"}) fs::create_directories(m_server.File(sub));
        std::ofstream(m_server.File("tree") + "/tool") << "#!/bin/sh\n";
        fs::permissions(m_server.File("tree") + "/tool", fs::perms::owner_all);
    }

    KorvellCliResult Run(const CommandCase& c, const std::vector<std::pair<std::string, std::string>>& values) {
        std::vector<std::string> args = {"-" + c.command};
        for (const std::string& arg : c.args) args.push_back(Filled(arg, values));
        return m_client.Run(args, c.input);
    }

    std::string Lists() {
        std::string all;
        for (const std::vector<std::string>& list : kLists) all += m_client.Run(list).output;
        return all;
    }

    KorvelldProcess m_server;
    KorvellClientSandbox m_client{&m_server};
};

}  // namespace

TEST_F(EveryClientCommandTest, EveryCommandOfTheTableHasItsCase) {
    ZOR_Korvell korvell;
    korvell.BuildCommandTable();
    std::set<std::string> cased;
    for (const CommandCase& c : kCases) EXPECT_TRUE(cased.insert(c.command).second) << "two cases of -" << c.command;
    std::set<std::string> inTable;
    for (const tagKVL_CLI_COMMAND& entry : korvell.GetCommandTable()) {
        if (!entry.handler) continue;
        inTable.insert(entry.name);
        EXPECT_TRUE(cased.count(entry.name)) << "-" << entry.name << " has no case in kCases";
    }
    for (const std::string& name : cased) EXPECT_TRUE(inTable.count(name)) << "-" << name << " is not a command";
}

TEST_F(EveryClientCommandTest, EachRunsAgainstARealServerAndPrintsItsAnswer) {
    ASSERT_TRUE(m_server.Start()) << m_server.NewLog();
    SmtpTestServer smtp;
    ASSERT_TRUE(smtp.Start());
    const std::vector<std::pair<std::string, std::string>> values = {
        {"{tree}", m_server.File("tree")}, {"{out}", m_server.File("out")}, {"{smtp}", std::to_string(smtp.Port())}};
    for (const CommandCase& c : kCases) {
        SCOPED_TRACE("-" + c.command);
        KorvellCliResult result = Run(c, values);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_NE(result.output.find(c.expected), std::string::npos) << result.output;
    }
}

TEST_F(EveryClientCommandTest, EveryCommandThatTakesArgumentsHasItsRefusal) {
    ZOR_Korvell korvell;
    korvell.BuildCommandTable();
    std::set<std::string> refused;
    for (const CommandCase& c : kRefusals) refused.insert(c.command);
    std::set<std::string> inTable;
    for (const tagKVL_CLI_COMMAND& entry : korvell.GetCommandTable()) {
        if (!entry.handler) continue;
        inTable.insert(entry.name);
        if (entry.arguments[0] == '\0') continue;
        EXPECT_TRUE(refused.count(entry.name))
            << "-" << entry.name << " takes arguments and has no refusal in kRefusals";
    }
    for (const std::string& name : refused) EXPECT_TRUE(inTable.count(name)) << "-" << name << " is not a command";
}

TEST_F(EveryClientCommandTest, EachRefusalPrintsItsReasonAndChangesNothing) {
    ASSERT_TRUE(m_server.Start()) << m_server.NewLog();
    const std::vector<std::pair<std::string, std::string>> values = {{"{tree}", m_server.File("tree")},
                                                                     {"{out}", m_server.File("out")}};
    for (const std::string& name : kMetByRefusals) {
        auto met = std::find_if(kCases.begin(), kCases.end(), [&](const CommandCase& c) { return c.command == name; });
        ASSERT_NE(met, kCases.end()) << "-" << name << " has no case in kCases";
        KorvellCliResult result = Run(*met, values);
        ASSERT_EQ(result.exitCode, 0) << "-" << name << ": " << result.output;
    }
    const std::string before = Lists();
    for (const CommandCase& c : kRefusals) {
        SCOPED_TRACE("-" + c.command);
        KorvellCliResult result = Run(c, values);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_NE(result.output.find(c.expected), std::string::npos) << result.output;
    }
    EXPECT_EQ(Lists(), before);
}
