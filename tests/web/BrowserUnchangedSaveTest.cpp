// Forms opened in chromium and saved unchanged leave the stored configuration
// byte for byte as it was, whatever a value holds that a page cannot show
// as it is (bytes that are not UTF-8, a ';' in a folder, flags no box
// stands for, a folder as long as a path may be).
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "browser/BrowserScript.h"
#include "config/ZOR_ConfigObj.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvelldProcess.h"

namespace {

// The user configuration as the command port gives it.
std::unique_ptr<ZOR_ConfigObj> Stored(ZOR_KorvellInterface* client) {
    ZOR_ConfigObj* raw = nullptr;
    if (!client->GetUserConfig(&raw)) return nullptr;
    return std::unique_ptr<ZOR_ConfigObj>(raw);
}

TEST(BrowserUnchangedSaveTest, AnUnchangedSaveKeepsEveryByte) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    auto client = server.Connect();
    ASSERT_TRUE(client);

    ZOR_KvlMonitorFim fim;
    fim.AddDir("/srv/caf\xe9;x");
    fim.AddDir("/srv/caf\xe8");
    fim.AddExcludeDir("/srv/caf\xe9;x/cache\xff");
    fim.AddExtension("caf\xe9");
    fim.AddExtension("txt");
    fim.SetFileTypesMode(2);
    fim.SetMonitorFlags(0xFFFFFFFFu);
    // As long as a folder may be, with a ';' that the form shows doubled.
    ZOR_KvlMonitorFim longest;
    longest.AddDir(("/srv/" + std::string(4000, 'f') + ";" + std::string(90, 'g')).c_str());
    ZOR_KvlMonitorReg reg;
    reg.AddKey(0, "SOFTWARE\\caf\xe9;x");
    reg.SetMonitorFlags(0xFFFFFFFFu);
    uint32_t fimId = ZOR_INVALID_ID, longId = ZOR_INVALID_ID, regId = ZOR_INVALID_ID, actionId = ZOR_INVALID_ID;
    ASSERT_TRUE(client->AddMonitor("Bytes", &fim, &fimId)) << server.NewLog();
    ASSERT_TRUE(client->AddMonitor("Longest", &longest, &longId)) << server.NewLog();
    ASSERT_TRUE(client->AddMonitor("Keys", &reg, &regId)) << server.NewLog();
    ASSERT_TRUE(client->AddAction(KVL_ACTION_EVENT_LOG_MESSAGE, 1, "caf\xe9; changed", &actionId)) << server.NewLog();
    auto before = Stored(client.get());
    ASSERT_TRUE(before);

    std::string forms = "/setup_monitor?mid=" + std::to_string(fimId) + " setup_monitors\n" +
                        "/setup_monitor?mid=" + std::to_string(longId) + " setup_monitors\n" +
                        "/setup_monitor?mid=" + std::to_string(regId) + " setup_monitors\n" +
                        "/setup_action?aid=" + std::to_string(actionId) + " setup_actions";
    auto result = RunBrowserScript(
        "unchanged_forms_scenario.js",
        {{"KORVELL_WEB_URL", "http://127.0.0.1:" + std::to_string(server.WebPort())}, {"KORVELL_FORMS", forms}});
    EXPECT_EQ(result.exitCode, 0) << result.output << server.NewLog();
    auto after = Stored(client.get());
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->IsEqual(before.get())) << "an unchanged save changed the configuration";
    ZOR_KvlMonitor* saved = nullptr;
    ASSERT_TRUE(client->GetMonitor("Bytes", &saved));
    std::unique_ptr<ZOR_KvlMonitor> owned(saved);
    EXPECT_STREQ(static_cast<ZOR_KvlMonitorFim*>(saved)->GetInputs()->head->GetKey(), "/srv/caf\xe9;x");
    EXPECT_EQ(static_cast<ZOR_KvlMonitorFim*>(saved)->GetMonitorFlags(), 0xFFFFFFFFu);
}

TEST(BrowserUnchangedSaveTest, AFullListHasRoomForOneMoreFolder) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ZOR_KvlMonitorFim full;
    std::vector<std::string> dirs;
    // One field full to its last 21 characters.
    for (int i = 0; i < 163; ++i) dirs.push_back("/srv/korvell/folder-" + std::to_string(1000 + i));
    for (const auto& dir : dirs) full.AddDir(dir.c_str());
    uint32_t id = ZOR_INVALID_ID;
    ASSERT_TRUE(client->AddMonitor("Full", &full, &id));
    auto result = RunBrowserScript("list_room_scenario.js",
                                   {{"KORVELL_WEB_URL", "http://127.0.0.1:" + std::to_string(server.WebPort())},
                                    {"KORVELL_MONITOR_ID", std::to_string(id)},
                                    {"KORVELL_NEW_FOLDER", "/srv/korvell/one-more-folder-for-the-list"}});
    ASSERT_EQ(result.exitCode, 0) << result.output << server.NewLog();
    ZOR_KvlMonitor* saved = nullptr;
    ASSERT_TRUE(client->GetMonitor("Full", &saved));
    std::unique_ptr<ZOR_KvlMonitor> owned(saved);
    std::vector<std::string> after;
    for (auto* it = static_cast<ZOR_KvlMonitorFim*>(saved)->GetInputs()->head; it; it = it->next)
        after.push_back(it->GetKey());
    dirs.push_back("/srv/korvell/one-more-folder-for-the-list");
    EXPECT_TRUE(after == dirs) << after.size();
}

}  // namespace
