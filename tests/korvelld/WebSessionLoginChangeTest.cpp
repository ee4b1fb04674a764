// Web sessions across changes of the server login on a real korvelld: a
// change, from the settings page or through the command port, ends every
// session issued before it for good, also when the login is changed back.
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include "browser/SettingsForms.h"
#include "browser/WebConsole.h"
#include "config/ZOR_ConfigObj.h"
#include "peers/HttpTestClient.h"
#include "programs/KorvelldProcess.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The two routes to a new login; each test of the suite runs once with either of them.
enum class Way { kSettingsPage, kCommandPort };

class WebSessionLoginChangeTest : public ::testing::TestWithParam<Way> {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Prepared());
        ASSERT_TRUE(server.Start()) << server.NewLog();
        client = server.Connect();
        ASSERT_TRUE(client);
    }

    // The heading of the status page serves as proof of a live session, since an ended sid gets an
    // error text in its place.
    bool Valid(const std::string& sid) {
        return Contains(HttpTestClient::Get(server.WebPort(), "/status?sid=" + sid).Body(), "Korvell Server Status");
    }

    // Changes the login; the settings page goes on with the session it answers with.
    void ChangeLogin(const std::string& user, const std::string& password, std::string* sid) {
        if (GetParam() == Way::kSettingsPage) {
            SettingsForm form({{"username", user}, {"password", password}, {"cpassword", password}});
            std::string body = HttpTestClient::Post(server.WebPort(), "/setup_login?sid=" + *sid, form.Body()).Body();
            std::smatch found;
            // The sid is looked for in two spellings, as plain "sid=" or as "sid\x3D" with the
            // equals sign escaped for a script. Group 2 holds the 32 hex digits alone.
            ASSERT_TRUE(std::regex_search(body, found, std::regex("sid(=|\\\\x3D)([0-9a-f]{32})"))) << body;
            *sid = found[2];
            return;
        }
        ZOR_ConfigObj* obj = nullptr;
        ASSERT_TRUE(client->GetUserConfig(&obj));
        // Takes ownership of the fetched object. It is sent back with its other fields as they
        // came, so just the login pair changes.
        std::unique_ptr<ZOR_ConfigObj> config(obj);
        config->DeleteField("ServerUserName");
        config->DeleteField("ServerPassword");
        config->AddField("ServerUserName", user);
        config->AddField("ServerPassword", password);
        ASSERT_TRUE(client->SetUserConfig(config.get()));
    }

    KorvelldProcess server;
    std::unique_ptr<ZOR_KorvellInterface> client;
};

TEST_P(WebSessionLoginChangeTest, ASessionEndedByALoginChangeStaysEndedWhenTheLoginComesBack) {
    WebConsole before(server.WebPort());
    ASSERT_EQ(before.Login().size(), 32u);
    // A second session carries out the changes on the settings page, so that the one under test
    // does nothing but wait to be ended.
    std::string admin = WebConsole(server.WebPort()).Login();
    ASSERT_TRUE(Valid(before.Sid()));

    ChangeLogin("warden", "Other-Login-Pw", &admin);
    EXPECT_FALSE(Valid(before.Sid()));
    // The default login must fail here, or the change back below would prove nothing.
    EXPECT_EQ(WebConsole(server.WebPort()).Login().size(), 0u);
    // On the settings page this needs the sid that the first change wrote into admin.
    ChangeLogin(KorvelldProcess::kLogin, KorvelldProcess::kLogin, &admin);

    // The old credentials are valid again at this point, so a session tied to nothing but the
    // login data would come back to life here.
    EXPECT_FALSE(Valid(before.Sid()));
    EXPECT_TRUE(Contains(HttpTestClient::Get(server.WebPort(), "/status?sid=" + before.Sid()).Body(),
                         "Session ID is invalid."));
    WebConsole after(server.WebPort());
    ASSERT_EQ(after.Login().size(), 32u);
    EXPECT_TRUE(Valid(after.Sid()));
}

INSTANTIATE_TEST_SUITE_P(Ways, WebSessionLoginChangeTest, ::testing::Values(Way::kSettingsPage, Way::kCommandPort),
                         [](const auto& info) {
                             // googletest takes just letters, digits and underscores in these name
                             // suffixes.
                             return info.param == Way::kSettingsPage ? std::string("SettingsPage")
                                                                     : std::string("CommandPort");
                         });

}  // namespace
