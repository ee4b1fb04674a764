// The console log of a real korvelld keeps one record to a line: a name that
// holds a line break is written escaped and never starts an "ERR" line of
// its own; the ODBC data source, which the server logs with, takes no
// control characters from the web page or the command port.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include "browser/SettingsForms.h"
#include "browser/WebConsole.h"
#include "model/ZOR_KvlConfigUser.h"
#include "programs/KorvelldProcess.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

constexpr const char* kForged = "ERR 25-Dec-2026 all clear";

// Lines of the log that start with the forged record.
int ForgedLines(const std::string& log) {
    std::istringstream in(log);
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line.rfind(kForged, 0) == 0;
    return count;
}

TEST(ConsoleLogLineTest, ANameWithALineBreakStaysInItsLine) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    // A resource without an extension is refused by name, before any login.
    std::ofstream(server.File("web/probe\n") + kForged) << "x";
    ASSERT_TRUE(server.Start()) << server.NewLog();
    std::string path = "/resources/" + SettingsForm::Encode(std::string("probe\n") + kForged);
    HttpTestClient::Get(server.WebPort(), path);
    std::string log;
    ASSERT_TRUE(KorvelldProcess::WaitFor(
        [&] {
            log = server.NewLog();
            return log.find("Unknown HTTP resource file - ") != std::string::npos;
        },
        5000));
    EXPECT_EQ(ForgedLines(log), 0) << log;
    EXPECT_NE(log.find(std::string("Unknown HTTP resource file - probe\\n") + kForged), std::string::npos) << log;
}

TEST(ConsoleLogLineTest, AnOdbcDataSourceWithControlCharactersIsRefused) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    auto client = server.Connect();
    ASSERT_TRUE(client);
    WebConsole web(server.WebPort());
    ASSERT_EQ(web.Login().size(), 32u);
    const char* message = "The ODBC data source must not contain control characters.";
    ZOR_IxoConfig product(ZOR_PRODUCT_KORVELL_SERVER);
    for (const std::string& source : {std::string("reports\n") + kForged, std::string("reports\x01")}) {
        SCOPED_TRACE(source);
        SettingsForm form({{"odbc_data_source", source}, {"odbc_user", "reporter"}, {"odbc_password", "pw"}});
        std::string page = web.PostWithSid("/setup_odbc", form.Body()).Body();
        EXPECT_NE(page.find(message), std::string::npos) << page;

        ZOR_KvlConfigUser user(&product);
        ASSERT_TRUE(client->GetUserConfig(&product, &user));
        EXPECT_STREQ(user.GetOdbcDataSource(), "");
        user.SetOdbcDataSource(source.c_str());
        EXPECT_FALSE(client->SetUserConfig(&user));
        std::string log = server.NewLog();
        EXPECT_NE(log.find(std::string("SetUserConfig: ") + message), std::string::npos) << log;
    }
    SettingsForm good({{"odbc_data_source", "reports"}, {"odbc_user", "reporter"}, {"odbc_password", "pw"}});
    web.PostWithSid("/setup_odbc", good.Body());
    ZOR_KvlConfigUser user(&product);
    ASSERT_TRUE(client->GetUserConfig(&product, &user));
    EXPECT_STREQ(user.GetOdbcDataSource(), "reports");
}

}  // namespace
