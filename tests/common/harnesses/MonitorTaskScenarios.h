// What the tests of the monitor task kinds share: a fixture with a prepared
// host root and a task harness, and the change descriptions of a report in
// order.
#pragma once
#include <gtest/gtest.h>
#include <fstream>
#include <string>
#include <vector>
#include "harnesses/MonitorTaskHarness.h"
#include "hostroot/PreparedHostRoot.h"
#include "hostroot/TestFiles.h"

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
