// What a newcomer reads: the client's usage text, made from its tables, and
// the README's install steps.
#include <gtest/gtest.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "commands/ZOR_Korvell.h"
#include "model/ZOR_KvlActionKinds.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

namespace {

// Whether a line of the text starts with start, followed by its end or a blank.
bool HasLineStarting(const std::string& text, const std::string& start) {
    // The start must be followed by a blank or the end of the line, so "korvell -add" does not
    // pass for a line that begins "korvell -add_action".
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, start.size(), start) == 0 && (line.size() == start.size() || line[start.size()] == ' '))
            return true;
    return false;
}

// The lines of the README's first indented block that holds the text.
std::vector<std::string> BlockWith(const std::string& text) {
    // KORVELL_SOURCE_DIR comes from the build, so the tests read the README of the source tree
    // whatever folder they run in.
    std::ifstream in(std::string(KORVELL_SOURCE_DIR) + "/README.md");
    std::vector<std::string> block;
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 is a prefix test: four blanks make a line part of the block.
        if (line.rfind("    ", 0) == 0) {
            block.push_back(line);
            continue;
        }
        // A blank line neither joins nor ends the block, so commands set apart by blank lines stay
        // together. The block is searched when the next unindented text line arrives, and dropped
        // there if it does not hold the text.
        if (!line.empty()) {
            for (const std::string& l : block)
                if (l.find(text) != std::string::npos) return block;
            block.clear();
        }
    }
    return {};
}

// A file that cannot be opened gives "", which then fails the callers' searches for text in it.
std::string SourceFile(const std::string& name) {
    std::ifstream in(std::string(KORVELL_SOURCE_DIR) + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The command names of the man page's items (".TP" then ".B \-name ..." or ".BI "\-name " ...").
std::set<std::string> ManPageItems(const std::string& page) {
    std::set<std::string> names;
    std::istringstream in(page);
    std::string line;
    bool item = false;
    while (std::getline(in, line)) {
        // For the line .BI "\-add_action " the dash is at 5, the name starts at 7 and the blank
        // after it is at 17, so substr(7, 17 - 5 - 2) gives "add_action".
        if (item) {
            size_t dash = line.find("\\-");
            if (line.rfind(".B", 0) == 0 && dash != std::string::npos) {
                size_t end = line.find_first_of(" \"", dash + 2);
                names.insert(line.substr(dash + 2, end == std::string::npos ? std::string::npos : end - dash - 2));
            }
        }
        // Set after the check above, so a line counts as an item just when the line directly
        // before it is ".TP". Moved before the check, it would test the ".TP" line itself.
        item = line == ".TP";
    }
    return names;
}

// The line of the text that holds the part ("" when none does).
std::string LineWith(const std::string& text, const std::string& part) {
    // The first match wins when several lines hold the part, so callers pass a part that marks out
    // the line they mean.
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.find(part) != std::string::npos) return line;
    return "";
}

// What "korvell -help" prints, in a sandbox of its own.
KorvellCliResult Help() {
    // The server is prepared but not started: the usage text has to come without a connection.
    KorvelldProcess server;
    KorvellClientSandbox client(&server);
    if (!server.Prepared() || !client.Prepare()) return {};
    return client.Cli()->Run({"-help"});
}

}  // namespace

TEST(Usage, EveryCommandHasItsReadmeRowAndManPageItemAndTheActionTypesListsNameEveryKind) {
    const std::string readme = SourceFile("README.md");
    const std::string man = SourceFile("doc/korvell.1");
    const std::set<std::string> items = ManPageItems(man);
    ZOR_Korvell korvell;
    korvell.BuildCommandTable();
    for (const tagKVL_CLI_COMMAND& entry : korvell.GetCommandTable()) {
        // The table ends with an entry that has no handler, and its name must not be read as a
        // command.
        if (!entry.handler) break;
        const std::string name = entry.name;
        // A row with parameters has a blank after the name, as in "| `-name value`", and one
        // without has the closing backquote there. HasLineStarting wants a blank or the line's end
        // after the start, hence the two forms.
        EXPECT_TRUE(HasLineStarting(readme, "| `-" + name) || HasLineStarting(readme, "| `-" + name + "`"))
            << "-" << name << " has no row in the README's command table";
        EXPECT_EQ(items.count(name), 1u) << "-" << name << " has no item in doc/korvell.1";
    }
    // The hand-written lists of action types: the README's row, the man page's item and -help.
    const std::string readmeRow = LineWith(readme, "| `-add_action");
    // The man page gives the types in the item's description, so the line is found by its opening
    // words and not by the command name.
    const std::string manItem = LineWith(man, "Adds an action.");
    ASSERT_FALSE(readmeRow.empty());
    ASSERT_FALSE(manItem.empty());
    for (const tagKVL_ACTION_KIND& kind : ZOR_KvlActionKinds::All()) {
        std::string escaped;
        // The man page writes "-" as "\-", so REPORT-SQL has to be looked up there as REPORT\-SQL.
        for (char c : std::string(kind.name)) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(readmeRow.find(kind.name), std::string::npos) << kind.name << " is missing in the README";
        EXPECT_NE(manItem.find(escaped), std::string::npos) << kind.name << " is missing in doc/korvell.1";
    }
}

// The man page's item of -add_action, read as plain text, says what the
// README's row says: its description and its example.
TEST(Usage, TheManPageItemOfAddActionReadsAsItsReadmeRow) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // part is not replaced again. With an empty replacement the text gets shorter each time, so
    // the loop still ends.
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
        return text;
    };
    // "| `command` | description | `example` |"
    const std::string row = LineWith(SourceFile("README.md"), "| `-add_action");
    // The subtraction of 4 below would wrap around on a shorter row, such as the "" of a missing
    // one.
    ASSERT_GE(row.size(), 4u);
    // Cuts the "| " in front and the " |" at the end, so that the split below yields no empty
    // outer cells.
    const std::string inner = row.substr(2, row.size() - 4);
    std::vector<std::string> cells;
    // Splits at " | ", three characters long, hence end + 3. The last cell has no separator behind
    // it and runs to the end of the text.
    for (size_t at = 0;;) {
        const size_t end = inner.find(" | ", at);
        cells.push_back(replaced(inner.substr(at, end == std::string::npos ? end : end - at), "`", ""));
        if (end == std::string::npos) break;
        at = end + 3;
    }
    ASSERT_EQ(cells.size(), 3u) << row;
    std::istringstream man(SourceFile("doc/korvell.1"));
    std::string line, description, example;
    // The description is the line right after the item's .BI line: item is set last in the body,
    // so the .BI line is not taken itself. Once set it stays set, and the check for an empty
    // description keeps the first line.
    for (bool item = false; std::getline(man, line);) {
        if (item && description.empty()) description = replaced(line, "\\-", "-");
        // substr(3) drops the ".B " request, which leaves the command as the README's example cell
        // shows it.
        if (line.rfind(".B korvell \\-add_action ", 0) == 0) example = replaced(line.substr(3), "\\-", "-");
        item = item || line.rfind(".BI \"\\-add_action \"", 0) == 0;
    }
    EXPECT_EQ(description, cells[1]);
    EXPECT_EQ(example, cells[2]);
}

TEST(Usage, NamesEveryCommandAndOptionOfTheClientsTables) {
    // The text comes from the client program, the tables from an object in this process, so a
    // table entry that the help leaves out shows up.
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
    // A floor against an empty or cut-off table, with which the loop above would pass without
    // checking much.
    EXPECT_GE(commands, 40u);
    // Options are printed indented by two blanks, commands from the start of the line with
    // "korvell" in front.
    for (const tagKVL_CLI_OPTION& option : ZOR_Korvell::GetOptionTable())
        EXPECT_TRUE(HasLineStarting(help.output, std::string("  -") + option.name)) << option.name;
    for (const char* connection : {"host", "port", "user", "password", "password_file"})
        EXPECT_TRUE(HasLineStarting(help.output, std::string("  -") + connection)) << connection;
    // The action types under -add_action come from the action kinds.
    const size_t addAction = help.output.find("korvell -add_action");
    ASSERT_NE(addAction, std::string::npos);
    // Cuts out the part from -add_action to the next command, so a kind named elsewhere in the
    // help does not count. For the last command find gives npos, and the part runs to the end.
    const std::string described = help.output.substr(addAction,
                                                     help.output.find("korvell -", addAction + 1) - addAction);
    for (const tagKVL_ACTION_KIND& kind : ZOR_KvlActionKinds::All())
        EXPECT_NE(described.find(kind.name), std::string::npos) << kind.name << "\n" << described;
}

TEST(Readme, TheInstallBlockSetsTheLoginBeforeItEnablesTheService) {
    std::vector<std::string> block = BlockWith("systemctl enable");
    ASSERT_FALSE(block.empty());
    // block.size() stands for "not found", and the loop keeps the first match of each.
    size_t login = block.size();
    size_t enable = block.size();
    for (size_t i = 0; i < block.size(); ++i) {
        const std::string& line = block[i];
        if (login == block.size() && line.find("korvelld -console") != std::string::npos &&
            line.find("login") != std::string::npos)
            login = i;
        if (enable == block.size() && line.find("systemctl enable") != std::string::npos) enable = i;
    }
    // Proves that the enable line was found. A missing login line keeps block.size(), which is
    // above any found index, so the next check fails for it too.
    ASSERT_LT(enable, block.size());
    EXPECT_LT(login, enable) << "the login is changed only after the service is enabled";
}

// A periodic job's "delete monitor" of a monitor it does not hold answers as
// the README says.
TEST(Readme, SaysWhatDeletingAMonitorAPeriodicJobDoesNotHoldAnswers) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    KorvellClientSandbox client(&server);
    ASSERT_TRUE(client.Prepare());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    // The job is created without monitors, and "Ghost" is not created anywhere, so the deletion
    // below has nothing to remove.
    ASSERT_EQ(client.Run({"-add_periodic_job", "Nightly"}).exitCode, 0);
    KorvellCliResult result = client.Run({"-periodic_job_delete_monitor", "Nightly", "-monitor", "Ghost"});
    // The exit code and the printed line are those of a deletion that did something.
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.MissingLine({"Ghost - monitor deleted from the periodic job - Nightly"}), "") << result.output;

    std::ifstream in(std::string(KORVELL_SOURCE_DIR) + "/README.md");
    std::string line, row;
    while (std::getline(in, line))
        if (line.rfind("| `-periodic_job_delete_monitor ", 0) == 0) row = line;
    // The README has to state this outcome in these words, so a change of the client's answer has
    // to change the row as well.
    EXPECT_NE(row.find("does not exist) it leaves the job as it is, says the monitor is deleted from the job and "
                       "exits 0."),
              std::string::npos)
        << row;
}

// Every front end stores a trigger of 0 as 1; the help, the README and the
// man page say so.
TEST(Usage, TheTriggerRangeSaysThatZeroMeansOne) {
    KorvellCliResult help = Help();
    ASSERT_EQ(help.exitCode, 0) << help.output;
    const std::pair<std::string, std::string> texts[] = {
        {"-help", help.output}, {"README.md", SourceFile("README.md")}, {"doc/korvell.1", SourceFile("doc/korvell.1")}};
    for (const auto& [name, text] : texts) {
        // Both checks are needed: a text could gain the new wording in one place and keep the old
        // range in another. "1 to 9999" does not contain "0 to 9999", so the two do not clash.
        EXPECT_NE(text.find("runs, 1 to 9999 (0 means 1)"), std::string::npos) << name;
        EXPECT_EQ(text.find("0 to 9999"), std::string::npos) << name;
    }
}

TEST(Readme, TheSelfTestNamesEverySignalThatStopsARun) {
    std::string readme = SourceFile("README.md");
    // The newline and the blank after "##" limit the match to second-level headings; "###" does
    // not match.
    size_t start = readme.find("\n## Self-test");
    ASSERT_NE(start, std::string::npos);
    // The search starts one character later so as not to find the section's own heading. With no
    // heading after it the section runs to the end of the file.
    std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
    for (const char* signal : {"SIGTERM", "SIGHUP", "SIGINT"})
        EXPECT_NE(section.find(signal), std::string::npos) << signal;
}
