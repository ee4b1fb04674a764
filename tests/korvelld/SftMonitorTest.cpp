#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "MonitorTaskHarness.h"
#include "PreparedHostRoot.h"
#include "ReportCapture.h"
#include "ZOR_KvlMonitorSft.h"
#include "ZOR_KvlSftList.h"

namespace {

std::string Package(const std::string& name, const std::string& version, const std::string& status = "install ok installed") {
    return "Package: " + name + "\nStatus: " + status + "\nMaintainer: Team <team@example.org>\nArchitecture: amd64\n" +
           "Version: " + version + "\nDescription: " + name + "\n more text\n\n";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SftMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        monitor.SetId(6);
        monitor.SetName("Installed Software");
        monitor.SetPerfMode(0);
        host.Write("var/lib/dpkg/status", Package("bash", "5.2-1") + Package("curl", "7.88-1") + Package("zsh", "5.9-4"));
    }
    PreparedHostRoot host;
    MonitorTaskHarness harness;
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
        std::vector<std::string> got;
        for (tagKVL_CHANGE* ch = report.GetChangeList()->first; ch; ch = ch->next) got.push_back(ch->Description);
        EXPECT_EQ(got, c.descriptions) << "flags " << c.flags;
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
    ASSERT_EQ(harness.Learn(&monitor).status, 1u);
    std::filesystem::copy_file(harness.StatePath(6), harness.StatePath(7));
    ZOR_KvlMonitorSft other;
    other.SetId(7);
    ReportCapture log;
    EXPECT_EQ(harness.Verify(&other).status, 0u);
    EXPECT_TRUE(log.Contains("ZOR_KvlTaskSft::DoProcessVerify: monitor ID mismatch: expected 7, actual 6"));
}

TEST_F(SftMonitorTest, StoppedLearnKeepsThePreviousState) {
    ASSERT_EQ(harness.Learn(&monitor).status, 1u);
    std::string before = ReadAll(harness.StatePath(6));
    std::string many;
    for (int i = 0; i < 100; ++i) many += Package("pkg" + std::to_string(i), "1.0");
    host.Write("var/lib/dpkg/status", many);
    monitor.SetPerfMode(2);
    auto task = harness.Create(&monitor, KVL_TASK_LEARN);
    ASSERT_TRUE(task && MonitorTaskHarness::Start(task.get()));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    TaskRun run = MonitorTaskHarness::Complete(task.get(), 1);
    EXPECT_EQ(run.status, 17u);
    EXPECT_EQ(ReadAll(harness.StatePath(6)), before);
}

TEST(SftMonitorRealHost, LearnsAndVerifiesTwiceWithNoChange) {
    ScopedEnv root("KORVELL_HOST_ROOT", nullptr);
    MonitorTaskHarness harness;
    ZOR_KvlMonitorSft monitor;
    monitor.SetId(1);
    monitor.SetPerfMode(0);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(harness.Learn(&monitor).status, 1u);
        TaskRun verify = harness.Verify(&monitor);
        EXPECT_EQ(verify.status, 1u);
        EXPECT_TRUE(verify.changes.empty());
    }
}
