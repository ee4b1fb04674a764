/*
 * Checks how installed-software changes are found, at two levels. Some tests run the monitor's
 * learn and verify tasks against a prepared host whose dpkg status file they rewrite or remove.
 * The others build software lists by hand and call their compare, serialise and delete methods
 * directly. The fixture's monitor serves both: the tasks run on it, and the direct compare takes
 * its flags to decide which differences are reported.
 */
#include <gtest/gtest.h>
#include "harnesses/MonitorTaskScenarios.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/MonitorKindHosts.h"
#include "model/ZOR_KvlMonitorSft.h"
#include "monitors/software/ZOR_KvlSftList.h"

namespace {

class SftMonitorTest : public HostMonitorTaskTest {
protected:
    void SetUp() override {
        PrepareMonitor(&monitor, 6, "Installed Software");
        PrepareSftHost(host);
    }
    ZOR_KvlMonitorSft monitor;
};

}  // namespace

TEST_F(SftMonitorTest, ReportsInstalledUpgradedAndRemovedPackages) {
    ASSERT_EQ(harness.Learn(&monitor).status, 1u);
    // curl keeps its entry, but the state "deinstall ok config-files" counts as not installed, so
    // it is reported missing. zsh yields no change.
    host.Write("var/lib/dpkg/status", SftPackage("bash", "5.2-2") +
                                          SftPackage("curl", "7.88-1", "deinstall ok config-files") +
                                          SftPackage("git", "2.39-1") + SftPackage("zsh", "5.9-4"));
    TaskRun verify = harness.Verify(&monitor);
    ASSERT_EQ(verify.status, 1u);
    // The comparison includes the order of the changes.
    std::vector<ChangeText> expected = {
        {2, "Software Package Display Name Changed", "bash 5.2-1", "bash 5.2-2", "bash"},
        {1024, "Software Package is Missing", "", "", "curl"},
        {1, "Unexpected Software Package Detected", "", "", "git"},
    };
    EXPECT_EQ(verify.changes, expected);
}

TEST_F(SftMonitorTest, UninstallStringChangeAndFlags) {
    ZOR_KvlSftList learned, current;
    ASSERT_TRUE(learned.AddSft("app", "App 1", "remove app", nullptr));
    ASSERT_TRUE(learned.AddSft("gone", "Gone", "remove gone", nullptr));
    ASSERT_TRUE(current.AddSft("app", "App 1", "remove app --purge", nullptr));
    ASSERT_TRUE(current.AddSft("new", "New", "remove new", nullptr));
    struct Case {
        uint32_t flags;
        // Bit 1 lets through unexpected packages and bit 1024 missing ones; the uninstall string
        // change needs a bit outside both, and 256 admits none of the three.
        std::vector<std::string> descriptions;
    } cases[] = {
        {0xFFFFFFFF,
         {"Software Package Uninstall String Changed", "Software Package is Missing",
          "Unexpected Software Package Detected"}},
        {1 | 1024, {"Software Package is Missing", "Unexpected Software Package Detected"}},
        {256, {}},
    };
    for (const auto& c : cases) {
        ZOR_KvlSftList now;
        ZOR_ConfigObj copy("SftList");
        ASSERT_TRUE(current.Serialize(&copy));
        ASSERT_TRUE(now.Deserialize(&copy));
        monitor.SetMonitorFlags(c.flags);
        ZOR_KvlReport report;
        ASSERT_TRUE(learned.Verify(&now, &monitor, nullptr, 0, &report, nullptr));
        EXPECT_EQ(ChangeDescriptions(&report), c.descriptions) << "flags " << c.flags;
        // Only with all flags is the first change the uninstall string one; with 256 there is no
        // first change to read.
        if (c.flags == 0xFFFFFFFF) {
            EXPECT_STREQ(report.GetChangeList()->first->ExpectedValue, "remove app");
            EXPECT_STREQ(report.GetChangeList()->first->ActualValue, "remove app --purge");
        }
    }
}

TEST_F(SftMonitorTest, ListKeepsIdsAcrossItsSerialisedForm) {
    ZOR_KvlSftList list;
    ASSERT_TRUE(list.AddSft("a", "A", "ua", nullptr));
    ASSERT_TRUE(list.AddSft("b", "B", "ub", nullptr));
    ASSERT_TRUE(list.DeleteSft("a"));
    ZOR_ConfigObj obj("SftList");
    ASSERT_TRUE(list.Serialize(&obj));
    ZOR_KvlSftList back;
    ASSERT_TRUE(back.Deserialize(&obj));
    ZOR_KvlSft* b = nullptr;
    ASSERT_TRUE(back.GetSft("b", &b));
    // Deleting "a" does not renumber: "b", added second, keeps id 1, and the next id stays 2
    // although one package is left.
    EXPECT_EQ(b->Id, 1u);
    EXPECT_EQ(b->UninstallString, "ub");
    EXPECT_EQ(back.GetNextId(), 2u);
    ReportCapture log;
    EXPECT_FALSE(back.DeleteSft("a"));
    EXPECT_TRUE(log.Contains("ZOR_KvlSftList::DeleteSft: Invalid SFT name - a"));
}

TEST_F(SftMonitorTest, HostWithoutPackageDatabaseLearnsNothing) {
    // A missing database is no failure: the learn succeeds with a count of zero.
    host.Remove("var/lib/dpkg/status");
    TaskRun learn = harness.Learn(&monitor);
    EXPECT_EQ(learn.status, 1u);
    EXPECT_EQ(learn.description, "0 Software Packages");
}
