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
#include "data/ClientCommandCases.h"
#include "peers/SmtpTestServer.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

namespace fs = std::filesystem;

namespace {

const std::vector<CommandCase>& kCases = kClientCommandCases;
const std::vector<CommandCase>& kRefusals = kClientCommandRefusals;

// The cases of kCases that leave what the refusals meet: a monitor in a
// periodic job and an action.
const std::vector<std::string> kMetByRefusals = {"add_monitor", "add_periodic_job", "periodic_job_add_monitor",
                                                 "add_action"};

// The lists a refusal must leave as they were.
const std::vector<std::vector<std::string>> kLists = {
    {"-monitors"}, {"-periodic_jobs"}, {"-periodic_job_monitors", "Nightly"}, {"-actions"}, {"-smtp_server"}};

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
        for (const std::string& arg : c.args) args.push_back(FilledArg(arg, values));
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
