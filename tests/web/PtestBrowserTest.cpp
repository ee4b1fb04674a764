// The periodic test pages driven by chromium against a real korvelld.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "browser/BrowserScript.h"
#include "model/ZOR_KvlMonitorPrt.h"
#include "programs/KorvelldProcess.h"

namespace {

// Stores three monitors through a connected client, then has ptest_scenario.js drive the pages
// with those names; its exit code decides the test.
TEST(PtestBrowserTest, ATestOfEachScheduleKindShowsItsNextRun) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    auto client = server.Connect();
    ASSERT_TRUE(client);
    // KORVELL_MONITOR_NAMES below repeats these names as JSON, so a change here must be made there
    // too. In that raw string the backslash reaches the script, where JSON reads \" as a plain
    // quote.
    for (const char* name : {"Protocols", "<img src=x onerror=alert(1)>", "a'b&c\"d"}) {
        ZOR_KvlMonitorPrt monitor;
        uint32_t id = ZOR_INVALID_ID;
        ASSERT_TRUE(client->AddMonitor(name, &monitor, &id)) << name;
    }
    std::string shots = std::string(KORVELL_BINARY_DIR) + "/web-tests/screenshots";
    std::filesystem::create_directories(shots);
    auto result = RunBrowserScript(
        "ptest_scenario.js", {{"KORVELL_WEB_URL", "http://127.0.0.1:" + std::to_string(server.WebPort())},
                              {"KORVELL_MONITOR_NAMES", R"(["Protocols", "<img src=x onerror=alert(1)>", "a'b&c\"d"])"},
                              {"KORVELL_SCREENSHOTS", shots}});
    EXPECT_EQ(result.exitCode, 0) << result.output << server.NewLog();
}

}  // namespace
