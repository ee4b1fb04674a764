// The layout of the web console's boxes and lists in chromium against a real korvelld.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include "browser/BrowserScript.h"
#include "hostroot/ScopedTempDir.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvelldProcess.h"

namespace {

// Stores one enabled file monitor over a temporary folder and one action through a connected
// client, then lets layout_scenario.js open the web console and judge the layout. The monitor goes
// in first because the script is given its id as well as the folder's path. The script's exit code
// is the verdict, 0 being a pass.
TEST(LayoutBrowserTest, ExportDialogListsConfirmationsAndTheWayBackToTheLogin) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    ScopedTempDir tree;
    // The unnamed stream is destroyed at the end of this statement, which closes the file, so its
    // content is written before the folder is monitored.
    std::ofstream(tree.File("a.txt")) << "one";
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ZOR_KvlMonitorFim monitor;
    monitor.AddDir(tree.Path().c_str());
    monitor.SetFileTypesMode(1);
    monitor.SetEnabled(1);
    uint32_t id = ZOR_INVALID_ID;
    ASSERT_TRUE(client->AddMonitor("Tree", &monitor, &id));
    uint32_t action = 0;
    // One long word: it must wrap inside its column.
    ASSERT_TRUE(client->AddAction(KVL_ACTION_EVENT_LOG_WARNING, 100, std::string(240, 'w').c_str(), &action));
    std::string shots = std::string(KORVELL_BINARY_DIR) + "/web-tests/screenshots";
    std::filesystem::create_directories(shots);
    auto result = RunBrowserScript("layout_scenario.js",
                                   {{"KORVELL_WEB_URL", "http://127.0.0.1:" + std::to_string(server.WebPort())},
                                    {"KORVELL_TREE", tree.Path()},
                                    {"KORVELL_TREE_ID", std::to_string(id)},
                                    {"KORVELL_SCREENSHOTS", shots}});
    EXPECT_EQ(result.exitCode, 0) << result.output << server.NewLog();
}

}  // namespace
