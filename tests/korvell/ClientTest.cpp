// The korvell program against a real korvelld -console on 127.0.0.1, each
// in folders of its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "hostroot/TestFiles.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "os/ZOR_Path.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

namespace fs = std::filesystem;

namespace {

// One run of the client. The cases of a list run in order against the same server, so a case may
// rely on what an earlier one added, learned or deleted, and moving one can break those after it.
struct CliCase {
    std::string title;
    std::vector<std::string> args;     // "{port}", "{closed}", "{dir}", "{xml}" and "{bad}" are filled in
    std::optional<std::string> input;  // std::nullopt: standard input stays open
    std::vector<std::string> expected;
    int exitCode;
    // These are looked for anywhere in the output, while the expected entries are matched as
    // lines, where a closing * stands for text that varies, such as an error number. The empty
    // default lets a case leave the list out.
    std::vector<std::string> absent = {};
};

// Both texts are compared with their version number, and the about case of ConnectionAndLogin
// spells the same number out once more. A new version has to be entered in all three places.
const char* const kBanner = "Korvell Command Line Utility v1.7.18";
const char* const kConnected = "Connected To: Korvell Server v1.7.18";

// A console line of the wait: label, monitor name padded to 20, the result.
std::string WaitLine(const char* label, const std::string& name, const char* result) {
    // The name is padded but not cut. "Learning", "Tree One" and "Ok (*" give "Learning: Tree
    // One", 12 blanks of padding, then "  ... Ok (*". A name of more than 20 characters would push
    // the result to the right.
    char line[512];
    snprintf(line, sizeof line, "%s: %-20s  ... %s", label, name.c_str(), result);
    return line;
}

std::string ChangeLine(const std::string& description, const std::string& object) {
    // The description fills at least 20 columns and one blank follows. "File is Missing" has 15
    // characters, so 6 blanks stand before the path; "File Size and Contents Changed" has 30, so
    // the path follows after a single blank.
    char line[1024];
    snprintf(line, sizeof line, "%-20s %s", description.c_str(), object.c_str());
    return line;
}

void WriteFile(const std::string& path, const std::string& text) {
    // Binary mode writes the text byte for byte, and truncation drops the old content, so the size
    // of the file is exactly the length of the text. The monitor tests count on that when they
    // change a file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class ClientTest : public ::testing::Test {
protected:
    // Prepares both programs but does not start the server. Each test that needs it calls Start
    // itself, which leaves room to lay out files or change the configuration first. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(m_server.Prepared());
        ASSERT_TRUE(m_client.Prepare());
        // The folder has to exist even for tests that put nothing in it: ClearAfterConfirmation
        // adds a monitor of {dir} without calling MakeTree.
        fs::create_directories(m_server.File("tree"));
        // A port on which no server of the test listens. Cases pass it as {closed} to provoke a
        // refused connection, or to show that a command ended before it tried to connect.
        m_closedPort = KorvelldProcess::FreePort();
    }

    std::string Tree() const { return m_server.File("tree"); }
    std::string Port() const { return std::to_string(m_server.ControlPort()); }

    // A small tree of system files: a library and an executable.
    void MakeTree() {
        // The content is 7 bytes long. The date is set back after this write, since writing would
        // set it to the present again.
        WriteFile(Tree() + "/lib.so", "library");
        // An hour old, so that a rewrite always changes the modification date.
        fs::last_write_time(Tree() + "/lib.so", fs::file_time_type::clock::now() - std::chrono::hours(1));
        WriteFile(Tree() + "/tool", "#!/bin/sh\n");
        // A file made by a stream has no execute permission, so it is added here to turn the
        // script into the executable of the tree.
        fs::permissions(Tree() + "/tool", fs::perms::owner_all);
    }

    // Replaces an argument only if the whole of it is a placeholder; one inside a longer string
    // stays as it is. The values are looked up at each run, so {port} is the port the server has
    // at that moment. Other arguments, such as a full path, pass through unchanged.
    std::vector<std::string> Fill(const std::vector<std::string>& args) const {
        std::map<std::string, std::string> values = {{"{port}", Port()},
                                                     {"{closed}", std::to_string(m_closedPort)},
                                                     {"{dir}", Tree()},
                                                     {"{xml}", m_server.File("monitor.xml")},
                                                     {"{bad}", m_server.File("bad.xml")}};
        std::vector<std::string> filled;
        // The count comes first because operator[] of a map inserts an empty value for an unknown
        // key, which would turn each ordinary argument into an empty string.
        for (const std::string& arg : args) filled.push_back(values.count(arg) ? values[arg] : arg);
        return filled;
    }

    // The default is an empty text, not std::nullopt: the client meets the end of its input at
    // once, so a question or a menu cannot hold up the test. Verify cases that run a wait pass
    // std::nullopt to keep the input open meanwhile.
    KorvellCliResult Run(const std::vector<std::string>& args, const std::optional<std::string>& input = "") {
        return m_client.Cli()->Run(Fill(args), input);
    }

    // The checks are EXPECTs, so a failing case does not stop the list and the later ones still
    // run. When several fail, look at the first: the others may just lack the state it should have
    // left on the server.
    void ExpectCases(const std::vector<CliCase>& cases) {
        for (const CliCase& c : cases) {
            SCOPED_TRACE(c.title);
            KorvellCliResult result = Run(c.args, c.input);
            EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
            // MissingLine gives back an expected line that it did not find, and an empty string
            // when all are there. Comparing with "" therefore puts the absent line into the
            // failure message.
            EXPECT_EQ(result.MissingLine(c.expected), "") << result.output;
            for (const std::string& text : c.absent)
                EXPECT_FALSE(result.Contains(text)) << text << "\n" << result.output;
        }
    }

    // Monitor names on the server, in its order.
    std::vector<std::string> ServerMonitors() {
        std::vector<std::string> names;
        auto client = m_server.Connect();
        // A failure comes back as a list with one marker, not as an empty list. Tests check
        // ServerMonitors().empty() after a clear or a delete, and a lost connection would
        // otherwise pass as success.
        if (!client) return {"<no connection>"};
        ZOR_ConfigObj* list = nullptr;
        if (!client->GetMonitorStatusList(&list)) return {"<no list>"};
        // The caller owns the list it was given, and the fields walked below belong to it. The
        // names are copied into strings before the pointer frees it on return.
        std::unique_ptr<ZOR_ConfigObj> owned(list);
        for (ZOR_Field* f = list->GetFieldList()->GetHead(); f; f = f->next) names.push_back(f->GetName());
        return names;
    }

    KorvelldProcess m_server;
    // Takes the address of m_server, so it has to be declared after it. Members are destroyed in
    // reverse order, which means the sandbox goes while the server object still exists.
    KorvellClientSandbox m_client{&m_server};
    uint16_t m_closedPort = 0;
};

}  // namespace

// The server is not started here. Where a case gives {closed} and lists "Cannot connect" as
// absent, it proves that the option or the answer was judged before any connection was tried.
TEST_F(ClientTest, CommandLineWithoutServer) {
    std::vector<std::string> usage = {"Korvell Command Line Utility Usage:",
                                      "",
                                      "korvell",
                                      "",
                                      "korvell -init",
                                      "korvell -verify [ Monitor Name ]",
                                      "korvell -add_monitor Monitor Name -type FIM -dir Directory",
                                      "",
                                      "Adds a file integrity monitor of the directory. It watches system files only:",
                                      "monitor's Monitor File Types to Monitor All Types of Files in the web console",
                                      "korvell -about",
                                      "Shows extended information about the Korvell server."};
    // Help prints the banner above the usage and exits with 0. A stray word in front of the first
    // key prints the usage alone and exits with 1, which is why that case lists the banner as
    // absent.
    std::vector<std::string> bannerUsage = {kBanner};
    bannerUsage.insert(bannerUsage.end(), usage.begin(), usage.end());
    // The values sit at the edges: 65536 is one more than the highest port, and "91x" starts like
    // a number, so a parser that stops at the first letter would take it for 91. A confirmation
    // needs the whole word yes in upper or lower case: "y" and "YES please" abort, and so does the
    // end of input. An aborted command exits with 0.
    ExpectCases({
        {"value word before any key", {"learn"}, "", usage, 1, {kBanner}},
        {"version", {"-v"}, "", {"", kBanner}, 0, {"Usage"}},
        {"help", {"-help"}, "", bannerUsage, 0},
        // Without a command the interactive mode connects first.
        {"upper-case key is no command",
         {"-VERIFY", "-port", "{closed}"},
         "",
         {"Invalid option - -VERIFY"},
         1,
         {kBanner, "Cannot connect"}},
        {"a mistyped command",
         {"-verfy", "-port", "{closed}"},
         "",
         {"Invalid option - -verfy"},
         1,
         {kBanner, "Main Menu", "Cannot connect"}},
        {"a mistyped option", {"-monitors", "-prot", "9140"}, "", {"Invalid option - -prot"}, 1, {kBanner}},
        {"no command of the table",
         {"-type", "FIM", "-port", "{closed}"},
         "",
         {kBanner, "", "Cannot connect to Korvell Server @ localhost:*"},
         1},
        {"self-test without a server",
         {"-test", "-host", "127.0.0.1", "-port", "{closed}"},
         "",
         {kBanner, "Cannot connect to Korvell Server @ 127.0.0.1:*"},
         1},
        {"no server",
         {"-monitors", "-host", "127.0.0.1", "-port", "{closed}"},
         "",
         {kBanner, "", "Cannot connect to Korvell Server @ 127.0.0.1:" + std::to_string(m_closedPort) + " (ERR:*"},
         1},
        {"port not a number", {"-monitors", "-port", "91x"}, "", {"Invalid value of -port - 91x"}, 1},
        {"port out of range", {"-monitors", "-port", "65536"}, "", {"Invalid value of -port - 65536"}, 1},
        {"monitor name missing", {"-add_monitor", "-type", "FIM"}, "", {"Monitor name is missing."}, 1, {kConnected}},
        {"type missing", {"-add_monitor", "A"}, "", {"Monitor type is missing."}, 1},
        {"type unknown", {"-add_monitor", "A", "-type", "XYZ"}, "", {"Invalid monitor type - XYZ"}, 1},
        {"export without file", {"-export_monitor", "A"}, "", {"XML file name is missing."}, 1},
        {"import without file", {"-import_monitor"}, "", {"XML file name is missing."}, 1},
        {"enable without name", {"-enable_monitor"}, "", {"Monitor name is missing."}, 1},
        {"learn answered no",
         {"-learn", "-port", "{closed}"},
         "no\n",
         {"-> Operation aborted."},
         0,
         {"Cannot connect"}},
        {"learn at end of input", {"-learn", "-port", "{closed}"}, "", {"-> Operation aborted."}, 0},
        {"clear answered y", {"-clear", "-port", "{closed}"}, "y\n", {"-> Operation aborted."}, 0, {"Cannot connect"}},
        {"init answered YES and more", {"-init", "-port", "{closed}"}, "YES please\n", {"-> Operation aborted."}, 0},
        {"clear answered yes",
         {"-clear", "-host", "127.0.0.1", "-port", "{closed}"},
         "yes\n",
         {"-> ", "Cannot connect to Korvell Server @ 127.0.0.1:*"},
         1},
    });
    // The default port: whether a server listens there is not this test's to know.
    KorvellCliResult bare = Run({});
    EXPECT_EQ(bare.MissingLine({"", kBanner}), "") << bare.output;
    // Either outcome passes, and the exit code is left unchecked because it depends on which one
    // occurs. What is fixed is the address used without options: localhost and port 9140.
    EXPECT_TRUE(bare.Contains("Cannot connect to Korvell Server @ localhost:9140") || bare.Contains(kConnected))
        << bare.output;
    // 1100 characters are well past the limit of 1023 bytes. The value has to be refused as a
    // whole, since a shortened name could be that of a different monitor.
    std::string longName(1100, 'n');
    KorvellCliResult tooLong = Run({"-verify", longName});
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_EQ(
        tooLong.MissingLine({"The value of -verify is longer than 1023 bytes.", "Korvell Command Line Utility Usage:"}),
        "")
        << tooLong.output;
}

TEST_F(ClientTest, ProductConfigurationOfAnotherProductStopsEveryCommand) {
    ASSERT_TRUE(m_server.WriteProductConfig(201));
    // Help and version need no server, so their failure shows that the product configuration is
    // checked before any command is carried out, and even before the banner is printed.
    KorvellCliResult result = Run({"-help"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.MissingLine({"Product configuration file is invalid."}), "") << result.output;
    EXPECT_FALSE(result.Contains(kBanner));
    // With the file gone the client reports that it cannot load the configuration, a different
    // message from the one for a file it can read but does not accept. Both end with exit code 1.
    fs::remove(ZOR_GetDirName(m_server.Program()) + "/korvelld.qzv");
    result = Run({"-v"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.MissingLine({"Unable to load product configuration."}), "") << result.output;
}

TEST_F(ClientTest, ConnectionAndLogin) {
    ASSERT_TRUE(m_server.Start());
    // Listing the monitors serves as the probe, as it exits with 0 on an empty configuration once
    // the login succeeds. A failed login must not print the connected line. Words after a key are
    // joined with a blank, so "qu" and "ill" become "qu ill", which is not the password "quill";
    // joined without one they would wrongly log in.
    ExpectCases({
        {"login from the settings",
         {"-monitors", "-port", "{port}"},
         "",
         {kBanner, "", kConnected, "", "No monitors defined in the Korvell configuration."},
         0},
        {"host key without value", {"-monitors", "-host", "-port", "{port}"}, "", {kConnected}, 0},
        {"user and password given",
         {"-monitors", "-port", "{port}", "-user", "quill", "-password", "quill"},
         "",
         {kConnected},
         0},
        {"wrong password",
         {"-monitors", "-port", "{port}", "-password", "wrong"},
         "",
         {"Korvell Server authentication failed.", "Please, login with a valid user name and password."},
         1,
         {kConnected, "No monitors"}},
        {"password of two words",
         {"-monitors", "-port", "{port}", "-password", "qu", "ill"},
         "",
         {"Korvell Server authentication failed."},
         1},
        {"wrong user",
         {"-monitors", "-port", "{port}", "-user", "admin"},
         "",
         {"Korvell Server authentication failed."},
         1},
        {"wrong port",
         {"-monitors", "-host", "127.0.0.1", "-port", "{closed}"},
         "",
         {"Cannot connect to Korvell Server @ 127.0.0.1:*"},
         1,
         {kConnected}},
        {"about",
         {"-about", "-port", "{port}"},
         "",
         {kConnected, "Status               Ok", "Version              1.7.18", "HostName             *"},
         0},
    });
}

TEST_F(ClientTest, FileMonitorLearnedChangedAndVerified) {
    MakeTree();
    ASSERT_TRUE(m_server.Start());
    // The name the client builds from the separate words Tree and One. The words are collected
    // even when the key is repeated, as in "-learn Tree -learn One".
    const std::string name = "Tree One";
    // The second add gives no directory and still reports the existing name, so the name is
    // checked before the directory. REG is a known type that cannot be added this way and gets
    // another message than the unknown XYZ. The learn has to come before the verify, which
    // compares the tree with what was learned.
    ExpectCases({
        {"add",
         {"-add_monitor", "Tree", "One", "-type", "fim", "-dir", "{dir}", "-port", "{port}"},
         "",
         {kConnected, "0 - FIM monitor added."},
         0},
        {"add again without dir",
         {"-add_monitor", "Tree", "One", "-type", "FIM", "-port", "{port}"},
         "",
         {"Tree One - monitor already exists."},
         1},
        {"add without dir",
         {"-add_monitor", "Other", "-type", "FIM", "-port", "{port}"},
         "",
         {kConnected, "Monitor directory is missing."},
         1},
        {"add registry monitor",
         {"-add_monitor", "Keys", "-type", "REG", "-port", "{port}"},
         "",
         {kConnected, "Unsupported monitor type - 2"},
         1},
        {"list", {"-monitors", "-port", "{port}"}, "", {kConnected, name}, 0},
        {"learn unknown",
         {"-learn", "Nope", "-port", "{port}"},
         "YES\n",
         {kConnected, "Invalid monitor name - Nope"},
         1},
        {"learn, name given twice",
         {"-learn", "Tree", "-learn", "One", "-port", "{port}"},
         "yes\n",
         {"Are you sure you want to update the Korvell configuration (Yes/No)?", "", "-> ", kConnected,
          WaitLine("Learning", name, "Ok (*")},
         0},
        {"verify unchanged",
         {"-verify", "-port", "{port}"},
         std::nullopt,
         {kConnected, WaitLine("Verifying", name, "Ok (*"), "", "No Changes Detected"},
         0},
    });

    // The file grows from 7 to 16 bytes and its date moves from an hour ago to now, so this one
    // write yields two changes, one for size and contents and one for the date.
    WriteFile(Tree() + "/lib.so", "library, changed");
    WriteFile(Tree() + "/new.so", "new");
    fs::remove(Tree() + "/tool");
    // Four changes from three files: two for lib.so, one for the removed tool and one for the
    // added new.so.
    std::vector<std::string> changes = {"",
                                        "4 Changes Detected:",
                                        "",
                                        ChangeLine("File Size and Contents Changed", Tree() + "/lib.so"),
                                        ChangeLine("File Modification Date Changed", Tree() + "/lib.so"),
                                        ChangeLine("File is Missing", Tree() + "/tool"),
                                        ChangeLine("Unexpected File Detected", Tree() + "/new.so")};
    // With a single monitor, verifying it by name and verifying all must print the same report.
    // That the second run finds the same four changes also shows that a verify does not update the
    // learned state. Changes alone leave the exit code at 0.
    std::vector<std::string> named = {kConnected, WaitLine("Verifying", name, "Ok (*")};
    named.insert(named.end(), changes.begin(), changes.end());
    ExpectCases({
        {"verify one", {"-verify", "Tree", "One", "-port", "{port}"}, std::nullopt, named, 0},
        // verify comes before monitors in the table, wherever the keys stand
        {"verify all before monitors", {"-monitors", "-verify", "-port", "{port}"}, std::nullopt, named, 0},
        {"verify unknown", {"-verify", "Nope", "-port", "{port}"}, std::nullopt, {"Invalid monitor name - Nope"}, 1},
        {"learn the changed tree", {"-learn", "-port", "{port}"}, "Yes\n", {WaitLine("Learning", name, "Ok (*")}, 0},
    });

    // The last learn took in new.so and dropped tool, so removing new.so is now the single
    // difference. Had the old state survived, tool would be reported here as well. One change also
    // tests the singular heading.
    fs::remove(Tree() + "/new.so");
    ExpectCases({
        {"verify one change",
         {"-verify", "-port", "{port}"},
         std::nullopt,
         {WaitLine("Verifying", name, "Ok (*"), "", "1 Change Detected:", "",
          ChangeLine("File is Missing", Tree() + "/new.so")},
         0},
    });
}

// The client's own lines show a name as typed, escaped: a character that shows
// nothing, a direction override or a blank at its end shows, and reads apart
// from the name that spells out its escape.
TEST_F(ClientTest, TheClientsLinesShowNamesEscaped) {
    ASSERT_TRUE(m_server.Start());
    // The UTF-8 bytes of a zero width space and of a right-to-left override.
    const std::string zw = "\xE2\x80\x8B", rlo = "\xE2\x80\xAE";
    // Each byte of such a character is shown as \x and two hex digits, and a backslash in a name
    // is doubled, which keeps the hidden character and its spelled-out form apart. A blank is
    // escaped at the end of a name but not inside it. That "end " and "end" can both be added
    // shows that the server holds them as two jobs.
    ExpectCases({
        {"a job with a hidden character",
         {"-add_periodic_job", "J" + zw + "ob", "-port", "{port}"},
         "",
         {"J\\xE2\\x80\\x8Bob - periodic job added."},
         0,
         {zw}},
        {"its spelled-out escape",
         {"-add_periodic_job", "J\\xE2\\x80\\x8Bob", "-port", "{port}"},
         "",
         {"J\\\\xE2\\\\x80\\\\x8Bob - periodic job added."},
         0},
        {"a job ending in a blank",
         {"-add_periodic_job", "end ", "-port", "{port}"},
         "",
         {"end\\x20 - periodic job added."},
         0},
        {"the job without it", {"-add_periodic_job", "end", "-port", "{port}"}, "", {"end - periodic job added."}, 0},
        {"an unknown monitor",
         {"-verify", "No" + zw + "Such", "-port", "{port}"},
         std::nullopt,
         {"Invalid monitor name - No\\xE2\\x80\\x8BSuch"},
         1,
         {zw}},
        {"a folder with an override",
         {"-add_monitor", "F", "-type", "FIM", "-dir", "x" + rlo + "y", "-port", "{port}"},
         "",
         {"Invalid directory - x\\xE2\\x80\\xAEy"},
         1,
         {rlo}},
    });
}

TEST_F(ClientTest, FailedTasksAreCountedApartFromChanges) {
    MakeTree();
    ASSERT_TRUE(m_server.Start());
    // The file is named after the number of the monitor: Learned is added first and gets 0,
    // Unlearned gets 1, hence 000001. Adding another monitor before them would change this path.
    const std::string state = m_server.UserConfigDir() + "/data/000001.bin";
    const std::string unlearned = "(Cannot Open State File - " + state + ")";
    ExpectCases({
        {"add learned",
         {"-add_monitor", "Learned", "-type", "FIM", "-dir", "{dir}", "-port", "{port}"},
         "",
         {"0 - FIM monitor added."},
         0},
        {"add never learned",
         {"-add_monitor", "Unlearned", "-type", "FIM", "-dir", "{dir}", "-port", "{port}"},
         "",
         {"1 - FIM monitor added."},
         0},
        {"learn one", {"-learn", "Learned", "-port", "{port}"}, "YES\n", {WaitLine("Learning", "Learned", "Ok (*")}, 0},
        // The only task fails: never "No Changes Detected", no change is counted, the
        // reason the server recorded follows "Error", and the client exits with 1.
        {"verify the failing one",
         {"-verify", "Unlearned", "-port", "{port}"},
         std::nullopt,
         {WaitLine("Verifying", "Unlearned", ("Error " + unlearned).c_str()), "", "1 Task Failed:", "",
          ChangeLine("Operation Failed", "Unlearned " + unlearned)},
         1,
         {"Change Detected", "No Changes Detected"}},
    });
    // Both monitors watch this folder, but only Learned has a state to compare with. It finds one
    // change while Unlearned fails, so the report has to show one change and one failed task, not
    // two changes. The single failure is enough for exit code 1.
    fs::remove(Tree() + "/tool");
    ExpectCases({
        {"verify both",
         {"-verify", "-port", "{port}"},
         std::nullopt,
         {WaitLine("Verifying", "Learned", "Ok (*"), WaitLine("Verifying", "Unlearned", "Error (*"), "",
          "1 Change Detected:", "", ChangeLine("File is Missing", Tree() + "/tool"), "", "1 Task Failed:", "",
          ChangeLine("Operation Failed", "Unlearned " + unlearned)},
         1,
         {"2 Changes Detected"}},
    });
}

// A monitored folder that vanished is the reason, in the wait, the report and the stored report.
TEST_F(ClientTest, AFailedTaskNamesItsReasonAndTheClientExitsWithOne) {
    MakeTree();
    const std::string gone = Tree() + "/gone";
    // The folder exists while the monitor is added and is removed afterwards, so that the error
    // arises in the verify and learn tasks and not in the add.
    fs::create_directories(gone);
    ASSERT_TRUE(m_server.Start());
    const std::string missing = "(Monitored Directory Does Not Exist - " + gone + ")";
    ExpectCases({
        {"add",
         {"-add_monitor", "Gone", "-type", "FIM", "-dir", gone, "-port", "{port}"},
         "",
         {"0 - FIM monitor added."},
         0},
    });
    fs::remove_all(gone);
    ExpectCases({
        // Never learned, and its folder is gone: the folder is named, not the state file.
        {"verify",
         {"-verify", "Gone", "-port", "{port}"},
         std::nullopt,
         {WaitLine("Verifying", "Gone", ("Error " + missing).c_str()), "", "1 Task Failed:", "",
          ChangeLine("Operation Failed", "Gone " + missing)},
         1,
         {"Cannot Open State File", "No Changes Detected"}},
        {"learn", {"-learn", "Gone", "-port", "{port}"}, "YES\n", {WaitLine("Learning", "Gone", "Error (*")}, 1},
        {"learn all", {"-learn", "-port", "{port}"}, "YES\n", {WaitLine("Learning", "Gone", "Error (*")}, 1},
    });
    // The stored report of the failed verify carries the reason too.
    std::string index = m_server.Root() + "/reports";
    bool found = false;
    // One report with the word is enough, whichever task stored it. Should the folder of reports
    // not exist, the iterator throws and the test fails.
    for (const auto& entry : fs::directory_iterator(index)) {
        if (entry.path().extension() != ".qzr") continue;
        std::string text = ReadFile(entry.path().string());
        found = found || text.find("Monitored") != std::string::npos;
    }
    EXPECT_TRUE(found);
}

TEST_F(ClientTest, ClearAfterConfirmation) {
    ASSERT_TRUE(m_server.Start());
    ExpectCases({
        {"add",
         {"-add_monitor", "M", "-type", "FIM", "-dir", "{dir}", "-port", "{port}"},
         "",
         {"0 - FIM monitor added."},
         0},
        {"clear answered no", {"-clear", "-port", "{port}"}, "no\n", {"-> Operation aborted."}, 0, {kConnected}},
        {"clear at end of input", {"-clear", "-port", "{port}"}, "", {"-> Operation aborted."}, 0, {kConnected}},
    });
    // The aborted clears must leave the monitor in place; this asks the server itself instead of
    // relying on the client's output.
    EXPECT_EQ(ServerMonitors(), std::vector<std::string>{"M"});
    ExpectCases({
        {"clear answered YES",
         {"-clear", "-port", "{port}"},
         "YES\n",
         {"Are you sure you want to clear the Korvell configuration (Yes/No)?", "", "-> ", kConnected,
          "Delete All Periodic Jobs    ... Ok", "Delete All Monitors         ... Ok",
          "Delete All Actions          ... Ok", "", "Korvell product configuration cleared."},
         0},
    });
    EXPECT_TRUE(ServerMonitors().empty());
    ExpectCases({
        {"learn without monitors",
         {"-learn", "-port", "{port}"},
         "Yes\n",
         {kConnected, "No monitors defined in the Korvell configuration."},
         0},
        {"verify without monitors",
         {"-verify", "-port", "{port}"},
         "",
         {kConnected, "No monitors defined in the Korvell configuration."},
         0},
        {"delete all without monitors",
         {"-delete_all_monitors", "-port", "{port}"},
         "",
         {"No monitors defined in the Korvell configuration."},
         0},
    });
}

TEST_F(ClientTest, MonitorExportImportEnableDelete) {
    MakeTree();
    ASSERT_TRUE(m_server.Start());
    // The order matters: the export writes the file that both imports read. The first import finds
    // Tree on the server and updates it, the second comes after the delete and adds it. The failed
    // export of Nope names the same file and must leave it usable for the import that follows.
    ExpectCases({
        {"add",
         {"-add_monitor", "Tree", "-type", "FIM", "-dir", "{dir}", "-port", "{port}"},
         "",
         {"0 - FIM monitor added."},
         0},
        {"export",
         {"-export_monitor", "Tree", "-xml_file", "{xml}", "-port", "{port}"},
         "",
         {kConnected, "Tree - monitor exported to - " + m_server.File("monitor.xml")},
         0},
        {"export unknown",
         {"-export_monitor", "Nope", "-xml_file", "{xml}", "-port", "{port}"},
         "",
         {"Cannot get monitor - Nope: Invalid monitor name - Nope"},
         1},
        {"import over the same name",
         {"-import_monitor", "{xml}", "-port", "{port}"},
         "",
         {kConnected, "Tree - monitor updated."},
         0},
        {"disable", {"-disable_monitor", "Tree", "-port", "{port}"}, "", {"Tree - monitor disabled."}, 0},
        {"enable", {"-enable_monitor", "Tree", "-port", "{port}"}, "", {"Tree - monitor enabled."}, 0},
        {"enable unknown", {"-enable_monitor", "Nope", "-port", "{port}"}, "", {"Invalid monitor name - Nope"}, 1},
        {"delete", {"-delete_monitor", "Tree", "-port", "{port}"}, "", {"Tree - monitor deleted."}, 0},
        {"delete again", {"-delete_monitor", "Tree", "-port", "{port}"}, "", {"Invalid monitor name - Tree"}, 1},
        {"import as new",
         {"-import_monitor", "{xml}", "-port", "{port}"},
         "",
         {kConnected, "Tree - monitor added."},
         0},
    });
    // An ASSERT, because the cases below expect exactly this monitor on the server.
    ASSERT_EQ(ServerMonitors(), std::vector<std::string>{"Tree"});

    // A bad file is refused before any connection; the server keeps its monitors.
    const std::string bad = m_server.File("bad.xml");
    std::string xml = ReadFile(m_server.File("monitor.xml"));
    ASSERT_NE(xml.find("<fim"), std::string::npos) << xml;
    // The expected line tells how far the import got: loading the file, recognizing its root
    // element, reading a complete monitor, or finding that its kind has no XML form.
    struct BadFile {
        std::string title;
        std::string text;  // "" leaves no file
        std::string line;
    };
    for (const BadFile& b : std::vector<BadFile>{
             {"missing file", "", "Error loading XML file - " + bad},
             {"not XML", "this is <not xml", "Error loading XML file - " + bad},
             {"another root", "<?xml version=\"1.0\"?><Action/>", "Invalid Korvell monitor type - ACTION"},
             {"half a monitor", xml.substr(0, xml.size() / 2), "Error loading XML file - " + bad},
             {"monitor without a name", "<?xml version=\"1.0\"?><fim><flags>1</flags></fim>",
              "Cannot load monitor XML file - " + bad},
             {"a kind without an XML form", "<?xml version=\"1.0\"?><dvr><mode>48</mode></dvr>",
              "Cannot import monitor - " + bad + ": only file integrity monitors have an XML form."},
         }) {
        SCOPED_TRACE(b.title);
        // Clears away the file of the previous turn; removing one that does not exist is no error.
        // Without this, a case with an empty text would find an old file.
        fs::remove(bad);
        if (!b.text.empty()) WriteFile(bad, b.text);
        KorvellCliResult result = Run({"-import_monitor", "{bad}", "-port", "{port}"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.MissingLine({b.line}), "") << result.output;
        EXPECT_FALSE(result.Contains(kConnected)) << result.output;
    }
    EXPECT_EQ(ServerMonitors(), std::vector<std::string>{"Tree"});

    // A kind without an XML form is not exported as an empty success.
    {
        // This monitor is added through a direct connection, as a kind other than a file integrity
        // monitor is needed on the server to test its export.
        auto client = m_server.Connect();
        ASSERT_TRUE(client);
        ZOR_KvlMonitorDrv drivers;
        uint32_t id = 0;
        ASSERT_TRUE(client->AddMonitor("Services", &drivers, &id));
    }
    // The loop above leaves its last file behind. It has to go first, so that the later check for
    // its existence sees only what the export itself wrote.
    fs::remove(bad);
    ExpectCases({
        {"export a kind without an XML form",
         {"-export_monitor", "Services", "-xml_file", "{bad}", "-port", "{port}"},
         "",
         {"Cannot export monitor - Services: only file integrity monitors have an XML form."},
         1},
        {"delete it", {"-delete_monitor", "Services", "-port", "{port}"}, "", {"Services - monitor deleted."}, 0},
    });
    EXPECT_FALSE(fs::exists(bad));

    // The numbers of deleted monitors are not used again: Tree had 0, its import after the delete
    // took 1 and Services took 2, which leaves 3 for Two. Adding or removing a case above shifts
    // this number.
    ExpectCases({
        {"add a second",
         {"-add_monitor", "Two", "-type", "FIM", "-dir", "{dir}", "-port", "{port}"},
         "",
         {"3 - FIM monitor added."},
         0},
        {"delete all",
         {"-delete_all_monitors", "-port", "{port}"},
         "",
         {kConnected, "Tree - monitor deleted.", "Two - monitor deleted."},
         0},
    });
    EXPECT_TRUE(ServerMonitors().empty());
}
