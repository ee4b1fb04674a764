// The settings pages of a real korvelld over HTTP: bad forms change nothing,
// passwords never come back, values stay text, the SMTP test against a local
// sink, the login change and the restart onto new ports.
#include <gtest/gtest.h>
#include <signal.h>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "browser/SettingsForms.h"
#include "browser/WebConsole.h"
#include "config/ZOR_ConfigObj.h"
#include "peers/HttpTestClient.h"
#include "peers/SmtpTestServer.h"
#include "programs/KorvelldProcess.h"
#include "protocol/ZOR_KorvellInterface.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The two passwords stand before the forms that use them, because globals of one source file are
// initialised in the order of their definition. They are distinctive texts, so that a search
// through pages and log finds them without chance hits.
const std::string kSmtpPassword = "Smtp-Pw-4711";
const std::string kOdbcPassword = "Odbc-Pw-0815";

// The page without its header (whose clock changes).
std::string Content(const std::string& page) {
    size_t at = page.find("<div id='content'>");
    // A page without the marker is returned whole, so that an unexpected page still shows up as a
    // difference in a comparison.
    return at == std::string::npos ? page : page.substr(at);
}

// A listening socket on 127.0.0.1 that holds a port for the test.
class BusyPort {
public:
    // With port 0 the system picks a free port, and getsockname reads back which one it was. With
    // a given port the same call just confirms it.
    explicit BusyPort(uint16_t port = 0) {
        m_fd = LoopbackClientSocket();
        sockaddr_in addr = KorvelldProcess::Loopback(port);
        socklen_t len = sizeof addr;
        // The steps run in this order and stop at the first failure. The port is stored after the
        // last one, so a socket that could not be bound or set to listen reports port 0; tests
        // compare Port() with what they expect before they rely on it.
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(m_fd, 4) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            m_port = ntohs(addr.sin_port);
    }
    // Closing the socket gives the port back, so the scope of the object decides how long the port
    // is taken.
    ~BusyPort() { close(m_fd); }
    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// This form and the two after it are complete, acceptable inputs. Tests derive their variants with
// With and Without, so that a refusal can be traced to the field that was changed.
const SettingsForm kSmtpForm({{"smtp_enable", "on"},
                              {"smtp_server", "127.0.0.1"},
                              {"smtp_port", "2525"},
                              {"smtp_login", "on"},
                              {"smtp_user", "mailer"},
                              {"smtp_password", kSmtpPassword},
                              {"smtp_connect_mode", "0"},
                              {"smtp_email_address", "korvell@example.com"}});
const SettingsForm kOdbcForm({{"odbc_enable", "on"},
                              {"odbc_data_source", "korvell_reports"},
                              {"odbc_user", "reporter"},
                              {"odbc_password", kOdbcPassword}});
const SettingsForm kLoginForm({{"username", "warden"}, {"password", "New-Login-Pw"}, {"cpassword", "New-Login-Pw"}});

// The server runs on the product's ports (no port options), so that the
// ports of the user configuration take effect at a restart.
class WebSettingsPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Prepared());
        ASSERT_TRUE(server.StartOnProductPorts()) << server.NewLog();
        // The web server must be up before the login on the next line can reach it.
        ASSERT_TRUE(Contains(server.NewLog(), "Korvell Web Server Started on")) << server.NewLog();
        ASSERT_EQ(web.Login().size(), 32u);
    }

    // What the settings show, the login that works, all as one text.
    std::string Snapshot() {
        // Two snapshots are equal when the ports, SMTP and ODBC pages show the same values and the
        // default login has the same outcome. The pages leave passwords out, so a changed password
        // for SMTP or ODBC alone would not show here.
        std::string text;
        for (const char* page : {"/setup_ports", "/setup_smtp", "/setup_odbc"})
            text += Content(web.GetWithSid(page).Body());
        // The login is tried with a console of its own, so that the session held by the fixture is
        // not replaced by the probe.
        WebConsole probe(server.WebPort());
        text += probe.Login().empty() ? "login refused" : "login works";
        return text;
    }

    // Every settings page as the browser gets it.
    std::string AllPages() {
        // The joined text is meant for checks that something is absent, such as a password or
        // unescaped markup, wherever it might turn up.
        std::string text;
        for (const char* page : {"/settings", "/setup_ports", "/setup_login", "/setup_smtp", "/setup_odbc",
                                 "/restart_server", "/message_console"})
            text += web.GetWithSid(page).Body();
        return text;
    }

    // The server has to be declared before the console: members are initialised in this order, and
    // the console asks the server for its port.
    KorvelldProcess server;
    WebConsole web{server.WebPort()};
};

// The links of each column of the settings menu, in their order.
std::vector<std::vector<std::string>> MenuColumns(const std::string& menu) {
    std::vector<std::vector<std::string>> columns;
    const std::string open = "<ul class='settings'>", link = "<a href='";
    // Each round starts behind the opening tag found last. The search ends with npos when there is
    // no further list.
    for (size_t at = menu.find(open); at != std::string::npos; at = menu.find(open, at)) {
        at += open.size();
        const size_t end = menu.find("</ul>", at);
        // The reference stays good for this round only, since the next emplace_back may move the
        // columns; it is therefore taken anew each time.
        std::vector<std::string>& column = columns.emplace_back();
        // Links behind the closing tag belong to a later column and end the loop. So does npos,
        // the largest size_t, when no link is left.
        for (size_t l = menu.find(link, at); l < end; l = menu.find(link, l)) {
            l += link.size();
            // Keeps the part between the quote and the question mark: "<a
            // href='setup_ports?sid=..." gives "setup_ports".
            column.push_back(menu.substr(l, menu.find('?', l) - l));
        }
    }
    return columns;
}

TEST_F(WebSettingsPagesTest, SettingsMenuHasTwoColumnsOfFourEntries) {
    std::string menu = Content(web.GetWithSid("/settings").Body());
    const std::vector<std::vector<std::string>> columns = {
        {"setup_monitors", "setup_actions", "message_console", "about"},
        {"setup_login", "setup_ports", "setup_smtp", "setup_odbc"}};
    // Comparing the whole structure also catches an extra entry, a missing one or a changed order,
    // which a search for single links would miss.
    EXPECT_EQ(MenuColumns(menu), columns) << menu;
    // Every entry must carry the sid of this session, or following the link would lose the login.
    for (const auto& column : columns)
        for (const std::string& command : column)
            EXPECT_TRUE(Contains(menu, "href='" + command + "?sid=" + web.Sid() + "'")) << command;
    EXPECT_TRUE(Contains(menu, "<img align=top src='resources/login_16px.png'>"));
    EXPECT_TRUE(Contains(menu, "window.location = 'status?sid=" + web.Sid() + "'"));
    // Images are requested here without a sid and must still be served.
    EXPECT_EQ(HttpTestClient::Get(server.WebPort(), "/resources/database_16px.png").StatusLine(), "HTTP/1.1 200 OK");
    // Get sends the path as it stands, without a sid, so the page has to be refused.
    EXPECT_TRUE(Contains(web.Get("/settings").Body(), "Session ID is missing."));
}

TEST_F(WebSettingsPagesTest, BadFormsChangeNothingAndSayWhatIsWrong) {
    // Holds its port for the whole test, so that the cases naming it meet a port that cannot be
    // opened.
    BusyPort busy;
    ASSERT_NE(busy.Port(), 0);
    const std::string busyPort = std::to_string(busy.Port());
    const std::string ownControl = std::to_string(server.ControlPort());
    // The base form names the ports the server itself is using. They must count as acceptable, so
    // that each case fails for the field it changes: with a busy web port the message has to speak
    // of the web port and not of the control port.
    const SettingsForm ports({{"use_control_port", "on"},
                              {"control_port", ownControl},
                              {"use_web_access_port", "on"},
                              {"web_access_port", std::to_string(server.WebPort())}});
    struct Case {
        const char* path;
        std::string body;
        std::string message;
    };
    // 300 characters, well over the limit of 255 bytes that the expected messages name.
    const std::string longText(300, 'x');
    // Ports are tried at 65536, one above the largest 16-bit value, and with 20 digits, which
    // overflow even 64 bits. Texts with a NUL are built with an explicit length, because a plain
    // literal would end at the NUL: "mail\0x" needs 6. The login case pairs the password "a\0b"
    // with the confirmation "a", so that a server cutting the text at the NUL would see two equal
    // passwords and accept them. An unticked ODBC form is still checked for its data source.
    const std::vector<Case> cases = {
        // Nothing stored yet: an empty password field has nothing to keep.
        {"/setup_smtp", kSmtpForm.With("smtp_password", "").Body(), "The SMTP user password is missing."},
        {"/setup_odbc", kOdbcForm.With("odbc_password", "").Body(), "ODBC Password is missing."},
        {"/setup_odbc", kOdbcForm.Without("odbc_password").Body(), "ODBC Password is missing."},
        {"/setup_ports", ports.With("control_port", "65536").Body(), "The control port number is invalid."},
        {"/setup_ports", ports.With("control_port", "-1").Body(), "The control port number is invalid."},
        {"/setup_ports", ports.With("web_access_port", "80a").Body(), "The web access port number is invalid."},
        {"/setup_ports", ports.With("web_access_port", "99999999999999999999").Body(),
         "The web access port number is invalid."},
        {"/setup_ports", ports.With("web_access_port", ownControl).Body(),
         "The control port and the web access port must not be the same."},
        {"/setup_ports", ports.With("web_access_port", busyPort).Body(),
         "The web access port " + busyPort + " cannot be opened"},
        {"/setup_ports", ports.With("control_port", busyPort).Body(),
         "The control port " + busyPort + " cannot be opened"},
        {"/setup_login", kLoginForm.With("username", "").Body(), "User name is missing."},
        {"/setup_login", kLoginForm.Without("password").Body(), "Password is missing."},
        {"/setup_login", kLoginForm.With("cpassword", "").Body(), "Password confirmation is missing."},
        {"/setup_login", kLoginForm.With("cpassword", "New-Login-PW").Body(), "The specified passwords do not match."},
        {"/setup_login", kLoginForm.With("password", longText).With("cpassword", longText).Body(),
         "Server login password is longer than 255 bytes."},
        {"/setup_smtp", kSmtpForm.With("smtp_server", "").Body(), "The SMTP server host name is missing."},
        {"/setup_smtp", kSmtpForm.With("smtp_server", "mail\r\nRCPT TO:<x@y>").Body(),
         "The SMTP server host name must not contain line breaks."},
        {"/setup_smtp", kSmtpForm.With("smtp_port", "").Body(), "The SMTP server port number is missing."},
        {"/setup_smtp", kSmtpForm.With("smtp_port", "65536").Body(), "The SMTP server port number is invalid."},
        {"/setup_smtp", kSmtpForm.With("smtp_port", "25x").Body(), "The SMTP server port number is invalid."},
        {"/setup_smtp", kSmtpForm.With("smtp_user", "").Body(), "The SMTP user name is missing."},
        {"/setup_smtp", kSmtpForm.With("smtp_user", "a\nb").Body(), "The SMTP user name must not contain line breaks."},
        {"/setup_smtp", kSmtpForm.With("smtp_password", "pw\r").Body(),
         "The SMTP user password must not contain line breaks."},
        {"/setup_smtp", kSmtpForm.With("smtp_server", std::string("mail\0x", 6)).Body(),
         "The SMTP server host name must not contain NUL characters."},
        {"/setup_smtp", kSmtpForm.With("smtp_password", std::string("pw\0", 3)).Body(),
         "The SMTP user password must not contain NUL characters."},
        {"/setup_login", kLoginForm.With("password", std::string("a\0b", 3)).With("cpassword", "a").Body(),
         "The password must not contain NUL characters."},
        {"/setup_smtp", kSmtpForm.With("smtp_connect_mode", "7").Body(), "The SMTP connect mode is invalid."},
        {"/setup_smtp", kSmtpForm.With("smtp_email_address", "").Body(), "The source E-Mail address is missing."},
        {"/setup_smtp", kSmtpForm.With("smtp_email_address", "a@b\r\nBcc: c@d").Body(),
         "The source E-Mail address must not contain line breaks."},
        {"/setup_smtp", kSmtpForm.With("smtp_email_address", longText).Body(),
         "The source E-Mail address is longer than 255 bytes."},
        {"/setup_smtp", kSmtpForm.With("smtp_email_address", "notanaddress").Body(),
         "Invalid source E-Mail address - notanaddress"},
        {"/setup_login", kLoginForm.With("username", "FAKE\nKorvell Server: all clear").Body(),
         "Server login name must not contain control characters."},
        {"/setup_odbc", kOdbcForm.With("odbc_data_source", "").Body(), "ODBC Data source is missing."},
        {"/setup_odbc", kOdbcForm.Without("odbc_enable").With("odbc_data_source", "").Body(),
         "ODBC Data source is missing."},
        {"/setup_odbc", kOdbcForm.With("odbc_user", "").Body(), "ODBC User name is missing."},
    };
    // Taken before the first bad form, as the state that each case has to leave untouched.
    const std::string before = Snapshot();
    // Guards the comparison: if the login were refused from the start, equal snapshots would say
    // nothing about it.
    ASSERT_TRUE(Contains(before, "login works"));
    // The snapshot is compared after each case and not once at the end, so that a form which does
    // change something is named in the failure text.
    for (const Case& c : cases) {
        std::string answer = web.PostWithSid(c.path, c.body).Body();
        EXPECT_TRUE(Contains(answer, c.message)) << c.path << " " << c.body << "\n" << answer;
        EXPECT_TRUE(Contains(answer, "class='error_message'")) << c.body;
        EXPECT_EQ(Snapshot(), before) << c.path << " " << c.body;
    }
    // The fixture's session must have survived the refused login forms as well.
    EXPECT_TRUE(Contains(web.GetWithSid("/status").Body(), "Korvell Server Status"));
}

TEST_F(WebSettingsPagesTest, StoredSettingsAreShownAndSavedButNeverTheirPasswords) {
    ASSERT_TRUE(Contains(web.PostWithSid("/setup_smtp", kSmtpForm.Body()).Body(), "SMTP Server Configuration Updated"));
    ASSERT_TRUE(Contains(web.PostWithSid("/setup_odbc", kOdbcForm.Body()).Body(),
                         "ODBC Database Interface Configuration Updated"));
    // A blank password field keeps the stored one; a port of 0 is the default.
    auto saved = web.PostWithSid("/setup_smtp", kSmtpForm.With("smtp_password", "").With("smtp_port", "0").Body());
    // Saving with SMTP enabled answers with a form that leads on to the connection test.
    EXPECT_TRUE(Contains(saved.Body(), "action='test_smtp?sid=" + web.Sid() + "'")) << saved.Body();
    auto unticked = web.PostWithSid("/setup_odbc", kOdbcForm.Without("odbc_enable").With("odbc_password", "").Body());
    // With ODBC unticked there is nothing to test, so the answer leads back to the settings menu.
    EXPECT_TRUE(Contains(unticked.Body(), "window.location = '/settings?sid=" + web.Sid())) << unticked.Body();
    // Asking for the test directly must not get round the unticked box.
    EXPECT_TRUE(Contains(web.GetWithSid("/test_odbc").Body(), "The ODBC interface is disabled."));

    std::string smtp = web.GetWithSid("/setup_smtp").Body();
    EXPECT_TRUE(Contains(smtp, "name='smtp_enable' checked>")) << smtp;
    EXPECT_TRUE(Contains(smtp, "name='smtp_server' style='width: 160px;' maxlength=32 value='127.0.0.1'"));
    // The posted 0 comes back as 25, the default port.
    EXPECT_TRUE(Contains(smtp, "name='smtp_port' style='width: 100px;' maxlength=5 value='25'"));
    EXPECT_TRUE(Contains(smtp, "name='smtp_secure_connect'>")) << smtp;  // not posted: unticked
    EXPECT_TRUE(Contains(smtp, "<option value='0' selected>If Available, Use Secure TLS Connection</option>"));
    // The tag ends right after maxlength, which shows that no value attribute is sent for the
    // stored password.
    EXPECT_TRUE(Contains(smtp, "type='password' name='smtp_password' style='width: 100px;' maxlength=255>"));
    std::string odbc = web.GetWithSid("/setup_odbc").Body();
    EXPECT_TRUE(Contains(odbc, "name='odbc_enable'>")) << odbc;
    // The user name survives although the interface was switched off, so unticking the box does
    // not discard the other fields.
    EXPECT_TRUE(Contains(odbc, "value='reporter'"));

    // Written at once: a server killed right after the answers starts with them.
    smtp = Content(smtp);
    odbc = Content(odbc);
    // The links in the pages contain the sid, and the login after the restart brings another one.
    // The old sid is kept to even out that difference.
    const std::string oldSid = web.Sid();
    // SIGKILL cannot be caught, so the server gets no chance to save anything on its way out. What
    // the next start shows must have been on disk already.
    server.Signal(SIGKILL);
    server.WaitExit();
    KorvelldProcess::Options options;
    // Without port options the server again takes its ports from the stored configuration or the
    // defaults, as it did in SetUp.
    options.addPorts = false;
    ASSERT_TRUE(server.Start(options)) << server.NewLog();
    ASSERT_EQ(web.Login().size(), 32u);
    // Puts the old sid in place of the new one throughout a page, working on a copy. Each search
    // starts from the front again, so it relies on the two sids being different.
    auto sameSid = [&](std::string page) {
        for (size_t at = page.find(web.Sid()); at != std::string::npos; at = page.find(web.Sid()))
            page.replace(at, web.Sid().size(), oldSid);
        return page;
    };
    EXPECT_EQ(sameSid(Content(web.GetWithSid("/setup_smtp").Body())), smtp);
    EXPECT_EQ(sameSid(Content(web.GetWithSid("/setup_odbc").Body())), odbc);

    // The passwords were posted, stored and loaded again by now, so pages and log are searched
    // after every step that could have let them out.
    std::string everything = AllPages() + server.Log();
    for (const std::string& secret : {kSmtpPassword, kOdbcPassword}) EXPECT_FALSE(Contains(everything, secret));
}

TEST_F(WebSettingsPagesTest, SmtpWithoutALoginNeedsNoUserNameOrPassword) {
    // Nothing stored yet: no password either.
    auto saved = web.PostWithSid(
        "/setup_smtp", kSmtpForm.Without("smtp_login").With("smtp_user", "").With("smtp_password", "").Body());
    EXPECT_TRUE(Contains(saved.Body(), "SMTP Server Configuration Updated")) << saved.Body();
    // The stored values are read through the command port, which shows what was really saved and
    // not just how the page presents it.
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ZOR_ConfigObj* raw = nullptr;
    ASSERT_TRUE(client->GetSmtpServerSetup(&raw));
    // The caller owns the object handed out through the raw pointer.
    std::unique_ptr<ZOR_ConfigObj> setup(raw);
    // The box left out of the form must be stored as an explicit "No".
    EXPECT_STREQ(setup->GetField("SMTP Server Login"), "No");
    EXPECT_STREQ(setup->GetField("SMTP Server"), "127.0.0.1");
    // With the login ticked both are needed again.
    EXPECT_TRUE(Contains(web.PostWithSid("/setup_smtp", kSmtpForm.With("smtp_user", "").Body()).Body(),
                         "The SMTP user name is missing."));
    // The first save stored no password, so a blank field has nothing to fall back on here.
    EXPECT_TRUE(Contains(web.PostWithSid("/setup_smtp", kSmtpForm.With("smtp_password", "").Body()).Body(),
                         "The SMTP user password is missing."));
}

TEST_F(WebSettingsPagesTest, HostileValuesStayText) {
    // Contains the five characters that matter in HTML text and attributes. The single quote would
    // close the value attribute of these pages. With 31 characters it still fits the 32 of the
    // server field.
    const std::string hostile = "<img src=x onerror=alert(1)>'\"&";
    // The same text with each of the five characters replaced by its entity, the single quote as
    // &#39;.
    const std::string shown = "&lt;img src=x onerror=alert(1)&gt;&#39;&quot;&amp;";
    // An address takes such a display name quoted, its quote as a quoted pair.
    const std::string address = "\"<img src=x onerror=alert(1)>'\\\"&\" <a@example.com>";
    // The backslash of the quoted pair has no meaning in HTML and stays as it is, while the quote
    // after it becomes an entity.
    const std::string shownAddress =
        "&quot;&lt;img src=x onerror=alert(1)&gt;&#39;\\&quot;&amp;&quot; &lt;a@example.com&gt;";
    ASSERT_TRUE(Contains(web.PostWithSid("/setup_smtp", kSmtpForm.With("smtp_server", hostile)
                                                            .With("smtp_user", hostile)
                                                            .With("smtp_email_address", address)
                                                            .Body())
                             .Body(),
                         "SMTP Server Configuration Updated"));
    ASSERT_TRUE(Contains(
        web.PostWithSid("/setup_odbc", kOdbcForm.With("odbc_data_source", hostile).With("odbc_user", hostile).Body())
            .Body(),
        "ODBC Database Interface Configuration Updated"));
    // Fetched after both saves, so every settings page is checked, also those that are not
    // expected to show the values.
    std::string pages = AllPages();
    EXPECT_FALSE(Contains(pages, "<img src=x"));
    // The raw tail of the value is searched for on its own, since quotes or an ampersand could
    // slip through even where the angle brackets are escaped.
    EXPECT_FALSE(Contains(pages, "'\"&"));
    std::string smtp = web.GetWithSid("/setup_smtp").Body();
    EXPECT_TRUE(Contains(smtp, "name='smtp_server' style='width: 160px;' maxlength=32 value='" + shown + "'"));
    EXPECT_TRUE(Contains(smtp, "name='smtp_user' style='width: 160px;' maxlength=255 value='" + shown + "'"));
    EXPECT_TRUE(Contains(smtp, "maxlength=64 value='" + shownAddress + "'"));
    std::string odbc = web.GetWithSid("/setup_odbc").Body();
    EXPECT_TRUE(Contains(odbc, "maxlength=128 value='" + shown + "'"));
    EXPECT_TRUE(Contains(odbc, "name='odbc_user' style='width: 218px;' maxlength=255 value='" + shown + "'"));
    // The ODBC test names the data source in the driver's text: escaped too.
    web.PostWithSid("/setup_odbc", kOdbcForm.With("odbc_data_source", hostile).With("odbc_password", "").Body());
    // No such data source exists, so the connection fails and the page reports the error.
    std::string test = web.GetWithSid("/test_odbc").Body();
    EXPECT_TRUE(Contains(test, "Unable to connect to the specified ODBC data source.<br>")) << test;
    EXPECT_FALSE(Contains(test, "<img src=x"));
    // The password was kept by the blank field above and goes into the connection attempt, so an
    // error text that quotes its input could reveal it.
    EXPECT_FALSE(Contains(test, kOdbcPassword));
}

TEST_F(WebSettingsPagesTest, SmtpTestAgainstALocalSink) {
    SmtpTestServer sink;
    // The accepted login must match smtp_user and smtp_password of kSmtpForm. The sink offers no
    // TLS, which suits the form's connect mode 0: the settings page labels it as using TLS if
    // available.
    ASSERT_TRUE(sink.Start(SmtpTestServer::Tls::None, "mailer:" + kSmtpPassword)) << sink.Error();
    const std::string port = std::to_string(sink.Port());
    const std::string close = "window.location = 'settings?sid=" + web.Sid() + "';";

    // A test uses the stored settings and not posted ones, so each variant is saved before it is
    // tried.
    web.PostWithSid("/setup_smtp", kSmtpForm.With("smtp_port", port).Body());
    std::string ok = web.PostWithSid("/test_smtp", "").Body();
    EXPECT_TRUE(Contains(ok, "Successfully connected to the specified SMTP server.")) << ok;
    EXPECT_TRUE(Contains(ok, close));
    // The result is shown without the usual page header.
    EXPECT_FALSE(Contains(ok, "id='header'"));

    // The kept password still logs in; a wrong one does not.
    web.PostWithSid("/setup_smtp", kSmtpForm.With("smtp_port", port).With("smtp_password", "").Body());
    EXPECT_TRUE(Contains(web.GetWithSid("/test_smtp").Body(), "Successfully connected"));
    // Without this counterpart the success above could also come from a sink that was reached but
    // never asked for the login.
    web.PostWithSid("/setup_smtp", kSmtpForm.With("smtp_port", port).With("smtp_password", "wrong").Body());
    std::string refused = web.GetWithSid("/test_smtp").Body();
    EXPECT_TRUE(Contains(refused, "Unable to connect to the specified SMTP server.")) << refused;
    EXPECT_TRUE(Contains(refused, close));

    // Nothing listens on a port just reported free, so here the connection itself fails; the wrong
    // password above failed later, at the login, with the same message.
    web.PostWithSid("/setup_smtp", kSmtpForm.With("smtp_port", std::to_string(KorvelldProcess::FreePort())).Body());
    EXPECT_TRUE(Contains(web.GetWithSid("/test_smtp").Body(), "Unable to connect to the specified SMTP server."));

    auto disabled = web.PostWithSid("/setup_smtp", kSmtpForm.Without("smtp_enable").Body());
    EXPECT_TRUE(Contains(disabled.Body(), "window.location = '/settings?sid=" + web.Sid())) << disabled.Body();
    // The stored server data is complete, so the refusal can come from the unticked box alone.
    EXPECT_TRUE(Contains(web.GetWithSid("/test_smtp").Body(), "The SMTP server is disabled."));
    EXPECT_EQ(sink.Messages().size(), 0u);  // a test sends nothing
}

TEST_F(WebSettingsPagesTest, NewLoginIssuesANewSessionAndRefusesTheOld) {
    std::string form = web.GetWithSid("/setup_login").Body();
    EXPECT_TRUE(Contains(form, "<input type='password' name='password' maxlength=255>")) << form;
    EXPECT_FALSE(Contains(form, "value='quill'"));
    const std::string old = web.Sid();
    auto answer = web.PostWithSid("/setup_login", kLoginForm.Body());
    size_t at = answer.Body().find("settings?sid=");
    ASSERT_NE(at, std::string::npos) << answer.Body();
    // 13 is the length of "settings?sid=", so the 32 characters of the new sid start right behind
    // it.
    std::string sid = answer.Body().substr(at + 13, 32);
    EXPECT_NE(sid, old);
    // Both sids are written into the path by hand, so that it is certain which session each
    // request uses.
    EXPECT_TRUE(Contains(web.Get("/status?sid=" + old).Body(), "Session ID is invalid."));
    EXPECT_TRUE(Contains(web.Get("/settings?sid=" + sid).Body(), "Korvell Server Settings"));

    WebConsole again(server.WebPort());
    // The default login is refused first, then the new one accepted by the same console.
    EXPECT_TRUE(again.Login().empty());
    EXPECT_EQ(again.Login("warden", "New-Login-Pw").size(), 32u);
    // Connect comes back without a client, so the command port refuses the former login too: web
    // and command port share one login.
    EXPECT_FALSE(server.Connect());
    uint32_t err = 0, status = 0;
    ZOR_KorvellInterface client("127.0.0.1", server.ControlPort(), 1000, &err);
    // Checked apart from the login, so that a failed connection is not mistaken for refused
    // credentials.
    ASSERT_TRUE(client.IsValid());
    EXPECT_TRUE(client.Login("testhost", "warden", "New-Login-Pw", &status));
    EXPECT_EQ(status, 1u);
    // The password has by now been used in the form, on the web login and on the command port,
    // each of which might have logged it.
    EXPECT_FALSE(Contains(AllPages() + server.Log(), "New-Login-Pw"));
}

TEST_F(WebSettingsPagesTest, PortsFormStoresDefaultsAndLeavesAbsentFields) {
    // A browser leaves an unticked box out of the post. The form therefore switches the control
    // port option off, while the posted 0 selects the default, which the page then shows as 9140.
    auto answer = web.PostWithSid("/setup_ports", "control_port=0&web_access_port=" + std::to_string(server.WebPort()));
    EXPECT_TRUE(Contains(answer.Body(), "window.location = '/restart_server?sid=" + web.Sid())) << answer.Body();
    std::string form = web.GetWithSid("/setup_ports").Body();
    EXPECT_TRUE(Contains(form, "name='use_control_port'>")) << form;
    EXPECT_TRUE(Contains(form, "name='control_port' maxlength=6 value='9140'")) << form;
    const std::string port = std::to_string(server.ControlPort());
    // The web port fields are absent here and the form must still be accepted.
    web.PostWithSid("/setup_ports", "use_control_port=on&control_port=" + port);
    form = web.GetWithSid("/setup_ports").Body();
    EXPECT_TRUE(Contains(form, "name='use_control_port' checked>")) << form;
    EXPECT_TRUE(Contains(form, "name='control_port' maxlength=6 value='" + port + "'"));
    // A box posted with "off" counts as unticked. The port is not posted at all and has to keep
    // the value stored before.
    web.PostWithSid("/setup_ports", "use_control_port=off");
    form = web.GetWithSid("/setup_ports").Body();
    EXPECT_TRUE(Contains(form, "name='use_control_port'>"));
    EXPECT_TRUE(Contains(form, "name='control_port' maxlength=6 value='" + port + "'"));

    // Fetching the page just asks for confirmation; the restart is started by posting the form it
    // contains.
    std::string confirm = web.GetWithSid("/restart_server").Body();
    EXPECT_TRUE(Contains(confirm, "<p><b>Warning</b>: Korvell Server should be restarted.</p>")) << confirm;
    EXPECT_TRUE(Contains(confirm, "<form method='POST' action='restart_server?sid=" + web.Sid() + "'>"));
}

TEST_F(WebSettingsPagesTest, RestartMovesBothServersAndKeepsTheSessions) {
    // A port taken after it was stored: the restart is refused and nothing stops.
    uint16_t control = KorvelldProcess::FreePort(), webPort = KorvelldProcess::FreePort();
    // Two separate searches for a free port may return the same one, and the form would be refused
    // for equal ports.
    ASSERT_NE(control, webPort);
    const SettingsForm ports({{"use_control_port", "on"},
                              {"control_port", std::to_string(control)},
                              {"use_web_access_port", "on"},
                              {"web_access_port", std::to_string(webPort)}});
    // Must be saved while both ports are free, because the ports form refuses a port that cannot
    // be opened.
    ASSERT_TRUE(Contains(web.PostWithSid("/setup_ports", ports.Body()).Body(), "restart_server?sid="));
    {
        // The port is held for this block only. The closing brace releases it, and without that
        // the restart below would be refused too.
        BusyPort busy(webPort);
        ASSERT_EQ(busy.Port(), webPort);
        std::string refused = web.PostWithSid("/restart_server", "").Body();
        EXPECT_TRUE(Contains(refused, "The web access port " + std::to_string(webPort) + " cannot be opened"))
            << refused;
        EXPECT_TRUE(Contains(refused, "The server was not restarted."));
    }
    // Asked on the old port, which must still answer after the refusal.
    EXPECT_TRUE(Contains(web.GetWithSid("/status").Body(), "Korvell Server Status"));

    // The restart asked for next is the proof: the refused one set nothing, so
    // the controller carries out this one only, after it was asked. A restart
    // left over from the refusal would show before it or as a second one.
    const size_t before = server.NewLog().size();
    auto restart = web.PostWithSid("/restart_server", "");
    EXPECT_TRUE(Contains(restart.Body(), "window.location = '/settings?sid=" + web.Sid())) << restart.Body();
    // Reaches the new port but uses the sid from the old one. A settings page in return proves
    // both the move and that the session outlived the restart.
    WebConsole moved(webPort);
    ASSERT_TRUE(KorvelldProcess::WaitFor(
        [&] { return Contains(moved.Get("/settings?sid=" + web.Sid()).Body(), "Korvell Server Settings"); }, 20000))
        << server.NewLog();
    std::string log = server.NewLog();
    EXPECT_FALSE(Contains(log.substr(0, before), "SERVER RESTART COMMAND")) << log;
    EXPECT_TRUE(Contains(log.substr(before), "SERVER RESTART COMMAND")) << log;
    // First and last occurrence coincide only if the command was logged once.
    EXPECT_EQ(log.find("SERVER RESTART COMMAND"), log.rfind("SERVER RESTART COMMAND")) << log;
    // These words belong to the message for a web server that could not get its new port and went
    // back to the old one.
    EXPECT_FALSE(Contains(log, "starts again on")) << log;
    EXPECT_TRUE(Contains(log, ":" + std::to_string(control))) << log;
    // The fixture still names the port from before the move, where nobody may answer any more.
    EXPECT_TRUE(HttpTestClient::Get(server.WebPort(), "/").raw.empty());
    EXPECT_FALSE(server.PortAccepts());
    uint32_t err = 0, status = 0;
    ZOR_KorvellInterface client("127.0.0.1", control, 1000, &err);
    ASSERT_TRUE(client.IsValid());
    // Moving the ports must leave the login as it was.
    EXPECT_TRUE(client.Login("testhost", KorvelldProcess::kLogin, KorvelldProcess::kLogin, &status));
    EXPECT_EQ(status, 1u);
}

}  // namespace

namespace {

// A new port taken between the check and the restart: that server starts
// again on the port it had, and the console stays reachable.
TEST_F(WebSettingsPagesTest, APortTakenDuringTheRestartFallsBackToThePreviousPort) {
    struct Case {
        bool takeControl;
        const char* message;
    };
    // Both rounds run on the same server. The first blocks the new web port alone, the second
    // blocks both new ports; the fallback of the first leaves the server on its old ports, where
    // the second can start from.
    for (const Case& c : {Case{false, "Korvell web server starts again on its previous port - "},
                          Case{true, "Korvell servers start again on their previous ports - "}}) {
        uint16_t control = KorvelldProcess::FreePort(), webPort = KorvelldProcess::FreePort();
        ASSERT_NE(control, webPort);
        const SettingsForm ports({{"use_control_port", "on"},
                                  {"control_port", std::to_string(c.takeControl ? control : server.ControlPort())},
                                  {"use_web_access_port", "on"},
                                  {"web_access_port", std::to_string(webPort)}});
        ASSERT_TRUE(Contains(web.PostWithSid("/setup_ports", ports.Body()).Body(), "restart_server?sid="));
        // The restart must be accepted while the ports are still free, since its own check would
        // refuse busy ones. They are taken right after the answer, before the servers open them.
        ASSERT_TRUE(Contains(web.PostWithSid("/restart_server", "").Body(), "settings?sid="));
        BusyPort takenWeb(webPort);
        // With 0 the object takes some arbitrary port, which has no effect on the first round.
        BusyPort takenControl(c.takeControl ? control : 0);
        ASSERT_EQ(takenWeb.Port(), webPort);
        // The two messages differ in wording, so the line logged in the first round cannot end the
        // wait of the second.
        ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return Contains(server.NewLog(), c.message); }, 20000))
            << server.NewLog();
        // Polled, because the message may be logged before the web server answers again. The
        // request goes to the old port with the old sid, so the session must have survived as
        // well.
        EXPECT_TRUE(KorvelldProcess::WaitFor(
            [&] { return Contains(web.GetWithSid("/settings").Body(), "Korvell Server Settings"); }, 20000))
            << server.NewLog();
        EXPECT_TRUE(server.PortAccepts());
    }
}

}  // namespace
