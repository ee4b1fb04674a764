// The ODBC settings page and its connection test in a real korvelld, against
// the test MariaDB server (the ODBC driver files reach the server through the
// environment set by the fixture).
#include <gtest/gtest.h>
#include <string>
#include "browser/SettingsForms.h"
#include "browser/WebConsole.h"
#include "peers/MariaDbFixture.h"
#include "programs/KorvelldProcess.h"

namespace {

// Posts ODBC settings to the web pages of a real server and runs the connection test there, once
// with the right password, once with the field left blank and once with a wrong one. Each round
// first saves the form and then asks for the test page, which works on the saved settings. The
// login in SetUp comes before both, as the requests carry its session id.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class WebSettingsOdbcTest : public MariaDbTest {
protected:
    void SetUp() override {
        MariaDbTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(server.Prepared());
        ASSERT_TRUE(server.Start()) << server.NewLog();
        ASSERT_EQ(web.Login().size(), 32u);
    }

    SettingsForm Form(const std::string& password) const {
        return SettingsForm({{"odbc_enable", "on"},
                             {"odbc_data_source", ConnString()},
                             {"odbc_user", User()},
                             {"odbc_password", password}});
    }

    KorvelldProcess server;
    // Must stay below server: members are built in the order they are declared, and this one reads
    // the port while it is built.
    WebConsole web{server.WebPort()};
};

TEST_F(WebSettingsOdbcTest, TestConnectsAndAFailedLoginNeverShowsThePassword) {
    // Saving an enabled configuration answers with a page that offers the test as a form.
    std::string offer = web.PostWithSid("/setup_odbc", Form(Password()).Body()).Body();
    EXPECT_TRUE(Contains(offer, "<form method='POST' action='test_odbc?sid=" + web.Sid() + "'>")) << offer;
    std::string ok = web.PostWithSid("/test_odbc", "").Body();
    EXPECT_TRUE(Contains(ok, "Successfully connected to the specified ODBC data source.")) << ok;
    // After a success the page's script leads back to the settings.
    EXPECT_TRUE(Contains(ok, "window.location = 'settings?sid=" + web.Sid() + "';"));

    // A blank password field keeps the working password.
    web.PostWithSid("/setup_odbc", Form("").Body());
    EXPECT_TRUE(Contains(web.GetWithSid("/test_odbc").Body(), "Successfully connected"));

    // A distinctive text, so that finding it in a page or the log can only mean a leak.
    const std::string wrong = "Wrong-Odbc-Pw-31337";
    web.PostWithSid("/setup_odbc", Form(wrong).Body());
    std::string failed = web.GetWithSid("/test_odbc").Body();
    EXPECT_TRUE(Contains(failed, "Unable to connect to the specified ODBC data source.<br>")) << failed;
    EXPECT_TRUE(Contains(failed, "Access denied")) << failed;  // the driver's own text
    // Fetched after the failed test, to see what the form shows for a stored password.
    std::string form = web.GetWithSid("/setup_odbc").Body();
    for (const std::string& secret : {wrong, Password()}) {
        EXPECT_FALSE(Contains(failed, secret));
        EXPECT_FALSE(Contains(form, secret));
        EXPECT_FALSE(Contains(server.Log(), secret));
    }
}

}  // namespace
