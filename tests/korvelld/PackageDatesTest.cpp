// The registry view of the package database: each package key carries the
// date of its own package, so one upgrade is one changed key.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "harnesses/MonitorTaskScenarios.h"
#include "host/ZOR_UninstallView.h"
#include "model/ZOR_KvlMonitorReg.h"

namespace {

constexpr const char* kView = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr time_t kInstalled = 1700000000;

// Only the version of bash varies, so the entries of coreutils and zlib1g stay identical between
// two calls. The version of zlib1g has an epoch, which puts a colon inside the value.
std::string Status(const std::string& bashVersion) {
    std::string text;
    for (const auto& [name, version] : std::vector<std::pair<std::string, std::string>>{
             {"bash", bashVersion}, {"coreutils", "9.1-1"}, {"zlib1g", "1:1.2.13"}})
        text += "Package: " + name + "\nStatus: install ok installed\nMaintainer: Team <t@example.org>\n" +
                "Architecture: amd64\nVersion: " + version + "\n\n";
    return text;
}

class PackageDatesTest : public HostMonitorTaskTest {
protected:
    void SetUp() override {
        // The number 7 must match the one given to StatePath when a test edits the learned state.
        PrepareMonitor(&monitor, 7, "Installed Packages");
        monitor.AddKey(0, kView);
        PrepareDatabase();
    }

    // dpkg writes a package's file list, then the status file.
    void PrepareDatabase() {
        // Every file gets its own time, so a key dated from the status file (+30) can be told from
        // one dated from its list (0, +10 or +20). SetTime comes after the write because writing
        // would set the current time.
        host.Write("var/lib/dpkg/status", Status("5.2-1"));
        Touch("var/lib/dpkg/info/bash.list", kInstalled);
        Touch("var/lib/dpkg/info/coreutils.list", kInstalled + 10);
        // This list carries the architecture in its name and the other two do not, so both forms
        // of file name are covered.
        Touch("var/lib/dpkg/info/zlib1g:amd64.list", kInstalled + 20);
        SetTime("var/lib/dpkg/status", kInstalled + 30);
    }

    void Touch(const std::string& rel, time_t when) {
        host.Write(rel, "/usr\n");
        SetTime(rel, when);
    }
    void SetTime(const std::string& rel, time_t when) {
        timeval times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimes(host.HostPath(rel).c_str(), times), 0) << rel;
    }

    // An upgrade of bash an hour later.
    void UpgradeBash() {
        // The status file moves to +3601 and bash.list to +3600, while the other two lists keep
        // +10 and +20.
        host.Write("var/lib/dpkg/status", Status("5.2-2"));
        Touch("var/lib/dpkg/info/bash.list", kInstalled + 3600);
        SetTime("var/lib/dpkg/status", kInstalled + 3601);
    }

    // Value changes are left out and the reported order is kept, so comparing with a one-element
    // vector also rules out a second dated key.
    static std::vector<std::string> DateChanges(const TaskRun& run) {
        std::vector<std::string> objects;
        for (const auto& c : run.changes)
            if (c.description == "Registry Key Modification Date Changed") objects.push_back(c.object);
        return objects;
    }

    ZOR_KvlMonitorReg monitor;
};

}  // namespace

TEST_F(PackageDatesTest, OneUpgradedPackageIsOneChangedKey) {
    ASSERT_EQ(harness.Learn(&monitor).status, 1u);
    // A verify with nothing altered must be quiet, so that the changes found later can be put down
    // to the upgrade.
    TaskRun same = harness.Verify(&monitor);
    ASSERT_EQ(same.status, 1u);
    EXPECT_TRUE(same.changes.empty());

    UpgradeBash();
    TaskRun verify = harness.Verify(&monitor);
    ASSERT_EQ(verify.status, 1u);
    EXPECT_EQ(DateChanges(verify), std::vector<std::string>{std::string(kView) + "\\bash"});
    EXPECT_EQ(verify.changes.size(), 3u);  // its date, DisplayName and DisplayVersion
}

TEST_F(PackageDatesTest, StateLearnedWithTheStatusDateGivesNoFalseChange) {
    // A state as learned before: every package key with the status file's date,
    // and no mark on the first line.
    for (const char* list : {"bash.list", "coreutils.list", "zlib1g:amd64.list"})
        host.Remove(std::string("var/lib/dpkg/info/") + list);
    ASSERT_EQ(harness.Learn(&monitor).status, 1u);
    const std::string state = harness.StatePath(7);
    std::string text = ReadFile(state);
    size_t lineEnd = text.find('\n');
    ASSERT_NE(lineEnd, std::string::npos);
    std::string first = text.substr(0, lineEnd);
    ASSERT_EQ(first.substr(first.rfind(' ')), " package-dates");
    // The erase starts at the space and stops before the newline, so "x package-dates" becomes "x"
    // and the line break stays.
    text.erase(first.rfind(' '), lineEnd - first.rfind(' '));
    // The temporary stream closes at the end of this statement, so the edited state is on disk
    // before Verify runs.
    std::ofstream(state, std::ios::binary | std::ios::trunc) << text;
    // The lists return with their own dates, all different from the learned +30, yet none may be
    // reported.
    PrepareDatabase();

    TaskRun verify = harness.Verify(&monitor);
    ASSERT_EQ(verify.status, 1u);
    EXPECT_TRUE(verify.changes.empty()) << verify.changes.size();

    UpgradeBash();
    verify = harness.Verify(&monitor);
    ASSERT_EQ(verify.status, 1u);
    // Coreutils and zlib1g must stay out here too, although their dates were learned as +30.
    EXPECT_EQ(DateChanges(verify), std::vector<std::string>{std::string(kView) + "\\bash"});
}

TEST_F(PackageDatesTest, ALearnAndAVerifyReadThePackageDatabaseOnceEach) {
    uint64_t before = ZOR_UninstallView::GetBuildCount();
    ASSERT_EQ(harness.Learn(&monitor).status, 1u);
    EXPECT_EQ(ZOR_UninstallView::GetBuildCount() - before, 1u);

    UpgradeBash();
    // The count is taken again so that the build made by Learn is not charged to Verify.
    before = ZOR_UninstallView::GetBuildCount();
    TaskRun verify = harness.Verify(&monitor);
    ASSERT_EQ(verify.status, 1u);
    EXPECT_EQ(ZOR_UninstallView::GetBuildCount() - before, 1u);
    EXPECT_EQ(DateChanges(verify), std::vector<std::string>{std::string(kView) + "\\bash"});
}
