// The longest login the server takes (255 characters each) typed in chromium
// into every form that asks for a login, and then into the login page.
#include <gtest/gtest.h>
#include <string>
#include "browser/BrowserScript.h"
#include "checks/ZOR_KvlFieldCheck.h"
#include "model/ZOR_KvlConfigUser.h"
#include "programs/KorvelldProcess.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

// A text of the given length that reads as what it is.
std::string Longest(const std::string& word) {
    std::string text;
    while (text.size() < ZOR_KvlFieldCheck::kMaxName) text += word;
    return text.substr(0, ZOR_KvlFieldCheck::kMaxName);
}

TEST(LongLoginBrowserTest, TheLongestLoginIsTypedIntoEveryFormAndLogsIn) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    const std::string user = Longest("Warden-"), password = Longest("Pw-9x!");
    auto result = RunBrowserScript("long_login_scenario.js",
                                   {{"KORVELL_WEB_URL", "http://127.0.0.1:" + std::to_string(server.WebPort())},
                                    {"KORVELL_LONG_USER", user},
                                    {"KORVELL_LONG_PASSWORD", password}});
    EXPECT_EQ(result.exitCode, 0) << result.output << server.NewLog();

    // What was typed is what is stored, whole.
    uint32_t err = 0, status = 0;
    ZOR_KorvellInterface client("127.0.0.1", server.ControlPort(), 1000, &err);
    ASSERT_TRUE(client.IsValid());
    ASSERT_TRUE(client.Login("testhost", user.c_str(), password.c_str(), &status));
    ASSERT_EQ(status, 1u) << "the typed login is not the stored one";
    ZOR_IxoConfig product(ZOR_PRODUCT_KORVELL_SERVER);
    ZOR_KvlConfigUser stored(&product);
    ASSERT_TRUE(client.GetUserConfig(&product, &stored));
    EXPECT_EQ(stored.GetEmailAccount(), user);
    EXPECT_EQ(stored.GetOdbcUser(), user);
    EXPECT_EQ(server.Log().find(password), std::string::npos);
}

}  // namespace
