// Every value the field check refuses (the shared table of FieldRefusals.h)
// posted through the web form a user gives it in: each form answers with
// the check's refusal and the stored configuration stays as it was. A real
// korvelld on 127.0.0.1.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "browser/SettingsForms.h"
#include "browser/WebConsole.h"
#include "config/ZOR_ConfigObj.h"
#include "data/FieldRefusals.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "programs/KorvelldProcess.h"

namespace {

// Table values pass through here before they enter a body, so an & or = inside one cannot start
// another field. The literals in Post are already encoded: %2Fsrv stands for /srv and 10%3A00 for
// 10:00.
std::string E(const std::string& text) { return SettingsForm::Encode(text); }

// The form and the body that give the refused value to the server.
std::pair<std::string, std::string> Post(const FieldRefusal& r, uint32_t fim, uint32_t reg, uint32_t action,
                                         uint32_t monitorForTests) {
    // The name and the time of day are left out here, because each of the two cases that use this
    // adds the refused one and a good one of the other.
    const std::string ptest = "tenable=1&ptest_tvalue=1&ptest_tunits=3&ptest_monitors=" +
                              std::to_string(monitorForTests);
    // The other fields of a body hold good values, so a refusal can only come from the value under
    // test. An enumerator without a case reaches the last return, and the test then skips its
    // rows.
    switch (r.field) {
    case RefusedField::MonitorFolder:
        return {"/setup_monitor?mid=" + std::to_string(fim), "menable=0&mdirs=" + E(r.value)};
    case RefusedField::ExcludedFolder:
        return {"/setup_monitor?mid=" + std::to_string(fim), "menable=0&mdirs=%2Fsrv&edirs=" + E(r.value)};
    case RefusedField::Extension:
        return {"/setup_monitor?mid=" + std::to_string(fim), "menable=0&mftypes=2&extensions=" + E(r.value)};
    case RefusedField::RegistryKeyPath:
        return {"/setup_monitor?mid=" + std::to_string(reg), "menable=0&root_key_0=0&key_name_0=" + E(r.value)};
    case RefusedField::ActionValue:
        // The type is taken from the table row, because the value is refused for that type and the
        // stored action may have another.
        return {"/setup_action?aid=" + std::to_string(action),
                "action_type=" + std::to_string(r.actionType) + "&action_trigger=1&action_value=" + E(r.value)};
    case RefusedField::PeriodicTestName: return {"/add_ptest", ptest + "&ptest_tday=10%3A00&ptest_name=" + E(r.value)};
    case RefusedField::TimeOfDay: return {"/add_ptest", ptest + "&ptest_name=Nightly&ptest_tday=" + E(r.value)};
    case RefusedField::LoginName:
        return {"/setup_login", "username=" + E(r.value) + "&password=New-Pw-1&cpassword=New-Pw-1"};
    case RefusedField::LoginPassword:
        // Both password fields carry the same value, so a mismatch between them cannot be the
        // reason for the refusal.
        return {"/setup_login", "username=admin&password=" + E(r.value) + "&cpassword=" + E(r.value)};
    case RefusedField::SmtpServer:
    case RefusedField::SmtpUser:
    case RefusedField::SmtpPassword: {
        // Picks the refused value for the field under test and a good one for the other two. For
        // SmtpUser the body holds mail.example.test, then the encoded refused user, then pw.
        const auto given = [&r](RefusedField field, const char* good) {
            return r.field == field ? E(r.value) : std::string(good);
        };
        return {"/setup_smtp",
                "smtp_enable=on&smtp_port=25&smtp_connect_mode=0&smtp_email_address=k%40example.test"
                "&smtp_login=on&smtp_server=" +
                    given(RefusedField::SmtpServer, "mail.example.test") +
                    "&smtp_user=" + given(RefusedField::SmtpUser, "korvell") +
                    "&smtp_password=" + given(RefusedField::SmtpPassword, "pw")};
    }
    case RefusedField::OdbcDataSource:
        return {"/setup_odbc", "odbc_enable=on&odbc_user=reporter&odbc_password=pw&odbc_data_source=" + E(r.value)};
    case RefusedField::OdbcUser:
        return {"/setup_odbc", "odbc_enable=on&odbc_data_source=reports&odbc_password=pw&odbc_user=" + E(r.value)};
    case RefusedField::OdbcPassword:
        return {"/setup_odbc",
                "odbc_enable=on&odbc_data_source=reports&odbc_user=reporter&odbc_password=" + E(r.value)};
    // No form is given for this field: the empty pair tells the test to pass over the row.
    case RefusedField::HttpProxyServer: return {};
    }
    return {};
}

// Takes ownership of the object that GetUserConfig hands out. The result is null when the call
// fails, so callers must check it before they compare.
std::unique_ptr<ZOR_ConfigObj> Stored(ZOR_KorvellInterface* client) {
    ZOR_ConfigObj* raw = nullptr;
    if (!client->GetUserConfig(&raw)) return nullptr;
    return std::unique_ptr<ZOR_ConfigObj>(raw);
}

// The monitors and the action are added first because Post needs their ids in its form addresses.
// Each row is then posted in one web session, while the configuration is read back through the
// separate client connection.
TEST(WebFieldRefusalsTest, EveryRefusedValueIsRefusedByItsWebForm) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ZOR_KvlMonitorFim files;
    files.AddDir("/srv/www");
    ZOR_KvlMonitorReg keys;
    keys.AddKey(0, "SOFTWARE\\Korvell");
    uint32_t fim = 0, reg = 0, action = 0;
    ASSERT_TRUE(client->AddMonitor("Files", &files, &fim));
    ASSERT_TRUE(client->AddMonitor("Keys", &keys, &reg));
    ASSERT_TRUE(client->AddAction(KVL_ACTION_EVENT_LOG_MESSAGE, 1, "changes found", &action));
    WebConsole web(server.WebPort());
    ASSERT_EQ(web.Login().size(), 32u);
    // Read after the additions and the login, so that a later difference can only come from the
    // posts.
    auto before = Stored(client.get());
    ASSERT_TRUE(before);
    for (const FieldRefusal& r : FieldRefusals()) {
        SCOPED_TRACE(r.value);
        // The file monitor serves twice: as the monitor whose form is edited and as the one a
        // periodic test is to run.
        auto [form, body] = Post(r, fim, reg, action, fim);
        if (form.empty()) continue;
        std::string page = web.PostWithSid(form, body).Body();
        const std::string& words = WebFormWords(r);
        EXPECT_NE(page.find(words), std::string::npos) << form << "\n" << page;
        auto after = Stored(client.get());
        ASSERT_TRUE(after);
        // Each row is compared with the same first copy, so once a refused value has been stored,
        // the rows after it fail as well. The first failure is the one to look at.
        EXPECT_TRUE(after->IsEqual(before.get())) << form << " stored a refused value";
        if (r.field == RefusedField::LoginName || r.field == RefusedField::LoginPassword) {
            // A new console has to log in from scratch. The session in web was opened before the
            // post and could not show that the stored login had changed.
            EXPECT_EQ(WebConsole(server.WebPort()).Login().size(), 32u) << "the old login no longer works";
        }
    }
}

}  // namespace
