// The ODBC test page of a real korvelld, against data sources that cannot be
// reached: it shows the driver's text as the driver wrote it and nothing
// derived from the password, even a password that is a part of that text.
#include <gtest/gtest.h>
#include <string>
#include "browser/SettingsForms.h"
#include "browser/WebConsole.h"
#include "programs/KorvelldProcess.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(WebOdbcTestPageTest, TheDriversTextIsShownWholeAndThePasswordNever) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    WebConsole web(server.WebPort());
    ASSERT_EQ(web.Login().size(), 32u);
    const struct {
        const char* source;
        const char* password;
        const char* driverText;
    } cases[] = {
        {"korvell_no_such_dsn", "ver", "[unixODBC][Driver Manager]Data source name not found"},
        {"DRIVER={korvell_no_such_driver};SERVER=127.0.0.1", "Manager", "[unixODBC][Driver Manager]Can&#39;t open lib"},
    };
    for (const auto& c : cases) {
        SettingsForm form({{"odbc_enable", "on"},
                           {"odbc_data_source", c.source},
                           {"odbc_user", "reporter"},
                           {"odbc_password", c.password}});
        ASSERT_TRUE(Contains(web.PostWithSid("/setup_odbc", form.Body()).Body(), "Configuration Updated"));
        std::string page = web.GetWithSid("/test_odbc").Body();
        EXPECT_TRUE(Contains(page, "Unable to connect to the specified ODBC data source.<br>")) << page;
        EXPECT_TRUE(Contains(page, c.driverText)) << c.source << "\n" << page;
        EXPECT_FALSE(Contains(page, "***")) << page;
    }
}

}  // namespace
