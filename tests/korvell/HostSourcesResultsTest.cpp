// What the drivers and registry monitors report about a prepared host, through
// a real korvelld and the korvell client: a loaded module changes no other
// module's dependencies, and one upgraded package is one changed package key.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <filesystem>
#include <fstream>
#include <string>
#include "model/ZOR_KvlMonitorDrv.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

namespace {

// Registry path the Packages monitor watches under HKLM. The dpkg packages written by the fixture
// are expected as its subkeys, so an upgraded bash is looked for as this path plus \bash.
constexpr const char* kView = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Searching backwards from position 0 can match only at index 0, so the phrase further along a
// line adds nothing.
size_t LinesStartingWith(const KorvellCliResult& result, const std::string& start) {
    size_t n = 0;
    for (const std::string& line : result.Lines()) n += line.rfind(start, 0) == 0;
    return n;
}

class HostSourcesResultsTest : public ::testing::Test {
protected:
    // The host files are written between Prepare and Start, so the server finds a complete host
    // when it comes up.
    void SetUp() override {
        ASSERT_TRUE(server.Prepared() && cli.Prepare());
        Write("proc/sys/kernel/osrelease", "6.1.0-test\n");
        Write("proc/modules",
              "nf_tables 286720 0 - Live 0x0000000000000000\n"
              "libcrc32c 16384 1 nf_tables, Live 0x0000000000000000\n");
        // fuse is listed here but not in proc/modules, so its dependency on libcrc32c is on disk
        // before it is loaded.
        Write("lib/modules/6.1.0-test/modules.dep",
              "kernel/net/nf_tables.ko: kernel/lib/libcrc32c.ko\nkernel/lib/libcrc32c.ko:\n"
              "kernel/fs/fuse.ko: kernel/lib/libcrc32c.ko\n");
        WriteStatus("5.2-1");
        for (const char* package : {"bash", "coreutils", "zlib1g"})
            Write(std::string("var/lib/dpkg/info/") + package + ".list", "/usr\n", 1700000000);
        SetTime("var/lib/dpkg/status", 1700000100);
        ASSERT_TRUE(server.Start()) << server.Log();
    }

    // A when of 0 keeps the time of the write. The temporary stream closes at the end of its
    // statement, before SetTime, so a late flush cannot replace the time set.
    void Write(const std::string& rel, const std::string& text, time_t when = 0) {
        std::string path = server.HostRoot() + "/" + rel;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        if (when) SetTime(rel, when);
    }
    void SetTime(const std::string& rel, time_t when) {
        timeval times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimes((server.HostRoot() + "/" + rel).c_str(), times), 0) << rel;
    }
    void WriteStatus(const std::string& bashVersion) {
        std::string text;
        for (const char* package : {"bash", "coreutils", "zlib1g"})
            text += std::string("Package: ") + package + "\nStatus: install ok installed\nVersion: " +
                    (package == std::string("bash") ? bashVersion : "1.0") + "\n\n";
        Write("var/lib/dpkg/status", text);
    }

    // Declared before cli, which holds its address, so it is built first and destroyed last.
    KorvelldProcess server;
    KorvellClientSandbox cli{&server};
};

}  // namespace

TEST_F(HostSourcesResultsTest, ALoadedModuleAndAnUpgradedPackageAreReportedOnce) {
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ZOR_KvlMonitorDrv drivers;
    drivers.SetMode(KVL_DRV_MODE_DRIVERS);
    ZOR_KvlMonitorReg packages;
    ASSERT_TRUE(packages.AddKey(KVL_ROOT_HKLM, kView));
    uint32_t id = 0;
    ASSERT_TRUE(client->AddMonitor("Drivers", &drivers, &id));
    ASSERT_TRUE(client->AddMonitor("Packages", &packages, &id));
    for (const char* name : {"Drivers", "Packages"}) {
        ASSERT_EQ(cli.Run({"-learn", name}, "Yes\n").exitCode, 0);
        // Verifying before anything changes proves the baseline is stable, so later differences
        // come from the edits below.
        KorvellCliResult same = cli.Run({"-verify", name});
        EXPECT_EQ(same.MissingLine({"No Changes Detected"}), "") << same.output;
    }

    // fuse is loaded and uses libcrc32c; bash is upgraded.
    Write("proc/modules",
          "fuse 139264 0 - Live 0x0000000000000000\n"
          "nf_tables 286720 0 - Live 0x0000000000000000\n"
          "libcrc32c 16384 2 nf_tables,fuse, Live 0x0000000000000000\n");
    WriteStatus("5.2-2");
    // Only bash.list moves, from 1700000000 to 1700003600; the other two lists keep their time.
    Write("var/lib/dpkg/info/bash.list", "/usr\n", 1700003600);
    // Must follow WriteStatus, which stamps the file with the current time. All packages share
    // this file, yet only one key may be reported as changed.
    SetTime("var/lib/dpkg/status", 1700003700);

    KorvellCliResult modules = cli.Run({"-verify", "Drivers"});
    EXPECT_EQ(LinesStartingWith(modules, "Unexpected Kernel Driver Detected"), 1u) << modules.output;
    // Loading fuse raises libcrc32c's use count from 1 to 2 and adds a user, which must not count
    // as changed dependencies.
    EXPECT_EQ(LinesStartingWith(modules, "Kernel Driver Dependencies Changed"), 0u) << modules.output;
    KorvellCliResult upgrade = cli.Run({"-verify", "Packages"});
    EXPECT_EQ(LinesStartingWith(upgrade, "Registry Key Modification Date Changed"), 1u) << upgrade.output;
    // The count alone would also pass if another package's key were reported.
    EXPECT_TRUE(upgrade.Contains(std::string(kView) + "\\bash")) << upgrade.output;
}
