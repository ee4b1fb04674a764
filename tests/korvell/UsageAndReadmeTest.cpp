// What a newcomer reads: the client's usage text, made from its tables, and
// the README's install steps.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "commands/ZOR_Korvell.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

namespace {

// Whether a line of the text starts with start, followed by its end or a blank.
bool HasLineStarting(const std::string& text, const std::string& start) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, start.size(), start) == 0 && (line.size() == start.size() || line[start.size()] == ' '))
            return true;
    return false;
}

// The lines of the README's first indented block that holds the text.
std::vector<std::string> BlockWith(const std::string& text) {
    std::ifstream in(std::string(KORVELL_SOURCE_DIR) + "/README.md");
    std::vector<std::string> block;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("    ", 0) == 0) {
            block.push_back(line);
            continue;
        }
        if (!line.empty()) {
            for (const std::string& l : block)
                if (l.find(text) != std::string::npos) return block;
            block.clear();
        }
    }
    return {};
}

// What "korvell -help" prints, in a sandbox of its own.
KorvellCliResult Help() {
    KorvelldProcess server;
    KorvellClientSandbox client(&server);
    if (!server.Prepared() || !client.Prepare()) return {};
    return client.Cli()->Run({"-help"});
}

}  // namespace

TEST(Usage, NamesEveryCommandAndOptionOfTheClientsTables) {
    KorvellCliResult help = Help();
    ASSERT_EQ(help.exitCode, 0) << help.output;

    ZOR_Korvell korvell;
    korvell.BuildCommandTable();
    size_t commands = 0;
    for (const tagKVL_CLI_COMMAND& entry : korvell.GetCommandTable()) {
        if (!entry.handler) break;
        ++commands;
        EXPECT_TRUE(HasLineStarting(help.output, std::string("korvell -") + entry.name)) << entry.name;
    }
    EXPECT_GE(commands, 40u);
    for (const tagKVL_CLI_OPTION& option : ZOR_Korvell::GetOptionTable())
        EXPECT_TRUE(HasLineStarting(help.output, std::string("  -") + option.name)) << option.name;
    for (const char* connection : {"host", "port", "user", "password", "password_file"})
        EXPECT_TRUE(HasLineStarting(help.output, std::string("  -") + connection)) << connection;
}

TEST(Readme, TheInstallBlockSetsTheLoginBeforeItEnablesTheService) {
    std::vector<std::string> block = BlockWith("systemctl enable");
    ASSERT_FALSE(block.empty());
    size_t login = block.size();
    size_t enable = block.size();
    for (size_t i = 0; i < block.size(); ++i) {
        const std::string& line = block[i];
        if (login == block.size() && line.find("korvelld -console") != std::string::npos &&
            line.find("login") != std::string::npos)
            login = i;
        if (enable == block.size() && line.find("systemctl enable") != std::string::npos) enable = i;
    }
    ASSERT_LT(enable, block.size());
    EXPECT_LT(login, enable) << "the login is changed only after the service is enabled";
}

namespace {

std::string SourceFile(const std::string& name) {
    std::ifstream in(std::string(KORVELL_SOURCE_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Every front end stores a trigger of 0 as 1; the help, the README and the
// man page say so.
TEST(Usage, TheTriggerRangeSaysThatZeroMeansOne) {
    KorvellCliResult help = Help();
    ASSERT_EQ(help.exitCode, 0) << help.output;
    const std::pair<std::string, std::string> texts[] = {
        {"-help", help.output}, {"README.md", SourceFile("README.md")}, {"doc/korvell.1", SourceFile("doc/korvell.1")}};
    for (const auto& [name, text] : texts) {
        EXPECT_NE(text.find("runs, 1 to 9999 (0 means 1)"), std::string::npos) << name;
        EXPECT_EQ(text.find("0 to 9999"), std::string::npos) << name;
    }
}

TEST(Readme, TheSelfTestNamesEverySignalThatStopsARun) {
    std::string readme = SourceFile("README.md");
    size_t start = readme.find("\n## Self-test");
    ASSERT_NE(start, std::string::npos);
    std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
    for (const char* signal : {"SIGTERM", "SIGHUP", "SIGINT"})
        EXPECT_NE(section.find(signal), std::string::npos) << signal;
}
