/*
 * Tests the monitor for network protocols, from the proc/net/protocols table of a prepared host
 * root to the reported changes. Most tests learn the table, write another one and verify with the
 * same monitor, so the reported changes are the difference between the two tables. One test
 * compares two protocol lists directly and sets their fields by hand. The tests that drive a task
 * themselves have to start it, wait for its end and then complete it, in that order.
 */
#include <gtest/gtest.h>
#include "harnesses/MonitorTaskScenarios.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/MonitorKindHosts.h"
#include "model/ZOR_KvlMonitorPrt.h"
#include "monitors/protocols/ZOR_KvlProtocolList.h"
#include "monitors/protocols/ZOR_KvlTaskPrt.h"

namespace {

// Each test starts with a new monitor and a host whose table lists four protocols: TCP, UDP, UNIX
// and PACKET.
class PrtMonitorTest : public HostMonitorTaskTest {
protected:
    void SetUp() override {
        PrepareMonitor(&monitor, 4, "Network Protocols");
        PreparePrtHost(host);
    }
    ZOR_KvlMonitorPrt monitor;
};

}  // namespace

TEST_F(PrtMonitorTest, ReportsAddedChangedAndMissingProtocols) {
    ASSERT_EQ(harness.Learn(&monitor).status, 1u);
    // Each letter of a row is one bit, the first being the lowest. UDP's row now begins with n, so
    // its flags fall by 1, from 118647 to 118646. TCP and PACKET stay as learned, UNIX is left
    // out, and SCTP is new and listed twice.
    host.Write("proc/net/protocols", std::string(kPrtHeader) + PrtRow("TCP", "yyyyyyyyyyyynyyyyy") +
                                         PrtRow("UDP", "nyynyyynyyyynnyyyn") + PrtRow("SCTP", "yynnnnnnnnnnnnnnnn") +
                                         PrtRow("SCTP", "nnnnnnnnnnnnnnnnnn") + PrtRow("PACKET", "nnnnnnnnnnnnnnnnnn"));
    TaskRun verify = harness.Verify(&monitor);
    ASSERT_EQ(verify.status, 1u);
    // The order is part of the check: the learned protocols come first, as changed or missing,
    // then what is left over in the current table. The leading number is the monitor flag that
    // switches the check on.
    std::vector<ChangeText> expected = {
        {2, "Network Protocol Service Flags Changed", "118647", "118646", "UDP"},
        {1024, "Network Protocol is Missing", "", "", "UNIX"},
        {1, "Unexpected Network Protocol Detected", "", "", "SCTP"},  // the first row of a name counts
    };
    EXPECT_EQ(verify.changes, expected);
}

// The socket type is the same on both sides and must not be reported. Version and address family
// differ, and the version comes first in the report.
TEST_F(PrtMonitorTest, FamilyAndTypeChangesAreFieldChanges) {
    ZOR_KvlProtocolList learned, current;
    ZOR_KvlProtocol* p = nullptr;
    ASSERT_TRUE(learned.AddProtocol("X", &p));
    p->AddressFamily = 2;
    p->SocketType = 1;
    p->Version = 2;
    ASSERT_TRUE(current.AddProtocol("X", &p));
    p->AddressFamily = 10;
    p->SocketType = 1;
    p->Version = 3;
    ZOR_KvlReport report;
    // The list that is called holds the expected values and its argument the actual ones, hence 2
    // expected and 10 found for the address family.
    ASSERT_TRUE(learned.Verify(&current, &monitor, nullptr, 0, &report, nullptr));
    ASSERT_EQ(report.GetChangeCount(), 2u);
    EXPECT_STREQ(report.GetChangeList()->first->Description, "Network Protocol Version Changed");
    EXPECT_STREQ(report.GetChangeList()->first->next->Description, "Network Protocol Address Family Changed");
    EXPECT_STREQ(report.GetChangeList()->first->next->ExpectedValue, "2");
    EXPECT_STREQ(report.GetChangeList()->first->next->ActualValue, "10");
    EXPECT_EQ(current.Count(), 0u);  // the match was taken out
}

TEST_F(PrtMonitorTest, MonitorFlagsSelectTheChecks) {
    ASSERT_EQ(harness.Learn(&monitor).status, 1u);
    // This one table holds a case for each check: TCP has lost its first flag, UNIX is missing and
    // NEW is unexpected.
    host.Write("proc/net/protocols", std::string(kPrtHeader) + PrtRow("TCP", "nyyyyyyyyyyynyyyyy") +
                                         PrtRow("UDP", "yyynyyynyyyynnyyyn") + PrtRow("NEW", "nnnnnnnnnnnnnnnnnn") +
                                         PrtRow("PACKET", "nnnnnnnnnnnnnnnnnn"));
    struct Case {
        uint32_t flags;
        std::vector<std::string> descriptions;
    } cases[] = {
        {0, {}},
        {1, {"Unexpected Network Protocol Detected"}},
        {2, {"Network Protocol Service Flags Changed"}},
        {1024, {"Network Protocol is Missing"}},
        {0xFFFFFFFF,
         {"Network Protocol Service Flags Changed", "Network Protocol is Missing",
          "Unexpected Network Protocol Detected"}},
    };
    // The table is learned once for all passes, and only the flags change between them; with flags
    // 0 the same differences report nothing.
    for (const auto& c : cases) {
        monitor.SetMonitorFlags(c.flags);
        EXPECT_EQ(ChangeDescriptions(harness.Verify(&monitor).changes), c.descriptions) << "flags " << c.flags;
    }
}

TEST_F(PrtMonitorTest, OneProtocolIsSingular) {
    host.Write("proc/net/protocols", std::string(kPrtHeader) + PrtRow("TCP", "yyyyyyyyyyyynyyyyy"));
    EXPECT_EQ(harness.Learn(&monitor).description, "1 Network Protocol");
    // A table with only its header still counts as learned, with no protocols, and zero takes the
    // plural.
    host.Write("proc/net/protocols", kPrtHeader);
    EXPECT_EQ(harness.Learn(&monitor).description, "0 Network Protocols");
}

TEST_F(PrtMonitorTest, StartingTwiceIsRefused) {
    auto task = harness.Create(&monitor, KVL_TASK_LEARN);
    ASSERT_TRUE(task && MonitorTaskHarness::Start(task.get()));
    // Capturing begins after the first start, so the message can only come from the second one.
    ReportCapture log;
    EXPECT_EQ(task->StartProcess(), 0);
    EXPECT_TRUE(log.Contains("ZOR_KvlTaskPrt::StartProcess: already running"));
    // The refused call leaves the first run going, so that run is still waited for and completed
    // before the task is destroyed.
    MonitorTaskHarness::WaitForEnd(task.get());
    MonitorTaskHarness::Complete(task.get(), 0);
}

TEST_F(PrtMonitorTest, LearnWritesItsSummaryIntoTheMonitor) {
    auto task = harness.Create(&monitor, KVL_TASK_LEARN);
    ASSERT_TRUE(task && MonitorTaskHarness::Start(task.get()));
    MonitorTaskHarness::WaitForEnd(task.get());
    MonitorTaskHarness::Complete(task.get(), 0);
    // This monitor had no part in the run, so its status text can only come from
    // UpdateMonitorStatus.
    ZOR_KvlMonitorPrt user;
    ASSERT_TRUE(task->UpdateMonitorStatus(&user));
    EXPECT_STREQ(user.GetUpdateStatus(), "4 Network Protocols");
    char status[256];
    EXPECT_TRUE(task->BuildStatusString(status, sizeof status));
    // Searching backwards from position 0 finds the text only at the very start.
    EXPECT_EQ(std::string(status).rfind("Updated ", 0), 0u);
}
