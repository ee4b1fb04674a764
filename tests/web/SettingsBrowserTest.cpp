// The settings pages driven by chromium against a real korvelld: a new login
// and new ports through the forms, the restart, the console on the new port.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "browser/BrowserScript.h"
#include "programs/KorvelldProcess.h"
#include "protocol/ZOR_KorvellInterface.h"

namespace {

TEST(SettingsBrowserTest, NewLoginAndPortsThroughTheFormsThenRestart) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    // On the product's ports: the configured ports take effect at the restart.
    ASSERT_TRUE(server.WriteProductConfig(ZOR_PRODUCT_KORVELL_SERVER, "korvelld", true));
    KorvelldProcess::Options options;
    options.addPorts = false;
    ASSERT_TRUE(server.Start(options)) << server.NewLog();
    uint16_t control = KorvelldProcess::FreePort(), web = KorvelldProcess::FreePort();
    ASSERT_NE(control, web);
    std::string shots = std::string(KORVELL_BINARY_DIR) + "/web-tests/screenshots";
    std::filesystem::create_directories(shots);
    auto result = RunBrowserScript("settings_scenario.js",
                                   {{"KORVELL_WEB_URL", "http://127.0.0.1:" + std::to_string(server.WebPort())},
                                    {"KORVELL_NEW_WEB_URL", "http://127.0.0.1:" + std::to_string(web)},
                                    {"KORVELL_NEW_CONTROL_PORT", std::to_string(control)},
                                    {"KORVELL_NEW_WEB_PORT", std::to_string(web)},
                                    {"KORVELL_NEW_USER", "warden"},
                                    {"KORVELL_NEW_PASSWORD", "Browser-Login-Pw"},
                                    {"KORVELL_SCREENSHOTS", shots}});
    EXPECT_EQ(result.exitCode, 0) << result.output << server.NewLog();

    // The command server moved too and takes the new login only.
    EXPECT_FALSE(server.PortAccepts());
    uint32_t err = 0, status = 0;
    ZOR_KorvellInterface client("127.0.0.1", control, 1000, &err);
    ASSERT_TRUE(client.IsValid());
    EXPECT_TRUE(client.Login("testhost", "warden", "Browser-Login-Pw", &status));
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(server.Log().find("Browser-Login-Pw"), std::string::npos);
}

}  // namespace
