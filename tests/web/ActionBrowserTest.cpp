// The action pages driven by chromium against a real korvelld: an action of
// each kind is added through the forms, and a verify with changes carries
// them out: mail into a local SMTP sink, report files in a folder, an
// event-log line on a datagram socket and a report in a MariaDB database.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include "base/libixo.h"
#include "browser/BrowserScript.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "peers/SmtpTestServer.h"
#include "peers/SqlReportStoreFixture.h"
#include "peers/SyslogTestSocket.h"
#include "programs/KorvelldProcess.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The extensions of the files in a folder, with their contents.
std::map<std::string, std::string> FilesByExtension(const std::string& folder) {
    // Keyed by extension, so two files with the same one count once and the later read wins. A
    // folder that can't be opened sets ec and gives an empty map.
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        files[entry.path().extension().string()] = ReadFile(entry.path().string());
    return files;
}

// SetUp starts the server, stores a monitor and the mail and database settings through a client,
// then restarts it so that the test runs against a server that has loaded them.
class ActionBrowserTest : public SqlReportStoreTest {
protected:
    static constexpr const char* kMailTo = "ops@example.test";

    void SetUp() override {
        SqlReportStoreTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the setup would go on without its database.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(smtp.Start()) << smtp.Error();
        ASSERT_TRUE(syslog.Ok());
        ASSERT_TRUE(server.Prepared());
        std::filesystem::create_directories(tree.File("data"));
        std::filesystem::create_directories(tree.File("reports"));
        std::ofstream(tree.File("data/a.txt")) << "one";
        std::ofstream(tree.File("data/b.txt")) << "two";
        // A first run writes the configuration that the second starts with.
        ASSERT_TRUE(server.Start()) << server.NewLog();
        auto client = server.Connect();
        ASSERT_TRUE(client);
        ZOR_KvlMonitorFim monitor;
        monitor.AddDir(tree.File("data").c_str());
        monitor.SetFileTypesMode(1);
        monitor.SetEnabled(1);
        ASSERT_TRUE(client->AddMonitor("Tree", &monitor, &treeId));
        ZOR_IxoConfig product(ZOR_PRODUCT_KORVELL_SERVER);
        ZOR_KvlConfigUser user(&product);
        ASSERT_TRUE(client->GetUserConfig(&product, &user));
        user.SetEmailServer("127.0.0.1");
        user.SetEmailServerPort(static_cast<uint16_t>(smtp.Port()));
        // The sink listens on the loopback address and is used over a plain connection with no
        // login.
        user.SetEmailSecureConnect(0);
        user.SetEmailLogin(0);
        user.SetEmailAddress("korvell@example.test");
        user.SetEnableOdbc(1);
        // The connection string, user and password come from the base fixture, whose store is also
        // the one the test queries at the end.
        user.SetOdbcDataSource(ConnString().c_str());
        user.SetOdbcUser(User().c_str());
        user.SetOdbcPassword(Password().c_str());
        user.SetSaveCompressedReports(0);
        ASSERT_TRUE(client->SetUserConfig(&user));
        // The order matters: the server is told to stop, the client is dropped, and only after an
        // exit with code 0 does the second start follow, so two servers never run on the same
        // configuration.
        ASSERT_TRUE(client->StopServer());
        client.reset();
        ASSERT_EQ(server.WaitExit(), 0) << server.NewLog();
        ASSERT_TRUE(server.Start()) << server.NewLog();
    }

    // Members are destroyed in reverse order, so the server goes first, while the folder and both
    // sinks it writes to still exist.
    SmtpTestServer smtp;
    SyslogTestSocket syslog;
    ScopedTempDir tree;
    KorvelldProcess server;
    // Filled in by AddMonitor during SetUp and handed to the browser script as text.
    uint32_t treeId = ZOR_INVALID_ID;
};

TEST_F(ActionBrowserTest, EachKindAddedThroughTheFormsRunsOnAVerify) {
    std::string shots = std::string(KORVELL_BINARY_DIR) + "/web-tests/screenshots";
    std::filesystem::create_directories(shots);
    // The script does all the work in the forms and gets its settings as name and value pairs. A
    // nonzero exit code ends the test here, since nothing below could arrive without it.
    auto result = RunBrowserScript("action_scenario.js",
                                   {{"KORVELL_WEB_URL", "http://127.0.0.1:" + std::to_string(server.WebPort())},
                                    {"KORVELL_TREE", tree.File("data")},
                                    {"KORVELL_TREE_ID", std::to_string(treeId)},
                                    {"KORVELL_REPORT_DIR", tree.File("reports")},
                                    {"KORVELL_MAIL_TO", kMailTo},
                                    {"KORVELL_SCREENSHOTS", shots}});
    ASSERT_EQ(result.exitCode, 0) << result.output << server.NewLog();

    // The size is asserted before mail[0] and mail[1] are read. The order of arrival counts as
    // well: the HTML report is expected first and the plain text message second.
    auto mail = smtp.WaitForMessages(2, 30000);
    ASSERT_EQ(mail.size(), 2u) << server.NewLog();
    EXPECT_EQ(mail[0].to, kMailTo);
    EXPECT_EQ(mail[0].type, "text/html");
    EXPECT_TRUE(Contains(mail[0].body, "a.txt"));
    EXPECT_EQ(mail[1].to, kMailTo);
    EXPECT_EQ(mail[1].type, "text/plain");
    EXPECT_TRUE(Contains(mail[1].subject, "Changes Detected")) << mail[1].subject;

    std::string line;
    // Other datagrams may come before the wanted one, so they are read and dropped. The first wait
    // is longer; an empty result ends the loop and leaves line empty, which makes the next check
    // fail.
    for (std::string got = syslog.Receive(10000); !got.empty(); got = syslog.Receive(2000)) {
        // The markup must arrive as raw characters, with no HTML escaping in the log line.
        if (Contains(got, "]: Korvell Server: <img src=x onerror=alert(1)>")) {
            line = got;
            break;
        }
    }
    // rfind with position 0 tests only the start of the string. In syslog the priority is facility
    // times 8 plus severity, so 27 is 3 * 8 + 3, a daemon message at error level.
    EXPECT_EQ(line.rfind("<27>", 0), 0u) << line;

    // Each format in a file of its own, complete once the PDF is there.
    std::map<std::string, std::string> files;
    KorvelldProcess::WaitFor(
        [&] {
            // Each poll replaces the whole map, so the last snapshot stays for the checks below
            // even when the wait runs out.
            files = FilesByExtension(tree.File("reports"));
            return files.count(".pdf") && Contains(files[".pdf"], "%%EOF");
        },
        30000);
    std::string names;
    for (const auto& [ext, content] : files) names += ext + " ";
    // Five different extensions are expected: the four text formats and the PDF. The names are
    // printed to show which one is missing or extra.
    EXPECT_EQ(files.size(), 5u) << names;
    for (const char* ext : {".html", ".txt", ".csv", ".xml"}) {
        // Asserted before the lookup, because operator[] would add an empty entry for a missing
        // extension.
        ASSERT_TRUE(files.count(ext)) << ext;
        EXPECT_TRUE(Contains(files[ext], "a.txt")) << ext;
    }
    ASSERT_TRUE(files.count(".pdf"));
    EXPECT_EQ(files[".pdf"].rfind("%PDF", 0), 0u);

    // The database report may be written after the files, so the count is polled too.
    EXPECT_TRUE(
        KorvelldProcess::WaitFor([&] { return m_store->VerifyReportCount(ZOR_SQL_REPORT_KORVELL, 1) == 1; }, 30000))
        << server.NewLog();
}

}  // namespace
