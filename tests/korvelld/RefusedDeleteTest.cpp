// A learned monitor whose delete is refused because the user configuration
// cannot be saved: on every route the monitor stays with its state file, and
// its next verify is clean.
#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "browser/WebConsole.h"
#include "engine/ZOR_KvlTask.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "product/ZOR_KvlTypes.h"
#include "product/ZOR_ProgressObj.h"
#include "programs/ConnectedServerTest.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

constexpr const char* kCannotSave = "Cannot save the user configuration file.";

class RefusedDeleteTest : public ConnectedServerTest {
protected:
    // A folder in the file's place: the rename that saves fails, for root too.
    void MakeConfigUnsavable() {
        const std::string file = server.UserConfigFile();
        ASSERT_FALSE(file.empty()) << server.UserConfigDir();
        std::filesystem::remove(file);
        std::filesystem::create_directory(file);
    }

    bool WebTook(const HttpTestAnswer& answer) { return answer.Body().find(kCannotSave) == std::string::npos; }

    bool Exists(const char* name) {
        ZOR_ConfigObj* raw = nullptr;
        Owned obj;
        bool found = client->GetMonitorObj(name, &raw);
        obj.reset(raw);
        return found;
    }

    WebConsole web{server.WebPort()};
};

struct DeleteRoute {
    const char* name;
    // Deletes the monitor; true when the route took it.
    std::function<bool()> remove;
};

}  // namespace

TEST_F(RefusedDeleteTest, ARefusedDeleteKeepsTheLearnedState) {
    ZOR_KvlMonitorDrv drivers;
    drivers.SetMode(KVL_DRV_MODE_DRIVERS);
    uint32_t id = 0;
    ASSERT_TRUE(client->AddMonitor("Kept", &drivers, &id));
    ASSERT_EQ(RunTask("Kept", KVL_TASK_LEARN), static_cast<uint32_t>(ZOR_PROCESS_COMPLETED)) << server.NewLog();
    ASSERT_EQ(web.Login().size(), 32u);
    MakeConfigUnsavable();

    const std::vector<DeleteRoute> routes = {
        {"command", [&] { return client->DeleteMonitor("Kept") != 0; }},
        {"command, all", [&] { return client->DeleteAllMonitors() != 0; }},
        {"web page", [&] { return WebTook(web.PostWithSid("/delete_monitor?mid=" + std::to_string(id), "")); }},
        {"web page, all", [&] { return WebTook(web.PostWithSid("/delete_monitors", "")); }},
        {"whole configuration",
         [&] {
             ZOR_IxoConfig product(ZOR_PRODUCT_KORVELL_SERVER);
             ZOR_KvlConfigUser user(&product);
             return client->GetUserConfig(&product, &user) && user.DeleteMonitor(id) && client->SetUserConfig(&user);
         }},
    };
    for (const DeleteRoute& route : routes) {
        SCOPED_TRACE(route.name);
        EXPECT_FALSE(route.remove());
        EXPECT_TRUE(Exists("Kept"));
        EXPECT_EQ(RunTask("Kept", KVL_TASK_VERIFY), static_cast<uint32_t>(ZOR_PROCESS_COMPLETED)) << server.NewLog();
    }
}
