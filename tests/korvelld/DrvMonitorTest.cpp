/*
 * Checks how kernel drivers and system services are read from an imitation host tree, stored and
 * compared. Some tests learn a baseline through the harness, edit files below the host's proc, etc
 * or lib, then verify and compare the reported changes, order included. The learn has to come
 * before the edits, since verify compares the host with what was learned. Others build driver
 * lists in memory and call Verify, Serialize or Deserialize directly, which gives them control
 * over single fields, flags and stored records.
 */
#include <gtest/gtest.h>
#include "harnesses/MonitorTaskScenarios.h"
#include "hostroot/MonitorKindHosts.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "monitors/services/ZOR_KvlDrvList.h"

namespace {

class DrvMonitorTest : public HostMonitorTaskTest {
protected:
    void SetUp() override {
        PrepareMonitor(&drivers, 2, "Kernel Drivers");
        drivers.SetMode(11);
        PrepareMonitor(&services, 3, "System Services");
        services.SetMode(48);
        // The expected changes rest on what this writes. The modules libcrc32c and nf_tables and
        // the services cron, old and ssh are part of the baseline, while fuse and web.service are
        // not and so show up as unexpected.
        PrepareDrvHost(host);
    }
    ZOR_KvlMonitorDrv drivers;
    ZOR_KvlMonitorDrv services;
};

}  // namespace

TEST_F(DrvMonitorTest, ReportsLoadedUnloadedAndBootStartedModules) {
    ASSERT_EQ(harness.Learn(&drivers).status, 1u);
    // The new text replaces the whole list. nf_tables is still named as a user of libcrc32c but
    // has no line of its own, so it counts as missing.
    host.Write("proc/modules",
               "fuse 139264 3 - Live 0x0000000000000000\n"
               "libcrc32c 16384 1 nf_tables, Live 0x0000000000000000\n");
    // Listing a module for loading at boot moves its start type from 3 to 1.
    host.Write("etc/modules-load.d/crc.conf", "libcrc32c\n");
    TaskRun verify = harness.Verify(&drivers);
    ASSERT_EQ(verify.status, 1u);
    // Each entry holds change type, description, old value, new value and name. Learned entries
    // that changed or went missing come first, unexpected ones last.
    std::vector<ChangeText> expected = {
        {2, "Kernel Driver Start Type Changed", "3", "1", "libcrc32c"},
        {1024, "Kernel Driver is Missing", "", "", "nf_tables"},
        {1, "Unexpected Kernel Driver Detected", "", "", "fuse"},
    };
    EXPECT_EQ(verify.changes, expected);
}

TEST_F(DrvMonitorTest, ModuleDependenciesAreWhatEachModuleNeeds) {
    ASSERT_EQ(harness.Learn(&drivers).status, 1u);
    // fuse is loaded and uses libcrc32c: only the module whose own needs changed is reported.
    host.Write("proc/modules",
               "fuse 139264 3 - Live 0x0000000000000000\n"
               "nf_tables 286720 1 nft_compat, Live 0x0000000000000000\n"
               "libcrc32c 16384 2 nf_tables,fuse, Live 0x0000000000000000\n");
    // Each line gives a module and, after the colon, the modules it needs. nf_tables now needs
    // libcrc32c and nfnetlink, which differs from the baseline. libcrc32c needs none and stays
    // silent although fuse has joined its users, and fuse has no learned record to compare its
    // needs with.
    host.Write("lib/modules/6.1.0-test/modules.dep",
               "kernel/net/nf_tables.ko: kernel/lib/libcrc32c.ko kernel/lib/nfnetlink.ko\nkernel/lib/libcrc32c.ko:\n"
               "kernel/fs/fuse.ko: kernel/lib/libcrc32c.ko\n");
    TaskRun verify = harness.Verify(&drivers);
    ASSERT_EQ(verify.status, 1u);
    std::vector<ChangeText> expected = {
        {2, "Kernel Driver Dependencies Changed", "", "", "nf_tables"},
        {1, "Unexpected Kernel Driver Detected", "", "", "fuse"},
    };
    EXPECT_EQ(verify.changes, expected);
}

TEST_F(DrvMonitorTest, DriversLearnedWithTheUsersOfAModuleCompareNoDependencies) {
    // A state learned before holds the "used by" column and no mark.
    struct Case {
        bool marked;
        std::vector<std::string> descriptions;
    } cases[] = {{false, {}}, {true, {"Kernel Driver Dependencies Changed"}}};
    for (const auto& c : cases) {
        ZOR_ConfigObj stored("DrvList");
        ZOR_ConfigObj* record = stored.AddConfigObj("libcrc32c");
        ASSERT_TRUE(record);
        record->AddField("Id", 0u);
        record->AddField("Name", "libcrc32c");
        record->AddField("Type", 1u);
        record->AddField("State", 4u);
        // The mark is the one difference between the two cases. With it the stored dependencies
        // are compared; without it they are passed over.
        if (c.marked) record->AddField("OwnDependencies", 1u);
        ZOR_ConfigObj* deps = record->AddConfigObj("Dependencies");
        ASSERT_TRUE(deps);
        // The current list below gets no dependencies, so the two sides differ in both cases and
        // silence can't come from equal lists.
        deps->AddField("nf_tables", "");
        ZOR_KvlDrvList learned, now;
        ASSERT_TRUE(learned.Deserialize(&stored));
        ZOR_KvlDrv* d = nullptr;
        ASSERT_TRUE(now.AddDrv("libcrc32c", "", 1, 4, &d));
        // With every flag bit set, an empty result in the unmarked case comes from the absent mark
        // and not from a check switched off.
        drivers.SetMonitorFlags(0xFFFFFFFF);
        ZOR_KvlReport report;
        ASSERT_TRUE(learned.Verify(&now, &drivers, nullptr, 0, &report, nullptr));
        EXPECT_EQ(ChangeDescriptions(&report), c.descriptions) << "marked " << c.marked;
    }
}

TEST_F(DrvMonitorTest, ReportsEnabledMaskedChangedAddedAndRemovedServices) {
    ASSERT_EQ(harness.Learn(&services).status, 1u);
    // The link in a wants directory enables the service: start type 3 becomes 2.
    host.Link("etc/systemd/system/multi-user.target.wants/ssh.service", "/lib/systemd/system/ssh.service");
    // A unit linked to /dev/null is masked, which gives start type 4.
    host.Link("etc/systemd/system/cron.service", "/dev/null");
    // This one rewrite yields three changes, for the command line, the user and the dependencies.
    // With the link above, ssh.service is reported four times. The old start name is root, the
    // account systemd uses when a unit names no user.
    host.Write("lib/systemd/system/ssh.service",
               "[Unit]\nDescription=OpenBSD Secure Shell server\nWants=network.target\nRequires=local-fs.target\n"
               "[Service]\nExecStart=/usr/sbin/sshd -D -p 2222\nUser=sshd\n");
    host.Remove("lib/systemd/system/old.service");
    host.Write("etc/systemd/system/web.service", "[Unit]\nDescription=Web\n[Service]\nExecStart=/srv/web\n");
    TaskRun verify = harness.Verify(&services);
    ASSERT_EQ(verify.status, 1u);
    std::vector<ChangeText> expected = {
        {2, "System Service Start Type Changed", "3", "4", "cron.service"},
        {1024, "System Service is Missing", "", "", "old.service"},
        {2, "System Service Start Type Changed", "3", "2", "ssh.service"},
        {2, "System Service Binary Path Changed", "/usr/sbin/sshd -D", "/usr/sbin/sshd -D -p 2222", "ssh.service"},
        {2, "System Service Start Name Changed", "root", "sshd", "ssh.service"},
        {2, "System Service Dependencies Changed", "", "", "ssh.service"},
        {1, "Unexpected System Service Detected", "", "", "web.service"},
    };
    EXPECT_EQ(verify.changes, expected);
}

TEST_F(DrvMonitorTest, FlagsOnlySelectChecksAndStateChangesAreType2) {
    ZOR_KvlDrvList learned, current;
    ZOR_KvlDrv* d = nullptr;
    ASSERT_TRUE(learned.AddDrv("svc", "Service", 16, 1, &d));
    // AddDrv hands back a pointer to the entry in the list, so fields set through it are what
    // Verify sees. The two lists end up differing in display name, state and start type.
    d->StartType = 3;
    ASSERT_TRUE(current.AddDrv("svc", "Renamed", 16, 4, &d));
    d->StartType = 2;
    // Bit 64 selects the state check and bit 128 the start type check. 0xFFFFFFBF is every bit but
    // 64, so the state change drops out and the other two differences remain.
    struct Case {
        uint32_t flags;
        std::vector<std::string> descriptions;
    } cases[] = {
        {0, {}},
        {64, {"System Service State Changed"}},
        {128, {"System Service Start Type Changed"}},
        {0xFFFFFFBF, {"System Service Start Type Changed", "System Service Display Name Changed"}},
    };
    // Verify takes the current list by a non-const pointer, so each case gets a fresh copy, made
    // by writing the list out and reading it back.
    for (const auto& c : cases) {
        ZOR_ConfigObj copy("DrvList");
        ASSERT_TRUE(current.Serialize(&copy));
        ZOR_KvlDrvList now;
        ASSERT_TRUE(now.Deserialize(&copy));
        services.SetMonitorFlags(c.flags);
        ZOR_KvlReport report;
        ASSERT_TRUE(learned.Verify(&now, &services, nullptr, 0, &report, nullptr));
        for (tagKVL_CHANGE* ch = report.GetChangeList()->first; ch; ch = ch->next) EXPECT_EQ(ch->ChangeType, 2u);
        EXPECT_EQ(ChangeDescriptions(&report), c.descriptions) << "flags " << c.flags;
    }
}

TEST_F(DrvMonitorTest, SerialisedFormWritesNoneAsNAAndDependenciesOnlyWhenPresent) {
    ZOR_KvlDrvList list;
    ZOR_KvlDrv* d = nullptr;
    ASSERT_TRUE(list.AddDrv("plain", "", 1, 4, &d));
    ASSERT_TRUE(list.AddDrv("deps", "Deps", 1, 4, &d));
    d->Dependencies.AddField("libcrc32c", "");
    ZOR_ConfigObj obj("DrvList");
    ASSERT_TRUE(list.Serialize(&obj));
    ZOR_ConfigObj* plain = nullptr;
    ASSERT_TRUE(obj.GetField("plain", &plain));
    // An empty text is stored as "NA" and comes back as an empty string, as the DisplayName check
    // below shows.
    EXPECT_STREQ(plain->GetField("DisplayName"), "NA");
    EXPECT_STREQ(plain->GetField("BinaryPath"), "NA");
    EXPECT_FALSE(plain->IsFieldExists("Dependencies"));
    ZOR_KvlDrvList back;
    ASSERT_TRUE(back.Deserialize(&obj));
    ASSERT_TRUE(back.GetDrv("deps", &d));
    // Ids count from 0 in the order of adding: "plain" has 0 and "deps" 1, so the next free id
    // after reading back is 2.
    EXPECT_EQ(d->Id, 1u);
    EXPECT_EQ(d->Dependencies.GetFieldCount(), 1u);
    ASSERT_TRUE(back.GetDrv("plain", &d));
    EXPECT_EQ(d->DisplayName, "");
    // The start type was never set, and that unset value must survive storing rather than turn
    // into 0, which would look like a real type.
    EXPECT_EQ(d->StartType, ZOR_INVALID_ID);
    EXPECT_EQ(back.GetNextId(), 2u);
}

TEST_F(DrvMonitorTest, DescriptionCountsAndKinds) {
    host.Write("proc/modules", "fuse 139264 3 - Live 0x0000000000000000\n");
    EXPECT_EQ(harness.Learn(&drivers).description, "1 Kernel Driver");
    // With the unit directory gone the learn still gives a description, and a count of zero takes
    // the plural, unlike the single driver above.
    host.Remove("lib/systemd");
    EXPECT_EQ(harness.Learn(&services).description, "0 System Services");
}
