/*
 * Serves the web console's settings: the menu, the forms for ports, login, SMTP and ODBC, the
 * connection tests and the restart question. A POST to a form's address goes to its Store method,
 * other requests show the form. The Store methods check the fields, answer the first refusal with
 * a box, and save through StoreSaved. The settings structs carry values between the shared user
 * configuration and one request, so pages are built and servers contacted from copies. After a
 * save, ports lead to the restart question, login to the menu under a new session id, and SMTP and
 * ODBC, when enabled, to an offered test.
 */
#include "web/pages/ZOR_KvlWebSettingsPages.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include "base/libixo.h"
#include "checks/ZOR_KvlFieldCheck.h"
#include "crypto/ZOR_Secret.h"
#include "engine/ZOR_KvlUserChange.h"
#include "http/ZOR_HttpRequest.h"
#include "http/ZOR_HttpResource.h"
#include "model/ZOR_KvlConfigUser.h"
#include "net/ZOR_SmtpClient.h"
#include "net/ZOR_SmtpMessage.h"
#include "settings/ZOR_IxoConfig.h"
#include "sql/ZOR_SqlInterface.h"
#include "web/ZOR_KvlWebController.h"
#include "web/ZOR_KvlWebSessions.h"
#include "web/ZOR_KvlWebShownText.h"
#include "web/ZOR_KvlWebSrv.h"
#include "web/ZOR_KvlWebText.h"

using T = ZOR_KvlWebText;
using P = ZOR_KvlWebSettingsPages;

namespace {

// Stands in for a posted web port of 0 when another port is stored; see PostedPort.
constexpr uint16_t kDefaultWebPort = 80;
// Bounds both the option loop of the SMTP form and the check of the posted mode, so a mode runs
// from 0 to 2 and can index kConnectModeTexts directly.
constexpr uint32_t kConnectModes = 3;
// The longest user name or password a form takes: what the server takes, so
// that every login it stores can be typed.
constexpr unsigned long kLongestText = P::kMaxText;

// The position of a text is the mode number that is posted and stored, so reordering the texts
// would change what an already saved mode means.
const char* const kConnectModeTexts[kConnectModes] = {"If Available, Use Secure TLS Connection",
                                                      "Use Secure TLS Connection", "Use Secure SSL Connection"};

// One line of the menu. The title goes into the page as it is, so it has to be valid HTML text. A
// column break has no command or icon, and Settings skips it before reading either.
struct MenuEntry {
    const char* title;
    const char* command;
    // Settings puts korvell_16px.png in the place of a null icon.
    const char* icon;
};

// A title beginning with '-' starts the next column.
const MenuEntry kMenu[] = {
    {"Configure System Tests", "setup_monitors", "monitors_16px.png"},
    {"Reports and Notifications", "setup_actions", "actions_16px.png"},
    {"View Message Console", "message_console", "console_16px.png"},
    {"About Korvell Server", "about", "korvell_16px.png"},
    {"----------------------", nullptr, nullptr},
    {"Configure Server Login", "setup_login", "login_16px.png"},
    {"Configure Server Ports", "setup_ports", "ports_16px.png"},
    {"Configure E-Mail Server", "setup_smtp", "email_16px.png"},
    {"Configure SQL Database", "setup_odbc", "database_16px.png"},
};

// The settings each form changes, read from and written to the user
// configuration as one piece.
struct PortSettings {
    // Flag and number are stored independently: clearing a checkbox keeps the port number, so
    // ticking it again later brings the old number back into use.
    int useControl = 0;
    uint16_t control = 0;
    int useWeb = 0;
    uint16_t web = 0;

    // Runs under the user lock that Current holds, so the four values come from the same state of
    // the configuration.
    void Read(const ZOR_KvlConfigUser* u) {
        useControl = u->GetUseCustomControlPort();
        control = u->GetServerControlPort();
        useWeb = u->GetUseCustomWebAccessPort();
        web = u->GetWebAccessPort();
    }
    // Changes the configuration in memory and writes no file. StoreSaved calls it between setting
    // up the change and saving it, which is what allows a failed save to be undone.
    void Write(ZOR_KvlConfigUser* u) const {
        u->SetUseCustomControlPort(useControl);
        u->SetServerControlPort(control);
        u->SetUseCustomWebAccessPort(useWeb);
        u->SetWebAccessPort(web);
    }
};

// Carries a new login from the form to the configuration. StoreLogin fills both members itself and
// does not start from the stored values, because a change of login replaces both.
struct LoginSettings {
    std::string user;
    std::string password;

    // Runs on the early returns of a handler too, so this copy of the password is wiped before its
    // memory is released.
    ~LoginSettings() { ZOR_SecretWipe(&password); }
    void Read(const ZOR_KvlConfigUser* u) {
        user = u->GetServerUserName();
        password = u->GetServerPassword();
    }
    void Write(ZOR_KvlConfigUser* u) const {
        u->SetServerUserName(user.c_str());
        u->SetServerPassword(password.c_str());
    }
};

// StoreSmtp starts from the stored values and overwrites what was posted, so a text field missing
// from the post keeps its setting. Checkboxes are the exception: a missing one means off.
struct SmtpSettings {
    int enable = 0;
    std::string server;
    uint16_t port = 0;
    int login = 0;
    std::string user;
    std::string password;
    int secure = 0;
    uint32_t mode = 0;
    std::string address;

    ~SmtpSettings() { ZOR_SecretWipe(&password); }
    void Read(const ZOR_KvlConfigUser* u) {
        enable = u->GetEnableEmail();
        server = u->GetEmailServer();
        port = u->GetEmailServerPort();
        login = u->GetEmailLogin();
        user = u->GetEmailAccount();
        password = u->GetEmailPassword();
        secure = u->GetEmailSecureConnect();
        mode = u->GetEmailConnectMode();
        address = u->GetEmailAddress();
    }
    void Write(ZOR_KvlConfigUser* u) const {
        u->SetEnableEmail(enable);
        u->SetEmailServer(server.c_str());
        u->SetEmailServerPort(port);
        u->SetEmailLogin(login);
        u->SetEmailAccount(user.c_str());
        u->SetEmailPassword(password.c_str());
        u->SetEmailSecureConnect(secure);
        u->SetEmailConnectMode(mode);
        u->SetEmailAddress(address.c_str());
    }
};

// Follows the same pattern as SmtpSettings, password wiping included, but has no separate login
// flag: a user name and a password belong to this connection in any case.
struct OdbcSettings {
    int enable = 0;
    std::string source;
    std::string user;
    std::string password;

    ~OdbcSettings() { ZOR_SecretWipe(&password); }
    void Read(const ZOR_KvlConfigUser* u) {
        enable = u->GetEnableOdbc();
        source = u->GetOdbcDataSource();
        user = u->GetOdbcUser();
        password = u->GetOdbcPassword();
    }
    void Write(ZOR_KvlConfigUser* u) const {
        u->SetEnableOdbc(enable);
        u->SetOdbcDataSource(source.c_str());
        u->SetOdbcUser(user.c_str());
        u->SetOdbcPassword(password.c_str());
    }
};

// Gives the caller a snapshot of one group of settings. S needs a default constructor and a Read
// that takes the user configuration. The lock ends with the function, so a slow page or connection
// test does not hold up other users of the configuration.
template <typename S>
S Current(ZOR_KvlWebSrv* srv) {
    // Held just while Read copies. The texts land in std::string members, so what is returned does
    // not point into the configuration after the lock is gone.
    ZOR_ScopedLock lock(srv->UserLock());
    S s;
    s.Read(srv->GetUserConfig());
    return s;
}

// Stores the settings and writes the file; when the file cannot be written
// the configuration is put back as it was.
template <typename S>
bool StoreSaved(ZOR_KvlWebSrv* srv, const S& settings) {
    // Has to exist before Write touches the configuration, because it is what puts the old values
    // back when Save does not return 1.
    ZOR_KvlUserChange change(srv->GetController());
    settings.Write(srv->GetUserConfig());
    return change.Save() == 1;
}

// A checkbox posts "on" when ticked.
int Flag(ZOR_ConfigObj* form, const char* name) {
    // A browser leaves an unticked box out of the post altogether, so null is the normal form of
    // "off" and not an error. Texts other than "on" count as off as well.
    const char* value = form->GetField(name);
    return value && strcmp(value, "on") == 0 ? 1 : 0;
}

// A decimal number up to 65535 ("" reads as 0); false for anything else.
bool ReadPort(const char* text, uint16_t* port) {
    // strtoul would accept signs and leading blanks, so strspn lets nothing but digits through:
    // "+80" and " 80" are refused, while "00080" reads as 80. The limit of five characters keeps
    // the number far below an overflow. The text must not be null.
    size_t len = strlen(text);
    if (len > 5 || strspn(text, "0123456789") != len) return false;
    unsigned long value = len ? strtoul(text, nullptr, 10) : 0;
    // Five digits can still exceed a port: "65535" passes, "65536" ends here. The test comes
    // before the cast, which would turn 65536 into 0. *port stays untouched on failure.
    if (value > 0xFFFF) return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

// A posted text, nullptr when absent. *problem names what is wrong with it:
// longer than a setting keeps, a NUL in it, or (oneLine) a line break.
const char* Text(ZOR_HttpRequest* request, const char* name, const char* label, bool oneLine, std::string* problem) {
    // Several calls can share one problem: the first one found stays, and later calls just return
    // their value. The value is returned even when it is refused, so the caller has to look at
    // problem before using it.
    const char* value = request->GetPostData()->GetField(name);
    if (!value || !problem->empty()) return value;
    // The limit counts bytes, so a UTF-8 text with multi-byte characters reaches it with fewer
    // characters. strlen ends at the first NUL and would see a text with one as merely shorter,
    // which is why the request itself is asked about NULs.
    if (strlen(value) > P::kMaxText)
        *problem = std::string(label) + " is longer than " + std::to_string(P::kMaxText) + " bytes.";
    else if (request->HasNulInField(name)) *problem = std::string(label) + " must not contain NUL characters.";
    else if (oneLine && !ZOR_SmtpMessage::IsOneLine(value))
        *problem = std::string(label) + " must not contain line breaks.";
    return value;
}

// A posted port of 0 is the default port; a stored 0, shown as it is, stays 0.
uint16_t PostedPort(uint16_t posted, uint16_t stored, uint16_t fallback) {
    // With 4000 stored, a posted 0 gives the fallback (80 for the web port) and a posted 5000
    // gives 5000. With 0 stored, a posted 0 stays 0, so saving an unchanged form does not alter
    // the port.
    return posted == 0 && stored != 0 ? fallback : posted;
}

// The leading blank is needed because the forms put %s directly behind the quote that closes the
// name attribute.
std::string Checked(int on) { return on ? " checked" : ""; }

// Used by the dialogs that need no width of their own; the SMTP and ODBC forms pass a table tag
// with a fixed width to DialogStart.
const char* const kDialogTable = "<table border=0 padding=0 cellpadding=0 cellspacing=0 class='dialog'>";

// Opens the outer table that DialogEnd closes. The caller opens the form before this, since
// DialogEnd closes that too. The title is not escaped here; the callers pass fixed texts.
void DialogStart(ZOR_HttpPage* page, const char* table, const char* title) {
    page->AddString("%s", table);
    page->AddString("<tr><th>%s</th></tr>", title);
}

// Opens the inner table within a row of the outer one. AddString reads its text as a format, so
// the percent sign of the width is passed as an argument.
void DataStart(ZOR_HttpPage* page) {
    page->AddString("<tr><td><table border=0 padding=0 cellpadding=0 cellspacing=0 width=100%c class='dialog_data'>",
                    '%');
}

// Closes the inner table with its row, then the outer table, and after the buttons the form.
// DialogStart and DataStart must both have run, or the tags do not match. Cancel steps back in the
// browser history and posts nothing.
void DialogEnd(ZOR_HttpPage* page) {
    page->AddString("</table></td></tr>");
    page->AddString("</table>");
    page->AddString("<input type=submit value='Save'>");
    page->AddString("<input type='button' value='Cancel' onClick=\"history.go(-1);\">");
    page->AddString("</form>");
}

// The message is passed as an argument of "%s" and not as the format, so a percent sign in a
// refusal is shown as text.
int Box(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const std::string& message) {
    return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "%s", message.c_str());
}

}  // namespace

// The answer to a StoreSaved that returned false. A successful save does not come here; it ends in
// a redirect or a test offer.
int ZOR_KvlWebSettingsPages::Saved(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Cannot save the user configuration file.");
}

int ZOR_KvlWebSettingsPages::Settings(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    if (!srv->OpenPage(wd, "Settings")) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    const char* sid = ZOR_KvlWebSrv::Sid(wd);
    page->AddString("<div class='caption' style='margin-top: 100px;'>Korvell Server Settings</div>");
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='settings'>");
    page->AddString("<tr><td><ul class='settings'>");
    for (const MenuEntry& e : kMenu) {
        // Ends the running list and table cell and starts the next pair, so the menu stands in two
        // columns of four links. The continue keeps the null command of the break away from the
        // link below.
        if (e.title[0] == '-') {
            page->AddString("</ul></td><td><ul class='settings'>");
            continue;
        }
        // The session id travels in the query of each menu link, as it does in the form actions
        // and redirects of the other pages, so a new link to one of these pages needs it too.
        page->AddString("<li><img align=top src='resources/%s'><a href='%s?sid=%s'>%s</a></li>",
                        e.icon ? e.icon : "korvell_16px.png", e.command, sid, e.title);
    }
    page->AddString("</ul></td></tr>");
    page->AddString("</table>");
    page->AddString("<input type='button' value='Close' onClick=\"window.location = 'status?sid=%s';\">", sid);
    return srv->EndPage(wd);
}

// ---------------------------------------------------------------- ports

int ZOR_KvlWebSettingsPages::SetupPorts(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    if (wd->request->GetMethod() == ZOR_HTTP_POST) return StorePorts(srv, wd);
    return ShowPortsForm(srv, wd);
}

// Shows the numbers as they are stored, a 0 included. PostedPort builds on this: a 0 that comes
// back while 0 is stored is taken as unchanged.
int ZOR_KvlWebSettingsPages::ShowPortsForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    PortSettings s = Current<PortSettings>(srv);
    if (!srv->OpenPage(wd, "Setup Server Ports")) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    page->AddString("<form method='POST' action='setup_ports?sid=%s'>", ZOR_KvlWebSrv::Sid(wd));
    DialogStart(page, kDialogTable, "Setup Korvell Server Ports");
    DataStart(page);
    page->AddString(
        "<tr><td><input type='checkbox' class='menable' name='use_control_port'%s>Use Custom Control "
        "Port:</td><td><input type='text' class='port' name='control_port' maxlength=6 value='%u'>"
        "</td></tr>",
        Checked(s.useControl).c_str(), static_cast<unsigned>(s.control));
    page->AddString(
        "<tr><td><input type='checkbox' class='menable' name='use_web_access_port'%s>Use Custom Web "
        "Access Port:</td><td><input type='text' class='port' name='web_access_port' maxlength=6 "
        "value='%u'></td></tr>",
        Checked(s.useWeb).c_str(), static_cast<unsigned>(s.web));
    DialogEnd(page);
    return srv->EndPage(wd);
}

int ZOR_KvlWebSettingsPages::StorePorts(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_ConfigObj* form = wd->request->GetPostData();
    ZOR_KvlWebController* ctrl = srv->GetController();
    // Starting from the stored settings lets a port field that was not posted keep its number. s
    // is a copy, so a refusal further down leaves the configuration as it was.
    PortSettings s = Current<PortSettings>(srv);
    s.useControl = Flag(form, "use_control_port");
    if (const char* text = form->GetField("control_port")) {
        uint16_t port = 0;
        if (!ReadPort(text, &port)) return Box(srv, wd, "The control port number is invalid.");
        // The default control port depends on the product type and is looked up, whereas the web
        // port has one fixed default.
        s.control = PostedPort(port, s.control, ZOR_GetServerControlPort(srv->GetProductConfig()->GetProductType()));
    }
    s.useWeb = Flag(form, "use_web_access_port");
    if (const char* text = form->GetField("web_access_port")) {
        uint16_t port = 0;
        if (!ReadPort(text, &port)) return Box(srv, wd, "The web access port number is invalid.");
        s.web = PostedPort(port, s.web, kDefaultWebPort);
    }
    // Ports the servers could not start on would leave the console unreachable.
    std::string problem;
    // Checks the finished combination, flags and numbers together, because the two ports are
    // judged as one choice. It has to come before StoreSaved, so that a refused choice is not
    // written to the file.
    if (!ctrl->CheckPortChoice(s.useControl, s.control, s.useWeb, s.web, &problem)) return Box(srv, wd, problem);
    if (!StoreSaved(srv, s)) return Saved(srv, wd);
    // Saving does not restart anything. The next page asks the user first, and the new ports stay
    // merely stored if the answer is no.
    ZOR_KvlWebSrv::Page(wd)->RedirectTo("restart_server?sid=%s", ZOR_KvlWebSrv::Sid(wd));
    return 1;
}

// ---------------------------------------------------------------- login

int ZOR_KvlWebSettingsPages::SetupLogin(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    if (wd->request->GetMethod() == ZOR_HTTP_POST) return StoreLogin(srv, wd);
    return ShowLoginForm(srv, wd);
}

// Unlike the other forms this one reads no stored values: it shows neither the present user name
// nor a password, and changing the login means typing the name and the password twice.
int ZOR_KvlWebSettingsPages::ShowLoginForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    if (!srv->OpenPage(wd, "Setup User Name and Password")) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    page->AddString("<form method='POST' action='setup_login?sid=%s' autocomplete='off'>", ZOR_KvlWebSrv::Sid(wd));
    DialogStart(page, kDialogTable, "Setup User Name and Password");
    DataStart(page);
    page->AddString(
        "<tr><td>User Name:</td><td><input type='text' class='entry' name='username' maxlength=%lu>"
        "</td></tr>",
        kLongestText);
    page->AddString("<tr><td>Password:</td><td><input type='password' name='password' maxlength=%lu></td></tr>",
                    kLongestText);
    page->AddString(
        "<tr><td>Confirm Password:</td><td><input type='password' name='cpassword' maxlength=%lu>"
        "</td></tr>",
        kLongestText);
    DialogEnd(page);
    return srv->EndPage(wd);
}

int ZOR_KvlWebSettingsPages::StoreLogin(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    std::string problem;
    // These calls note a problem without acting on it. Missing fields and the shared field checks
    // are reported first, so an empty user name together with an overlong confirmation gives "User
    // name is missing."
    const char* user = Text(wd->request, "username", "The user name", false, &problem);
    const char* password = Text(wd->request, "password", "The password", false, &problem);
    const char* confirm = Text(wd->request, "cpassword", "The password confirmation", false, &problem);
    // This page's own words for a field left empty; the rest is checked as every front end checks it.
    if (!user || !*user) return Box(srv, wd, "User name is missing.");
    if (!password || !*password) return Box(srv, wd, "Password is missing.");
    std::string refusal;
    // The || stops at the first refusal, so refusal carries the reason for the user name when both
    // fields would fail.
    if (!ZOR_KvlFieldCheck::LoginName(user ? user : "", &refusal) ||
        !ZOR_KvlFieldCheck::LoginPassword(password ? password : "", &refusal))
        return Box(srv, wd, refusal);
    if (!confirm || !*confirm) return Box(srv, wd, "Password confirmation is missing.");
    if (!problem.empty()) return Box(srv, wd, problem);
    // Comes after the other checks on purpose: both texts are present, within the length limit and
    // without NULs by now, so comparing them as C strings compares what was posted in full.
    if (!ZOR_KvlWebSessions::SameText(password, confirm)) return Box(srv, wd, "The specified passwords do not match.");
    LoginSettings s;
    s.user = user;
    s.password = password;
    if (!StoreSaved(srv, s)) return Saved(srv, wd);
    // Ids of the old login are refused from now on; this page goes on with a new one.
    if (!srv->MakeSessionId(wd->sessionId, sizeof wd->sessionId)) return 0;
    // Sid has to be read after MakeSessionId has written the new id into wd->sessionId; the
    // redirect would otherwise lead to a page that refuses the old one.
    ZOR_KvlWebSrv::Page(wd)->RedirectTo("settings?sid=%s", ZOR_KvlWebSrv::Sid(wd));
    return 1;
}

// ---------------------------------------------------------------- SMTP

int ZOR_KvlWebSettingsPages::SetupSmtp(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    if (wd->request->GetMethod() == ZOR_HTTP_POST) return StoreSmtp(srv, wd);
    return ShowSmtpForm(srv, wd);
}

int ZOR_KvlWebSettingsPages::ShowSmtpForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    SmtpSettings s = Current<SmtpSettings>(srv);
    // The form does not show the password, so the copy is wiped at once and not kept until the
    // page is done. The field stays empty, which StoreSmtp takes as "no change".
    ZOR_SecretWipe(&s.password);
    if (!srv->OpenPage(wd, "Setup SMTP E-Mail Server")) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    page->AddString("<form method='POST' action='setup_smtp?sid=%s' autocomplete='off'>", ZOR_KvlWebSrv::Sid(wd));
    DialogStart(page, "<table border=0 padding=0 cellpadding=0 cellspacing=0 class='dialog' style='width: 568px;'>",
                "Setup SMTP E-Mail Server");
    DataStart(page);
    page->AddString(
        "<tr><td><input type='checkbox' class='menable' name='smtp_enable'%s>Enable SMTP Server:</td>"
        "<td><input type='text' name='smtp_server' style='width: 160px;' maxlength=32 value='%s'>"
        " Port: <input type='text' name='smtp_port' style='width: 100px;' maxlength=5 value='%u'>"
        "</td></tr>",
        Checked(s.enable).c_str(), T::H(s.server).c_str(), static_cast<unsigned>(s.port));
    page->AddString(
        "<tr><td><input type='checkbox' class='menable' name='smtp_login'%s>E-Mail User Name:</td>"
        "<td><input type='text' name='smtp_user' style='width: 160px;' maxlength=%lu value='%s'>"
        " Password: <input type='password' name='smtp_password' style='width: 100px;' maxlength=%lu>"
        "</td></tr>",
        Checked(s.login).c_str(), kLongestText, T::H(s.user).c_str(), kLongestText);
    page->AddString(
        "<tr><td><input type='checkbox' class='menable' name='smtp_secure_connect'%s>Use Secure "
        "Connect:</td><td><select name='smtp_connect_mode' style='width: 356px;'>",
        Checked(s.secure).c_str());
    // The option value is the mode number itself. If the stored mode is outside 0 to 2, no option
    // is marked, and a browser then preselects the first, so saving the form would store mode 0.
    for (uint32_t mode = 0; mode < kConnectModes; ++mode)
        page->AddString("<option value='%lu'%s>%s</option>", static_cast<unsigned long>(mode),
                        mode == s.mode ? " selected" : "", kConnectModeTexts[mode]);
    page->AddString("</select></td></tr>");
    page->AddString(
        "<tr><td>Source E-Mail Address:</td><td><input type='text' name='smtp_email_address' "
        "style='width: 351px;' maxlength=64 value='%s'></td></tr>",
        T::H(s.address).c_str());
    DialogEnd(page);
    return srv->EndPage(wd);
}

int ZOR_KvlWebSettingsPages::StoreSmtp(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_ConfigObj* form = wd->request->GetPostData();
    // The fields are taken over one by one as they pass. Since s is a copy, a return halfway
    // through discards the part already changed and the configuration keeps its old values.
    SmtpSettings s = Current<SmtpSettings>(srv);
    std::string problem;
    s.enable = Flag(form, "smtp_enable");
    const char* server = Text(wd->request, "smtp_server", "The SMTP server host name", true, &problem);
    // problem is looked at after each Text call in this method, so the box names the first bad
    // field in form order and a refused text does not get into s.
    if (!problem.empty()) return Box(srv, wd, problem);
    // Null and empty differ here: a field that was not posted keeps the stored host name, while
    // one posted empty is refused, even with the SMTP server switched off.
    if (server && !*server) return Box(srv, wd, "The SMTP server host name is missing.");
    if (server) s.server = ZOR_KvlWebShownText::Back(server, s.server);
    if (const char* port = form->GetField("smtp_port")) {
        if (!*port) return Box(srv, wd, "The SMTP server port number is missing.");
        uint16_t value = 0;
        if (!ReadPort(port, &value)) return Box(srv, wd, "The SMTP server port number is invalid.");
        // ReadPort lets 0 through, so SmtpPort gets the posted and the stored number and decides
        // what is kept.
        s.port = ZOR_KvlFieldCheck::SmtpPort(value, s.port);
    }
    s.login = Flag(form, "smtp_login");
    const char* user = Text(wd->request, "smtp_user", "The SMTP user name", true, &problem);
    if (!problem.empty()) return Box(srv, wd, problem);
    // Without a login the server needs neither a user name nor a password.
    if (user && !*user && s.login) return Box(srv, wd, "The SMTP user name is missing.");
    if (user) s.user = ZOR_KvlWebShownText::Back(user, s.user);
    // A posted text replaces the stored password. An empty field keeps a stored one, and with none
    // stored it is refused while the login is ticked. If the field is absent, the password stays
    // as it is without a check.
    const char* password = Text(wd->request, "smtp_password", "The SMTP user password", true, &problem);
    if (!problem.empty()) return Box(srv, wd, problem);
    // An empty password field keeps the stored password.
    if (password && *password) s.password = password;
    else if (password && s.password.empty() && s.login) return Box(srv, wd, "The SMTP user password is missing.");
    s.secure = Flag(form, "smtp_secure_connect");
    if (const char* mode = form->GetField("smtp_connect_mode")) {
        uint16_t value = 0;
        // The empty text is tested separately because ReadPort reads it as 0, which would quietly
        // choose the first mode. "2" is accepted, "3" is refused.
        if (!*mode || !ReadPort(mode, &value) || value >= kConnectModes)
            return Box(srv, wd, "The SMTP connect mode is invalid.");
        s.mode = value;
    }
    const char* address = Text(wd->request, "smtp_email_address", "The source E-Mail address", true, &problem);
    if (!problem.empty()) return Box(srv, wd, problem);
    if (address && !*address) return Box(srv, wd, "The source E-Mail address is missing.");
    if (address) s.address = ZOR_KvlWebShownText::Back(address, s.address);
    // What is left (the source address among it) the one check of every front end decides.
    ZOR_KvlFieldCheck::SmtpSettings check;
    // Filled from s and not from the posted fields, so the check judges what would be stored,
    // including values kept from before such as the old password.
    check.enabled = s.enable;
    check.server = s.server;
    check.login = s.login;
    check.user = s.user;
    check.password = s.password;
    check.connectMode = s.mode;
    check.sender = s.address;
    if (!ZOR_KvlFieldCheck::Smtp(check, &problem)) return Box(srv, wd, problem);
    if (!StoreSaved(srv, s)) return Saved(srv, wd);
    // With the server switched off there is nothing to test, and TestSmtp would refuse, so the
    // offer is skipped.
    if (!s.enable) {
        ZOR_KvlWebSrv::Page(wd)->RedirectTo("settings?sid=%s", ZOR_KvlWebSrv::Sid(wd));
        return 1;
    }
    return TestOffer(srv, wd, "Test E-Mail Server", "test_smtp", "SMTP Server Configuration Updated",
                     "Would you like to test the SMTP server now?");
}

// Tests the stored settings and takes nothing from the form, so it shows the result of the last
// successful save. The copy is made first, and the connection runs without the user lock.
int ZOR_KvlWebSettingsPages::TestSmtp(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    SmtpSettings s = Current<SmtpSettings>(srv);
    if (!s.enable) return Box(srv, wd, "The SMTP server is disabled.");
    int ok = 0;
    {
        ZOR_SmtpClient smtp;
        // The timeouts go in before Connect because this request waits for the outcome; they limit
        // how long the user sees no answer. Connect is skipped if the client is not valid, while
        // Disconnect runs either way.
        smtp.SetTimeouts(kSmtpConnectSeconds, kSmtpTotalSeconds);
        ok = smtp.IsValid() &&
             smtp.Connect(s.server.c_str(), s.port, s.user.c_str(), s.password.c_str(), s.login, s.secure, s.mode);
        smtp.Disconnect();
    }
    // Box passes 1 where these two calls pass 0; here the Close button is added by
    // CloseToSettings, so that it leads back to the settings.
    if (ok) srv->InfoBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Successfully connected to the specified SMTP server.");
    else srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Unable to connect to the specified SMTP server.");
    return CloseToSettings(wd);
}

// ---------------------------------------------------------------- ODBC

int ZOR_KvlWebSettingsPages::SetupOdbc(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    if (wd->request->GetMethod() == ZOR_HTTP_POST) return StoreOdbc(srv, wd);
    return ShowOdbcForm(srv, wd);
}

int ZOR_KvlWebSettingsPages::ShowOdbcForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    OdbcSettings s = Current<OdbcSettings>(srv);
    // As in the SMTP form, the password is not shown, so its copy is wiped before the page is
    // built.
    ZOR_SecretWipe(&s.password);
    if (!srv->OpenPage(wd, "Setup ODBC Database Interface")) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    page->AddString("<form method='POST' action='setup_odbc?sid=%s' autocomplete='off'>", ZOR_KvlWebSrv::Sid(wd));
    DialogStart(page, "<table style='width: 412px;' border=0 padding=0 cellpadding=0 cellspacing=0 class='dialog'>",
                "Setup ODBC Database Interface");
    // This row belongs to the outer table, above the data fields, so it has to be written between
    // DialogStart and DataStart.
    page->AddString(
        "<tr><td style='padding-left: 20px; padding-top: 20px; padding-bottom: 4px;'>"
        "<input type='checkbox' class='menable' name='odbc_enable'%s>Use ODBC Interface to Save Reports "
        "to SQL Database</td></tr>",
        Checked(s.enable).c_str());
    DataStart(page);
    page->AddString(
        "<tr><td>ODBC Data Source:</td><td><input type='text' name='odbc_data_source' "
        "style='width: 218px;' maxlength=128 value='%s'></td></tr>",
        T::H(s.source).c_str());
    page->AddString(
        "<tr><td>ODBC User Name:</td><td><input type='text' name='odbc_user' style='width: 218px;' "
        "maxlength=%lu value='%s'></td></tr>",
        kLongestText, T::H(s.user).c_str());
    page->AddString(
        "<tr><td>ODBC Password:</td><td><input type='password' name='odbc_password' "
        "style='width: 218px;' maxlength=%lu></td></tr>",
        kLongestText);
    DialogEnd(page);
    return srv->EndPage(wd);
}

int ZOR_KvlWebSettingsPages::StoreOdbc(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_ConfigObj* form = wd->request->GetPostData();
    OdbcSettings s = Current<OdbcSettings>(srv);
    std::string problem;
    s.enable = Flag(form, "odbc_enable");
    const char* source = Text(wd->request, "odbc_data_source", "The ODBC data source", false, &problem);
    // Source and user name are required even when the interface is being disabled. Both tests run
    // before problem is looked at, so a missing user name is reported ahead of an overlong data
    // source.
    if (!source || !*source) return Box(srv, wd, "ODBC Data source is missing.");
    const char* user = Text(wd->request, "odbc_user", "The ODBC user name", false, &problem);
    if (!user || !*user) return Box(srv, wd, "ODBC User name is missing.");
    // May come back null. Further down an absent field is treated like an empty one: a stored
    // password is kept, and without one the post is refused.
    const char* password = Text(wd->request, "odbc_password", "The ODBC password", false, &problem);
    if (!problem.empty()) return Box(srv, wd, problem);
    // A data source equal to the stored one is not checked again, so an existing name that the
    // check would refuse does not stop the user from changing the user name or password.
    std::string shownSource = ZOR_KvlWebShownText::Back(source, s.source);
    if (s.source != shownSource && !ZOR_KvlFieldCheck::OdbcDataSource(shownSource, &problem))
        return Box(srv, wd, problem);
    s.source = shownSource;
    s.user = ZOR_KvlWebShownText::Back(user, s.user);
    // An empty password field keeps the stored password.
    if (password && *password) s.password = password;
    else if (s.password.empty()) return Box(srv, wd, "ODBC Password is missing.");
    if (!StoreSaved(srv, s)) return Saved(srv, wd);
    if (!s.enable) {
        ZOR_KvlWebSrv::Page(wd)->RedirectTo("settings?sid=%s", ZOR_KvlWebSrv::Sid(wd));
        return 1;
    }
    return TestOffer(srv, wd, "Test ODBC Database Interface", "test_odbc",
                     "ODBC Database Interface Configuration Updated",
                     "Would you like to test the ODBC database interface now?");
}

int ZOR_KvlWebSettingsPages::TestOdbc(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    OdbcSettings s = Current<OdbcSettings>(srv);
    if (!s.enable) return Box(srv, wd, "The ODBC interface is disabled.");
    // Filled with NULs so that it is a valid empty text even if Connect writes no message or is
    // not called. The cut to strlen further down then gives an empty string, and the box ends
    // after its own sentence.
    std::string error(kOdbcErrorSize, '\0');
    int ok = 0;
    {
        ZOR_SqlInterface sql;
        // Connect is skipped when the interface is not valid, which leaves ok at 0 and the message
        // empty. The block ends the connection before the page is written.
        ok = sql.IsValid() &&
             sql.Connect(s.source.c_str(), s.user.c_str(), s.password.c_str(), error.data(), kOdbcErrorSize);
    }
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    if (ok) {
        srv->InfoBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Successfully connected to the specified ODBC data source.");
        return CloseToSettings(wd);
    }
    // The box of the framework with the driver's text, escaped, after a line break.
    error.resize(strlen(error.c_str()));
    // This box is written by hand, so the page has to be opened here if nothing has done so yet;
    // without a page there is nowhere to report the failure.
    if (!page->IsOpen() && !page->OpenPage("Error")) return 0;
    page->AddString("<center>");
    page->AddString("<div class='error_message' style='margin-top: %lupx;'>",
                    static_cast<unsigned long>(ZOR_KvlWebSrv::kBoxMargin));
    page->AddString("<p>Unable to connect to the specified ODBC data source.<br>%s</p>", T::H(error).c_str());
    page->AddString("</div>");
    page->AddString("</center>");
    return CloseToSettings(wd);
}

// ---------------------------------------------------------------- shared

int ZOR_KvlWebSettingsPages::TestOffer(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const char* name, const char* test,
                                       const char* updated, const char* question) {
    if (!srv->OpenPage(wd, name)) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    const char* sid = ZOR_KvlWebSrv::Sid(wd);
    // Yes posts to the test page, No goes back to the menu. The settings are already saved when
    // this page appears, so declining the test loses nothing.
    page->AddString("<form method='POST' action='%s?sid=%s'>", test, sid);
    page->AddString("<div class='info_message' style='margin-top: 160px; margin-bottom: 20px; font-weight: normal;'>");
    page->AddString("<p>%s</p>", updated);
    page->AddString("<p>%s</p>", question);
    page->AddString("</div>");
    page->AddString("<input type=submit value='Yes'>");
    page->AddString("<input type='button' value='No' onClick=\"window.location = 'settings?sid=%s';\">", sid);
    page->AddString("</form>");
    return srv->EndPage(wd);
}

// Adds to a page that is already open, so the caller writes its result box first. Unlike the form
// pages it does not call EndPage.
int ZOR_KvlWebSettingsPages::CloseToSettings(tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_KvlWebSrv::Page(wd)->AddString(
        "<center><input style='margin-top: 20px;' type='button' value='Close' "
        "onClick=\"window.location = 'settings?sid=%s';\"></center>",
        ZOR_KvlWebSrv::Sid(wd));
    return 1;
}

// ---------------------------------------------------------------- restart

int ZOR_KvlWebSettingsPages::RestartServer(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    const char* sid = ZOR_KvlWebSrv::Sid(wd);
    // Question and action share one address. Opening or reloading the link just shows the
    // question; the restart needs the POST that the Yes button sends.
    if (wd->request->GetMethod() != ZOR_HTTP_POST) {
        if (!srv->OpenPage(wd, "Restart")) return 0;
        ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
        page->AddString("<form method='POST' action='restart_server?sid=%s'>", sid);
        page->AddString(
            "<div class='error_message' style='margin-top: 160px; margin-bottom: 20px; font-weight: normal;'>");
        page->AddString("<p><b>Warning</b>: Korvell Server should be restarted.</p>");
        page->AddString("<p>Would you like to restart the server now?</p>");
        page->AddString("</div>");
        page->AddString("<input type=submit value='Yes'>");
        page->AddString("<input type='button' value='No' onClick=\"window.location = 'settings?sid=%s';\">", sid);
        page->AddString("</form>");
        return srv->EndPage(wd);
    }
    // A restart onto ports the servers cannot open would take the console down.
    ZOR_KvlWebController* ctrl = srv->GetController();
    uint16_t control = 0, web = 0;
    // StorePorts has checked its choice already, but this page can be opened without it or long
    // after it. The ports are therefore taken from the controller and checked again right before
    // the restart.
    ctrl->GetStartPorts(&control, &web);
    std::string problem;
    if (!ctrl->CheckStartPorts(control, web, &problem)) return Box(srv, wd, problem + " The server was not restarted.");
    // The restart is not carried out in this method: it sets the flag and goes on to answer the
    // request with the redirect.
    ctrl->SetRestartFlag();
    ZOR_KvlWebSrv::Page(wd)->RedirectTo("settings?sid=%s", sid);
    return 1;
}
