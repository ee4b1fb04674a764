// The interactive menus of the korvell program against a real korvelld
// -console on 127.0.0.1: scripted through piped lines, and typed as keys on a
// pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "browser/WebConsole.h"
#include "commands/ZOR_Korvell.h"
#include "hostroot/TestFiles.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "os/ZOR_Path.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"
#include "programs/PtySession.h"
#include "report/ZOR_KvlReportFormats.h"
#include "report/ZOR_KvlReporter.h"

namespace fs = std::filesystem;

namespace {

// The single byte a terminal sends for the Escape key. The terminal tests type it as a bare byte,
// while most piped scripts spell the key as a line reading ESC.
const char* const kEsc = "\x1b";

// Replaces any earlier content in full and writes the bytes untranslated. The stream creates the
// file but not its folder, so the parent has to exist first; SetUp makes the folders the tests
// write into.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Every text in this order in the output; the first one missing, or "".
std::string MissingInOrder(const std::string& output, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& text : texts) {
        size_t found = output.find(text, at);
        if (found == std::string::npos) return text;
        // The search resumes behind the match, so a text listed twice has to occur twice. Two
        // entries of "-> ESC\n\n" therefore prove that two levels were left, which one occurrence
        // could not satisfy.
        at = found + text.size();
    }
    return "";
}

// Advances by one character after a match, so overlapping occurrences count as well: "aa" is found
// twice in "aaa".
size_t CountOf(const std::string& output, const std::string& text) {
    size_t count = 0;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++count;
    return count;
}

// Output of a shell command and its exit code.
std::pair<int, std::string> Shell(const std::string& command) {
    std::string output;
    // Standard error is folded into standard output, so the complaints of a tool such as xmllint
    // land in the returned text and can be printed with a failed expectation.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, ""};
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
    // The pipe is read to its end before pclose waits for the command; closing earlier could end a
    // command that is still writing.
    int status = pclose(pipe);
    // The wait status is not the exit code itself and has to be unpacked. A command ended by a
    // signal gives -1, the same as a pipe that could not be opened; a tool that is not installed
    // gives the shell's 127, so the checks for 0 fail.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The saved reports have blanks in their names ("Korvell Report ..."), which the shell would
// otherwise split into several arguments. The path itself must hold no single quote, since that
// would end the quoting.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The main menu in printing order, one entry a line, ending in the prompt. The strings are
// compared literally, so a changed label, key or blank line in the client has to be changed here
// too.
const std::vector<std::string> kRootMenu = {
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
    "ESC - Exit\n\n-> ",
};

// One scripted run of the client. The texts in expected are looked up in order with gaps allowed,
// so a case states just the parts it cares about. What a run changes stays in the server for the
// cases after it.
struct MenuCase {
    std::string title;
    std::string input;  // piped lines; the end of input follows
    std::vector<std::string> expected;
    int exitCode;
};

// Gives each test its own server and client environment. The server is prepared here but not
// started: a test calls m_server.Start() itself, after laying out any files it wants in place
// beforehand.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps googletest from running the test body, so no test goes on
        // with a half-prepared server or client.
        ASSERT_TRUE(m_server.Prepared());
        ASSERT_TRUE(m_client.Prepare());
        for (const char* sub : {"tree", "tree2", "out"}) fs::create_directories(m_server.File(sub));
    }

    std::string Tree() const { return m_server.File("tree"); }
    std::string Out() const { return m_server.File("out"); }
    std::string Port() const { return std::to_string(m_server.ControlPort()); }

    // No arguments are passed, which is what brings up the menus instead of a single command.
    // Every script therefore starts at the main menu and has to name the whole way down, as in
    // "2\n1\n" for Monitors, then Show Monitors.
    KorvellCliResult Menu(const std::string& input) { return m_client.Run({}, input); }

    void ExpectCases(const std::vector<MenuCase>& cases) {
        for (const MenuCase& c : cases) {
            SCOPED_TRACE(c.title);
            // The checks below do not stop the loop, so later cases still run after a failed one.
            // Cases that build on its result then fail too; the first title reported is the one to
            // look at.
            KorvellCliResult result = Menu(c.input);
            EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
            EXPECT_EQ(MissingInOrder(result.output, c.expected), "") << result.output;
        }
    }

    // Lays out the two files that the status tests watch; a test that also changes them does so
    // after the learn step.
    void MakeTree() {
        WriteFile(Tree() + "/lib.so", "library");
        // Puts the modification time an hour back, so a rewrite later in the test gets a different
        // time even if it follows within the same clock tick.
        fs::last_write_time(Tree() + "/lib.so", fs::file_time_type::clock::now() - std::chrono::hours(1));
        WriteFile(Tree() + "/tool", "#!/bin/sh\n");
        // Replaces the mode with read, write and execute for the owner alone, which makes the
        // script an executable file.
        fs::permissions(Tree() + "/tool", fs::perms::owner_all);
    }

    // Runs the same program in the same environment as the piped runs, but on a pseudo-terminal,
    // where it reads single keys instead of lines. The port is handed over as an argument here.
    // The caller owns the session.
    bool StartTerminal(PtySession* pty) {
        return pty->Start(m_client.Program(), {"-port", Port()}, m_client.Environment());
    }

    // Has to stay above m_client, which is given its address: members are built in this order and
    // destroyed in reverse, so the server object outlives the client that points to it.
    KorvelldProcess m_server;
    KorvellClientSandbox m_client{&m_server};
};

// Menu keys as the client makes them from the tables: an action type's key is
// its code plus one; the report formats come in their rows' order, then the database.
std::string ActionKey(uint32_t actionType) { return std::to_string(actionType + 1); }
// One-digit keys get a second blank so that the dashes line up: type 8 gives "[9]  - " and type 9
// gives "[10] - ".
std::string ActionLine(uint32_t actionType, const std::string& label) {
    return "[" + ActionKey(actionType) + "]" + (actionType + 1 < 10 ? "  " : " ") + "- " + label + "\n";
}
std::string FormatKey(uint32_t outputType) {
    const auto formats = ZOR_KvlReportFormats::All();
    // The key is the row's position counted from one, so the third row is chosen with "3".
    // Reordering the format table changes the keys without breaking the tests.
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].outputType == outputType) return std::to_string(i + 1);
    // An output type without a row gives an empty string, which a script would send as an empty
    // line.
    return "";
}
// The database is not a row of the format table; its key follows the last row, so five formats
// would put it at 6.
std::string DatabaseFormatKey() { return std::to_string(ZOR_KvlReportFormats::All().size() + 1); }

}  // namespace

// Walks through the menus with an empty configuration. It pins the exact labels, the way back from
// each submenu, and the treatment of input that ends early or matches no key.
TEST_F(MenuTest, EveryMenuIsReachedAndLeftFromPipedLines) {
    ASSERT_TRUE(m_server.Start());
    std::vector<std::string> rootThenExit = kRootMenu;
    // The client prints the name of the key it read, so the word ESC behind the last prompt shows
    // how the menu was left. The raw escape character and the end of input are echoed the same
    // way.
    rootThenExit.push_back("ESC\n\n");
    // Builds the expectation for a submenu: the echo of its key, its own lines, the shared footer,
    // the echo of ESC, and the main menu's title again. That last title proves that ESC went back
    // one level and did not end the program.
    auto submenu = [](const std::string& key, const std::vector<std::string>& lines) {
        std::vector<std::string> expected = {"-> " + key + "\n\n"};
        expected.insert(expected.end(), lines.begin(), lines.end());
        expected.insert(expected.end(), {"[0] - Menu\n", "ESC - Back\n\n-> ESC\n\n", "Korvell Main Menu:\n\n"});
        return expected;
    };
    // When the lines run out, every open level is left as if by ESC. The script "2\n2\nNew\n"
    // stops at the type picker, so three echoes are expected: for the picker, the monitors menu
    // and the main menu. The word is accepted in lower case too. In the empty configuration,
    // Delete All Monitors asks no question, so the line after its 9 is read by the menu again.
    ExpectCases({
        {"ESC leaves the root menu", "ESC\n", rootThenExit, 0},
        {"the ESC character too", "\x1b\n", rootThenExit, 0},
        {"the end of input leaves the root menu", "", rootThenExit, 0},
        {"status", "1\nESC\nESC\n",
         submenu("1", {"Korvell Status:\n\n", "[1] - Show System Status\n", "[2] - Show Detected Changes\n",
                       "[3] - Save Status Report\n", "[4] - Verify System Status\n",
                       "[5] - Learn Current System Status\n", "[6] - Initialize System Status\n"}),
         0},
        {"monitors", "2\nesc\nesc\n",
         submenu("2", {"Korvell Monitors:\n\n", "[1] - Show Monitors\n", "[2] - Add Monitor\n", "[3] - Setup Monitor\n",
                       "[4] - Enable Monitor\n", "[5] - Disable Monitor\n", "[6] - Enable All Monitors\n",
                       "[7] - Disable All Monitors\n", "[8] - Delete Monitor\n", "[9] - Delete All Monitors\n"}),
         0},
        {"periodic tests", "3\nESC\nESC\n",
         submenu("3", {"Korvell Periodic Tests:\n\n", "[1] - Show Periodic Tests\n", "[2] - Add Periodic Test\n",
                       "[3] - Setup Periodic Test\n", "[4] - Enable Periodic Test\n", "[5] - Disable Periodic Test\n",
                       "[6] - Enable All Periodic Tests\n", "[7] - Disable All Periodic Tests\n",
                       "[8] - Delete Periodic Test\n", "[9] - Delete All Periodic Tests\n"}),
         0},
        {"actions", "4\nESC\nESC\n",
         submenu("4", {"Korvell Actions:\n\n", "[1] - Show Actions\n", "[2] - Add Action\n", "[3] - Setup Action\n",
                       "[4] - Enable Action\n", "[5] - Disable Action\n", "[6] - Enable All Actions\n",
                       "[7] - Disable All Actions\n", "[8] - Delete Action\n", "[9] - Delete All Actions\n"}),
         0},
        {"the end of input leaves a submenu and the root",
         "3\n",
         {"Korvell Periodic Tests:", "-> ESC\n\n", "-> ESC\n\n"},
         0},
        {"the end of input in a dialog",
         "2\n2\nNew\n",
         {"Please, specify a unique monitor name:", "Select Monitor Type:", "-> ESC\n\n", "-> ESC\n\n", "-> ESC\n\n"},
         0},
        {"about the server", "7\nESC\n", {"-> 7\n\nAbout Korvell Server:\n\n", "Version", "\n\n-> ESC"}, 0},
        {"usage", "8\n", {"-> 8\n\nKorvell Command Line Utility Usage:\n\n", "korvell -about\n\n", "-> ESC"}, 0},
        {"settings has no menu",
         "5\n0\n",
         {"-> 5\n\nThe menu \"Settings and Configuration\" is not available.\n\n-> 0\n\nKorvell Main Menu:",
          "-> ESC\n\n"},
         0},
        {"tools has no menu",
         "6\nESC\n",
         {"-> 6\n\nThe menu \"System Tools and Management\" is not available.\n\n-> ESC\n\n"},
         0},
        {"key 9 and other lines do nothing", "9\nx\n12\nESC\n", {"-> ESC\n\n"}, 0},
        {"an empty configuration",
         "1\n1\n2\n3\n4\nESC\n2\n1\n8\nNope\n9\nESC\n3\n1\n4\nNope\nESC\n4\n1\n5\n3\nESC\n",
         {"System Status:\n\nNo monitors defined in the Korvell configuration.\n\n",
          "No monitors defined in the Korvell configuration.\nNo Changes Detected\n\n",
          "No monitors defined in the Korvell configuration.\nNo Changes Detected\n\n",
          "No monitors defined in the Korvell configuration.\n\n",
          "Korvell Monitors:\n\nNo monitors defined in the Korvell configuration.\n\n",
          "Korvell Monitors:\n\nNo monitors defined in the Korvell configuration.\n\n"
          "Please, specify the monitor to delete:\n\n-> \nThe specified monitor does not exist.\n\n",
          "\nNo monitors defined in the Korvell configuration.\n\n",
          "No periodic tests defined in the Korvell configuration.\n\n",
          "Please, specify the periodic test to enable:\n\n-> \nThe specified periodic test does not exist.\n\n",
          "No actions defined in the Korvell configuration.\n\n",
          "Please, specify the ID of the action to disable:\n\n-> \nThe specified action does not exist.\n\n"},
         0},
    });
    // An empty line and the key 0 both print the menu again. With the first printing that makes
    // three titles; ESC ends the program without a fourth.
    KorvellCliResult reprint = Menu("\n0\nESC\n");
    EXPECT_EQ(reprint.exitCode, 0);
    EXPECT_EQ(CountOf(reprint.output, "Korvell Main Menu:"), 3u) << reprint.output;
}

// The cases form one story on a single server: a monitor added early is set up, disabled and
// enabled later, so their order matters. The stored result is then read back over a direct
// connection.
TEST_F(MenuTest, MonitorsAreAddedSetUpEnabledAndDeleted) {
    ASSERT_TRUE(m_server.Start());
    const std::string tree = Tree();
    const std::string tree2 = m_server.File("tree2");
    // Exactly at the limit for an entry. One more letter makes 256 characters, which the case
    // further down expects to be refused.
    const std::string longName(255, 'n');
    // The refused and cancelled attempts between the two successful ones use up no number: "Tree
    // One" becomes 0 and the long name becomes 1. Confirmation takes the whole word yes in upper,
    // lower or mixed case, so "YES please" aborts. Enable all comes after disable all so that the
    // monitor ends up enabled for the check below.
    ExpectCases({
        {"add",
         "2\n2\nTree One\n1\n" + tree + "\n",
         {"Please, specify a unique monitor name:\n\n-> ", "\nSelect Monitor Type:\n\n[1] - File Integrity Monitor\n",
          "[4] - Installed Software Monitor\nESC - Cancel\n\n-> 1\n\n",
          "Please, specify a directory to monitor:\n\n-> \n0 - FIM monitor added.\n\n"},
         0},
        {"a name in use is refused before the type",
         "2\n2\nTree One\n",
         {"-> \nThe specified monitor name is already in use.\n\n-> "},
         0},
        {"another kind", "2\n2\nKeys\n3\n", {"Only file integrity monitors can be added here."}, 0},
        {"a relative folder is refused", "2\n2\nRel\n1\nsrv/www\n", {"-> \nInvalid directory - srv/www\n"}, 0},
        {"cancelled at the type", "2\n2\nKeys\nESC\n", {"ESC - Cancel\n\n-> ESC\n\n-> "}, 0},
        {"a name of 255 characters", "2\n2\n" + longName + "\n1\n" + tree + "\n", {"1 - FIM monitor added."}, 0},
        {"a name of 256 characters is refused",
         "2\n2\n" + longName + "n\n",
         {"\nThe entry is longer than 255 bytes.\n\n-> "},
         0},
        {"a name with a CR inside is refused", "2\n2\nA\rB\n", {"The entry holds a control character (NUL or CR)."}, 0},
        {"list", "2\n1\n", {"Korvell Monitors:\n\nTree One\n" + longName + "\n\n"}, 0},
        {"setup with a relative folder", "2\n3\nTree One\nsrv/www\n", {"-> \nInvalid directory - srv/www\n"}, 0},
        {"setup",
         "2\n3\nTree One\n" + tree2 + "\n",
         {"Please, specify the monitor to setup:\n\n-> \nPlease, specify a directory to monitor:\n\n-> \n"
          "Tree One - monitor updated.\n\n"},
         0},
        {"disable", "2\n5\nTree One\n", {"\nTree One - monitor disabled.\n\n"}, 0},
        {"enable unknown", "2\n4\nNope\n", {"\nThe specified monitor does not exist.\n\n"}, 0},
        {"disable all, answered no",
         "2\n7\nYES please\n",
         {"Are you sure you want to disable all monitors (Yes/No)?\n\n-> \nOperation aborted.\n\n"},
         0},
        {"disable all", "2\n7\nYes\n", {"\nAll monitors disabled.\n\n"}, 0},
        {"enable all", "2\n6\nyes\n", {"\nAll monitors enabled.\n\n"}, 0},
        {"delete one", "2\n8\n" + longName + "\n", {"\n" + longName + " - monitor deleted.\n\n"}, 0},
    });
    // The menus' own messages could claim a change that was not stored, so the server is asked
    // directly.
    auto client = m_server.Connect();
    ASSERT_TRUE(client);
    ZOR_KvlMonitor* raw = nullptr;
    ASSERT_TRUE(client->GetMonitor("Tree One", &raw));
    // The returned object belongs to the caller, and this takes it over right after the call so
    // that a failing assertion below does not leak it.
    std::unique_ptr<ZOR_KvlMonitor> monitor(raw);
    auto* fim = dynamic_cast<ZOR_KvlMonitorFim*>(monitor.get());
    ASSERT_NE(fim, nullptr);
    // One folder, and it is the second one: setting up a monitor replaces the folder it was added
    // with and does not append to it.
    ASSERT_EQ(fim->GetInputs()->Count(), 1u);
    EXPECT_EQ(fim->GetInputs()->head->key, tree2);
    // enabled starts at 0, the opposite of what is expected, so a call that succeeds without
    // filling it in is noticed.
    uint32_t status = 0, type = 9, enabled = 0;
    ASSERT_TRUE(client->IsMonitorExists("Tree One", &status, &type, &enabled));
    EXPECT_EQ(enabled, 1u);
    // Closes this connection before further client runs open theirs.
    client.reset();
    // Once no monitor is left, Delete All reports that at once; the second script therefore holds
    // no answer to a confirmation.
    ExpectCases({
        {"delete all", "2\n9\nYES\n", {"\nAll monitors deleted.\n\n"}, 0},
        {"none left", "2\n9\n", {"\nNo monitors defined in the Korvell configuration.\n\n"}, 0},
    });
}

// A file monitor without a folder (as the web console adds one): the server
// refuses to enable it and Enable All leaves it disabled; the menus say so
// in the server's words.
TEST_F(MenuTest, AFileMonitorWithoutAFolderStaysDisabledAndTheMenusSayWhy) {
    ASSERT_TRUE(m_server.Start());
    WebConsole web{m_server.WebPort()};
    // A session id of 32 characters stands for a successful login. The post below needs that
    // session, so there is no point in going on without it.
    ASSERT_EQ(web.Login().size(), 32u);
    // The request names a type and a name but no folder, a state the menu dialog does not allow.
    // Its answer is not looked at; the first case below confirms it instead, as the monitor added
    // there gets number 1 because 0 is taken.
    web.PostWithSid("/add_monitor", "monitor_type=0&monitor_name=Empty");
    ExpectCases({
        {"add one with a folder", "2\n2\nTree\n1\n" + Tree() + "\n", {"1 - FIM monitor added."}, 0},
        {"enable the one without", "2\n4\nEmpty\n", {"-> \nA file monitor needs at least one folder.\n"}, 0},
        {"enable all",
         "2\n6\nyes\n",
         {"\nEmpty - monitor stays disabled: a file monitor needs at least one folder.\n"
          "All other monitors enabled.\n\n"},
         0},
    });
    // ExpectCases can only prove that a text is there, so both scripts run again to prove that two
    // are not: a refusal must not be reported as a lost connection, nor as a full success. "All
    // other monitors enabled." does not contain the second text.
    for (const char* input : {"2\n4\nEmpty\n", "2\n6\nyes\n"}) {
        KorvellCliResult result = Menu(input);
        EXPECT_EQ(result.output.find("Cannot communicate"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("All monitors enabled."), std::string::npos) << result.output;
    }
}

// Adds tests in several units, tries values just outside the accepted ones, then compares the
// stored settings with what was typed. As with the monitors, the cases build on each other.
TEST_F(MenuTest, PeriodicTestsAreAddedSetUpEnabledAndDeleted) {
    ASSERT_TRUE(m_server.Start());
    // The dialog asks for more as the unit grows: minutes take a value, days also a time, weeks a
    // weekday as well. 4294967296 is 2 to the power of 32 and would wrap to 0 in 32 bits, so it
    // has to be caught before it is narrowed. The setup of "Fast" goes the other way: 29 zeros
    // before 15 make a long entry whose value is still 15.
    ExpectCases({
        {"daily",
         "3\n2\nNightly\n3\n1\n02:30\n",
         {"Please, specify a unique test name:\n\n-> \nSelect Time Units:\n\n[1] - Minutes\n[2] - Hours\n[3] - Days\n"
          "[4] - Weeks\nESC - Cancel\n\n-> 3\n\nPlease, enter time value:\n\n-> \nPlease, specify the time of day:\n\n"
          "-> Nightly - periodic test added.\n\n"},
         0},
        {"weekly on Monday",
         "3\n2\nWeekly\n4\n2\n08:15\n1\n",
         {"\nSelect Day of Week:\n\n[0] - Sunday\n", "[6] - Saturday\nESC - Cancel\n\n-> 1\n\n",
          "Weekly - periodic test added.\n\n"},
         0},
        {"seconds with the unlisted key 9", "3\n2\nFast\n9\n30\n", {"Fast - periodic test added."}, 0},
        {"a name in use", "3\n2\nFast\n", {"\nThe specified periodic test name is already in use.\n\n"}, 0},
        {"bad units", "3\n2\nOther\n5\n", {"-> 5\n\nInvalid time units.\n"}, 0},
        {"a day that is not in the picker", "3\n2\nOther\n4\n1\n10:00\n7\n", {"Invalid day of week."}, 0},
        {"a number above 32 bits",
         "3\n2\nOther\n1\n4294967296\n",
         {"Periodic test time value is out of range (1 to 9999)."},
         0},
        {"list", "3\n1\n", {"\n3 Periodic Tests:\n\n", "Nightly ", "Weekly ", "Fast "}, 0},
        {"setup",
         "3\n3\nFast\n1\n" + std::string(29, '0') + "15\n",
         {"Please, specify the periodic test to setup:", "Fast - periodic test updated.\n\n"},
         0},
        {"disable", "3\n5\nWeekly\n", {"\nWeekly - periodic test disabled.\n\n"}, 0},
        {"enable all", "3\n6\nYES\n", {"\nAll periodic tests enabled.\n\n"}, 0},
        {"disable all", "3\n7\nYES\n", {"\nAll periodic tests disabled.\n\n"}, 0},
        {"enable", "3\n4\nNightly\n", {"\nNightly - periodic test enabled.\n\n"}, 0},
        {"delete", "3\n8\nNightly\n", {"\nNightly - periodic test deleted.\n\n"}, 0},
    });
    auto client = m_server.Connect();
    ASSERT_TRUE(client);
    // The settings expected in the server for one test; an empty timeOfDay means that it is not
    // compared.
    struct Want {
        const char* name;
        uint32_t units, value, day;
        const char* timeOfDay;
    };
    // The stored weekday is one higher than the picker's key: Monday is typed as 1 and stored as
    // 2, which leaves 0 for tests without a weekday. "Fast" was added with unit 9 and value 30, so
    // 1 and 15 show that the setup replaced both.
    for (const Want& w : {Want{"Weekly", 4, 2, 2, "08:15"}, Want{"Fast", 1, 15, 0, ""}}) {
        SCOPED_TRACE(w.name);
        // 99 is none of the expected values, so an output the call leaves untouched fails the
        // comparison.
        uint32_t units = 99, value = 99, day = 99;
        char timeOfDay[256] = {0};
        ASSERT_TRUE(client->GetPeriodicJobSetup(w.name, &units, &value, &day, timeOfDay));
        EXPECT_EQ(units, w.units);
        EXPECT_EQ(value, w.value);
        EXPECT_EQ(day, w.day);
        if (*w.timeOfDay) {
            EXPECT_STREQ(timeOfDay, w.timeOfDay);
        }
    }
    uint32_t count = 0;
    ASSERT_TRUE(client->GetPeriodicJobCount(&count));
    // Of the three tests added, "Nightly" was deleted; the refused attempts to add "Other" left
    // nothing behind.
    EXPECT_EQ(count, 2u);
    client.reset();
    ExpectCases({{"delete all", "3\n9\nYES\n", {"\nAll periodic tests deleted.\n\n"}, 0},
                 {"none left", "3\n6\n", {"\nNo periodic tests defined in the Korvell configuration.\n\n"}, 0}});
}

// Covers actions with and without a destination and the strict reading of action IDs. Unlike
// monitors and periodic tests, actions are addressed by the number given to them when they are
// added.
TEST_F(MenuTest, ActionsAreAddedSetUpEnabledAndDeleted) {
    ASSERT_TRUE(m_server.Start());
    const std::string pdfKey = ActionKey(KVL_ACTION_REPORT_PDF);
    // The database action asks for no destination and is added right after its trigger count.
    // Setup later turns that same action into an e-mail action, which changes type, trigger and
    // destination while the ID stays 1. The ID "0x" must be refused as a whole: if it were read as
    // 0, action 0 would be gone before the case that deletes it.
    ExpectCases({
        {"a PDF report file",
         "4\n2\n" + pdfKey + "\n0\n" + Out() + "\n",
         {"Select Action Type:\n\n" + ActionLine(KVL_ACTION_EMAIL_HTML, "Send HTML E-Mail Notification"),
          ActionLine(KVL_ACTION_REPORT_XML, "Save XML Report File") +
              ActionLine(KVL_ACTION_REPORT_PDF, "Save PDF Report File"),
          ActionLine(KVL_ACTION_REPORT_SQL, "Save Report to an SQL Database"), "\n-> ",
          "\nPlease, enter the number of changes to trigger the action:\n\n-> \n"
          "Please, enter a file name or directory to save report to:\n\n-> \n0 - action added.\n\n"},
         0},
        {"the database, without a value",
         "4\n2\n" + ActionKey(KVL_ACTION_REPORT_SQL) + "\n3\n",
         {"trigger the action:\n\n-> \n1 - action added.\n\n"},
         0},
        {"the key past the last type",
         "4\n2\n" + std::to_string(KVL_ACTION_COUNT + 1) + "\n",
         {"-> Invalid action type.\n"},
         0},
        // The server's refusal comes with its reason.
        {"a report folder that does not exist",
         "4\n2\n" + pdfKey + "\n0\n" + m_server.File("absent") + "/\n",
         {"-> Cannot add action. Report folder does not exist - " + m_server.File("absent") + "/\n"},
         0},
        {"list",
         "4\n1\n",
         {"2 Actions:\n\n", "0  Enabled  TRIGGER:0   REPORT-PDF         " + Out() + "\n",
          "1  Enabled  TRIGGER:3   REPORT-SQL         \n\n"},
         0},
        {"setup",
         "4\n3\n1\n1\n5\nops@example.com\n",
         {"\nPlease, specify the ID of the action to setup:\n\n-> Select Action Type:",
          "Please, enter the destination E-Mail address:\n\n-> \n1 - action updated.\n\n"},
         0},
        {"disable", "4\n5\n0\n", {"\n0 - action disabled.\n\n"}, 0},
        {"enable unknown", "4\n4\n99\n", {"\nThe specified action does not exist.\n\n"}, 0},
        {"an id that is no number", "4\n8\nxyz\n", {"\nInvalid action ID - xyz\n\n"}, 0},
        {"an id with a letter after it", "4\n8\n0x\n", {"\nInvalid action ID - 0x\n\n"}, 0},
        {"a list of 1 after the setup", "4\n1\n", {"1  Enabled  TRIGGER:5   EMAIL-HTML         ops@example.com\n"}, 0},
        {"delete", "4\n8\n0\n", {"\n0 - action deleted.\n\n"}, 0},
        {"disable all", "4\n7\nYES\n", {"\nAll actions disabled.\n\n"}, 0},
        {"enable all", "4\n6\nYES\n", {"\nAll actions enabled.\n\n"}, 0},
        {"delete all", "4\n9\nYES\n", {"\nAll actions deleted.\n\n"}, 0},
        {"none left", "4\n9\n", {"No actions defined in the Korvell configuration.\n\n"}, 0},
    });
}

// The monitor is verified without ever having been learned, so there is no saved state to compare
// with. The failure has to show up in verify, in the list of changes and in the save dialog alike.
TEST_F(MenuTest, StatusVerifyListsAFailedTaskApartFromTheChanges) {
    MakeTree();
    ASSERT_TRUE(m_server.Start());
    const std::string tree = Tree();
    // The reason names the full path of the state file, so it depends on the sandbox and is put
    // together at run time. The same text is expected from all three menu items.
    const std::string reason = "(Cannot Open State File - " + m_server.UserConfigDir() + "/data/000000.bin)";
    ExpectCases({
        {"add", "2\n2\nTree\n1\n" + tree + "\n", {"0 - FIM monitor added."}, 0},
        {"verify never learned",
         "1\n4\n",
         {"Verifying: Tree                  ... Error " + reason + "\n", "\n1 Task Failed:\n\n",
          "Operation Failed     Tree " + reason + "\n"},
         0},
        // The monitor whose last task failed is named with its reason, never "No Changes Detected".
        {"changes after the failure",
         "1\n2\n",
         {"-> 2\n\n1 Task Failed:\n\n", "Operation Failed     Tree " + reason + "\n"},
         0},
        {"save after the failure",
         "1\n3\n",
         {"-> 3\n\n0 Changes Detected\n\n1 Task Failed:\n\n", "Operation Failed     Tree " + reason + "\n",
          "Select Report Format:\n\n"},
         0},
    });
    // Looks for the singular "Change Detected" on purpose: the save dialog rightly prints "0
    // Changes Detected", which does not contain it, while a failure counted as one change would.
    // The third script ends at the format picker, so nothing is saved.
    for (const char* keys : {"1\n4\n", "1\n2\n", "1\n3\n"}) {
        KorvellCliResult result = Menu(keys);
        EXPECT_EQ(result.output.find("No Changes Detected"), std::string::npos) << keys << result.output;
        EXPECT_EQ(result.output.find("Change Detected"), std::string::npos) << keys << result.output;
    }
}

// ESC leaves the wait early: the job goes on, and nothing reads as no changes.
TEST_F(MenuTest, EscDuringTheVerifyWaitSaysTheVerifyGoesOn) {
    // The number of files sets how long the verify lasts: 100 files with a pause of 50 ms come to
    // about 5 seconds, enough for ESC to arrive while it is still running. With few files the
    // verify could finish first and the test would fail.
    for (int i = 0; i < 100; ++i) WriteFile(Tree() + "/file" + std::to_string(i) + ".so", "library");
    ASSERT_TRUE(m_server.Start());
    // The monitor has to be learned before the pause is switched on, otherwise learning would be
    // slowed as well; without a learned state the verify would end in an error instead of a wait.
    ExpectCases({{"add", "2\n2\nTree\n1\n" + Tree() + "\n", {"0 - FIM monitor added."}, 0},
                 {"learn", "1\n5\nYES\n", {"Learning: Tree                  ... Ok ("}, 0}});
    {
        // A 50 ms pause per item: the verify takes seconds.
        auto client = m_server.Connect();
        ASSERT_TRUE(client);
        ZOR_KvlMonitor* monitor = nullptr;
        ASSERT_TRUE(client->GetMonitor("Tree", &monitor));
        std::unique_ptr<ZOR_KvlMonitor> owned(monitor);
        owned->SetPerfMode(2);
        // Sends the changed monitor back under its own name. The connection closes with the end of
        // this block, before the terminal session begins.
        ASSERT_TRUE(client->SetMonitor("Tree", owned.get()));
    }
    PtySession pty;
    ASSERT_TRUE(StartTerminal(&pty));
    ASSERT_TRUE(pty.Expect("ESC - Exit\n\n-> "));
    ASSERT_TRUE(pty.Type("1"));
    ASSERT_TRUE(pty.Expect("ESC - Back\n\n-> "));
    ASSERT_TRUE(pty.Type("4"));
    // ESC may be typed only once this text is out. Sent earlier, it could be read by the status
    // menu and leave that instead of the wait.
    ASSERT_TRUE(pty.Expect("Verifying: Tree                  ... ")) << pty.Output();
    ASSERT_TRUE(pty.Type(kEsc));
    ASSERT_TRUE(pty.Expect("Canceled")) << pty.Output();
    ASSERT_TRUE(pty.Expect("The verify goes on in the server")) << pty.Output();
    ASSERT_TRUE(pty.Expect("\n-> ")) << pty.Output();
    // Searches the session's output for the message that would make an abandoned verify look like
    // a clean result.
    EXPECT_EQ(pty.Output().find("No Changes Detected"), std::string::npos) << pty.Output();
    // The cancelled wait returned to the status menu, so two more ESC keys are needed: one to the
    // main menu and one to end the program.
    ASSERT_TRUE(pty.Type(kEsc));
    ASSERT_TRUE(pty.Expect("ESC - Exit\n\n-> "));
    ASSERT_TRUE(pty.Type(kEsc));
    EXPECT_EQ(pty.WaitExit(), 0) << pty.Output();
}

// Follows a folder through its whole cycle: learn, verify unchanged, change, verify again, save.
// The reports are then checked with outside tools or by their content, and the last part goes
// through the ways a save can be refused.
TEST_F(MenuTest, StatusLearnsVerifiesAndSavesTheReportInEveryFormat) {
    MakeTree();
    ASSERT_TRUE(m_server.Start());
    const std::string tree = Tree();
    // Two refused confirmations come first; "y" alone does not count as yes. With nothing changed,
    // the save item stops before the format picker.
    ExpectCases({
        {"add", "2\n2\nTree\n1\n" + tree + "\n", {"0 - FIM monitor added."}, 0},
        {"not verified yet", "1\n1\n", {"Tree                     - 0 Changes, 0 Errors, Not Verified\n"}, 0},
        {"learn, answered y", "1\n5\ny\n", {"\nOperation aborted.\n\n"}, 0},
        {"initialize, answered no", "1\n6\nno\n", {"\nOperation aborted.\n\n"}, 0},
        {"learn", "1\n5\nYES\n", {"(Yes/No)?\n\n-> \nLearning: Tree                  ... Ok (", "\n\n-> "}, 0},
        {"verify unchanged", "1\n4\n", {"Verifying: Tree                  ... Ok (", "\nNo Changes Detected\n\n"}, 0},
        {"nothing to save", "1\n3\n", {"-> 3\n\nNo Changes Detected\n\n-> "}, 0},
    });
    // From here on the folder differs from the learned state. lib.so grows from 7 to 16 bytes, so
    // both size and contents differ. The three file operations are expected to give 4 changes, a
    // number the later checks repeat; another change to the folder here would shift it.
    WriteFile(tree + "/lib.so", "library, changed");
    WriteFile(tree + "/new.so", "new");
    fs::remove(tree + "/tool");
    ExpectCases({
        {"verify",
         "1\n4\n",
         {"Verifying: Tree                  ... Ok (", "\n4 Changes Detected:\n\n",
          "File Size and Contents Changed " + tree + "/lib.so\n", "File is Missing      " + tree + "/tool\n"},
         0},
        {"status", "1\n1\n", {"Tree                     - 4 Changes, 0 Errors, "}, 0},
        {"changes", "1\n2\n", {"-> 2\n\n4 Changes Detected:\n\n", "Unexpected File Detected " + tree + "/new.so\n"}, 0},
    });

    struct Format {
        std::string key;
        std::string extension;
    };
    // Taken from the program's own format table, so a format added there is saved and counted here
    // without further work. The content checks further down name their extensions one by one.
    std::vector<Format> formats;
    for (const tagKVL_REPORT_FORMAT& format : ZOR_KvlReportFormats::All())
        formats.push_back({FormatKey(format.outputType), format.extension});
    std::set<std::string> named;  // the files the saves named
    for (const Format& f : formats) {
        SCOPED_TRACE(f.extension);
        // Gives a folder instead of a file, so the program has to make up the file name itself,
        // beginning with "Korvell Report ".
        KorvellCliResult result = Menu("1\n3\n" + f.key + "\n" + Out() + "\n");
        const std::string savedTo = "\nStatus report saved to - " + Out() + "/Korvell Report ";
        EXPECT_EQ(
            MissingInOrder(result.output,
                           {"4 Changes Detected\n\nSelect Report Format:\n\n",
                            "[" + DatabaseFormatKey() + "] - Save Report to an SQL Database\n\n-> " + f.key + "\n\n",
                            "Please, enter a file name or directory to save report to:\n\n-> ", savedTo}),
            "")
            << result.output;
        size_t at = result.output.find(savedTo);
        // The expectation above has already failed in this case; without the message there is no
        // path to cut out.
        if (at == std::string::npos) continue;
        at += std::string("\nStatus report saved to - ").size();
        // The path runs up to the blank line behind it. It cannot be cut at the first blank
        // because the report names contain some.
        const size_t end = result.output.find("\n\n", at);
        ASSERT_NE(end, std::string::npos) << result.output;
        named.insert(result.output.substr(at, end - at));
    }
    std::map<std::string, std::string> saved;
    for (const auto& entry : fs::directory_iterator(Out())) {
        std::string name = entry.path().filename().string();
        EXPECT_EQ(name.rfind("Korvell Report ", 0), 0u) << name;
        // Keyed by extension, so two files of the same format would fall together and the count
        // below would not match.
        saved[ZOR_GetFileExtension(name)] = entry.path().string();
    }
    // Has to stop the test on a mismatch: the lookups below use operator[], which would quietly
    // insert an empty path for a missing extension.
    ASSERT_EQ(saved.size(), formats.size());
    // The names on the screen and the files on disk have to be the same ones, not just equally
    // many.
    for (const auto& [extension, path] : saved) EXPECT_EQ(named.count(path), 1u) << path;
    EXPECT_EQ(Shell("xmllint --noout --html " + Quoted(saved["html"])).first, 0);
    EXPECT_NE(ReadFile(saved["html"]).find(tree + "/new.so"), std::string::npos);
    auto xml = Shell("xmllint --noout " + Quoted(saved["xml"]));
    EXPECT_EQ(xml.first, 0) << xml.second;
    EXPECT_NE(ReadFile(saved["xml"]).find(tree + "/lib.so"), std::string::npos);
    // The dash sends the extracted text to standard output, where Shell picks it up. The PDF is
    // checked by its readable text because its raw bytes need not contain the words.
    auto pdf = Shell("pdftotext " + Quoted(saved["pdf"]) + " -");
    EXPECT_EQ(pdf.first, 0);
    EXPECT_NE(pdf.second.find("Detected System Changes"), std::string::npos) << pdf.second;
    EXPECT_NE(pdf.second.find("File is Missing"), std::string::npos) << pdf.second;
    std::string csv = ReadFile(saved["csv"]);
    for (const char* object : {"/lib.so", "/tool", "/new.so"}) {
        bool found = false;
        std::istringstream rows(csv);
        // The full path has to stand within a single row, so a path broken across lines does not
        // count as found.
        for (std::string row; std::getline(rows, row);) found = found || row.find(tree + object) != std::string::npos;
        EXPECT_TRUE(found) << object << "\n" << csv;
    }
    std::string text = ReadFile(saved["txt"]);
    EXPECT_NE(text.find("Unexpected File Detected"), std::string::npos) << text;

    // A given file that is there already is replaced whole; a failed save says why and changes nothing.
    const std::string given = Out() + "/given.txt";
    WriteFile(given, "old report");
    KorvellCliResult replaced = Menu("1\n3\n" + FormatKey(KVL_REPORT_TEXT) + "\n" + given + "\n");
    EXPECT_TRUE(replaced.Contains("\nStatus report saved to - " + given + "\n\n")) << replaced.output;
    EXPECT_NE(ReadFile(given).find("File is Missing"), std::string::npos);
    // A name is shown escaped: a tab in it does not read as a blank.
    KorvellCliResult tabbed = Menu("1\n3\n" + FormatKey(KVL_REPORT_TEXT) + "\n" + Out() + "/tab\there.txt\n");
    EXPECT_TRUE(tabbed.Contains("\nStatus report saved to - " + Out() + "/tab\\there.txt\n\n")) << tabbed.output;
    // Escaping is for display alone: the file on disk keeps the real tab.
    EXPECT_TRUE(fs::exists(Out() + "/tab\there.txt"));
    KorvellCliResult missing = Menu("1\n3\n" + FormatKey(KVL_REPORT_HTML) + "\n" + Out() + "/none/report.html\n");
    EXPECT_TRUE(missing.Contains("Cannot save the report - the folder " + Out() + "/none does not exist.\n"))
        << missing.output;
    EXPECT_FALSE(missing.Contains("Status report saved."));
    const std::string fifo = Out() + "/pipe.html";
    // Opening a FIFO for writing waits until somebody reads from it, and nobody does here. The
    // save therefore has to recognise it before opening it, or this run would hang. The check
    // below makes sure that it was not replaced by an ordinary file either.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    KorvellCliResult special = Menu("1\n3\n" + FormatKey(KVL_REPORT_HTML) + "\n" + fifo + "\n");
    EXPECT_TRUE(special.Contains("Cannot save the report - " + fifo + " is not a regular file.\n")) << special.output;
    EXPECT_TRUE(fs::is_fifo(fifo));
    // ESC at the format picker goes back to the status menu, which then reads the 7 and has no
    // such key. The file name must not be asked for.
    KorvellCliResult cancelled = Menu("1\n3\nESC\n7\n");
    EXPECT_FALSE(cancelled.Contains("Please, enter a file name")) << cancelled.output;
    // The row count plus one is the database, so plus two is the first key that stands for
    // nothing; with five formats that is 7.
    const std::string pastTheLast = std::to_string(ZOR_KvlReportFormats::All().size() + 2);
    KorvellCliResult unknown = Menu("1\n3\n" + pastTheLast + "\n");
    EXPECT_TRUE(unknown.Contains("-> " + pastTheLast + "\n\nInvalid report format.\n\n-> ")) << unknown.output;
    KorvellCliResult database = Menu("1\n3\n" + DatabaseFormatKey() + "\n");
    EXPECT_TRUE(database.Contains("-> " + DatabaseFormatKey() + "\n\nODBC Interface is disabled.\n-> "))
        << database.output;
    // Counts what all the saves above left in the folder. A refused save that created a file, or a
    // leftover with .part in its name, shows up here.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(Out())) {
        files++;
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
    }
    // A file of each format, the replaced one, the one with a tab and the FIFO.
    EXPECT_EQ(files, formats.size() + 3);
}

// Checks what pipes cannot show: the terminal switches between single keys and edited lines as the
// dialogs go on, and is put back at the end. The name typed with corrections is then looked up in
// the server.
TEST_F(MenuTest, KeysAtATerminal) {
    ASSERT_TRUE(m_server.Start());
    PtySession pty;
    ASSERT_TRUE(StartTerminal(&pty));
    // With ICANON off a byte is delivered without waiting for Enter; with ECHO off the terminal
    // prints nothing itself, so the key seen behind the prompt comes from the program.
    const tcflag_t cooked = ICANON | ECHO;
    ASSERT_TRUE(pty.Expect("ESC - Exit\n\n-> "));
    EXPECT_EQ(pty.LocalFlags() & cooked, 0u) << "a key is read raw";
    // ISIG stays on while keys are read, so Ctrl-C is still turned into SIGINT by the terminal.
    EXPECT_NE(pty.LocalFlags() & ISIG, 0u);
    // A key needs no Enter; arrow and function keys are not ESC.
    ASSERT_TRUE(pty.Type("2"));
    ASSERT_TRUE(pty.Expect("2\n\nKorvell Monitors:")) << pty.Output();
    ASSERT_TRUE(pty.Expect("ESC - Back\n\n-> "));
    // All but the last begin with the same byte as ESC. A reader that took that byte alone would
    // leave the menu and print the main menu, which the check for an empty rest would catch. The
    // plain x is a key the menu does not have.
    for (const char* key : {"\x1b[A", "\x1b[B", "\x1bOP", "\x1b[15~", "x"}) ASSERT_TRUE(pty.Type(key));
    pty.Drain(300);
    EXPECT_EQ(pty.Rest(), "");
    // A line is typed with the terminal's echo and editing.
    ASSERT_TRUE(pty.Type("2"));
    ASSERT_TRUE(pty.Expect("Please, specify a unique monitor name:\n\n-> "));
    // The prompt can appear before the terminal has changed its mode, so the flags are read after
    // a short pause.
    pty.Drain(200);
    EXPECT_EQ(pty.LocalFlags() & cooked, cooked) << "a line is read cooked";
    // Three delete bytes leave the T of "Tpyo", and "erm" makes it "Term". The literal is split
    // because a hex escape takes in every hex digit that follows, and the e of "erm" is one.
    ASSERT_TRUE(
        pty.Type("Tpyo\x7f\x7f\x7f"
                 "erm\n"));
    ASSERT_TRUE(pty.Expect("ESC - Cancel\n\n-> "));
    pty.Drain(100);
    ASSERT_TRUE(pty.Type("1"));
    ASSERT_TRUE(pty.Expect("Please, specify a directory to monitor:\n\n-> "));
    ASSERT_TRUE(pty.Type(Tree() + "\n"));
    ASSERT_TRUE(pty.Expect("0 - FIM monitor added."));
    ASSERT_TRUE(pty.Type(kEsc));
    ASSERT_TRUE(pty.Expect("ESC\n\nKorvell Main Menu:")) << pty.Output();
    ASSERT_TRUE(pty.Expect("ESC - Exit\n\n-> "));
    ASSERT_TRUE(pty.Type(kEsc));
    EXPECT_EQ(pty.WaitExit(), 0) << pty.Output();
    // The mode has to be back once the program is gone, since a shell would otherwise inherit a
    // terminal without echo.
    EXPECT_EQ(pty.LocalFlags() & cooked, cooked);
    auto client = m_server.Connect();
    ASSERT_TRUE(client);
    uint32_t status = 0, type = 0, enabled = 0;
    // Finding the monitor as "Term" proves that the deletes were carried out by the terminal and
    // did not end up in the name.
    ASSERT_TRUE(client->IsMonitorExists("Term", &status, &type, &enabled));
    EXPECT_EQ(status, 1u) << pty.Output();
}

// Every ending starts from the same point, the status menu with the terminal in key mode, and is
// judged by the exit code and by the restored flags.
TEST_F(MenuTest, TheTerminalIsRestoredHoweverTheProgramEnds) {
    ASSERT_TRUE(m_server.Start());
    const tcflag_t cooked = ICANON | ECHO;
    // One way to end the program. Either keys are typed or a signal is sent; the entries with a
    // signal have empty keys, so the typing loop does nothing for them.
    struct Ending {
        std::string title;
        std::string keys;  // typed at the status menu
        int signal;        // sent instead when not 0
        int exitCode;
    };
    // Ctrl-D arrives as the plain byte 4, because the terminal acts on it only in line mode; the
    // program itself has to treat it as leaving a level, hence one for each. Ctrl-C does become a
    // signal. An ending by signal is reported the way shells do it, as 128 plus the number: 130
    // for SIGINT and 143 for SIGTERM.
    const Ending endings[] = {
        {"ESC twice", "\x1b\x1b", 0, 0},      {"Ctrl-D at each level", "\x04\x04", 0, 0},
        {"Ctrl-C", "\x03", 0, 128 + SIGINT},  {"SIGTERM", "", SIGTERM, 128 + SIGTERM},
        {"SIGINT", "", SIGINT, 128 + SIGINT},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.title);
        PtySession pty;
        ASSERT_TRUE(StartTerminal(&pty));
        ASSERT_TRUE(pty.Expect("ESC - Exit\n\n-> "));
        ASSERT_TRUE(pty.Type("1"));
        ASSERT_TRUE(pty.Expect("ESC - Back\n\n-> "));
        pty.Drain(100);
        // Without this the last check would prove nothing, as a terminal that had never left line
        // mode would pass it as well.
        ASSERT_EQ(pty.LocalFlags() & cooked, 0u);
        if (e.signal) {
            ASSERT_TRUE(pty.Signal(e.signal));
        }
        for (char c : e.keys) {
            ASSERT_TRUE(pty.Type(std::string(1, c)));
            // The pause separates the keys. Two escape bytes arriving together could be taken for
            // the start of one key sequence instead of two presses.
            pty.Drain(150);
        }
        EXPECT_EQ(pty.WaitExit(), e.exitCode) << pty.Output();
        EXPECT_EQ(pty.LocalFlags() & cooked, cooked);
    }
}

namespace {

// The items of one printed menu, by label: "[3] - Setup Monitor" gives
// "Setup Monitor" -> "3". Only the lines after the last "-> key" echo.
std::map<std::string, std::string> MenuItems(const std::string& output) {
    std::map<std::string, std::string> items;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        // Seven characters are the shortest possible item, such as "[3] - X". Titles, prompts and
        // the ESC line do not start with a bracket and drop out here.
        if (line.size() < 7 || line[0] != '[' || line.find("] - ") == std::string::npos) continue;
        size_t close = line.find("] - ");
        // For "[3] - Setup Monitor" the bracket closes at position 2, so the label starts at 6 and
        // the key is the one character between the brackets.
        items[line.substr(close + 4)] = line.substr(1, close - 1);
    }
    // The key 0 prints the current menu again and is neither a command nor a way to another menu,
    // so it would only disturb the comparison.
    items.erase("Menu");
    return items;
}

// The items that no client command stands for: what only the menus do.
const std::set<std::string> kMenuOnly = {
    "Status > Show System Status", "Status > Show Detected Changes", "Status > Save Status Report",
    "Monitors > Setup Monitor",    "Monitors > Enable All Monitors", "Monitors > Disable All Monitors",
    "Settings and Configuration",  "System Tools and Management",
};

}  // namespace

// The menus as the client prints them, against its command table: a command
// the table marks for the menus is offered where its mark says, and every
// item the menus offer is a command's or one of the few the menus do alone.
TEST_F(MenuTest, TheMenusOfferTheCommandsTheCommandTableMarksForThem) {
    ASSERT_TRUE(m_server.Start());
    const std::map<std::string, std::string> root = MenuItems(Menu("ESC\n").output);
    ASSERT_FALSE(root.empty());
    std::map<std::string, std::string> offered;  // item -> the keys that reach it, a line each
    for (const auto& [label, key] : root) {
        offered[label] = key + "\n";
        KorvellCliResult sub = Menu(key + "\nESC\nESC\n");
        // The output begins with the main menu, whose items must not be counted as the submenu's.
        // The cut starts at the echo of the key and ends where the main menu is printed again. If
        // it is not printed again, the cut runs to the end of the output, as for an item that
        // opens no menu.
        size_t at = sub.output.find("-> " + key + "\n");
        ASSERT_NE(at, std::string::npos) << sub.output;
        size_t end = sub.output.find("Korvell Main Menu:", at);
        // Records the way down as lines ready to be piped: "Monitors > Setup Monitor" maps to
        // "2\n3\n".
        for (const auto& [item, itemKey] : MenuItems(sub.output.substr(at, end - at)))
            offered[label + " > " + item] = key + "\n" + itemKey + "\n";
    }
    ZOR_Korvell korvell;
    // The table has to be built before GetCommandTable is read. The korvell object here serves as
    // a source of that table; the menus themselves come from the client runs above.
    korvell.BuildCommandTable();
    // Starts with the items that no command covers, so a command marked for one of those also
    // counts as a double claim below.
    std::set<std::string> claimed = kMenuOnly;
    for (const tagKVL_CLI_COMMAND& entry : korvell.GetCommandTable()) {
        if (!entry.menu) continue;
        EXPECT_TRUE(offered.count(entry.menu))
            << "-" << entry.name << " is marked for \"" << entry.menu << "\", which the menus do not offer";
        // insert reports false for an entry that is already there, which is how a second claim on
        // the same item is found.
        EXPECT_TRUE(claimed.insert(entry.menu).second) << "two commands marked for " << entry.menu;
    }
    for (const auto& [item, keys] : offered) {
        // The map is sorted, so a menu stands directly before its own items: "Monitors" is
        // followed by "Monitors > Add Monitor". If the next entry begins with this one plus " > ",
        // this is a menu, and its items are checked instead.
        auto next = offered.upper_bound(item);
        bool isMenu = next != offered.end() && next->first.rfind(item + " > ", 0) == 0;
        if (isMenu) continue;
        EXPECT_TRUE(claimed.count(item)) << "the menus offer \"" << item << "\", which no command marks";
        // Its key does something: the item answers before the next prompt.
        std::string output = Menu(keys + "ESC\nESC\nESC\n").output;
        // Picks the last line of the way down: "2\n3\n" gives "3\n". A main menu item such as
        // "7\n" has no earlier line break, so rfind gives npos, and adding one wraps it to 0,
        // which takes the whole string.
        std::string lastKey = keys.substr(keys.rfind('\n', keys.size() - 2) + 1);
        // Searches from the end because both keys can be the same: for "2\n2\n" the first echo
        // belongs to the main menu and the second to the item.
        size_t at = output.rfind("-> " + lastKey);
        ASSERT_NE(at, std::string::npos) << item << ": " << output;
        at += 3 + lastKey.size();
        // The answer is what stands between the echo of the key and the next prompt. Blanks and
        // line breaks alone mean that the menu ignored the key.
        std::string answer = output.substr(at, output.find("-> ", at) - at);
        EXPECT_NE(answer.find_first_not_of(" \n"), std::string::npos) << "the key of \"" << item << "\" does nothing";
    }
}
