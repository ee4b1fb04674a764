#include <gtest/gtest.h>
#include "MonitorTaskScenarios.h"
#include "ReportCapture.h"
#include "model/ZOR_KvlMonitorSft.h"
#include "monitors/software/ZOR_KvlSftList.h"

namespace {

std::string Package(const std::string& name, const std::string& version, const std::string& status = "install ok installed") {
    return "Package: " + name + "\nStatus: " + status + "\nMaintainer: Team <team@example.org>\nArchitecture: amd64\n" +
           "Version: " + version + "\nDescription: " + name + "\n more text\n\n";
}

class SftMonitorTest : public HostMonitorTaskTest {
protected:
    void SetUp() override {
        PrepareMonitor(&monitor, 6, "Installed Software");
        host.Write("var/lib/dpkg/status", Package("bash", "5.2-1") + Package("curl", "7.88-1") + Package("zsh", "5.9-4"));
    }
    ZOR_KvlMonitorSft monitor;
};

}  // namespace

TEST_F(SftMonitorTest, LearnsAndVerifiesWithNoChange) {
    TaskRun learn = harness.Learn(&monitor);
    EXPECT_EQ(learn.status, 1u);
    EXPECT_EQ(learn.description, "3 Software Packages");
    TaskRun verify = harness.Verify(&monitor);
    EXPECT_EQ(verify.status, 1u);
    EXPECT_EQ(verify.description, "3 Software Packages");
    EXPECT_TRUE(verify.changes.empty());
}

TEST_F(SftMonitorTest, ReportsInstalledUpgradedAndRemovedPackages) {
    ASSERT_EQ(harness.Learn(&monitor).status, 1u);
    host.Write("var/lib/dpkg/status", Package("bash", "5.2-2") + Package("curl", "7.88-1", "deinstall ok config-files") +
                                          Package("git", "2.39-1") + Package("zsh", "5.9-4"));
    TaskRun verify = harness.Verify(&monitor);
    ASSERT_EQ(verify.status, 1u);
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
        std::vector<std::string> descriptions;
    } cases[] = {
        {0xFFFFFFFF,
         {"Software Package Uninstall String Changed", "Software Package is Missing", "Unexpected Software Package Detected"}},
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
    EXPECT_EQ(b->Id, 1u);
    EXPECT_EQ(b->UninstallString, "ub");
    EXPECT_EQ(back.GetNextId(), 2u);
    ReportCapture log;
    EXPECT_FALSE(back.DeleteSft("a"));
    EXPECT_TRUE(log.Contains("ZOR_KvlSftList::DeleteSft: Invalid SFT name - a"));
}

TEST_F(SftMonitorTest, HostWithoutPackageDatabaseLearnsNothing) {
    host.Remove("var/lib/dpkg/status");
    TaskRun learn = harness.Learn(&monitor);
    EXPECT_EQ(learn.status, 1u);
    EXPECT_EQ(learn.description, "0 Software Packages");
}

TEST_F(SftMonitorTest, StateFileOfAnotherMonitorIsRefused) {
    ZOR_KvlMonitorSft other;
    other.SetId(7);
    ExpectOtherMonitorsStateRefused(harness, &monitor, &other,
                                    "ZOR_KvlTaskSft::DoProcessVerify: monitor ID mismatch: expected 7, actual 6");
}

TEST_F(SftMonitorTest, StoppedLearnKeepsThePreviousState) {
    ExpectCanceledLearnKeepsState(harness, &monitor, [&] {
        std::string many;
        for (int i = 0; i < 100; ++i) many += Package("pkg" + std::to_string(i), "1.0");
        host.Write("var/lib/dpkg/status", many);
    });
}

TEST(SftMonitorRealHost, LearnsAndVerifiesTwiceWithNoChange) {
    MonitorTaskHarness harness;
    ZOR_KvlMonitorSft monitor;
    monitor.SetId(1);
    monitor.SetPerfMode(0);
    ExpectRealHostLearnsAndVerifiesTwice(harness, &monitor);
}
