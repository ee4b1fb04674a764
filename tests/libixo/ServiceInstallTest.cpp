// Service installation against a prepared unit folder and a systemctl
// stand-in that records its argument vectors and answers "is-active" from a
// state file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "hostroot/ScopedEnv.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "os/ZOR_Path.h"
#include "service/ZOR_ServiceInstall.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

// The stand-in: each call appends one line of its arguments (tab-separated);
// "is-active" prints the state file's word and exits 0 only for "active".
struct FakeSystemctl {
    // Declared before the two environment overrides, so it is destroyed after them and the folder
    // outlives the variables that point into it.
    ScopedTempDir dir;
    std::unique_ptr<ScopedEnv> program, units;
    FakeSystemctl() {
        std::filesystem::create_directories(dir.File("units"));
        std::ofstream(dir.File("systemctl"))
            << "#!/bin/sh\n"
               "d=$(dirname \"$0\")\n"
               "printf '%s\\t' \"$@\" >> \"$d/calls\"; echo >> \"$d/calls\"\n"
               "if [ \"$1\" = is-active ]; then s=$(cat \"$d/state\" 2>/dev/null || echo inactive);"
               " echo \"$s\"; [ \"$s\" = active ]; exit $?; fi\n"
               "if [ \"$1\" = start ]; then echo active > \"$d/state\"; fi\n"
               "if [ \"$1\" = stop ]; then echo inactive > \"$d/state\"; fi\n"
               "exit 0\n";
        chmod(dir.File("systemctl").c_str(), 0755);
        program = std::make_unique<ScopedEnv>("KORVELL_SYSTEMCTL", dir.File("systemctl").c_str());
        units = std::make_unique<ScopedEnv>("KORVELL_UNIT_DIR", dir.File("units").c_str());
    }
    // Turns the record into one readable string per call: the arguments "start" and
    // "korvell-test.service" are stored with a tab after each and come back as "start
    // korvell-test.service".
    std::vector<std::string> Calls() const {
        std::vector<std::string> out;
        std::istringstream in(ReadFile(dir.File("calls")));
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && line.back() == '\t') line.pop_back();
            for (char& c : line)
                if (c == '\t') c = ' ';
            out.push_back(line);
        }
        return out;
    }
    // Replaces the state without adding to the recorded calls, so a test can change what
    // "is-active" answers behind the code's back.
    void SetState(const char* state) { std::ofstream(dir.File("state")) << state << "\n"; }
    std::string Unit(const char* name) const { return dir.File("units") + "/" + name + ".service"; }
};

// Walks one service through its whole life and compares the full command list at the end. Adding a
// status query or a start anywhere in this test therefore changes the list expected below.
TEST(ServiceInstall, RegisterStartStopStatusUnregister) {
    FakeSystemctl fake;
    ASSERT_TRUE(ZOR_ServiceRegister("korvell-test", "/opt/k/bin/korvelld"));
    std::string unit = ReadFile(fake.Unit("korvell-test"));
    EXPECT_NE(std::string::npos, unit.find("\nExecStart=/opt/k/bin/korvelld\n"));
    EXPECT_NE(std::string::npos, unit.find("\nDescription=korvell-test\n"));
    EXPECT_NE(std::string::npos, unit.find("Type=notify\n"));
    EXPECT_NE(std::string::npos, unit.find("WantedBy=multi-user.target"));
    // A second registration changes nothing.
    ASSERT_TRUE(ZOR_ServiceRegister("korvell-test", "/elsewhere"));
    // The path "/elsewhere" is not taken over, although the call succeeds: an existing unit keeps
    // its first program.
    EXPECT_EQ(unit, ReadFile(fake.Unit("korvell-test")));

    uint32_t status = 0;
    ASSERT_TRUE(ZOR_ServiceStatus("korvell-test", &status));
    // Status 10 stands for the answer "inactive". Status 11 is expected for "active" and, further
    // down, for "reloading" too.
    EXPECT_EQ(10u, status);
    ASSERT_TRUE(ZOR_ServiceStart("korvell-test"));
    ASSERT_TRUE(ZOR_ServiceStatus("korvell-test", &status));
    EXPECT_EQ(11u, status);
    ASSERT_TRUE(ZOR_ServiceStart("korvell-test"));  // already running: not started again
    fake.SetState("reloading");
    ASSERT_TRUE(ZOR_ServiceStatus("korvell-test", &status));
    EXPECT_EQ(11u, status);
    fake.SetState("active");
    ASSERT_TRUE(ZOR_ServiceStop("korvell-test"));
    ASSERT_TRUE(ZOR_ServiceStop("korvell-test"));  // stopped: nothing sent
    // The stop above left the state at "inactive". It is set back so that unregistering finds a
    // running service and has to stop it.
    fake.SetState("active");
    ASSERT_TRUE(ZOR_ServiceUnregister("korvell-test"));
    EXPECT_FALSE(std::filesystem::exists(fake.Unit("korvell-test")));

    // Traced by call: registering gives the first two lines, and the second registration gives
    // none. Each status query adds one "is-active". Start and stop ask first and send their
    // command only if the answer calls for it, so the repeated start and the repeated stop leave a
    // lone "is-active". Unregistering asks, stops without --no-block, which makes systemctl wait
    // for the stop, then disables and reloads.
    std::vector<std::string> want = {
        "daemon-reload",
        "enable korvell-test.service",
        "is-active korvell-test.service",
        "is-active korvell-test.service",
        "start korvell-test.service",
        "is-active korvell-test.service",
        "is-active korvell-test.service",
        "is-active korvell-test.service",
        "is-active korvell-test.service",
        "stop --no-block korvell-test.service",
        "is-active korvell-test.service",
        "is-active korvell-test.service",
        "stop korvell-test.service",
        "disable korvell-test.service",
        "daemon-reload",
    };
    EXPECT_EQ(want, fake.Calls());
}

TEST(ServiceInstall, NamesMustBePlainUnitNames) {
    FakeSystemctl fake;
    // A name becomes both a file name in the unit folder and a systemctl argument, so separators,
    // blanks, shell characters, the empty name and a trailing newline are refused.
    for (const char* bad : {"../etc/passwd", "a b", "x;rm", "", "..", "a/b", "name\n"}) {
        EXPECT_FALSE(ZOR_ServiceRegister(bad, "/bin/true")) << bad;
        uint32_t status = 9;
        EXPECT_FALSE(ZOR_ServiceStatus(bad, &status)) << bad;
    }
    // The name is valid here. The program text is what fails, since its newline would add a second
    // directive to the unit.
    EXPECT_FALSE(ZOR_ServiceRegister("ok-name", "/bin/true\nExecStartPre=/bin/evil"));
    EXPECT_TRUE(ZOR_IsServiceNameValid("korvelld_2.x-y"));
    // A refusal comes before any side effect: no systemctl call was recorded and, as the next line
    // checks, no unit was written.
    EXPECT_TRUE(fake.Calls().empty());
    EXPECT_TRUE(std::filesystem::is_empty(fake.dir.File("units")));
}

TEST(ServiceInstall, InstallWritesTheConfigurationAndStartsTheServer) {
    FakeSystemctl fake;
    ScopedTempDir root;
    // A product configuration beside this test program, under a name of its own.
    std::string name = "korvell-install-test-" + std::to_string(getpid());
    {
        // The installer gets a configuration that already exists on disk under this name. The
        // process id in the name keeps parallel runs apart.
        ZOR_IxoConfig config(200);
        ASSERT_TRUE(config.Init(name.c_str()));
        ASSERT_TRUE(config.SaveConfig());
    }
    ASSERT_TRUE(ZOR_InstallProduct(root.Path().c_str(), name.c_str(), 9191, 8181));
    // A second object reads the file again, so the values below come from what the installer saved
    // and not from memory.
    ZOR_IxoConfig written(0xFFFFFFFFu);
    ASSERT_TRUE(written.Init(name.c_str()));
    ASSERT_TRUE(written.LoadConfig());
    EXPECT_EQ(root.Path(), written.GetRootDir());
    EXPECT_EQ(9191, written.GetControlPort());
    EXPECT_EQ(8181, written.GetWebAccessPort());
    std::string unit = ReadFile(fake.Unit("korvelld"));
    // The unit is called korvelld whatever the configuration is called, and the configuration name
    // travels in the command line. The expected text is unquoted, so it matches only while the
    // program folder needs no quoting.
    EXPECT_NE(std::string::npos, unit.find("ExecStart=" + ZOR_GetProgramFolder() + "/korvelld -conf_name " + name));
    EXPECT_NE(std::string::npos, unit.find("\nDescription=Korvell Server\n"));
    std::vector<std::string> calls = fake.Calls();
    ASSERT_FALSE(calls.empty());
    // systemd has to re-read its unit files before it can enable or start a new one.
    EXPECT_EQ("daemon-reload", calls.front());
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "start korvelld.service"));

    ASSERT_TRUE(ZOR_UninstallProduct(root.Path().c_str(), name.c_str()));
    EXPECT_FALSE(std::filesystem::exists(written.GetConfigFileName()));
    EXPECT_FALSE(std::filesystem::exists(fake.Unit("korvelld")));
}

// The unit's lines, with the two the installer writes taken out.
std::vector<std::string> FixedLines(const std::string& unit) {
    std::vector<std::string> out;
    std::istringstream in(unit);
    // rfind with position 0 can match only at the start of the line, so it serves as a prefix
    // test.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Description=", 0) != 0 && line.rfind("ExecStart=", 0) != 0) out.push_back(line);
    return out;
}

TEST(ServiceInstall, OneUnitTextWithTheSandbox) {
    std::string shipped = ReadFile(std::string(KORVELL_SOURCE_DIR) + "/dist/korvelld.service");
    std::string unit = ZOR_ServiceUnitText("Korvell Server", {"/usr/local/bin/korvelld", "-conf_name", "korvelld"});
    // The shipped unit file and the generated text must agree byte for byte, so a change to one
    // has to be made in the other.
    EXPECT_EQ(shipped, unit);
    FakeSystemctl fake;
    ASSERT_TRUE(ZOR_ServiceRegister("korvell-test", "/opt/k/bin/korvelld"));
    std::string registered = ReadFile(fake.Unit("korvell-test"));
    EXPECT_EQ(FixedLines(shipped), FixedLines(registered));
    // The newline on both sides makes a whole line match: a longer value or a commented-out
    // directive would not count.
    for (const char* line : {"NoNewPrivileges=yes", "ProtectSystem=full", "StateDirectory=korvell", "UMask=0077"})
        EXPECT_NE(std::string::npos, registered.find(std::string("\n") + line + "\n")) << line;
}

// Plain words stay bare, and a blank, quote, backslash or tab brings double quotes with escapes.
// "%" is doubled everywhere, because systemd expands specifiers. "$" is doubled in arguments but
// not in the program path. A lone ";" is quoted since it would separate two commands, and an empty
// argument is written as "" so that it is not lost.
TEST(ServiceInstall, ExecStartIsQuotedAsSystemdReadsIt) {
    struct Case {
        std::vector<std::string> command;
        const char* execStart;
    };
    const Case cases[] = {
        {{"/opt/k/bin/korvelld", "-conf_name", "korvelld"}, "/opt/k/bin/korvelld -conf_name korvelld"},
        {{"/opt/my korvell/bin/korvelld"}, "\"/opt/my korvell/bin/korvelld\""},
        {{"/opt/k%1/korvelld", "-conf_name", "k%h"}, "/opt/k%%1/korvelld -conf_name k%%h"},
        {{"/opt/k$HOME/korvelld", "$HOME", "${X}"}, "/opt/k$HOME/korvelld $$HOME $${X}"},
        {{"/k", "a b", "it's", "say \"hi\"", "back\\slash", ";", "", "tab\there"},
         "/k \"a b\" \"it's\" \"say \\\"hi\\\"\" \"back\\\\slash\" \";\" \"\" \"tab\\x09here\""},
    };
    for (const Case& c : cases) {
        std::string unit = ZOR_ServiceUnitText("Korvell Server", c.command);
        EXPECT_NE(std::string::npos, unit.find(std::string("\nExecStart=") + c.execStart + "\n")) << c.execStart << "\n"
                                                                                                  << unit;
    }
    // The description has its "%" doubled as well, but its blank needs no quotes.
    EXPECT_NE(std::string::npos, ZOR_ServiceUnitText("50% done", {"/k"}).find("\nDescription=50%% done\n"));
    // Programs systemd does not run, and texts that would end the line.
    for (const char* program :
         {"", "/opt/it's/k", "/opt/\"k\"", "/opt/back\\slash/k", "/opt/k\nExecStartPre=/bin/evil"})
        EXPECT_EQ("", ZOR_ServiceUnitText("Korvell Server", {program})) << program;
    // An empty unit text is how a refusal is returned. A newline is refused even in an argument,
    // whereas the tab above is written as \x09.
    EXPECT_EQ("", ZOR_ServiceUnitText("Korvell Server", {"/k", "a\nb"}));
    EXPECT_EQ("", ZOR_ServiceUnitText("two\nlines", {"/k"}));
}

// systemd itself reads the unit of a program whose folder holds a blank, a
// "%" and a "$": the program it finds is the one installed there.
TEST(ServiceInstall, SystemdRunsAProgramInAFolderWithABlankAndAPercent) {
    FakeSystemctl fake;
    ScopedTempDir tree;
    std::string folder = tree.File("my korvell %1 $x");
    std::filesystem::create_directories(folder);
    std::string program = folder + "/korvelld";
    // A real executable is needed, since the verification looks up the program named by ExecStart.
    // copy_file carries the permissions over.
    std::filesystem::copy_file("/bin/true", program);
    ASSERT_TRUE(ZOR_ServiceRegister("korvell-quoted", program.c_str()));
    std::string unit = fake.Unit("korvell-quoted");
    std::string out;
    // Single quotes protect the unit path from the shell, and 2>&1 brings the diagnostics into the
    // same pipe.
    FILE* pipe = popen(("systemd-analyze verify '" + unit + "' 2>&1").c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    char buf[512];
    // Reads to the end before pclose, so the child can finish writing.
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out << ReadFile(unit);
    // A warning can be printed along with exit status 0, so the output has to be empty too.
    EXPECT_EQ("", out) << ReadFile(unit);
}

}  // namespace
