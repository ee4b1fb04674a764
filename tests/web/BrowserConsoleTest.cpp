// The web console driven by chromium against a real korvelld.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include "browser/BrowserScript.h"
#include "hostroot/ScopedTempDir.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "programs/KorvelldProcess.h"

namespace {

// Three monitors watch the same folder and differ only in name. The script opens the console on
// them, and its exit code is the verdict.
TEST(BrowserConsoleTest, LoginJobsReportsAndHostileNames) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    ScopedTempDir tree;
    std::filesystem::create_directories(tree.File("data"));
    std::ofstream(tree.File("data/a.txt")) << "one";
    std::ofstream(tree.File("data/b.txt")) << "two";
    auto client = server.Connect();
    ASSERT_TRUE(client);
    // Besides a plain name, these hold characters that mean something in HTML, in attributes and
    // in quoted strings: angle brackets, both quotes and an ampersand.
    const std::string names[] = {"Tree", "<img src=x onerror=alert(1)>", "a'b&c\"d"};
    uint32_t treeId = ZOR_INVALID_ID;
    for (const auto& name : names) {
        ZOR_KvlMonitorFim monitor;
        monitor.AddDir(tree.File("data").c_str());
        monitor.SetFileTypesMode(1);
        monitor.SetEnabled(1);
        uint32_t id = ZOR_INVALID_ID;
        ASSERT_TRUE(client->AddMonitor(name.c_str(), &monitor, &id));
        // Only the id of the plainly named monitor is passed on to the script.
        if (name == "Tree") treeId = id;
    }
    std::string shots = std::string(KORVELL_BINARY_DIR) + "/web-tests/screenshots";
    std::filesystem::create_directories(shots);
    // KORVELL_MONITOR_NAMES repeats the names array as JSON, so a change to one needs the same
    // change to the other. The raw string leaves the backslash before the inner quote in place,
    // where JSON needs it.
    auto result = RunBrowserScript(
        "console_scenario.js", {{"KORVELL_WEB_URL", "http://127.0.0.1:" + std::to_string(server.WebPort())},
                                {"KORVELL_TREE", tree.File("data")},
                                {"KORVELL_TREE_ID", std::to_string(treeId)},
                                {"KORVELL_MONITOR_NAMES", R"(["Tree", "<img src=x onerror=alert(1)>", "a'b&c\"d"])"},
                                {"KORVELL_SCREENSHOTS", shots}});
    EXPECT_EQ(result.exitCode, 0) << result.output << server.NewLog();
}

}  // namespace
