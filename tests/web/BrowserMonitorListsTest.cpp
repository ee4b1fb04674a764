// Monitors with long lists, opened in chromium and saved unchanged: every
// stored folder, excluded folder, extension and registry key path comes back
// as it was, however long the list or one of its items.
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "browser/BrowserScript.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvelldProcess.h"

namespace {

// Reads the names by index and leaves out a field that can't be fetched or has no name.
std::vector<std::string> FieldNames(ZOR_ConfigObj* obj) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < obj->GetFieldCount(); ++i) {
        ZOR_Field* field = nullptr;
        if (obj->GetFieldByIndex(i, &field) && field && field->GetName()) names.push_back(field->GetName());
    }
    return names;
}

// Every stored item of a monitor, each prefixed by the list it is in.
std::vector<std::string> Items(ZOR_KvlMonitor* monitor) {
    // The list prefix makes an item that moved to another list count as a difference. Order is
    // kept as stored, so a reordered list differs too.
    std::vector<std::string> items;
    if (monitor->GetType() == KVL_MONITOR_FIM) {
        auto* m = static_cast<ZOR_KvlMonitorFim*>(monitor);
        for (auto* it = m->GetInputs()->head; it; it = it->next) items.push_back(std::string("dir ") + it->GetKey());
        for (const auto& name : FieldNames(m->GetExcludeDirs())) items.push_back("exclude " + name);
        for (const auto& name : FieldNames(m->GetExtensions())) items.push_back("extension " + name);
    } else {
        // Every type other than KVL_MONITOR_FIM is cast to a registry monitor, so a further type
        // would need a branch of its own.
        auto* m = static_cast<ZOR_KvlMonitorReg*>(monitor);
        // A null key path becomes an empty text, since a null pointer can't be appended to a
        // string. An entry reads like "key 0 SOFTWARE\Korvell", with the item number first.
        for (auto* it = m->GetRegKeys()->head; it; it = it->next)
            items.push_back("key " + std::to_string(it->item) + " " + (it->GetKey() ? it->GetKey() : ""));
    }
    return items;
}

TEST(BrowserMonitorListsTest, AFormSavedUnchangedKeepsEveryItem) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    auto client = server.Connect();
    ASSERT_TRUE(client);

    // These local monitors stay alive to the end, as the expected state that the saved ones are
    // compared with.
    std::vector<std::unique_ptr<ZOR_KvlMonitor>> monitors;
    auto many = std::make_unique<ZOR_KvlMonitorFim>();
    // Counting from 1000 gives every folder a number of four digits, 1000 to 1199. The blanks in
    // the path must survive the form as well.
    for (int i = 0; i < 200; ++i) {
        std::string n = std::to_string(1000 + i);
        many->AddDir(("/srv/korvell/data/folder-" + n + "/with a blank").c_str());
        many->AddExcludeDir(("/srv/korvell/data/folder-" + n + "/cache").c_str());
    }
    // Gives 600 different extensions, X100000 to X100599.
    for (int i = 0; i < 600; ++i) many->AddExtension(("X" + std::to_string(100000 + i)).c_str());
    many->SetFileTypesMode(2);
    monitors.push_back(std::move(many));
    auto one = std::make_unique<ZOR_KvlMonitorFim>();
    // One very long item instead of many: the slash and 4095 letters make a path of 4096
    // characters.
    one->AddDir(("/" + std::string(4095, 'f')).c_str());
    monitors.push_back(std::move(one));
    auto reg = std::make_unique<ZOR_KvlMonitorReg>();
    reg->AddKey(0, "SOFTWARE\\Korvell");
    // The same length for a key path: "SOFTWARE\" has 9 characters, and 4087 more make 4096.
    reg->AddKey(3, ("SOFTWARE\\" + std::string(4087, 'k')).c_str());
    monitors.push_back(std::move(reg));

    std::string ids;
    for (size_t i = 0; i < monitors.size(); ++i) {
        monitors[i]->SetEnabled(1);
        uint32_t id = ZOR_INVALID_ID;
        // The name "List " plus the index is what the monitor is fetched by after the script has
        // run, while the script itself gets the ids, joined by commas.
        ASSERT_TRUE(client->AddMonitor(("List " + std::to_string(i)).c_str(), monitors[i].get(), &id));
        ids += (ids.empty() ? "" : ",") + std::to_string(id);
    }
    std::string shots = std::string(KORVELL_BINARY_DIR) + "/web-tests/screenshots";
    std::filesystem::create_directories(shots);
    auto result = RunBrowserScript("monitor_lists_scenario.js",
                                   {{"KORVELL_WEB_URL", "http://127.0.0.1:" + std::to_string(server.WebPort())},
                                    {"KORVELL_MONITOR_IDS", ids},
                                    {"KORVELL_SCREENSHOTS", shots}});
    EXPECT_EQ(result.exitCode, 0) << result.output << server.NewLog();

    for (size_t i = 0; i < monitors.size(); ++i) {
        ZOR_KvlMonitor* saved = nullptr;
        ASSERT_TRUE(client->GetMonitor(("List " + std::to_string(i)).c_str(), &saved));
        // Takes ownership of the fetched monitor, so it is freed at the end of each round.
        std::unique_ptr<ZOR_KvlMonitor> owned(saved);
        std::vector<std::string> before = Items(monitors[i].get()), after = Items(saved);
        EXPECT_EQ(after.size(), before.size()) << "List " << i;
        // Compared as a bool, so a mismatch prints the list's name and not hundreds of long
        // strings; the size check above gives the counts.
        EXPECT_TRUE(after == before) << "List " << i;
        EXPECT_EQ(saved->IsEnabled(), 1) << "List " << i;
    }
}

}  // namespace
