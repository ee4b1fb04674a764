/*
 * Handles the login page of the web console: logout, the form and the check of what it posts.
 * Login chooses between them by the "logout" parameter and the request method. A posted login is
 * checked for missing or cut fields, admitted by the throttle, compared with the configured login,
 * and then either refused with a delay or given a session id and sent to the status page.
 */
#include "web/ZOR_KvlWebLoginPages.h"
#include <string>
#include "core/ZOR_Report.h"
#include "http/ZOR_HttpRequest.h"
#include "http/ZOR_HttpResource.h"
#include "web/ZOR_KvlWebSessions.h"
#include "web/ZOR_KvlWebSrv.h"

int ZOR_KvlWebLoginPages::Login(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    // Logout is looked for before the method, so a POST with this parameter ends the session and
    // is not checked as a login.
    if (const char* ended = wd->urlParams->GetField("logout")) {
        ZOR_KvlWebSessions::Instance().EndSession(ended);
        ZOR_KvlWebSrv::Page(wd)->RedirectTo("%s", "");
        return 1;
    }
    if (wd->request->GetMethod() == ZOR_HTTP_POST) return CheckLogin(srv, wd);
    return ShowForm(srv, wd);
}

int ZOR_KvlWebLoginPages::ShowForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    if (!srv->OpenPage(wd, "Login")) return 0;
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    // The form posts back to this same page, and its field names must match those CheckLogin
    // reads.
    page->AddString("<form method='POST' action='login'>");
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='login'>");
    page->AddString("<tr><th>Korvell Server Login</th></tr>");
    // AddString takes a format, so the percent sign of the width is passed as a character
    // argument.
    page->AddString("<tr><td><table border=0 padding=0 cellpadding=0 cellspacing=0 width=100%c class='login_data'>",
                    '%');
    page->AddString("<tr><td>User Name:</td><td><input type='text' name='username' maxlength=64></td></tr>");
    page->AddString("<tr><td>Password:</td><td><input type='password' name='password' maxlength=64></td></tr>");
    page->AddString("</table></td></tr>");
    page->AddString("</table>");
    page->AddString("<input type=submit value='Login'>");
    page->AddString("<input type='button' value='Cancel' onClick=\"window.location = '/';\">");
    page->AddString("</form>");
    return srv->EndPage(wd);
}

int ZOR_KvlWebLoginPages::CheckLogin(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_HttpRequest* request = wd->request;
    ZOR_ConfigObj* form = request->GetPostData();
    // These checks come before the throttle is asked, so an incomplete form does not count as a
    // failed login.
    const char* user = form->GetField("username");
    const char* password = form->GetField("password");
    if (!user || !*user) return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "User name is missing.");
    if (!password || !*password) return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Password is missing.");
    // A NUL would end the text early: "quill%00anything" is not "quill".
    if (request->HasNulInField("username"))
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "User name must not contain NUL characters.");
    if (request->HasNulInField("password"))
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Password must not contain NUL characters.");
    // One login of an address is checked at a time: guesses sent side by side are not.
    ZOR_KvlLoginThrottle* throttle = srv->GetLoginThrottle();
    const std::string peer = request->GetPeerAddress();
    // Once admitted, both outcomes report back to the throttle with the same peer, through
    // FailedTurn or Succeeded. A new return between them must do so too.
    if (!throttle->TryLogin(peer))
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1,
                             "Too many logins from this address at once: try again when the last one is answered.");
    // One copy serves both the comparison and MakeSessionId, so a login changed in the settings
    // meanwhile cannot give a session for a name and password that were not the ones checked.
    ZOR_KvlWebSrv::Login want = srv->CurrentLogin();
    // Both compared in full, in constant time; the page never tells which differed.
    bool userOk = ZOR_KvlWebSessions::SameText(std::string(user), want.user);
    // Each result is stored before they are combined; calling SameText inside the condition would
    // skip the password whenever the name differs, and the timing would show it.
    bool passwordOk = ZOR_KvlWebSessions::SameText(std::string(password), want.password);
    if (!userOk || !passwordOk) {
        // Guessing costs time: the answer waits longer after each failure from the address, and
        // waits its turn among all addresses' failures. It waits parked, holding no agent thread.
        ZOR_KvlLoginThrottle::Turn turn = throttle->FailedTurn(peer);
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Login refused for the web console from %s (%lu failed in a row)",
                   peer.empty() ? "an unknown peer" : peer.c_str(), static_cast<unsigned long>(turn.failures));
        // The delay is noted on the resource and this function returns at once, with the same text
        // whichever field was wrong.
        wd->resource->m_waitMs = turn.waitMs;
        wd->resource->m_noAnswer = turn.answered ? 0 : 1;
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "The specified user name and/or password is incorrect.");
    }
    throttle->Succeeded(peer);
    // The id is written into the request data, from where the redirect carries it on as "sid".
    if (!srv->MakeSessionId(want, wd->sessionId, sizeof wd->sessionId)) return 0;
    ZOR_KvlWebSrv::Page(wd)->RedirectTo("status?sid=%s", wd->sessionId);
    return 1;
}
