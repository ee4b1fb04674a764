// What the tests of the monitor task kinds share: a fixture with a prepared
// host root and a task harness, and the scenarios every kind goes through
// the same way (on the real host, a canceled learn, a state file of another
// monitor), with the change descriptions of a report in order.
#pragma once
#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "MonitorTaskHarness.h"
#include "PreparedHostRoot.h"
#include "ReportCapture.h"
#include "ScopedEnv.h"
#include "TestFiles.h"

// The host root is set before the harness is made.
class HostMonitorTaskTest : public ::testing::Test {
protected:
    PreparedHostRoot host;
    MonitorTaskHarness harness;
};

// Id, name and full speed for a monitor of a test.
inline void PrepareMonitor(ZOR_KvlMonitor* monitor, uint32_t id, const char* name) {
    monitor->SetId(id);
    monitor->SetName(name);
    monitor->SetPerfMode(0);
}

inline std::vector<std::string> ChangeDescriptions(const std::vector<ChangeText>& changes) {
    std::vector<std::string> out;
    for (const auto& c : changes) out.push_back(c.description);
    return out;
}

inline std::vector<std::string> ChangeDescriptions(ZOR_KvlReport* report) {
    std::vector<std::string> out;
    for (tagKVL_CHANGE* c = report->GetChangeList()->first; c; c = c->next) out.push_back(c->Description);
    return out;
}

// Learns and verifies twice on the host itself (no host root): no change.
inline void ExpectRealHostLearnsAndVerifiesTwice(MonitorTaskHarness& harness, ZOR_KvlMonitor* monitor) {
    ScopedEnv root("KORVELL_HOST_ROOT", nullptr);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(harness.Learn(monitor).status, 1u);
        TaskRun verify = harness.Verify(monitor);
        EXPECT_EQ(verify.status, 1u);
        EXPECT_TRUE(verify.changes.empty());
    }
}

// Learns, lets grow() give the host many items, then cancels a slow learn
// (50 ms an item) early: status 17 and the learned state file unchanged.
inline void ExpectCanceledLearnKeepsState(MonitorTaskHarness& harness, ZOR_KvlMonitor* monitor,
                                          const std::function<void()>& grow) {
    ASSERT_EQ(harness.Learn(monitor).status, 1u);
    const std::string state = harness.StatePath(monitor->GetId());
    std::string before = ReadFile(state);
    grow();
    monitor->SetPerfMode(2);
    auto task = harness.Create(monitor, KVL_TASK_LEARN);
    ASSERT_TRUE(task && MonitorTaskHarness::Start(task.get()));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    TaskRun run = MonitorTaskHarness::Complete(task.get(), 1);
    EXPECT_EQ(run.status, 17u);
    EXPECT_EQ(ReadFile(state), before);
}

// Learns learned, gives its state file to other and verifies other: refused
// with the message.
inline void ExpectOtherMonitorsStateRefused(MonitorTaskHarness& harness, ZOR_KvlMonitor* learned,
                                            ZOR_KvlMonitor* other, const std::string& message) {
    ASSERT_EQ(harness.Learn(learned).status, 1u);
    std::filesystem::copy_file(harness.StatePath(learned->GetId()), harness.StatePath(other->GetId()));
    ReportCapture log;
    EXPECT_EQ(harness.Verify(other).status, 0u);
    EXPECT_TRUE(log.Contains(message));
}
