// What every answer of a real korvelld's web console says of itself: it may
// not be framed nor read as another type; header lines that a proxy in front
// would read otherwise are refused; a resource's file name stays quoted.
#include <gtest/gtest.h>
#include <fstream>
#include <string>
#include <vector>
#include "base/libixo.h"
#include "browser/WebConsole.h"
#include "hostroot/ScopedTempDir.h"
#include "peers/HttpTestClient.h"
#include "programs/KorvelldProcess.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

// SetUp() prepares the server without starting it, because the last test has to change the
// configuration file first. Each test therefore calls Start() itself before it connects.
class WebAnswerHeadersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Prepared()); }
    void Start() { ASSERT_TRUE(server.Start()) << server.NewLog(); }

    KorvelldProcess server;
};

TEST_F(WebAnswerHeadersTest, EveryAnswerForbidsFramingAndSniffing) {
    Start();
    WebConsole web(server.WebPort());
    ASSERT_EQ(web.Login().size(), 32u);
    HttpTestClient raw(server.WebPort());
    // The answers come from different branches: pages, a static file, a feed, and refusals made
    // before a page is chosen. The two raw requests lack a Host or name a foreign one, and a
    // refusal must carry the headers too.
    std::vector<std::pair<std::string, HttpTestAnswer>> answers = {
        {"page", web.GetWithSid("/status")},
        {"login form", web.Get("/login")},
        {"style sheet", web.Get("/resources/korvell.css")},
        {"feed", web.Get("/monitors")},
        {"not found", web.Get("/nowhere")},
        {"bad request", raw.Exchange("HEAD / HTTP/1.1\r\n\r\n")},
        {"foreign host", raw.Exchange("GET / HTTP/1.1\r\nHost: elsewhere.example\r\n\r\n")},
    };
    for (const auto& [what, answer] : answers) {
        EXPECT_EQ(answer.Header("X-Frame-Options"), "DENY") << what;
        EXPECT_EQ(answer.Header("Content-Security-Policy"), "frame-ancestors 'none'") << what;
        EXPECT_EQ(answer.Header("X-Content-Type-Options"), "nosniff") << what;
    }
}

TEST_F(WebAnswerHeadersTest, HeaderLinesAProxyWouldReadOtherwiseAreRefused) {
    Start();
    const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
    // This body is 29 bytes long, 14 for the name field, 1 for the ampersand and 14 for the
    // password field. The Content-Length values below must follow if it changes.
    const std::string body = "username=quill&password=quill";
    struct Case {
        const char* what;
        std::string request;
    };
    // The NUL is appended as a character because a string literal converted to std::string would
    // end at it and the rest of the request would be lost.
    const std::vector<Case> cases = {
        {"two Host lines", "GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: elsewhere.example\r\n\r\n"},
        {"a blank before the colon",
         "POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\n" + form + "Content-Length : 29\r\n\r\n" + body},
        {"a folded line", "GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Note: one\r\n two\r\n\r\n"},
        {"a NUL in a value", std::string("GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Note: a") + '\0' + "b\r\n\r\n"},
        {"a bare CR in a value", "GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Note: a\rb\r\n\r\n"},
    };
    for (const auto& c : cases) {
        HttpTestClient client(server.WebPort());
        // The whole raw answer is compared, so no page content may come with the refusal.
        EXPECT_EQ(client.Exchange(c.request, 5000).raw, HttpBareAnswer("400 Bad Request")) << c.what;
    }
    HttpTestClient client(server.WebPort());
    // The counterpart of the second case: the same login without the blank before the colon
    // succeeds, so that blank is what the refusal depends on.
    auto good =
        client.Exchange("POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\n" + form + "Content-Length: 29\r\n\r\n" + body);
    EXPECT_NE(good.Body().find("status?sid="), std::string::npos) << good.raw;
}

TEST_F(WebAnswerHeadersTest, EachMalformedRequestGetsItsOwnStatus) {
    Start();
    const std::string own = "127.0.0.1:" + std::to_string(server.WebPort());
    struct Case {
        const char* what;
        std::string request;
        std::string status;  // the status line; for a refusal, the whole bare answer
    };
    const std::string bad = HttpBareAnswer("400 Bad Request");
    // Host is required for HTTP/1.1 but not for HTTP/1.0. Three empty lines ahead of the request
    // line are skipped, while 40 are too many. An absolute target takes precedence over the Host
    // header: a foreign target is answered with 421 although Host names this server, and this
    // server's own target is served although Host names another.
    const std::vector<Case> cases = {
        {"HTTP/1.1 without Host", "GET /login HTTP/1.1\r\n\r\n", bad},
        {"a header line without a colon", "GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\nNo colon here\r\n\r\n", bad},
        {"two blanks in the request line", "GET  /login HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", bad},
        {"an unknown version", "GET /login HTTP/9.9\r\nHost: 127.0.0.1\r\n\r\n",
         HttpBareAnswer("505 HTTP Version Not Supported")},
        {"HTTP/1.0 without Host", "GET /login HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK"},
        {"an empty line before the request line", "\r\nGET /login HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         "HTTP/1.1 200 OK"},
        {"empty lines of CR LF and bare LF before the request line",
         "\r\n\n\r\nGET /login HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 200 OK"},
        {"more empty lines before the request line than are ignored",
         std::string(40, '\n') + "GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", bad},
        {"an absolute target of another host", "GET http://rebind.example/login HTTP/1.1\r\nHost: " + own + "\r\n\r\n",
         "HTTP/1.1 421 Misdirected Request"},
        {"an absolute target of this server", "GET http://" + own + "/login HTTP/1.1\r\nHost: rebind.example\r\n\r\n",
         "HTTP/1.1 200 OK"},
    };
    for (const Case& c : cases) {
        HttpTestClient client(server.WebPort());
        auto answer = client.Exchange(c.request, 5000);
        // A line break in the expected text marks a whole bare answer, which must match byte for
        // byte. Otherwise only the status line counts, as the login page behind it may vary.
        if (c.status.find("\r\n") != std::string::npos) EXPECT_EQ(answer.raw, c.status) << c.what;
        else EXPECT_EQ(answer.StatusLine(), c.status) << c.what << "\n" << answer.raw;
    }
}

TEST_F(WebAnswerHeadersTest, AQuoteInAResourceNameStaysInsideTheQuotedFileName) {
    ScopedTempDir web;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the server reads it.
    std::ofstream(web.File("say \"hi\".txt")) << "hello";
    ZOR_IxoConfig config(ZOR_PRODUCT_KORVELL_SERVER);
    config.SetConfigFileName(server.File("bin/korvelld.qzv").c_str());
    // Loaded first so that saving writes back the other prepared settings, with only the web
    // folder changed. All of this comes before Start() so that the server reads the new folder.
    ASSERT_TRUE(config.LoadConfig());
    config.SetHttpdDir(web.Path().c_str());
    ASSERT_TRUE(config.SaveConfig());
    Start();
    auto answer = HttpTestClient::Get(server.WebPort(), "/resources/say%20%22hi%22.txt");
    // Each quote becomes an underscore, since a bare one would end the quoted file name early. The
    // request itself still finds the file under its real name.
    EXPECT_EQ(answer.Header("Content-Disposition"), "attachment; filename=\"say _hi_.txt\"") << answer.raw;
    EXPECT_EQ(answer.Body(), "hello");
}

}  // namespace
