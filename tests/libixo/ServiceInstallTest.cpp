// Service installation against a prepared unit folder and a systemctl
// stand-in that records its argument vectors and answers "is-active" from a
// state file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "ScopedEnv.h"
#include "ScopedTempDir.h"
#include "ZOR_IxoConfig.h"
#include "ZOR_Path.h"
#include "ZOR_ServiceInstall.h"

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stand-in: each call appends one line of its arguments (tab-separated);
// "is-active" prints the state file's word and exits 0 only for "active".
struct FakeSystemctl {
    ScopedTempDir dir;
    std::unique_ptr<ScopedEnv> program, units;
    FakeSystemctl() {
        std::filesystem::create_directories(dir.File("units"));
        std::ofstream(dir.File("systemctl")) << "#!/bin/sh\n"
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
    std::vector<std::string> Calls() const {
        std::vector<std::string> out;
        std::istringstream in(Read(dir.File("calls")));
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && line.back() == '\t') line.pop_back();
            for (char& c : line)
                if (c == '\t') c = ' ';
            out.push_back(line);
        }
        return out;
    }
    void SetState(const char* state) { std::ofstream(dir.File("state")) << state << "\n"; }
    std::string Unit(const char* name) const { return dir.File("units") + "/" + name + ".service"; }
};

TEST(ServiceInstall, RegisterStartStopStatusUnregister) {
    FakeSystemctl fake;
    ASSERT_TRUE(ZOR_ServiceRegister("korvell-test", "/opt/k/bin/korvelld -conf_name korvelld"));
    std::string unit = Read(fake.Unit("korvell-test"));
    EXPECT_NE(std::string::npos, unit.find("ExecStart=/opt/k/bin/korvelld -conf_name korvelld\n"));
    EXPECT_NE(std::string::npos, unit.find("Type=notify\n"));
    EXPECT_NE(std::string::npos, unit.find("WantedBy=multi-user.target"));
    // A second registration changes nothing.
    ASSERT_TRUE(ZOR_ServiceRegister("korvell-test", "/elsewhere"));
    EXPECT_EQ(unit, Read(fake.Unit("korvell-test")));

    uint32_t status = 0;
    ASSERT_TRUE(ZOR_ServiceStatus("korvell-test", &status));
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
    fake.SetState("active");
    ASSERT_TRUE(ZOR_ServiceUnregister("korvell-test"));
    EXPECT_FALSE(std::filesystem::exists(fake.Unit("korvell-test")));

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
    for (const char* bad : {"../etc/passwd", "a b", "x;rm", "", "..", "a/b", "name\n"}) {
        EXPECT_FALSE(ZOR_ServiceRegister(bad, "/bin/true")) << bad;
        uint32_t status = 9;
        EXPECT_FALSE(ZOR_ServiceStatus(bad, &status)) << bad;
    }
    EXPECT_FALSE(ZOR_ServiceRegister("ok-name", "/bin/true\nExecStartPre=/bin/evil"));
    EXPECT_TRUE(ZOR_IsServiceNameValid("korvelld_2.x-y"));
    EXPECT_TRUE(fake.Calls().empty());
    EXPECT_TRUE(std::filesystem::is_empty(fake.dir.File("units")));
}

TEST(ServiceInstall, InstallWritesTheConfigurationAndStartsTheServer) {
    FakeSystemctl fake;
    ScopedTempDir root;
    // A product configuration beside this test program, under a name of its own.
    std::string name = "korvell-install-test-" + std::to_string(getpid());
    {
        ZOR_IxoConfig config(200);
        ASSERT_TRUE(config.Init(name.c_str()));
        ASSERT_TRUE(config.SaveConfig());
    }
    ASSERT_TRUE(ZOR_InstallProduct(root.Path().c_str(), name.c_str(), 9191, 8181));
    ZOR_IxoConfig written(0xFFFFFFFFu);
    ASSERT_TRUE(written.Init(name.c_str()));
    ASSERT_TRUE(written.LoadConfig());
    EXPECT_EQ(root.Path(), written.GetRootDir());
    EXPECT_EQ(9191, written.GetControlPort());
    EXPECT_EQ(8181, written.GetWebAccessPort());
    EXPECT_NE(std::string::npos, Read(fake.Unit("korvelld")).find("ExecStart=" + ZOR_GetProgramFolder() + "/korvelld -conf_name " + name));
    std::vector<std::string> calls = fake.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("daemon-reload", calls.front());
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "start korvelld.service"));

    ASSERT_TRUE(ZOR_UninstallProduct(root.Path().c_str(), name.c_str()));
    EXPECT_FALSE(std::filesystem::exists(written.GetConfigFileName()));
    EXPECT_FALSE(std::filesystem::exists(fake.Unit("korvelld")));
}

}  // namespace
