// The web console of a real korvelld over HTTP: sessions, paths, jobs,
// reports, escaping and many clients at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "browser/WebConsole.h"
#include "browser/WebTestData.h"
#include "hostroot/ScopedTempDir.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "peers/HttpTestClient.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvelldProcess.h"
#include "web/ZOR_KvlWebSrv.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A numeric attribute of the first element carrying it in an XML text.
std::string Attr(const std::string& xml, const std::string& name, size_t from = 0) {
    // The leading blank keeps a search for id from matching inside jid or mid. Callers pass from
    // to begin at a particular element, but the search does not stop at that element's end.
    size_t at = xml.find(" " + name + "='", from);
    if (at == std::string::npos) return "";
    // Skips the blank, the equals sign and the opening quote as well as the name. For id the
    // searched text is five characters long, which is 2 + 3.
    at += name.size() + 3;
    return xml.substr(at, xml.find('\'', at) - at);
}

class WebConsoleTest : public ::testing::Test {
protected:
    // The log is checked for the web server's start line before the login, so a console that did
    // not come up is reported as such and not as a failed login.
    void SetUp() override {
        ASSERT_TRUE(server.Prepared());
        ASSERT_TRUE(server.Start()) << server.NewLog();
        ASSERT_TRUE(Contains(server.NewLog(), "Korvell Web Server Started on")) << server.NewLog();
        ASSERT_EQ(web.Login().size(), 32u);
    }

    // A file-integrity monitor over a tree of its own, added through the command protocol.
    uint32_t AddTreeMonitor(const std::string& name) {
        // Every call uses the same folder and rewrites the same two files, so monitors added by
        // one test share their tree. An existing folder is no error here.
        std::filesystem::create_directories(tree.File("data"));
        std::ofstream(tree.File("data/a.txt")) << "one";
        std::ofstream(tree.File("data/b.txt")) << "two";
        auto client = server.Connect();
        EXPECT_TRUE(client);
        if (!client) return ZOR_INVALID_ID;
        ZOR_KvlMonitorFim monitor;
        monitor.AddDir(tree.File("data").c_str());
        // Mode 1 is the one that the setup form lists as monitoring all types of files, so the
        // .txt files count without an extension list.
        monitor.SetFileTypesMode(1);
        monitor.SetEnabled(1);
        // Keeps this value if the server refuses the monitor, which lets callers test the returned
        // id against ZOR_INVALID_ID.
        uint32_t id = ZOR_INVALID_ID;
        EXPECT_TRUE(client->AddMonitor(name.c_str(), &monitor, &id));
        return id;
    }

    // Posts a run of the monitor and waits until its job completes; the job id.
    std::string RunAndWait(const std::string& command, uint32_t monitorId) {
        // The command is update to learn the present state or verify to compare with it. The page
        // answers with a redirect as soon as the job is accepted, so the result has to be waited
        // for.
        auto answer = web.PostWithSid("/" + command, "mcb=" + std::to_string(monitorId));
        EXPECT_TRUE(Contains(answer.Body(), "window.location = '/status")) << answer.Body();
        std::string jobs = web.Get("/jobs_status").Body();
        // The last job in the feed is taken for the one just posted. That holds as long as nothing
        // else starts a job in between, so a test with an enabled periodic job should not rely on
        // it.
        size_t last = jobs.rfind("<job ");
        std::string jid = last == std::string::npos ? "" : Attr(jobs, "id", last);
        EXPECT_FALSE(jid.empty()) << jobs;
        std::string jst;
        // Polls until the completed tasks equal the total. The check for an empty ctasks is needed
        // because two missing attributes would compare as equal and end the wait at once.
        // Completion says nothing about success: a verification without a learned state also gets
        // here.
        EXPECT_TRUE(KorvelldProcess::WaitFor(
            [&] {
                // Assigned to the outer variable so that the failure message can show the last
                // answer received.
                jst = web.Get("/jst?jid=" + jid).Body();
                return !Attr(jst, "ctasks").empty() && Attr(jst, "ctasks") == Attr(jst, "ttasks");
            },
            30000))
            << "job " << jid << " did not complete: " << jst;
        return jid;
    }

    // The port must be known before web is built, so server comes first. The tree is a separate
    // temporary folder that goes away with the fixture.
    KorvelldProcess server;
    WebConsole web{server.WebPort()};
    ScopedTempDir tree;
};

TEST_F(WebConsoleTest, LoginIssuesSessionsAndLogoutEndsThem) {
    auto form = web.Get("/login").Body();
    EXPECT_TRUE(Contains(form, "name='username'"));
    EXPECT_TRUE(Contains(form, "<td></td>"));  // no menu without a session
    // Exactly 32 lowercase hexadecimal digits, which the test of the upper-case id below builds
    // on.
    EXPECT_TRUE(std::regex_match(web.Sid(), std::regex("[0-9a-f]{32}")));

    struct Case {
        const char* body;
        const char* message;
    };
    // The name is checked before the password, so with both empty only the name is reported. Names
    // and passwords distinguish case, and a wrong name and a wrong password give the same message,
    // so the answer does not tell which one was wrong.
    for (const Case& c :
         {Case{"username=&password=", "User name is missing."},
          Case{"username=quill&password=", "Password is missing."},
          Case{"username=Quill&password=quill", "The specified user name and/or password is incorrect."},
          Case{"username=quill&password=quilL", "The specified user name and/or password is incorrect."}})
        EXPECT_TRUE(Contains(HttpTestClient::Post(server.WebPort(), "/login", c.body).Body(), c.message)) << c.body;

    // A second session of the same user, used at the end to show that a logout ends one session
    // and not all sessions of that user.
    WebConsole other(server.WebPort());
    ASSERT_EQ(other.Login().size(), 32u);
    EXPECT_NE(other.Sid(), web.Sid());
    // The command is recognised regardless of case and of a further path segment.
    auto status = web.GetWithSid("/STATUS/extra");
    EXPECT_TRUE(Contains(status.Body(), "Korvell Server Status"));
    EXPECT_TRUE(Contains(status.Body(), "login?logout=" + web.Sid()));
    EXPECT_TRUE(Contains(web.Get("/status").Body(), "Session ID is missing."));
    // The made-up id has the right length and valid digits, so it is refused for being unknown and
    // not for its form.
    EXPECT_TRUE(Contains(web.Get("/status?sid=" + std::string(32, 'a')).Body(), "Session ID is invalid."));
    std::string upper = web.Sid();
    for (char& c : upper) c = static_cast<char>(toupper(c));
    // An id made of digits alone has no upper-case form and would still be the valid one, so the
    // check is skipped then.
    if (upper != web.Sid()) {
        EXPECT_TRUE(Contains(web.Get("/status?sid=" + upper).Body(), "Session ID is invalid."));
    }

    web.Get("/login?logout=" + web.Sid());
    // The request still carries the old id, and the message is the one for an unknown id, not for
    // a missing one.
    EXPECT_TRUE(Contains(web.GetWithSid("/status").Body(), "Session ID is invalid."));
    EXPECT_TRUE(Contains(other.GetWithSid("/status").Body(), "Korvell Server Status"));
    // The password never reaches the log.
    EXPECT_FALSE(Contains(server.Log(), "quilL"));
}

// Every command of the table asks for a session unless its row says public;
// the login form and the feeds are the public ones.
TEST_F(WebConsoleTest, OnlyTheLoginAndTheFeedsAnswerWithoutASession) {
    std::set<std::string> open;
    // Going through the server's own table means that a new command is covered without a change
    // here.
    for (const auto& command : ZOR_KvlWebSrv::CommandTable()) {
        bool refused = Contains(web.Get("/" + command.path).Body(), "Session ID is missing.");
        // Compares in both directions: a protected command that answers fails, and so does a
        // public one that asks for a session.
        EXPECT_EQ(refused, command.needsSession != 0) << command.path;
        if (!command.needsSession) open.insert(command.path);
    }
    // Pins the public commands by name. Changing needsSession in the table is not enough to open
    // another one; this set has to be changed deliberately as well.
    EXPECT_EQ(open, (std::set<std::string>{"jobs_status", "jst", "login", "monitors", "ptests"}));
}

TEST_F(WebConsoleTest, DispatcherAndStaticFiles) {
    // Without a session the start page carries NA where the session id would stand.
    EXPECT_TRUE(Contains(web.Get("/").Body(), "sid='NA'"));
    EXPECT_TRUE(Contains(web.Get("/?a=1").Body(), "Invalid HTTP Request - /?a=1"));
    // Compares the complete answer, so the 404 must not mention the requested path. The long name
    // on the next line gets the same bare answer.
    EXPECT_EQ(web.Get("/nowhere").raw, HttpBareAnswer("404 Not Found"));
    EXPECT_EQ(web.Get("/" + std::string(300, 'a')).raw, HttpBareAnswer("404 Not Found"));
    EXPECT_EQ(web.Get("/resources/korvell.css").Header("Content-Type"), "text/css");
    // The extra segment after the file name is ignored, and the type still follows the .js ending.
    EXPECT_EQ(web.Get("/resources/monitors.js/x").Header("Content-Type"), "application/javascript");
    EXPECT_EQ(web.Get("/favicon.ico").StatusLine(), "HTTP/1.1 200 OK");
    EXPECT_TRUE(Contains(web.Get("/monitors").Header("Content-Type"), "text/xml"));
    // The command exists, but without a job id there is nothing to show, so the answer is the same
    // as for an unknown path.
    EXPECT_EQ(web.Get("/jst").raw, HttpBareAnswer("404 Not Found"));

    // Names are judged after percent-decoding: %2e%2e%2f is ../, %5c a backslash and %00 a NUL. An
    // empty name, a colon and a leading dot are refused too. The message differs from the one for
    // a resource that does not exist.
    for (const char* bad : {"/resources/", "/resources/..", "/resources/%2e%2e%2fkorvelld.qzv", "/resources/a%5cb",
                            "/resources/c:d", "/resources/x%00.css", "/resources/.hidden"}) {
        auto body = web.Get(bad).Body();
        EXPECT_TRUE(Contains(body, "Invalid HTTP Resource Name")) << bad << body;
    }
    auto missing = web.Get("/resources/missing.css").Body();
    EXPECT_TRUE(Contains(missing, "missing.css - resource does not exist"));
    // The error may name the requested file but not the folder on disk, which the build directory
    // would give away.
    EXPECT_FALSE(Contains(missing, KORVELL_BINARY_DIR));
    EXPECT_TRUE(Contains(web.Get("/reports/x.pdf").Body(), "Session ID is missing."));
    // A link in the reports folder that leads outside is not served.
    std::filesystem::create_directories(server.Root() + "/reports");
    // The target exists, so the answer "does not exist" must come from the check on where the link
    // leads and not from a failed attempt to open it.
    std::filesystem::create_symlink("/etc/passwd", server.Root() + "/reports/out.txt");
    EXPECT_TRUE(Contains(web.GetWithSid("/reports/out.txt").Body(), "out.txt - report does not exist"));
}

TEST_F(WebConsoleTest, LearnVerifyReportAndExport) {
    uint32_t id = AddTreeMonitor("Tree");
    ASSERT_NE(id, ZOR_INVALID_ID);
    // Nothing is ticked here, and the unknown id 4242 on the next line is treated the same way, so
    // no job is started for it.
    EXPECT_TRUE(Contains(web.PostWithSid("/update", "").Body(), "Select one or more monitors to update."));
    EXPECT_TRUE(Contains(web.PostWithSid("/verify", "mcb=4242").Body(), "Select one or more monitors to verify."));
    // The learned state is the baseline for the verification, so this has to run before the files
    // change.
    std::string learn = RunAndWait("update", id);
    EXPECT_TRUE(Contains(web.Get("/jst?jid=" + learn).Body(), "Update Completed"));
    // One file is altered and one is created after learning, which gives the verification two
    // kinds of change to find.
    std::ofstream(tree.File("data/a.txt")) << "changed";
    std::ofstream(tree.File("data/c.txt")) << "new";
    std::string verify = RunAndWait("verify", id);
    auto job = web.GetWithSid("/job?jid=" + verify).Body();
    EXPECT_TRUE(Contains(job, "Verification Completed"));
    EXPECT_TRUE(Contains(job, "Changes Detected"));
    auto status = web.GetWithSid("/status").Body();
    EXPECT_TRUE(Contains(status, "monitor?sid=" + web.Sid() + "&mid=" + std::to_string(id)));
    EXPECT_TRUE(Contains(web.GetWithSid("/monitor?mid=" + std::to_string(id)).Body(), "Detected Changes:"));
    // A job that has finished can no longer be stopped or chosen, which shows as a disabled
    // element on the page.
    EXPECT_TRUE(Contains(web.GetWithSid("/jobs").Body(), " disabled>"));

    auto list = web.GetWithSid("/view_reports").Body();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(list, m, std::regex("view_report\\?sid=[0-9a-f]+&rid=(\\d+)'>(\\d{4})<")));
    // Copied because m is reused for other pages below, and its matches point into the text that
    // was searched.
    std::string rid = m[1];
    EXPECT_TRUE(Contains(web.GetWithSid("/view_report?rid=" + rid).Body(), "Detected Changes:"));
    EXPECT_TRUE(Contains(web.GetWithSid("/report_details?rid=" + rid).Body(), "Test Name"));
    EXPECT_TRUE(Contains(web.GetWithSid("/save_report?rid=" + rid).Body(), "<option value='6'>PDF Report</option>"));
    EXPECT_TRUE(
        Contains(web.PostWithSid("/save_report?rid=" + rid, "report_format=3").Body(), "Invalid report format - 3"));
    // Pairs a format code with the beginning its file must have. An empty beginning matches
    // everything, so formats 1 and 2 are checked by content type and size alone.
    for (const auto& [code, magic] : std::vector<std::pair<std::string, std::string>>{
             {"6", "%PDF"}, {"5", "<"}, {"0", "<"}, {"1", ""}, {"2", ""}}) {
        auto page = web.PostWithSid("/save_report?rid=" + rid, "report_format=" + code).Body();
        ASSERT_TRUE(std::regex_search(page, m, std::regex("href='(reports/[^']+)'"))) << page;
        // The link is cut out of HTML, where an ampersand is written as an entity, and has to be
        // turned back before it is requested. It is fetched without adding a session, so the link
        // must carry the session id itself.
        std::string href = std::regex_replace(std::string(m[1]), std::regex("&amp;"), "&");
        auto file = web.Get("/" + href);
        EXPECT_EQ(file.Header("Content-Type"), "application/octet-stream") << code;
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(file.Body().rfind(magic, 0), 0u) << code;
        EXPECT_GT(file.Body().size(), 20u) << code;
    }
    auto exported = web.PostWithSid("/monitor_report?mid=" + std::to_string(id), "report_format=1").Body();
    EXPECT_TRUE(Contains(exported, "Tree_")) << exported;

    // The GET merely asks, the POST deletes, and the same GET afterwards no longer knows the id.
    EXPECT_TRUE(Contains(web.GetWithSid("/delete_report?rid=" + rid).Body(), "delete the report?"));
    EXPECT_TRUE(Contains(web.PostWithSid("/delete_report?rid=" + rid, "").Body(), "view_reports"));
    EXPECT_TRUE(Contains(web.GetWithSid("/delete_report?rid=" + rid).Body(), "Invalid report ID - " + rid));
    web.PostWithSid("/delete_all_reports", "");
    EXPECT_TRUE(Contains(web.GetWithSid("/view_reports").Body(), "No Korvell reports to display."));
}

TEST_F(WebConsoleTest, AStoredReportOfAFailedTaskListsItAndNeverReadsClean) {
    uint32_t id = AddTreeMonitor("Never Learned");
    ASSERT_NE(id, ZOR_INVALID_ID);
    // The job still completes, so RunAndWait() returns normally even though its task failed.
    RunAndWait("verify", id);  // no baseline: the task fails, its report is stored
    auto list = web.GetWithSid("/view_reports").Body();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(list, m, std::regex("view_report\\?sid=[0-9a-f]+&rid=(\\d+)'>"))) << list;
    auto view = web.GetWithSid("/view_report?rid=" + std::string(m[1])).Body();
    // Failures are counted apart from changes. Zero changes alone would read like a good result,
    // so the failed task has to be named beside them.
    EXPECT_TRUE(Contains(view, "1 Task Failed, 0 Changes Detected")) << view;
    EXPECT_TRUE(Contains(view, "Detected Changes:")) << view;
    EXPECT_TRUE(Contains(view, "Operation Failed (Cannot Open State File - ")) << view;
    // The failed task is counted in the errors.
    EXPECT_TRUE(Contains(view, "<tr><td>Errors:</td><td>1</td></tr>")) << view;
    // This phrase belongs to a verification that could compare something; without a baseline it
    // would mislead the reader.
    EXPECT_FALSE(Contains(view, "No Changes Detected")) << view;
}

TEST_F(WebConsoleTest, AMonitorWhoseTaskFailedShowsWhyAndOffersNoExport) {
    uint32_t id = AddTreeMonitor("Never Learned");
    ASSERT_NE(id, ZOR_INVALID_ID);
    RunAndWait("verify", id);  // no baseline: the task fails
    std::string mid = std::to_string(id);
    // The reason is checked by its beginning only, as the text after the dash depends on the state
    // file's location.
    auto monitor = web.GetWithSid("/monitor?mid=" + mid).Body();
    EXPECT_TRUE(Contains(monitor, "Cannot Open State File - ")) << monitor;
    EXPECT_FALSE(Contains(monitor, "value='Export'")) << monitor;
    // The export page of that monitor, as a link would open it: the failure, with its reason.
    for (const auto& exported : {web.GetWithSid("/monitor_report?mid=" + mid).Body(),
                                 web.PostWithSid("/monitor_report?mid=" + mid, "report_format=1").Body()}) {
        EXPECT_TRUE(Contains(exported, "Never Learned - the last task failed: ")) << exported;
        EXPECT_TRUE(Contains(exported, "Cannot Open State File - ")) << exported;
        // Close leads back to the page of this monitor, with the session and monitor ids, and not
        // to the general status page.
        EXPECT_TRUE(Contains(
            exported, "value='Close' onClick=\"window.location = 'monitor?sid=" + web.Sid() + "&mid=" + mid + "';\""))
            << exported;
        EXPECT_TRUE(Contains(exported, "<div class='header_menu'>")) << exported;
        EXPECT_FALSE(Contains(exported, "No changes detected")) << exported;
    }
}

TEST_F(WebConsoleTest, HostileNamesStayText) {
    const std::string names[] = {"<img src=x onerror=alert(1)>", "a'b&c\"d"};
    // The first name is markup and the second holds both kinds of quotes and an ampersand, which
    // matter inside attributes.
    for (const auto& name : names) ASSERT_NE(AddTreeMonitor(name), ZOR_INVALID_ID);
    // The pages are joined, so one search covers them. A positive match below shows that the name
    // appears escaped on at least one of them, while the negative checks hold for all three.
    std::string pages = web.GetWithSid("/status").Body() + web.Get("/").Body() + web.GetWithSid("/verify").Body();
    std::string feed = web.Get("/monitors").Body();
    for (const std::string& text : {pages, feed}) {
        EXPECT_FALSE(Contains(text, "<img src=x"));
        EXPECT_FALSE(Contains(text, "a'b&c\"d"));
    }
    EXPECT_TRUE(Contains(pages, "&lt;img src=x onerror=alert(1)&gt;"));
    EXPECT_TRUE(Contains(pages, "a&#39;b&amp;c&quot;d"));
    // The XML feed writes the single quote as &apos; and the HTML pages as &#39;, so the two
    // outputs need separate expectations.
    EXPECT_TRUE(Contains(feed, "name='a&apos;b&amp;c&quot;d'"));
}

TEST_F(WebConsoleTest, HundredConcurrentPageRequestsAreAnswered) {
    std::atomic<int> ok{0};
    std::vector<std::thread> clients;
    // Odd clients fetch the public start page and even ones the status page with the shared
    // session, 50 of each.
    for (int i = 0; i < 100; ++i) {
        // The number is captured by value because i changes while the threads start. The rest is
        // captured by reference, so the threads must be joined before these locals end.
        clients.emplace_back([&, i] {
            std::string path = i % 2 ? "/" : web.WithSid("/status");
            // The threads only count. The verdict is left to the main thread, after all have
            // finished.
            if (HttpTestClient::Get(server.WebPort(), path).StatusLine() == "HTTP/1.1 200 OK") ++ok;
        });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(ok.load(), 100);
}

}  // namespace

namespace {

// Built without the fixture above, whose SetUp() insists on a working web console.
TEST(WebConsoleStartTest, BusyWebPortLeavesTheServerRunningWithoutIt) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    // The port is occupied before the server starts, by a socket that also listens, so the
    // server's own attempt to use it fails.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = KorvelldProcess::Loopback(server.WebPort());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    KorvelldProcess::Options options;
    // Start() would otherwise expect the web console, which cannot come up in this test.
    options.needsWeb = false;
    ASSERT_TRUE(server.Start(options)) << server.NewLog();
    std::string log = server.NewLog();
    size_t error = log.find("Cannot start Korvell web server on port - " + std::to_string(server.WebPort()));
    EXPECT_NE(error, std::string::npos) << log;
    // The failure has to be logged before the ready line, so whoever waits for that line already
    // finds the reason in the log.
    EXPECT_GT(log.find(KorvelldProcess::kReadyLine), error);
    // The command connection works without the console, so the server can still be managed.
    EXPECT_TRUE(server.Connect());
    close(fd);
}

}  // namespace
// The unnamed namespace has been closed, but its names stay visible in this translation unit, so
// the fixture and Contains() can still be used here.
TEST_F(WebConsoleTest, AboutHelpAndMessageConsole) {
    auto about = web.GetWithSid("/about").Body();
    EXPECT_TRUE(Contains(about, "<tr><th>About Korvell Server</th></tr>")) << about;
    EXPECT_TRUE(Contains(about, "v1.7.18</td></tr>"));
    // NA is accepted because the figure may not be available; otherwise a number and a unit are
    // required.
    EXPECT_TRUE(std::regex_search(about, std::regex("Memory Usage:</td><td>([0-9.]+ [A-Za-z]+|NA)</td>"))) << about;
    EXPECT_TRUE(Contains(web.Get("/about").Body(), "Session ID is missing."));

    auto help = web.GetWithSid("/help").Body();
    // The end of the first list divides the page: four links come before it and three after, which
    // makes the seven counted below.
    size_t second = help.find("</ul></td>");
    ASSERT_NE(second, std::string::npos) << help;
    auto countLinks = [](const std::string& text) {
        size_t n = 0;
        // The next search starts one character after the last hit, so the same item is not found
        // again.
        for (size_t at = text.find("<li>"); at != std::string::npos; at = text.find("<li>", at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(countLinks(help.substr(0, second)), 4u);
    EXPECT_EQ(countLinks(help.substr(second)), 3u);
    EXPECT_TRUE(std::regex_search(help, std::regex("href='http://[^'/]*(/[^'/]+)?/product_overview.html'"))) << help;
    // Without a web server name of its own the links lead to this console's help pages.
    // (the test client's Host names no port; a browser's names its port too).
    const std::string self = "http://127.0.0.1/";
    EXPECT_TRUE(Contains(about, "href='" + self + "'>")) << about;
    std::smatch found;
    std::string rest = help;
    size_t links = 0;
    // The matches point into rest, so the address is copied and its page checked before rest is
    // replaced by what follows the match.
    while (std::regex_search(rest, found, std::regex("href='([^']*)' target"))) {
        ++links;
        std::string address = found[1];
        // Fatal, because the next line cuts off the length of self and would request a meaningless
        // path for a link that leads elsewhere.
        ASSERT_EQ(address.compare(0, self.size(), self), 0) << address;
        auto page = web.Get("/" + address.substr(self.size()));
        EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8") << address;
        EXPECT_TRUE(Contains(page.Body(), "Korvell Server Online Help")) << address;
        rest = found.suffix();
    }
    // Without this count the loop would also pass on a page without links.
    EXPECT_EQ(links, 7u);
    EXPECT_EQ(web.Get("/resources/bullet_16px.png").Header("Content-Type"), "image/png");

    // A hostile name reaches the debug log through a rejected resource.
    web.Get("/resources/%3Cimg%20src=x%20onerror=alert(1)%3E");
    // The name is added a second time by another route, as a monitor, so the console has two
    // messages in which it could appear.
    ASSERT_NE(AddTreeMonitor("<img src=x onerror=alert(1)>"), ZOR_INVALID_ID);
    auto console = web.GetWithSid("/message_console").Body();
    EXPECT_TRUE(Contains(console, "class='messages_header'")) << console;
    EXPECT_TRUE(Contains(console, "<tr class='fr'><td style='text-align: center;' width=28><img align=top src='"))
        << console;
    EXPECT_FALSE(Contains(console, "<img src=x"));
    EXPECT_TRUE(Contains(console, "save_message_log?sid=" + web.Sid()));

    auto saved = web.GetWithSid("/save_message_log").Body();
    std::smatch link;
    // The first group is the path without its query and the second the bare file name. Leaving out
    // the query lets the requests below choose the session id themselves.
    ASSERT_TRUE(std::regex_search(
        saved, link, std::regex("<a href='(resources/([a-z]+_message_log\\.txt))\\?sid=" + web.Sid() + "'>")))
        << saved;
    // The server's diagnostics go only to a session.
    EXPECT_TRUE(Contains(web.Get("/" + link[1].str()).Body(), "Session ID is missing."));
    EXPECT_TRUE(Contains(web.Get("/" + link[1].str() + "?sid=0123").Body(), "Session ID is invalid."));
    auto file = web.GetWithSid("/" + link[1].str());
    EXPECT_EQ(file.Header("Content-Type"), "application/octet-stream");
    // The header is searched for the file name alone, as the folder in the link is no part of it.
    EXPECT_TRUE(Contains(file.Header("Content-Disposition"), link[2].str()));
    EXPECT_FALSE(file.Body().empty());
}

TEST_F(WebConsoleTest, MonitorPagesAddEnableDisableAndDelete) {
    auto empty = web.GetWithSid("/setup_monitors").Body();
    EXPECT_TRUE(Contains(empty, "No system tests configured.")) << empty;
    EXPECT_TRUE(Contains(empty, "value='Init Default Configuration'"));
    auto form = web.GetWithSid("/add_monitor").Body();
    // The options are not in the order of their numbers: 0, 1, 4, 2, 3. The labels of some are
    // left open, but the sequence is fixed.
    EXPECT_TRUE(std::regex_search(
        form, std::regex("value='0'>File Integrity Monitor</option>\\s*<option value='1'>[^<]*</option>\\s*"
                         "<option value='4'>[^<]*</option>\\s*<option value='2'>[^<]*"
                         "</option>\\s*<option value='3'>")))
        << form;

    // Bad input: a clear error, nothing added.
    const std::pair<std::string, std::string> bad[] = {
        {"monitor_type=0", "Monitor name is empty"},
        {"monitor_type=0&monitor_name=", "Monitor name is empty"},
        {"monitor_name=x", "Invalid monitor type"},
        {"monitor_type=abc&monitor_name=x", "Invalid monitor type"},
        {"monitor_type=9&monitor_name=x", "Cannot add monitor"},
        {"monitor_type=0&monitor_name=x%00y", "Monitor name must not contain NUL characters."},
    };
    for (const auto& [body, error] : bad)
        EXPECT_TRUE(Contains(web.PostWithSid("/add_monitor", body).Body(), error)) << body;
    // The list still says that it is empty, so none of the refused forms created a monitor.
    EXPECT_TRUE(Contains(web.GetWithSid("/setup_monitors").Body(), "No system tests configured."));

    std::string before = UserConfigBytes(server);
    // The third name is the second in capitals. It is accepted, so names that differ in case are
    // different monitors, whereas the exact repeat below is refused.
    const std::string names[] = {"<img src=x onerror=alert(1)>", "a'b&c\"d", "A'B&C\"D"};
    for (size_t i = 0; i < 3; ++i) {
        // The middle monitor gets type 4, which needs no folder, and the others type 0. The
        // enabling of all monitors below depends on this difference. FormText() keeps the
        // ampersand and quotes inside the name field.
        auto added = web.PostWithSid("/add_monitor", "monitor_type=" + std::to_string(i == 1 ? 4 : 0) +
                                                         "&monitor_name=" + FormText(names[i]))
                         .Body();
        EXPECT_TRUE(Contains(added, "window.location = '/setup_monitor")) << added;
    }
    EXPECT_TRUE(Contains(web.PostWithSid("/add_monitor", "monitor_type=0&monitor_name=" + FormText(names[1])).Body(),
                         "The specified monitor name is already in use."));
    EXPECT_NE(UserConfigBytes(server), before);  // saved before the answer
    // Taken again so that the last line of the test compares with the state after the additions.
    before = UserConfigBytes(server);

    auto list = web.GetWithSid("/setup_monitors").Body();
    EXPECT_FALSE(Contains(list, "<img src=x"));
    EXPECT_FALSE(Contains(list, "a'b&c\"d"));
    EXPECT_TRUE(Contains(list, "&lt;img src=x onerror=alert(1)&gt;")) << list;
    EXPECT_TRUE(Contains(list, "<tr class='fr'>") && Contains(list, "<tr class='mr'>") &&
                Contains(list, "<tr class='lr'>"));
    // A new monitor is disabled and has no settings yet, so the list shows both and offers Enable.
    EXPECT_TRUE(Contains(list, "Not Configured"));
    EXPECT_TRUE(Contains(list, "Disabled</td>"));
    EXPECT_TRUE(Contains(list, "enable_monitor?sid=" + web.Sid() + "&mid=1'>Enable</a>")) << list;

    EXPECT_TRUE(Contains(web.GetWithSid("/enable_monitor?mid=1").Body(), "window.location = '/setup_monitors"));
    EXPECT_TRUE(Contains(web.GetWithSid("/setup_monitors").Body(), "disable_monitor?sid=" + web.Sid() + "&mid=1'"));
    EXPECT_TRUE(Contains(web.GetWithSid("/enable_monitor?mid=77").Body(), "Invalid monitor ID - 77"));
    auto details = web.GetWithSid("/monitor_details?mid=1").Body();
    EXPECT_TRUE(Contains(details, "<td>Monitor Enabled:</td><td>Yes</td>")) << details;
    EXPECT_TRUE(Contains(details, "<td>Monitor Type:</td><td>Network Protocols Monitor</td>"));
    EXPECT_TRUE(Contains(details, ">NA</td></tr>"));
    EXPECT_TRUE(Contains(details, "a&#39;b&amp;c&quot;d - Monitor Details"));
    web.GetWithSid("/disable_monitors");
    // No row may offer Disable any more, which shows that the command reached the monitor enabled
    // just before.
    EXPECT_FALSE(Contains(web.GetWithSid("/setup_monitors").Body(), ">Disable</a>"));
    web.GetWithSid("/enable_monitors");
    // The file monitors without a folder stay disabled; the other one is enabled.
    auto enabled = web.GetWithSid("/setup_monitors").Body();
    EXPECT_TRUE(Contains(enabled, "disable_monitor?sid=" + web.Sid() + "&mid=1'")) << enabled;
    for (const char* mid : {"0", "2"})
        EXPECT_TRUE(Contains(enabled, "enable_monitor?sid=" + web.Sid() + "&mid=" + mid + "'>Enable</a>")) << enabled;

    auto confirm = web.GetWithSid("/delete_monitor?mid=0").Body();
    EXPECT_TRUE(Contains(confirm, "&lt;img src=x onerror=alert(1)&gt; - monitor will be deleted.")) << confirm;
    // After the GET the monitor must still be listed; the POST that follows removes it.
    EXPECT_TRUE(Contains(web.GetWithSid("/setup_monitors").Body(), "&mid=0'"));
    web.PostWithSid("/delete_monitor?mid=0", "");
    list = web.GetWithSid("/setup_monitors").Body();
    EXPECT_FALSE(Contains(list, "&mid=0'"));
    // With two rows left there is a first and a last one, so the class for middle rows is not
    // expected.
    EXPECT_TRUE(Contains(list, "<tr class='fr'>") && Contains(list, "<tr class='lr'>"));
    const std::string warning = web.GetWithSid("/delete_monitors").Body();
    EXPECT_TRUE(Contains(warning, "All system monitors will be deleted.")) << warning;
    // Every periodic test goes with them, and the warning says so.
    EXPECT_TRUE(Contains(warning, "All periodic tests will be deleted with them.")) << warning;
    web.PostWithSid("/delete_monitors", "");
    EXPECT_TRUE(Contains(web.GetWithSid("/setup_monitors").Body(), "No system tests configured."));
    // The deletion must change the stored configuration and not just the list on the page.
    EXPECT_NE(UserConfigBytes(server), before);
}

TEST_F(WebConsoleTest, MonitorSetupFormOfEachKind) {
    // The name is posted as it stands, so only plain words may be passed.
    auto add = [&](int type, const std::string& name) {
        web.PostWithSid("/add_monitor", "monitor_type=" + std::to_string(type) + "&monitor_name=" + name);
    };
    // Ids are given in the order of these calls, starting at 0. Here they equal the types, and the
    // mid values in the rest of the test depend on that.
    add(0, "files");
    add(1, "services");
    add(2, "registry");
    add(3, "software");
    add(4, "protocols");

    // File integrity: full speed, all files, a folder of its own; learned and verified from the pages.
    std::filesystem::create_directories(tree.File("data"));
    std::ofstream(tree.File("data/a.txt")) << "one";
    auto fimForm = web.GetWithSid("/setup_monitor?mid=0").Body();
    EXPECT_TRUE(Contains(fimForm, "resources/monitor_setup_fim.js")) << fimForm;
    EXPECT_TRUE(Contains(fimForm, "onLoad=\"monitorFileTypesChanged();\""));
    std::string before = UserConfigBytes(server);
    // The menable box carries the monitor's own id, so menable=0 enables monitor 0 and does not
    // switch it off. The plus sign decodes to a space between two extensions. The excluded folder
    // holds a quote and a tag to test how the form writes it back.
    std::string posted = "menable=0&perf_mode=0&mftypes=1&mdirs=" + FormText(tree.File("data")) +
                         "&edirs=" + FormText(tree.File("data") + "/x'<b>") +
                         "&extensions=exe+dll&change_types=1&change_types=2&change_types=1024&change_types=12";
    EXPECT_TRUE(Contains(web.PostWithSid("/setup_monitor?mid=0", posted).Body(), "window.location = '/setup_monitors"));
    fimForm = web.GetWithSid("/setup_monitor?mid=0").Body();
    EXPECT_TRUE(Contains(fimForm, "value='0' checked='checked'>Enable Monitor")) << fimForm;
    EXPECT_TRUE(Contains(fimForm, "value='" + tree.File("data") + "'"));
    EXPECT_TRUE(Contains(fimForm, "/x&#39;&lt;b&gt;'"));
    // The extensions come back in capitals with the separating space kept.
    EXPECT_TRUE(Contains(fimForm, "value='EXE DLL'"));
    EXPECT_TRUE(Contains(fimForm, "<option value='1' selected>Monitor All Types of Files</option>"));
    EXPECT_TRUE(Contains(fimForm, "value='12' checked='checked'>Detect File Date Changes"));
    // Change type 16 was not posted, so its box must be unticked: the posted set replaces the
    // former one and is not added to it.
    EXPECT_FALSE(Contains(fimForm, "value='16' checked='checked'"));
    EXPECT_NE(UserConfigBytes(server), before);
    // The page is used from end to end: the folder stored by the form is learned, the file
    // altered, and the verification must count at least one change.
    RunAndWait("update", 0);
    std::ofstream(tree.File("data/a.txt")) << "changed";
    RunAndWait("verify", 0);
    auto details = web.GetWithSid("/monitor_details?mid=0").Body();
    EXPECT_TRUE(std::regex_search(details, std::regex("<tr><td>Change Count:</td><td>[1-9][0-9]*</td></tr>")))
        << details;

    // Services: the driver labels follow the mode.
    auto services = web.GetWithSid("/setup_monitor?mid=1").Body();
    EXPECT_FALSE(Contains(services, "monitor_setup_fim.js"));
    web.PostWithSid("/setup_monitor?mid=1", "mode=11&perf_mode=2");
    services = web.GetWithSid("/setup_monitor?mid=1").Body();
    EXPECT_TRUE(Contains(services, "Detect Created Drivers")) << services;
    EXPECT_TRUE(Contains(services, "<option value='2' selected>Low Speed</option>"));
    EXPECT_FALSE(Contains(services, "checked='checked'"));  // no box posted: no change types, disabled

    // Registry keys: rows added by the link (stored once the form is saved), edited, removed.
    EXPECT_TRUE(Contains(web.GetWithSid("/setup_monitor?mid=2").Body(), "Add Registry Key"));
    // The page for two present rows adds a third, and since rows are numbered from 0, its field is
    // key_name_2. Nothing is stored by this request.
    auto rows = web.GetWithSid("/reg_monitor_add_key?mid=2&rows=2").Body();
    EXPECT_TRUE(Contains(rows, "name='key_name_2'")) << rows;
    EXPECT_TRUE(Contains(web.GetWithSid("/setup_monitor?mid=2").Body(), "Add Registry Key"));  // none stored yet
    web.PostWithSid("/setup_monitor?mid=2", "root_key_0=0&key_name_0=SOFTWARE%5Ca&root_key_1=4&key_name_1=" +
                                                FormText("SOFTWARE\\<k>") + "&root_key_2=0&key_name_2=SOFTWARE%5Cc");
    auto reg = web.GetWithSid("/setup_monitor?mid=2").Body();
    // The third key has the index 2, so all three posted rows were stored although the monitor had
    // none before.
    EXPECT_TRUE(Contains(reg, "reg_monitor_del_key?sid=" + web.Sid() + "&amp;mid=2&amp;kid=2'>Del</a>")) << reg;
    EXPECT_TRUE(Contains(reg, "value='SOFTWARE\\&lt;k&gt;'"));
    EXPECT_TRUE(Contains(reg, "<option value='4' selected>HKEY_USERS</option>"));
    // Removing the first of three keys closes the gap: the others move up and the page shows two
    // rows, numbered from 1.
    web.GetWithSid("/reg_monitor_del_key?mid=2&kid=0");
    reg = web.GetWithSid("/setup_monitor?mid=2").Body();
    EXPECT_TRUE(Contains(reg, "Registry Key 2:"));
    EXPECT_FALSE(Contains(reg, "Registry Key 3:"));
    EXPECT_TRUE(Contains(web.GetWithSid("/reg_monitor_del_key?mid=2").Body(), "Cannot get registry key index."));
    // Monitor 0 watches files, so the number in the message is its type and not its id.
    EXPECT_TRUE(Contains(web.GetWithSid("/reg_monitor_add_key?mid=0").Body(), "Invalid monitor type - 0"));

    EXPECT_TRUE(Contains(web.GetWithSid("/setup_monitor?mid=3").Body(), "Detect Uninstalled Software Packages"));
    EXPECT_TRUE(Contains(web.GetWithSid("/setup_monitor?mid=4").Body(), "Detect Installed Network Protocols"));
    EXPECT_TRUE(Contains(web.GetWithSid("/setup_monitor?mid=9").Body(), "Invalid monitor ID - 9"));
}

// A folder whose name holds the list's separator is shown with it doubled,
// and the form saved as shown keeps it one folder.
TEST_F(WebConsoleTest, AFolderWithTheSeparatorInItsNameSurvivesAnUnchangedSave) {
    web.PostWithSid("/add_monitor", "monitor_type=0&monitor_name=files");
    ASSERT_TRUE(Contains(web.PostWithSid("/setup_monitor?mid=0", "mdirs=%2Fsrv%2Flogs%3B%3B2024%3B%2Fsrv%2Fb").Body(),
                         "window.location"));
    // In the list a single semicolon separates and a doubled one stands for itself, so this value
    // holds two folders, /srv/logs;2024 and /srv/b, and not three.
    const std::string shown = "name='mdirs' maxlength=4096 value='/srv/logs;;2024;/srv/b'>";
    std::string form = web.GetWithSid("/setup_monitor?mid=0").Body();
    ASSERT_TRUE(Contains(form, shown)) << form;
    // Posts exactly what the form has shown. If the doubling were lost in either direction, the
    // folder would be split at this second save.
    ASSERT_TRUE(Contains(web.PostWithSid("/setup_monitor?mid=0", "mdirs=%2Fsrv%2Flogs%3B%3B2024%3B%2Fsrv%2Fb").Body(),
                         "window.location"));
    EXPECT_TRUE(Contains(web.GetWithSid("/setup_monitor?mid=0").Body(), shown));
    auto client = server.Connect();
    ASSERT_TRUE(client);
    // The server's copy is read over the command connection, which shows the folders as separate
    // entries where the page shows one joined text.
    ZOR_KvlMonitor* monitor = nullptr;
    ASSERT_TRUE(client->GetMonitor("files", &monitor));
    // The object received through the pointer belongs to the caller, so it is handed over at once
    // and freed even if a check fails.
    std::unique_ptr<ZOR_KvlMonitor> owned(monitor);
    std::vector<std::string> dirs;
    // The cast relies on the monitor having been added with type 0, the file monitor.
    for (auto* it = static_cast<ZOR_KvlMonitorFim*>(monitor)->GetInputs()->head; it; it = it->next)
        dirs.push_back(it->key);
    EXPECT_EQ(dirs, (std::vector<std::string>{"/srv/logs;2024", "/srv/b"}));
}

TEST_F(WebConsoleTest, MonitorSetupChecksTheWholeFormBeforeStoringAny) {
    web.PostWithSid("/add_monitor", "monitor_type=0&monitor_name=files");
    web.PostWithSid("/add_monitor", "monitor_type=1&monitor_name=services");
    web.PostWithSid("/add_monitor", "monitor_type=2&monitor_name=registry");
    web.PostWithSid("/setup_monitor?mid=2", "root_key_0=0&key_name_0=SOFTWARE%5CKorvell");
    // A complete valid form. It sets the state that must survive, and the first bad case extends
    // it with one more field.
    const std::string good =
        "menable=0&perf_mode=1&mftypes=2&extensions=so&mdirs=%2Fsrv&edirs=%2Fsrv%2Fcache"
        "&sig_type=2&use_max_change=1&max_change=50&change_types=1&change_types=12";
    ASSERT_TRUE(Contains(web.PostWithSid("/setup_monitor?mid=0", good).Body(), "window.location = '/setup_monitors"));
    auto fim = web.GetWithSid("/setup_monitor?mid=0").Body();
    EXPECT_TRUE(Contains(fim, "<option value='2' selected>MD5 Signature</option>")) << fim;
    EXPECT_TRUE(Contains(fim, "name='use_max_change' value='1' checked='checked'>"));
    EXPECT_TRUE(Contains(fim, "name='max_change' maxlength=10 value='50'>"));
    // The change limit row posted unticked turns the limit off and keeps the number.
    web.PostWithSid("/setup_monitor?mid=0", "max_change=");
    fim = web.GetWithSid("/setup_monitor?mid=0").Body();
    // An empty number is accepted while the limit is off. With use_max_change posted, the same
    // empty number is an error in the table below.
    EXPECT_FALSE(Contains(fim, "name='use_max_change' value='1' checked='checked'>"));
    EXPECT_TRUE(Contains(fim, "value='50'>"));
    // Turns the limit on again, so the bad cases start from a state in which a lost tick would be
    // noticed.
    ASSERT_TRUE(Contains(web.PostWithSid("/setup_monitor?mid=0", good).Body(), "window.location"));

    // Each bad field, posted beside good ones, changes nothing at all.
    const struct {
        // Selects the monitor, and with it the kind of form: 0 for files, 1 for services and 2 for
        // registry keys.
        uint32_t mid;
        std::string body;
        // The start of the message, as the search below does not ask for the closing tag. A field
        // posted twice is reported with both values, so perf_mode 1 followed by 3 gives "1 3". In
        // perf_mode=0%001 the escape ends after %00, which leaves a 0, a NUL and a 1. The limits
        // 0, 4294967295 and 4294967296 are all refused, the last one not fitting into 32 bits.
        std::string error;
    } bad[] = {
        {0, good + "&perf_mode=3", "Invalid performance mode - 1 3"},
        {0, "menable=0&perf_mode=fast", "Invalid performance mode - fast"},
        {0, "menable=0&mftypes=-1", "Invalid file types mode - -1"},
        {0, "menable=0&mdirs=srv%2Fwww", "Invalid directory - srv/www"},
        {0, "menable=0&edirs=%2Fok%3Brelative", "Invalid excluded directory - relative"},
        {0, "menable=0&sig_type=3", "Invalid signature type - 3"},
        {0, "menable=0&use_max_change=1&max_change=", "Invalid change limit - "},
        {0, "menable=0&use_max_change=1&max_change=0", "Invalid change limit - 0"},
        {0, "menable=0&use_max_change=1&max_change=4294967295", "Invalid change limit - 4294967295"},
        {0, "menable=0&max_change=4294967296", "Invalid change limit - 4294967296"},
        {0, "menable=0&change_types=1&change_types=4096", "Invalid change type - 4096"},
        {0, "menable=0&change_types=64", "Invalid change type - 64"},
        {1, "menable=1&mode=12", "Invalid monitor mode - 12"},
        {2, "menable=2&root_key_0=5", "Invalid registry root key - 5"},
        {2, "menable=2&key_name_0=SOFTWARE%00x", "Form field key_name_0 must not contain NUL characters."},
        {0, "menable=0&perf_mode=0%001", "Form field perf_mode must not contain NUL characters."},
    };
    std::string before = UserConfigBytes(server);
    std::string forms[3];
    // The three forms are kept as well because the stored bytes alone would miss a change that the
    // server holds in memory without saving it.
    for (uint32_t mid = 0; mid < 3; ++mid)
        forms[mid] = web.GetWithSid("/setup_monitor?mid=" + std::to_string(mid)).Body();
    for (const auto& c : bad) {
        std::string page = web.PostWithSid("/setup_monitor?mid=" + std::to_string(c.mid), c.body).Body();
        EXPECT_TRUE(Contains(page, "<div class='error_message'")) << c.body << page;
        EXPECT_TRUE(Contains(page, "<p>" + c.error)) << c.body << page;
    }
    // Compared once after all cases, which is enough because one stored field would make the bytes
    // differ.
    EXPECT_EQ(UserConfigBytes(server), before);
    for (uint32_t mid = 0; mid < 3; ++mid) {
        std::string now = web.GetWithSid("/setup_monitor?mid=" + std::to_string(mid)).Body();
        // The header's clock is the only difference.
        auto body = [](const std::string& page) { return page.substr(page.find("<div id='content'>")); };
        // Both pages are cut at the start of the content, which removes the header with its clock.
        EXPECT_EQ(body(now), body(forms[mid])) << mid;
    }
}

TEST_F(WebConsoleTest, MonitorListNamesItsPeriodicTestsAsText) {
    uint32_t id = AddTreeMonitor("tree");
    ASSERT_NE(id, ZOR_INVALID_ID);
    auto client = server.Connect();
    ASSERT_TRUE(client);
    // One name is a complete tag pair and another holds the very text that the list uses as its
    // separator, so the page must tell a name's <br> from its own.
    for (const char* job : {"<b>alpha</b>", "x<br>y", "c"}) {
        uint32_t jobId = 0;
        ASSERT_TRUE(client->AddPeriodicJob(job, &jobId));
        ASSERT_TRUE(client->PeriodicJobAddMonitor(job, "tree"));
        ASSERT_TRUE(client->EnablePeriodicJob(job));
    }
    // Disabling adds " (Disabled)" to the name in the list. That makes the joined text 12 + 4 + 17
    // + 4 + 1 = 38 characters long, over the limit of 32.
    ASSERT_TRUE(client->DisablePeriodicJob("x<br>y"));
    // The shortened text keeps 15 characters at the front and 14 at the end around three dots, 32
    // in all. The front part ends inside the first separator, so its remaining <br is shown as
    // text.
    auto list = web.GetWithSid("/setup_monitors").Body();
    // "<b>alpha</b><br>x<br>y (Disabled)<br>c" shortened to 32 characters: the
    // names' markup is text, the separator kept whole is a line break.
    EXPECT_TRUE(Contains(list, "<td valign=top>&lt;b&gt;alpha&lt;/b&gt;&lt;br...Disabled)<br>c</td>")) << list;
    ASSERT_TRUE(client->PeriodicJobDeleteMonitor("x<br>y", "tree"));
    // With two names left the text has 12 + 4 + 1 = 17 characters and is not shortened, so the
    // separator survives as a line break.
    list = web.GetWithSid("/setup_monitors").Body();
    EXPECT_TRUE(Contains(list, "<td valign=top>&lt;b&gt;alpha&lt;/b&gt;<br>c</td>")) << list;
}

TEST_F(WebConsoleTest, AnIdThatIsNoDecimalNumberNamesNoItem) {
    // The monitor and the action must both have the id 0. Text that a lenient conversion turns
    // into 0 would then hit an existing item, and the mistake would show.
    ASSERT_EQ(AddTreeMonitor("Tree"), 0u);
    {
        auto client = server.Connect();
        ASSERT_TRUE(client);
        uint32_t id = 0;
        ASSERT_TRUE(client->AddAction(KVL_ACTION_EVENT_LOG_WARNING, 1, "changes", &id));
        ASSERT_EQ(id, 0u);
    }
    // Gives the monitor a result, so that its page and its report would have something to show if
    // the id were accepted.
    RunAndWait("verify", 0);
    struct Lookup {
        std::string path;
        bool post;
        // The id as the error box repeats it. A missing id is reported as 0, but that must not
        // select item 0.
        std::string box;
    };
    // The texts two and xyz hold no number, while 0x, 0abc, -0 and 0.0 begin like one and would
    // become 0 if the rest were ignored. In %30 the digit 0 is percent-encoded, and the id is
    // neither decoded nor accepted.
    const Lookup lookups[] = {
        {"/disable_action", false, "Invalid action ID - 0"},
        {"/disable_action?aid=two", false, "Invalid action ID - two"},
        {"/delete_action", true, "Invalid action ID - 0"},
        {"/delete_action?aid=0x", true, "Invalid action ID - 0x"},
        {"/setup_action?aid=-0", false, "Invalid action ID - -0"},
        {"/disable_monitor", false, "Invalid monitor ID - 0"},
        {"/disable_monitor?mid=xyz", false, "Invalid monitor ID - xyz"},
        {"/delete_monitor?mid=0abc", true, "Invalid monitor ID - 0abc"},
        {"/monitor_details", false, "Invalid monitor ID - 0"},
        {"/setup_monitor", false, "Invalid monitor ID - 0"},
        {"/setup_monitor?mid=%30", true, "Invalid monitor ID - %30"},
        {"/monitor", false, "Invalid monitor ID - 0"},
        {"/monitor_report", false, "Invalid monitor ID - 0"},
        {"/monitor_report?mid=0.0", true, "Invalid monitor ID - 0.0"},
    };
    std::string before = UserConfigBytes(server);
    for (const Lookup& l : lookups) {
        std::string page = l.post ? web.PostWithSid(l.path, "").Body() : web.GetWithSid(l.path).Body();
        EXPECT_TRUE(Contains(page, "<p>" + l.box + "</p>")) << l.path << "\n" << page;
        // A command that succeeds answers with a redirect, so its absence confirms that nothing
        // was carried out.
        EXPECT_FALSE(Contains(page, "window.location = '/")) << l.path;
    }
    EXPECT_EQ(UserConfigBytes(server), before);
    // Both items are still there as they were.
    auto client = server.Connect();
    ASSERT_TRUE(client);
    uint32_t status = 0, type = 0, enabled = 0;
    // Asks the server directly, because disabling or deleting the item is what a wrongly accepted
    // id would have done. Status 1 means that the item exists, and it must still be enabled.
    ASSERT_TRUE(client->IsActionExists(0, &status, &enabled));
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(enabled, 1u);
    ASSERT_TRUE(client->IsMonitorExists("Tree", &status, &type, &enabled));
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(enabled, 1u);
}

TEST_F(WebConsoleTest, DeletingAllMonitorsRemovesTheirLearnedState) {
    // The learned monitor gets an id beyond those of the default monitors.
    std::string state;
    // Assertions inside a lambda leave only the lambda, not the test. The path is kept in the
    // outer variable so that the checks after each deletion look at the right file.
    auto learn = [&] {
        // The spare monitors take the ids 0 to 7 the first time, so Tree gets 8 and its state file
        // is 000008.bin. On the second call the ids go on from 10, after the monitor New, and Tree
        // gets 18.
        for (int i = 0; i < 8; ++i) ASSERT_NE(AddTreeMonitor("Spare " + std::to_string(i)), ZOR_INVALID_ID);
        uint32_t learned = AddTreeMonitor("Tree");
        ASSERT_NE(learned, ZOR_INVALID_ID);
        // A 32-bit id has at most ten digits, so with .bin and the final NUL the name needs 15
        // characters at most.
        char name[16];
        snprintf(name, sizeof name, "%06u.bin", static_cast<unsigned>(learned));
        state = server.UserConfigDir() + "/data/" + name;
        RunAndWait("update", learned);
        // Shows that the file was there, as its absence after the deletion would otherwise prove
        // nothing.
        ASSERT_TRUE(std::filesystem::exists(state)) << state;
    };
    learn();
    EXPECT_TRUE(Contains(web.PostWithSid("/delete_monitors", "").Body(), "window.location = '/"));
    EXPECT_FALSE(std::filesystem::exists(state)) << "delete_monitors left the learned state";
    // Ids are never given again: the new monitor is not the deleted one.
    EXPECT_EQ(AddTreeMonitor("New"), 9u);
    // Clears the list, so that learn() can use the names Spare 0 to Spare 7 and Tree again, which
    // are refused while in use.
    EXPECT_TRUE(Contains(web.PostWithSid("/delete_monitors", "").Body(), "window.location = '/"));
    learn();
    // Setting up the default monitors replaces the present ones, so it must remove their learned
    // state as well.
    EXPECT_TRUE(Contains(web.PostWithSid("/init", "").Body(), "window.location = '/"));
    EXPECT_FALSE(std::filesystem::exists(state)) << "init left the learned state";
}

TEST_F(WebConsoleTest, AStoredReportWithoutChangesSaysSo) {
    uint32_t id = AddTreeMonitor("Quiet");
    ASSERT_NE(id, ZOR_INVALID_ID);
    // Learns the files and then leaves them alone, so later verifications have a baseline and find
    // no difference.
    RunAndWait("update", id);
    // A periodic test that always keeps its report stores one with no changes.
    auto client = server.Connect();
    ASSERT_TRUE(client);
    uint32_t job = 0;
    ASSERT_TRUE(client->AddPeriodicJob("Always", &job));
    // Runs every second, which keeps the wait below short.
    ASSERT_TRUE(client->SetupPeriodicJob("Always", KVL_TIME_SECONDS, 1, 0, ""));
    ASSERT_TRUE(client->PeriodicJobAddMonitor("Always", "Quiet"));
    // The flag is changed by reading the whole job, altering it and writing it back, so the
    // interval and the monitor set before are kept.
    ZOR_KvlPeriodicJob always(nullptr);
    ASSERT_TRUE(client->GetPeriodicJob("Always", &always));
    always.SetAlwaysExecuteActions(1);
    ASSERT_TRUE(client->SetPeriodicJob("Always", &always));
    // Enabled last, when the monitor and the flag are in place, so that even the first run stores
    // its report.
    ASSERT_TRUE(client->EnablePeriodicJob("Always"));
    std::smatch m;
    std::string list;
    // The job runs on its own schedule, so the report list is polled. Both list and m live outside
    // the lambda because the matches point into list and are used after the wait.
    ASSERT_TRUE(KorvelldProcess::WaitFor(
        [&] {
            list = web.GetWithSid("/view_reports").Body();
            return std::regex_search(list, m, std::regex("view_report\\?sid=[0-9a-f]+&rid=(\\d+)'>"));
        },
        30000))
        << list;
    // Stops further runs while the report is examined. The text in list stays as it was, so the id
    // taken from m below is still valid.
    ASSERT_TRUE(client->DisablePeriodicJob("Always"));
    auto view = web.GetWithSid("/view_report?rid=" + std::string(m[1])).Body();
    EXPECT_TRUE(Contains(view, "<tr><td>Status:</td><td>0 Changes Detected</td></tr>")) << view;
    EXPECT_TRUE(Contains(view, "<tr><td>Changes:</td><td>0</td></tr>")) << view;
    // The heading is left out when there is nothing to list, unlike in the report of a failed
    // task, which shows it with zero changes.
    EXPECT_FALSE(Contains(view, "Detected Changes:")) << view;
}
