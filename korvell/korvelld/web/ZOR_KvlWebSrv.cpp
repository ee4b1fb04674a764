/*
 * Answers the web console's requests. HandleHttpRequest prepares the page and a request record on
 * its stack, and Dispatch picks a static file, a report or a command handler by the first segment
 * of the path, checking the session where one is needed. A session id is checked against the login
 * in force at that moment, read under the user lock. The handlers build their answers in the
 * record's page with the header, footer, box and confirmation helpers. RegisterCommands has to run
 * before requests arrive, since it fills the page title, the accepted host names and the command
 * table that they read without a lock.
 */
#include "web/ZOR_KvlWebSrv.h"
#include <strings.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "checks/ZOR_KvlFieldCheck.h"
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Report.h"
#include "core/ZOR_ReportCapture.h"
#include "crypto/ZOR_Secret.h"
#include "engine/ZOR_KvlSetting.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "engine/ZOR_KvlUserChange.h"
#include "http/ZOR_HttpEscape.h"
#include "http/ZOR_HttpParser.h"
#include "http/ZOR_HttpRequest.h"
#include "http/ZOR_HttpResource.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitorList.h"
#include "settings/ZOR_IxoConfig.h"
#include "text/ZOR_OneLine.h"
#include "text/ZOR_ShownName.h"
#include "web/ZOR_KvlWebCommands.h"
#include "web/ZOR_KvlWebController.h"
#include "web/ZOR_KvlWebParams.h"
#include "web/ZOR_KvlWebSessions.h"

namespace {

std::string HostName() {
    // The zeroed buffer is offered one byte short, so the name stays terminated even when
    // gethostname cuts it. A failure gives an empty name.
    char buf[ZOR_NAME_SIZE] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return "";
    return buf;
}

}  // namespace

ZOR_KvlWebSrv::ZOR_KvlWebSrv(ZOR_KvlWebController* controller)
    : m_controller(controller),
      m_productConfig(controller->GetProductConfig()),
      m_userConfig(controller->GetUserConfig()),
      m_taskManager(controller->GetTaskManager()),
      m_reportManager(controller->GetReportManager()) {
    m_valid = 1;
}

ZOR_KvlWebSrv::~ZOR_KvlWebSrv() {
    // The agents call into this object: end them before it goes.
    StopAll();
    ClearCommands();
}

tagZOR_HTTP_LIMITS ZOR_KvlWebSrv::LimitsFromEnvironment() {
    tagZOR_HTTP_LIMITS limits;
    // The limit's built-in value is passed in as the last argument and then overwritten by the
    // result. Each upper bound fits 32 bits, so the cast loses nothing for a number within it.
    auto read = [](const char* name, uint32_t high, uint32_t* value) {
        *value = static_cast<uint32_t>(ZOR_KvlSetting::Number(name, 1, high, *value));
    };
    read("KORVELL_HTTP_MAX_BODY", 0xFFFFFFFFu, &limits.maxContentLength);
    read("KORVELL_HTTP_MAX_AGENTS", 65536, &limits.maxAgents);
    read("KORVELL_HTTP_MAX_CONNECTIONS", 1u << 20, &limits.maxConnections);
    read("KORVELL_HTTP_MAX_PER_ADDRESS", 1u << 20, &limits.maxPerAddress);
    return limits;
}

// Stops at the first row AddCommand refuses and leaves the rows before it in the table. A second
// call without ClearCommands in between therefore fails on its first row as a duplicate.
int ZOR_KvlWebSrv::RegisterCommands() {
    m_hostName = HostName();
    m_pageTitle = "Korvell Server @ " + m_hostName;
    m_hostNames.Add(m_hostName);
    m_hostNames.Add(m_productConfig->GetWebServerName());
    for (const auto& c : ZOR_KvlWebCommands::All())
        if (!AddCommand(c.path.c_str(), c.handler, c.needsSession)) return 0;
    return 1;
}

std::span<const tagKVL_WEB_COMMAND> ZOR_KvlWebSrv::CommandTable() { return ZOR_KvlWebCommands::All(); }

// The path must be lower case and without slashes: Dispatch compares it with a lower-cased
// segment, so a row "Status" would be added but never found.
int ZOR_KvlWebSrv::AddCommand(const char* path, ZOR_KvlWebHandler handler, uint32_t needsSession) {
    for (const auto& c : m_commands) {
        if (c.path == path) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Duplicate command name - %s", ZOR_ShownName(path).c_str());
            return 0;
        }
    }
    m_commands.push_back(tagKVL_WEB_COMMAND{path, needsSession, handler});
    return 1;
}

int ZOR_KvlWebSrv::ClearCommands() {
    m_commands.clear();
    return 1;
}

int ZOR_KvlWebSrv::HandleHttpRequest(ZOR_HttpRequest* request, ZOR_HttpResource* resource) {
    // The parameters and the record live on this stack frame, so a handler must not keep pointers
    // to them after it returns.
    ZOR_ConfigObj params("UrlParams");
    tagZOR_HTTP_WEB_DATA wd{request, resource, &params, 0, {}};
    // 256 characters still pass. A longer URL gives 0 before the resource is touched, the same
    // result as a path that Dispatch does not know.
    if (strlen(request->GetUrl()) > kMaxUrl) return 0;
    resource->m_type = ZOR_HTTP_RESOURCE_PAGE;
    resource->m_page.SetTitle(m_pageTitle.c_str());
    resource->m_page.SetCssFile(m_cssFile.c_str());
    return Dispatch(&wd);
}

// Builds its box without Dispatch, so neither the URL is parsed nor a session checked, and the
// answer is the same for everyone.
int ZOR_KvlWebSrv::TooLargePage(ZOR_HttpRequest* request, ZOR_HttpResource* resource) {
    ZOR_ConfigObj params("UrlParams");
    tagZOR_HTTP_WEB_DATA wd{request, resource, &params, 0, {}};
    resource->m_type = ZOR_HTTP_RESOURCE_PAGE;
    resource->m_page.SetTitle(m_pageTitle.c_str());
    resource->m_page.SetCssFile(m_cssFile.c_str());
    // Taken from a fresh limits struct, so the text names the built-in default and not the value
    // in force. The shift gives whole MiB: 8388608 bytes would show as 8.
    const unsigned long long defaultMiB = tagZOR_HTTP_LIMITS{}.maxContentLength >> 20;
    return ErrorBox(&wd, kBoxMargin, 1,
                    "The form is larger than the web console accepts: %llu bytes, at most %lu. The server setting "
                    "KORVELL_HTTP_MAX_BODY (bytes, default %llu MiB) raises the limit: set it in the server's "
                    "environment and restart the server.",
                    static_cast<unsigned long long>(request->GetTooLargeLength()),
                    static_cast<unsigned long>(GetLimits().maxContentLength), defaultMiB);
}

int ZOR_KvlWebSrv::AcceptsHost(const ZOR_HttpRequest* request) {
    const char* host = request->GetHost();
    // A request without a Host comes from no browser, so from no foreign page.
    if (!*host || m_hostNames.Accepts(host)) return 1;
    ZOR_REPORT(ZOR_LEVEL_DEBUG, "Web request for the unknown host name %s from %s refused",
               ZOR_HttpEscape::HeaderValue(host).c_str(), request->GetPeerAddress());
    return 0;
}

int ZOR_KvlWebSrv::Dispatch(tagZOR_HTTP_WEB_DATA* wd) {
    std::string url = wd->request->GetUrl();
    // Only the bare "/" goes to Root. "/?a=1" has an empty segment and ends in the invalid request
    // box below.
    if (url == "/") return ZOR_KvlWebCommands::Root(this, wd);
    // Without a question mark the path is the whole URL. The query has to be parsed before any
    // branch below, because CheckSession looks for "sid" among these parameters.
    size_t question = url.find('?');
    std::string path = url.substr(0, question);
    if (question != std::string::npos) ZOR_KvlWebParams::ParseQuery(url.substr(question + 1), wd->urlParams);
    // The search starts behind the leading slash. For "/reports/a.html" end is 8, so the segment
    // is the 7 characters "reports" and the rest is "/a.html"; for "/status" there is no second
    // slash and the rest is empty. "//x" gives an empty segment.
    size_t end = path.find('/', 1);
    std::string segment = path.size() > 1 && path[0] == '/' ? path.substr(1, end == std::string::npos ? end : end - 1)
                                                            : std::string();
    if (segment.empty()) return ErrorBox(wd, kBoxMargin, 1, "Invalid HTTP Request - %s", ZOR_ShownName(url).c_str());
    // Only the segment is folded; the rest keeps its case because it names a file. The cast to
    // unsigned char is needed since tolower is undefined for negative values.
    for (char& c : segment) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::string rest = end == std::string::npos ? std::string() : path.substr(end);

    // When CheckSession fails it has already put its box in the page, so the request counts as
    // answered and the result is 1, here and in the branches below.
    if (segment == "resources") {
        // The saved message log holds the server's diagnostics: only with a session.
        if (ZOR_KvlWebFiles::SafeName(rest) == ZOR_KvlWebCommands::MessageLogName(this) && !CheckSession(wd)) return 1;
        return m_files.ServeResource(wd, rest);
    }
    // The segment goes back behind a slash, so "/favicon.ico" is looked up exactly as
    // "/resources/favicon.ico" is.
    if (segment == "favicon.ico") return m_files.ServeResource(wd, "/" + segment);
    if (segment == "reports") {
        // Report files are the user's data: only with a session.
        if (!CheckSession(wd)) return 1;
        return m_files.ServeReport(wd, rest);
    }
    for (const auto& command : m_commands) {
        if (command.path != segment) continue;
        // The session comes before the field lengths, so a caller without one gets the login link
        // and learns nothing about the form.
        if (command.needsSession && !CheckSession(wd)) return 1;
        size_t length = 0;
        // Stops here so that no handler runs on a form with a field over the parser's limit.
        if (const char* field = wd->request->GetTooLongField(&length))
            return ErrorBox(wd, kBoxMargin, 1, "The value of %s is too long (%zu characters, at most %u).", field,
                            length, ZOR_HttpParser::kFormValueMax);
        return command.handler ? command.handler(this, wd) : 0;
    }
    return 0;
}

// The id is read from the URL's parameters alone, so links and form actions have to carry it. On
// success it is copied into the record, which turns on the header menu and feeds Sid.
int ZOR_KvlWebSrv::CheckSession(tagZOR_HTTP_WEB_DATA* wd) {
    const char* sid = wd->urlParams->GetField("sid");
    if (!sid || !*sid) return SessionBox(wd, "Session ID is missing.");
    // The length test leaves room for the terminator, so the copy below cannot cut the id. It also
    // spares the session table an id that could not be stored.
    if (strlen(sid) >= sizeof wd->sessionId || !CheckSessionId(sid)) return SessionBox(wd, "Session ID is invalid.");
    snprintf(wd->sessionId, sizeof wd->sessionId, "%s", sid);
    wd->sessionValid = 1;
    return 1;
}

// Returns 0 although ErrorBox gives 1, so that CheckSession can pass the result straight on as "no
// session".
int ZOR_KvlWebSrv::SessionBox(tagZOR_HTTP_WEB_DATA* wd, const char* text) {
    ErrorBox(wd, kBoxMargin, 1, "%s", text);
    // The way on from an expired session.
    Page(wd)->AddString("<center><a class='nf login_link' href='/login'>Login</a></center>");
    return 0;
}

// The declared destructor leaves the struct without a move constructor, so each copy has its own
// password string and wipes it when it goes.
ZOR_KvlWebSrv::Login::~Login() { ZOR_SecretWipe(&password); }

// The three values are read under one lock so that they belong to the same login; separate reads
// could pair an old password with a new count. The lock taken here is released on return, before
// the session table is asked.
ZOR_KvlWebSrv::Login ZOR_KvlWebSrv::CurrentLogin() {
    Login login;
    ZOR_ScopedLock lock(UserLock());
    login.user = m_userConfig->GetServerUserName();
    login.password = m_userConfig->GetServerPassword();
    login.changes = m_userConfig->GetLoginChanges();
    return login;
}

namespace {

// What the session table records of a login: the password followed by the
// count of login changes, so that an id issued before a change never
// matches again. The count comes after the last \x01 and has none itself.
std::string SessionPassword(const ZOR_KvlWebSrv::Login& login) {
    // Password "pw" with count 3 gives "pw", the byte 1 and "3". After a change to another
    // password and back the count is 5, so the strings differ although the password is the same.
    return login.password + '\x01' + std::to_string(login.changes);
}

}  // namespace

int ZOR_KvlWebSrv::MakeSessionId(char* buf, uint32_t size) { return MakeSessionId(CurrentLogin(), buf, size); }

// Issues the id for the login given, not for the one in force. If the login changed after the
// caller read it, CheckSessionId compares with the newer one and the id is not valid.
int ZOR_KvlWebSrv::MakeSessionId(const Login& login, char* buf, uint32_t size) {
    std::string password = SessionPassword(login);
    int made = ZOR_KvlWebSessions::Instance().MakeSessionId(login.user.c_str(), password.c_str(), buf, size);
    // The joined string is a further copy of the password that the Login destructor does not
    // reach.
    ZOR_SecretWipe(&password);
    return made;
}

int ZOR_KvlWebSrv::CheckSessionId(const char* id) {
    Login login = CurrentLogin();
    std::string password = SessionPassword(login);
    int valid = ZOR_KvlWebSessions::Instance().CheckSessionId(id, login.user.c_str(), password.c_str());
    ZOR_SecretWipe(&password);
    return valid;
}

int ZOR_KvlWebSrv::AddPageHeader(tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_HttpPage* page = Page(wd);
    if (!page->AddString("<div id='header'><table border=0 padding=0 cellpadding=0 cellspacing=0 width='100%c'><tr>",
                         '%'))
        return 0;
    page->AddString("<td align=left>Korvell Server v%s</td>", m_controller->GetServerVersion());
    // Dispatch runs CheckSession only for paths that need a session, so a public page normally has
    // no menu. The empty cell in the other branch keeps the time in the third column.
    if (wd->sessionValid && wd->sessionId[0]) {
        const char* sid = Sid(wd);
        page->AddString("<td align=center><div class='header_menu'>");
        page->AddString("<a href='status?sid=%s'>Home</a> -", sid);
        page->AddString("<a href='settings?sid=%s'>Settings</a> -", sid);
        page->AddString("<a href='help?sid=%s'>Help</a> -", sid);
        page->AddString("<a href='about?sid=%s'>About</a> -", sid);
        // Logout ends the session, then shows the public page.
        page->AddString("<a href='login?logout=%s'>Logout</a>", sid);
        page->AddString("</div></td>");
    } else {
        page->AddString("<td></td>");
    }
    char now[ZOR_NAME_SIZE] = {};
    ZOR_GetDateTimeStringEx(now, sizeof now, "-", ":");
    page->AddString("<td align=right id='stime'>%s</td>", now);
    page->AddString("</tr></table></div>");
    // This div stays open for the page's own content and AddPageFooter closes it, so a page begun
    // with OpenPage has to finish with EndPage.
    page->AddString("<div id='content'>");
    return 1;
}

int ZOR_KvlWebSrv::AddPageFooter(tagZOR_HTTP_WEB_DATA* wd) {
    Page(wd)->AddString("</div>");
    return 1;
}

ZOR_HttpPage* ZOR_KvlWebSrv::Page(tagZOR_HTTP_WEB_DATA* wd) { return &wd->resource->m_page; }

int ZOR_KvlWebSrv::OpenPage(tagZOR_HTTP_WEB_DATA* wd, const char* name) {
    if (!Page(wd)->OpenPage(name)) return 0;
    return AddPageHeader(wd);
}

int ZOR_KvlWebSrv::EndPage(tagZOR_HTTP_WEB_DATA* wd) {
    AddPageFooter(wd);
    return 1;
}

namespace {

// Text beyond 8191 bytes is cut; vsnprintf terminates it in any case.
std::string FormatText(const char* fmt, va_list args) {
    char text[8192];
    vsnprintf(text, sizeof text, fmt, args);
    return text;
}

}  // namespace

int ZOR_KvlWebSrv::ErrorBox(tagZOR_HTTP_WEB_DATA* wd, uint32_t margin, int withClose, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = FormatText(fmt, args);
    va_end(args);
    // The finished text goes in as an argument, not as the format: a name such as "50%d" in it
    // would otherwise be read as a conversion with no argument behind it.
    AddErrorMessage(Page(wd), margin, withClose, "%s", text.c_str());
    return 1;
}

int ZOR_KvlWebSrv::RefusalBox(tagZOR_HTTP_WEB_DATA* wd, const char* text, const ZOR_ReportCapture& reported) {
    return ErrorBox(wd, kBoxMargin, 1, "%s", ZOR_WithReason(text, reported.Reason()).c_str());
}

int ZOR_KvlWebSrv::InfoBox(tagZOR_HTTP_WEB_DATA* wd, uint32_t margin, int withClose, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = FormatText(fmt, args);
    va_end(args);
    AddInfoMessage(Page(wd), margin, withClose, "%s", text.c_str());
    return 1;
}

int ZOR_KvlWebSrv::SavedRedirect(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlUserChange* change,
                                 const std::string& target) {
    if (!change->Save()) return srv->ErrorBox(wd, kBoxMargin, 1, "Cannot save the user configuration file.");
    // The target may hold percent escapes such as %20, so it too must not serve as the format.
    Page(wd)->RedirectTo("%s", target.c_str());
    return 1;
}

// Only the action is escaped here. The warning and the question enter the page as HTML, so a
// caller escapes any outside text in them first. The form has no hidden fields: what the POST
// needs, the session id included, must be in the action. "No" only steps back in the browser and
// sends nothing.
int ZOR_KvlWebSrv::Confirm(tagZOR_HTTP_WEB_DATA* wd, const char* name, const std::string& action, const char* warning,
                           const char* question) {
    if (!OpenPage(wd, name)) return 0;
    ZOR_HttpPage* page = Page(wd);
    page->AddString("<form method='POST' action='%s'>", ZOR_HttpEscape::Html(action).c_str());
    page->AddString("<div class='error_message' style='margin-top: 160px; margin-bottom: 20px; font-weight: normal;'>");
    if (warning && *warning) page->AddString("<p><b>Warning</b>: %s</p>", warning);
    page->AddString("<p>%s</p>", question);
    page->AddString("</div>");
    page->AddString("<input type=submit value='Yes'>");
    page->AddString("<input type='button' value='No' onClick=\"history.go(-1);\">");
    page->AddString("</form>");
    return EndPage(wd);
}

uint32_t ZOR_KvlWebSrv::UrlNumber(tagZOR_HTTP_WEB_DATA* wd, const char* name, bool* present) {
    return ZOR_KvlWebParams::Number(wd, name, present);
}

bool ZOR_KvlWebSrv::UrlId(tagZOR_HTTP_WEB_DATA* wd, const char* name, uint32_t* id) {
    return ZOR_KvlWebParams::Id(wd, name, id);
}

std::string ZOR_KvlWebSrv::UrlIdText(tagZOR_HTTP_WEB_DATA* wd, const char* name) {
    return ZOR_KvlWebParams::IdText(wd, name);
}

int ZOR_KvlWebSrv::InvalidIdBox(tagZOR_HTTP_WEB_DATA* wd, const char* kind, const char* name) {
    return ErrorBox(wd, kBoxMargin, 0, "Invalid %s ID - %s", kind, UrlIdText(wd, name).c_str());
}

// On NULL the box is already in the page, so the caller just ends the request. The pointer refers
// to an entry of the shared list, which is why the lock must be held for as long as it is used.
ZOR_KvlMonitor* ZOR_KvlWebSrv::FindMonitor(tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t mid = 0;
    ZOR_KvlMonitor* monitor = nullptr;
    if (UrlId(wd, "mid", &mid) && m_userConfig->GetMonitorList()->GetMonitor(mid, &monitor) && monitor) return monitor;
    InvalidIdBox(wd, "monitor", "mid");
    return nullptr;
}

// The caller must not hold the user lock: it is recursive, so the inner scope would then not
// really release it and the client-0 lock would be taken in the wrong order.
void ZOR_KvlWebSrv::DeleteAllMonitorTasks() {
    std::vector<uint32_t> ids;
    {
        ZOR_ScopedLock lock(UserLock());
        for (auto* it = m_userConfig->GetMonitorList()->head; it; it = it->next) ids.push_back(it->item->GetId());
    }
    for (uint32_t id : ids) {
        // Taken anew for each monitor, so other commands of the web client can get in between two
        // deletions.
        auto client0 = LockClient0();
        m_taskManager->DeleteMonitor(KVL_WEB_CLIENT_ID, id);
    }
}

std::string ZOR_KvlWebSrv::WebServerName(tagZOR_HTTP_WEB_DATA* wd) const {
    std::string configured = m_productConfig->GetWebServerName();
    if (!configured.empty()) return configured;
    // A host name, an address or a bracketed IPv6 address, with a port.
    std::string host = wd->request->GetHost();
    // The Host header is the sender's text and ends up in links, so only these characters pass.
    // "kvl:8080" and "[::1]:80" are used as they came; an empty host or one with a quote or a
    // slash gives the machine's name.
    bool plain = !host.empty() && host.find_first_not_of(
                                      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                      "0123456789.-_:[]") == std::string::npos;
    return plain ? host : m_hostName;
}

// Makes the same test as WebServerName, so server and folder fit together: the configured pair, or
// this console with the path that Dispatch serves static files under.
std::string ZOR_KvlWebSrv::WebDirectory() const {
    if (*m_productConfig->GetWebServerName()) return m_productConfig->GetWebDirectory();
    return "resources";
}
