#include "web/pages/ZOR_KvlWebLoginPages.h"
#include <string>
#include "checks/ZOR_KvlFieldCheck.h"
#include "core/ZOR_Report.h"
#include "http/ZOR_HttpRequest.h"
#include "http/ZOR_HttpResource.h"
#include "protocol/ZOR_KvlLoginCheck.h"
#include "web/ZOR_KvlWebSessions.h"
#include "web/ZOR_KvlWebSrv.h"

int ZOR_KvlWebLoginPages::Login(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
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
    page->AddString("<form method='POST' action='login'>");
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='login'>");
    page->AddString("<tr><th>Korvell Server Login</th></tr>");
    page->AddString("<tr><td><table border=0 padding=0 cellpadding=0 cellspacing=0 width=100%c class='login_data'>",
                    '%');
    // The longest login the server takes can be typed.
    const unsigned long longest = ZOR_KvlFieldCheck::kMaxName;
    page->AddString("<tr><td>User Name:</td><td><input type='text' name='username' maxlength=%lu></td></tr>", longest);
    page->AddString("<tr><td>Password:</td><td><input type='password' name='password' maxlength=%lu></td></tr>",
                    longest);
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
    const char* user = form->GetField("username");
    const char* password = form->GetField("password");
    if (!user || !*user) return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "User name is missing.");
    if (!password || !*password) return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Password is missing.");
    // A NUL would end the text early: "quill%00anything" is not "quill".
    if (request->HasNulInField("username"))
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "User name must not contain NUL characters.");
    if (request->HasNulInField("password"))
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Password must not contain NUL characters.");
    // The password is compared only in its turn; until then the request waits parked, holding no thread.
    ZOR_KvlLoginThrottle* brake = srv->GetLoginThrottle();
    const std::string peer = request->GetPeerAddress();
    ZOR_HttpResource* resource = wd->resource;
    uint64_t ticket = resource->m_resume ? resource->m_resume : brake->Enter(peer, false);
    if (!ticket) {
        if (brake->IsWaiting(peer))
            return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1,
                                 "Too many logins from this address at once: try again when the last one is answered.");
        // Its turn would come too late: closed unanswered when it would have waited longest.
        resource->m_waitMs = ZOR_KvlLoginThrottle::kMaxWait;
        resource->m_noAnswer = 1;
        return 1;
    }
    ZOR_KvlLoginThrottle::Turn turn = brake->Poll(ticket);
    if (turn.state == ZOR_KvlLoginThrottle::kWait) {
        resource->m_waitMs = turn.waitMs;
        resource->m_again = 1;
        resource->m_resume = ticket;
        // A login whose connection ends gives its turn up at once.
        resource->m_release = [brake, ticket] { brake->Leave(ticket); };
        return 1;
    }
    if (turn.state == ZOR_KvlLoginThrottle::kNoTurn) {
        // It gave way or waited too long: closed unanswered when it would have waited longest.
        resource->m_waitMs = turn.waitMs;
        resource->m_noAnswer = 1;
        return 1;
    }
    ZOR_KvlWebSrv::Login want = srv->CurrentLogin();
    // The page never tells which differed.
    if (!ZOR_KvlLoginCheck::Matches(user, password, want.user.c_str(), want.password.c_str())) {
        // The answer waits longer after each failure from the address, parked.
        uint32_t failures = brake->Failed(peer);
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Login refused for the web console from %s (%lu failed in a row)",
                   peer.empty() ? "an unknown peer" : peer.c_str(), static_cast<unsigned long>(failures));
        resource->m_waitMs = ZOR_KvlLoginThrottle::AnswerDelay(failures, turn.lateMs);
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "The specified user name and/or password is incorrect.");
    }
    brake->Succeeded(peer);
    if (!srv->MakeSessionId(want, wd->sessionId, sizeof wd->sessionId)) return 0;
    ZOR_KvlWebSrv::Page(wd)->RedirectTo("status?sid=%s", wd->sessionId);
    return 1;
}
