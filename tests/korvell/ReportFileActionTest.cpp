// Report-file actions of a real korvelld, set up and run through the client:
// a CSV report that Python's csv module reads, folders that do not exist, and
// (as root) folders that another user could use to redirect the report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before the caller goes on. Binary mode keeps line breaks as given, and a file already there
    // is replaced. A failed open is not reported here.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code a folder that cannot be opened gives an empty list and no exception, so
    // a wait can poll it. The order of the names is whatever the file system returns.
    for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    return names;
}

// The records of a CSV file as Python's csv module reads them.
std::vector<std::vector<std::string>> ReadWithPythonCsv(const std::string& script, const std::string& csv) {
    // newline='' leaves the line breaks inside quoted fields to the csv module. The script puts
    // 0x1F between fields and 0x1E after each record, so commas, quotes and line breaks in a name
    // cannot be mistaken for the structure of the output.
    WriteFile(script,
              "import csv, sys\n"
              "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
              "    for row in csv.reader(f):\n"
              "        sys.stdout.write('\\x1f'.join(row) + '\\x1e')\n");
    std::vector<std::vector<std::string>> records;
    FILE* pipe = popen(("python3 '" + script + "' '" + csv + "'").c_str(), "r");
    if (!pipe) return records;
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    // A script that fails gives no records at all, even after partial output, so the size check of
    // the caller fails.
    if (pclose(pipe) != 0) return records;
    // 0x1E ends each record and does not merely separate them, so nothing is left to read after
    // the last one.
    for (size_t start = 0, end; (end = out.find('\x1e', start)) != std::string::npos; start = end + 1) {
        std::string row = out.substr(start, end - start);
        std::vector<std::string> fields;
        // Empty fields are kept: "a\x1f\x1fb" gives "a", "" and "b". The last field has no
        // separator after it and ends the loop.
        for (size_t from = 0;;) {
            size_t sep = row.find('\x1f', from);
            fields.push_back(row.substr(from, sep == std::string::npos ? std::string::npos : sep - from));
            if (sep == std::string::npos) break;
            from = sep + 1;
        }
        // The csv module reads a blank line as a record without fields, but the split above makes
        // one empty field of it. An empty row is therefore stored as no fields.
        records.push_back(row.empty() ? std::vector<std::string>{} : fields);
    }
    return records;
}

class ReportFileActionTest : public ::testing::Test {
protected:
    // The tree and its first file exist before the monitor is learned, so lib.so belongs to the
    // learned state and only what a test writes later counts as new.
    void SetUp() override {
        ASSERT_TRUE(server.Prepared());
        ASSERT_TRUE(client.Prepare());
        fs::create_directories(Tree());
        WriteFile(Tree() + "/lib.so", "library");
        ASSERT_TRUE(server.Start()) << server.Log();
        ASSERT_EQ(Cli({"-add_monitor", "Tree", "-type", "FIM", "-dir", Tree()}).exitCode, 0);
        ASSERT_EQ(client.Run({"-learn", "Tree"}, "YES\n").exitCode, 0);
    }

    std::string Tree() const { return server.File("tree"); }

    KorvellCliResult Cli(const std::vector<std::string>& args) { return client.Run(args); }
    KorvellCliResult AddAction(const std::string& type, const std::string& value) {
        return Cli({"-add_action", "-type", type, "-value", value});
    }
    // Changes in the tree do not make the client's exit code nonzero. Reports may appear after the
    // client returns, so the tests wait for their files or log lines afterwards.
    void Verify() {
        KorvellCliResult verify = client.Run({"-verify", "Tree"}, std::nullopt);
        EXPECT_EQ(verify.exitCode, 0) << verify.output;
    }

    KorvelldProcess server;
    // Holds the address of server, so it has to stay declared after it: members are built in this
    // order and destroyed in reverse.
    KorvellClientSandbox client{&server};
};

}  // namespace

TEST_F(ReportFileActionTest, ACsvReportReadsInPythonsCsvModule) {
    const std::string out = server.File("csv");
    fs::create_directories(out);
    ASSERT_EQ(AddAction("REPORT-CSV", out).exitCode, 0);
    // Each name holds one character with a meaning in CSV: the field separator, the quote and the
    // line break.
    const std::vector<std::string> names = {"comma,name.so", "quote\"name.so", "line\nbreak.so"};
    for (const std::string& name : names) WriteFile(Tree() + "/" + name, "new");
    Verify();
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return Entries(out).size() == 1; }, 10000)) << server.Log();
    auto records = ReadWithPythonCsv(server.File("read_csv.py"), out + "/" + Entries(out)[0]);
    // Stops the test before records[4] is read from a shorter list.
    ASSERT_GE(records.size(), 5u);
    EXPECT_EQ(records[0], std::vector<std::string>{"Korvell Report"});
    EXPECT_EQ(records[4], (std::vector<std::string>{"Test Name", "Manual System Test"}));
    // Keeps the records whose first field is the monitor's name, which leaves out the heading
    // records above them.
    std::vector<std::vector<std::string>> changes;
    for (const auto& r : records)
        if (r.size() > 1 && r[0] == "Tree") changes.push_back(r);
    // One record of three fields per new file, its name whole (byte order of the names).
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0], (std::vector<std::string>{"Tree", "Unexpected File Detected", Tree() + "/comma,name.so"}));
    EXPECT_EQ(changes[1], (std::vector<std::string>{"Tree", "Unexpected File Detected", Tree() + "/line\nbreak.so"}));
    EXPECT_EQ(changes[2], (std::vector<std::string>{"Tree", "Unexpected File Detected", Tree() + "/quote\"name.so"}));
}

TEST_F(ReportFileActionTest, AFolderThatDoesNotExistIsRefusedAtSetUpAndLoggedWhenItRuns) {
    const std::string missing = server.File("missing");
    // The first value names a folder by its final slash, the second a file inside that folder.
    // Both have to be refused because of the same missing folder.
    for (const std::string& value : {missing + "/", missing + "/report.txt"}) {
        KorvellCliResult added = AddAction("REPORT-TEXT", value);
        EXPECT_NE(added.exitCode, 0) << value << "\n" << added.output;
        EXPECT_TRUE(added.Contains("Cannot add action.")) << added.output;
    }
    EXPECT_TRUE(Contains(server.Log(), "Report folder does not exist - " + missing + "/")) << server.Log();
    // The line break is part of the match: without it, the message for the first value, which has
    // a slash after the folder, would satisfy this check too.
    EXPECT_TRUE(Contains(server.Log(), "Report folder does not exist - " + missing + "\n")) << server.Log();
    // Neither refused action may have been stored.
    EXPECT_TRUE(Contains(Cli({"-actions"}).output, "No actions defined")) << Cli({"-actions"}).output;

    // A folder that goes after the set-up, named with its "/" or without: the
    // run says so and writes no file in its place.
    const std::string gone = server.File("gone"), bare = server.File("bare");
    fs::create_directories(gone);
    fs::create_directories(bare);
    ASSERT_EQ(AddAction("REPORT-TEXT", gone + "/").exitCode, 0);
    ASSERT_EQ(AddAction("REPORT-CSV", bare).exitCode, 0);
    // Both folders existed when their actions were added, so those were accepted. Removing them
    // before the verify moves the failure to the run.
    fs::remove(gone);
    fs::remove(bare);
    WriteFile(Tree() + "/new.so", "new");
    Verify();
    for (const std::string& folder : {gone + "/", bare}) {
        // The message repeats the folder just as the action was given it, with its slash or
        // without.
        const std::string line = "ZOR_KvlActionCtrl::DoExecuteActionReportFile: the folder " + folder +
                                 " does not exist";
        ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return Contains(server.Log(), line); }, 10000)) << server.Log();
    }
    // Checked only after both log lines have appeared, when both actions have been tried. Neither
    // a folder nor a file may have taken the old name.
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_FALSE(fs::exists(bare));
}

TEST_F(ReportFileActionTest, RootWritesNoReportIntoAFolderOthersControl) {
    if (geteuid() != 0) GTEST_SKIP() << "runs as root only: it gives folders to other users";
    const std::string base = server.File("out");
    const std::string safe = base + "/safe";
    const std::string target = base + "/target";
    // The folders nobodys and opens come into being as parents of their sub folders.
    for (const std::string& dir :
         {safe, target, base + "/nobody", base + "/open", base + "/sticky", base + "/nobodys/sub", base + "/opens/sub"})
        fs::create_directories(dir);
    fs::create_directory_symlink(target, base + "/link");
    // This link leads back to base, so up/target reaches the target folder through a link in the
    // middle of the path, while base/link is itself the last part.
    fs::create_directory_symlink(base, base + "/up");
    ASSERT_EQ(chown((base + "/nobody").c_str(), 65534, 65534), 0);
    // Only the parent changes owner and sub stays with root, so the refusal has to come from a
    // check of the parents as well.
    ASSERT_EQ(chown((base + "/nobodys").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod((base + "/open").c_str(), 0777), 0);
    // The mode is set by chmod because the umask would limit the mode of a newly created folder.
    ASSERT_EQ(chmod((base + "/opens").c_str(), 0777), 0);
    ASSERT_EQ(chmod((base + "/sticky").c_str(), 01777), 0);  // as /var/tmp
    // The reason names the part of the path that is refused, not the whole value: up/target/ fails
    // at up, nobodys/sub at nobodys, and open/r.txt at open, the folder of the file.
    struct Case {
        std::string value;
        std::string reason;
    } cases[] = {
        {base + "/link", "the folder " + base + "/link is a symbolic link"},
        {base + "/up/target/", "the folder " + base + "/up is a symbolic link"},
        {base + "/nobody", "the folder " + base + "/nobody is owned by another user"},
        {base + "/nobodys/sub", "the folder " + base + "/nobodys is owned by another user"},
        {base + "/open/r.txt", "the folder " + base + "/open may be written by other users"},
        {base + "/opens/sub", "the folder " + base + "/opens may be written by other users"},
        {base + "/sticky", "the folder " + base + "/sticky may be written by other users"},
    };
    // Unlike a missing folder, these are accepted at set-up; the refusal comes when the action
    // runs.
    for (const Case& c : cases) ASSERT_EQ(AddAction("REPORT-TEXT", c.value).exitCode, 0) << c.value;
    ASSERT_EQ(AddAction("REPORT-TEXT", safe).exitCode, 0);
    WriteFile(Tree() + "/new.so", "new");
    Verify();
    // The safe folder's action runs last.
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return Entries(safe).size() == 1; }, 30000)) << server.Log();
    // Read once the report in the safe folder exists, so the refusals of the earlier actions are
    // already in the log.
    const std::string log = server.Log();
    for (const Case& c : cases)
        EXPECT_TRUE(Contains(log, "DoExecuteActionReportFile: the action could not run: " + c.reason)) << c.reason;
    // The target folder stands for both link cases, since a report written through either link
    // would land there.
    for (const std::string& dir :
         {target, base + "/nobody", base + "/nobodys/sub", base + "/open", base + "/opens/sub", base + "/sticky"})
        EXPECT_TRUE(Entries(dir).empty()) << dir;
}
