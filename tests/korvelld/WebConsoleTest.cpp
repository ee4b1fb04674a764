// The web console of a real korvelld over HTTP: sessions, paths, jobs,
// reports, escaping and many clients at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include "HttpTestClient.h"
#include "KorvelldProcess.h"
#include "ScopedTempDir.h"
#include "WebConsole.h"
#include "ZOR_KvlMonitorFim.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A numeric attribute of the first element carrying it in an XML text.
std::string Attr(const std::string& xml, const std::string& name, size_t from = 0) {
    size_t at = xml.find(" " + name + "='", from);
    if (at == std::string::npos) return "";
    at += name.size() + 3;
    return xml.substr(at, xml.find('\'', at) - at);
}

class WebConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Prepared());
        ASSERT_TRUE(server.Start()) << server.NewLog();
        ASSERT_TRUE(Contains(server.NewLog(), "Korvell Web Server Started on")) << server.NewLog();
        ASSERT_EQ(web.Login().size(), 32u);
    }

    // A file-integrity monitor over a tree of its own, added through the command protocol.
    uint32_t AddTreeMonitor(const std::string& name) {
        std::filesystem::create_directories(tree.File("data"));
        std::ofstream(tree.File("data/a.txt")) << "one";
        std::ofstream(tree.File("data/b.txt")) << "two";
        auto client = server.Connect();
        EXPECT_TRUE(client);
        if (!client) return ZOR_INVALID_ID;
        ZOR_KvlMonitorFim monitor;
        monitor.AddDir(tree.File("data").c_str());
        monitor.SetFileTypesMode(1);
        monitor.SetEnabled(1);
        uint32_t id = ZOR_INVALID_ID;
        EXPECT_TRUE(client->AddMonitor(name.c_str(), &monitor, &id));
        return id;
    }

    // Posts a run of the monitor and waits until its job completes; the job id.
    std::string RunAndWait(const std::string& command, uint32_t monitorId) {
        auto answer = web.PostWithSid("/" + command, "mcb=" + std::to_string(monitorId));
        EXPECT_TRUE(Contains(answer.Body(), "window.location = '/status")) << answer.Body();
        std::string jobs = web.Get("/jobs_status").Body();
        size_t last = jobs.rfind("<job ");
        std::string jid = last == std::string::npos ? "" : Attr(jobs, "id", last);
        EXPECT_FALSE(jid.empty()) << jobs;
        KorvelldProcess::WaitFor(
            [&] {
                std::string jst = web.Get("/jst?jid=" + jid).Body();
                return !Attr(jst, "ctasks").empty() && Attr(jst, "ctasks") == Attr(jst, "ttasks");
            },
            30000);
        return jid;
    }

    KorvelldProcess server;
    WebConsole web{server.WebPort()};
    ScopedTempDir tree;
};

TEST_F(WebConsoleTest, LoginIssuesSessionsAndLogoutEndsThem) {
    auto form = web.Get("/login").Body();
    EXPECT_TRUE(Contains(form, "name='username'"));
    EXPECT_TRUE(Contains(form, "<td></td>"));  // no menu without a session
    EXPECT_TRUE(std::regex_match(web.Sid(), std::regex("[0-9a-f]{32}")));

    struct Case {
        const char* body;
        const char* message;
    };
    for (const Case& c : {Case{"username=&password=", "User name is missing."},
                          Case{"username=quill&password=", "Password is missing."},
                          Case{"username=Quill&password=quill", "The specified user name and/or password is incorrect."},
                          Case{"username=quill&password=quilL", "The specified user name and/or password is incorrect."}})
        EXPECT_TRUE(Contains(HttpTestClient::Post(server.WebPort(), "/login", c.body).Body(), c.message)) << c.body;

    WebConsole other(server.WebPort());
    ASSERT_EQ(other.Login().size(), 32u);
    EXPECT_NE(other.Sid(), web.Sid());
    auto status = web.GetWithSid("/STATUS/extra");
    EXPECT_TRUE(Contains(status.Body(), "Korvell Server Status"));
    EXPECT_TRUE(Contains(status.Body(), "login?logout=" + web.Sid()));
    EXPECT_TRUE(Contains(web.Get("/status").Body(), "Session ID is missing."));
    EXPECT_TRUE(Contains(web.Get("/status?sid=" + std::string(32, 'a')).Body(), "Session ID is invalid."));
    std::string upper = web.Sid();
    for (char& c : upper) c = static_cast<char>(toupper(c));
    if (upper != web.Sid()) {
        EXPECT_TRUE(Contains(web.Get("/status?sid=" + upper).Body(), "Session ID is invalid."));
    }

    web.Get("/login?logout=" + web.Sid());
    EXPECT_TRUE(Contains(web.GetWithSid("/status").Body(), "Session ID is invalid."));
    EXPECT_TRUE(Contains(other.GetWithSid("/status").Body(), "Korvell Server Status"));
    // The password never reaches the log.
    EXPECT_FALSE(Contains(server.Log(), "quilL"));
}

TEST_F(WebConsoleTest, DispatcherAndStaticFiles) {
    EXPECT_TRUE(Contains(web.Get("/").Body(), "sid='NA'"));
    EXPECT_TRUE(Contains(web.Get("/?a=1").Body(), "Invalid HTTP Request - /?a=1"));
    EXPECT_EQ(web.Get("/nowhere").raw, "HTTP/1.1 404 Not Found\r\n\r\n");
    EXPECT_EQ(web.GetWithSid("/settings").raw, "HTTP/1.1 404 Not Found\r\n\r\n");  // a page not built yet
    EXPECT_EQ(web.Get("/" + std::string(300, 'a')).raw, "HTTP/1.1 404 Not Found\r\n\r\n");
    EXPECT_EQ(web.Get("/resources/korvell.css").Header("Content-Type"), "text/css");
    EXPECT_EQ(web.Get("/resources/monitors.js/x").Header("Content-Type"), "application/javascript");
    EXPECT_EQ(web.Get("/favicon.ico").StatusLine(), "HTTP/1.1 200 OK");
    EXPECT_TRUE(Contains(web.Get("/monitors").Header("Content-Type"), "text/xml"));
    EXPECT_EQ(web.Get("/jst").raw, "HTTP/1.1 404 Not Found\r\n\r\n");

    for (const char* bad : {"/resources/", "/resources/..", "/resources/%2e%2e%2fkorvelld.qzv", "/resources/a%5cb",
                            "/resources/c:d", "/resources/x%00.css", "/resources/.hidden"}) {
        auto body = web.Get(bad).Body();
        EXPECT_TRUE(Contains(body, "Invalid HTTP Resource Name")) << bad << body;
    }
    auto missing = web.Get("/resources/missing.css").Body();
    EXPECT_TRUE(Contains(missing, "missing.css - resource does not exist"));
    EXPECT_FALSE(Contains(missing, KORVELL_BINARY_DIR));
    EXPECT_TRUE(Contains(web.Get("/reports/x.pdf").Body(), "Session ID is missing."));
    // A link in the reports folder that leads outside is not served.
    std::filesystem::create_directories(server.Root() + "/reports");
    std::filesystem::create_symlink("/etc/passwd", server.Root() + "/reports/out.txt");
    EXPECT_TRUE(Contains(web.GetWithSid("/reports/out.txt").Body(), "out.txt - report does not exist"));
}

TEST_F(WebConsoleTest, LearnVerifyReportAndExport) {
    uint32_t id = AddTreeMonitor("Tree");
    ASSERT_NE(id, ZOR_INVALID_ID);
    EXPECT_TRUE(Contains(web.PostWithSid("/update", "").Body(), "Select one or more monitors to update."));
    EXPECT_TRUE(Contains(web.PostWithSid("/verify", "mcb=4242").Body(), "Select one or more monitors to verify."));
    std::string learn = RunAndWait("update", id);
    EXPECT_TRUE(Contains(web.Get("/jst?jid=" + learn).Body(), "Update Completed"));
    std::ofstream(tree.File("data/a.txt")) << "changed";
    std::ofstream(tree.File("data/c.txt")) << "new";
    std::string verify = RunAndWait("verify", id);
    auto job = web.GetWithSid("/job?jid=" + verify).Body();
    EXPECT_TRUE(Contains(job, "Verification Completed"));
    EXPECT_TRUE(Contains(job, "Changes Detected"));
    auto status = web.GetWithSid("/status").Body();
    EXPECT_TRUE(Contains(status, "monitor?sid=" + web.Sid() + "&mid=" + std::to_string(id)));
    EXPECT_TRUE(Contains(web.GetWithSid("/monitor?mid=" + std::to_string(id)).Body(), "Detected Changes:"));
    EXPECT_TRUE(Contains(web.GetWithSid("/jobs").Body(), " disabled>"));

    auto list = web.GetWithSid("/view_reports").Body();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(list, m, std::regex("view_report\\?sid=[0-9a-f]+&rid=(\\d+)'>(\\d{4})<")));
    std::string rid = m[1];
    EXPECT_TRUE(Contains(web.GetWithSid("/view_report?rid=" + rid).Body(), "Detected Changes:"));
    EXPECT_TRUE(Contains(web.GetWithSid("/report_details?rid=" + rid).Body(), "Test Name"));
    EXPECT_TRUE(Contains(web.GetWithSid("/save_report?rid=" + rid).Body(), "<option value='6'>PDF Report</option>"));
    EXPECT_TRUE(Contains(web.PostWithSid("/save_report?rid=" + rid, "report_format=3").Body(),
                         "Invalid report format - 3"));
    for (const auto& [code, magic] : std::vector<std::pair<std::string, std::string>>{
             {"6", "%PDF"}, {"5", "<"}, {"0", "<"}, {"1", ""}, {"2", ""}}) {
        auto page = web.PostWithSid("/save_report?rid=" + rid, "report_format=" + code).Body();
        ASSERT_TRUE(std::regex_search(page, m, std::regex("href='(reports/[^']+)'"))) << page;
        std::string href = std::regex_replace(std::string(m[1]), std::regex("&amp;"), "&");
        auto file = web.Get("/" + href);
        EXPECT_EQ(file.Header("Content-Type"), "application/octet-stream") << code;
        EXPECT_EQ(file.Body().rfind(magic, 0), 0u) << code;
        EXPECT_GT(file.Body().size(), 20u) << code;
    }
    auto exported = web.PostWithSid("/monitor_report?mid=" + std::to_string(id), "report_format=1").Body();
    EXPECT_TRUE(Contains(exported, "Tree_")) << exported;

    EXPECT_TRUE(Contains(web.GetWithSid("/delete_report?rid=" + rid).Body(), "delete the report?"));
    EXPECT_TRUE(Contains(web.PostWithSid("/delete_report?rid=" + rid, "").Body(), "view_reports"));
    EXPECT_TRUE(Contains(web.GetWithSid("/delete_report?rid=" + rid).Body(), "Invalid report ID - " + rid));
    web.PostWithSid("/delete_all_reports", "");
    EXPECT_TRUE(Contains(web.GetWithSid("/view_reports").Body(), "No Korvell reports to display."));
}

TEST_F(WebConsoleTest, AStoredReportOfAFailedTaskListsItAndNeverReadsClean) {
    uint32_t id = AddTreeMonitor("Never Learned");
    ASSERT_NE(id, ZOR_INVALID_ID);
    RunAndWait("verify", id);  // no baseline: the task fails, its report is stored
    auto list = web.GetWithSid("/view_reports").Body();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(list, m, std::regex("view_report\\?sid=[0-9a-f]+&rid=(\\d+)'>"))) << list;
    auto view = web.GetWithSid("/view_report?rid=" + std::string(m[1])).Body();
    EXPECT_TRUE(Contains(view, "1 Task Failed, 0 Changes Detected")) << view;
    EXPECT_TRUE(Contains(view, "Detected Changes:")) << view;
    EXPECT_TRUE(Contains(view, "Operation Failed")) << view;
    EXPECT_FALSE(Contains(view, "No Changes Detected")) << view;
}

TEST_F(WebConsoleTest, HostileNamesStayText) {
    const std::string names[] = {"<img src=x onerror=alert(1)>", "a'b&c\"d"};
    for (const auto& name : names) ASSERT_NE(AddTreeMonitor(name), ZOR_INVALID_ID);
    std::string pages = web.GetWithSid("/status").Body() + web.Get("/").Body() + web.GetWithSid("/verify").Body();
    std::string feed = web.Get("/monitors").Body();
    for (const std::string& text : {pages, feed}) {
        EXPECT_FALSE(Contains(text, "<img src=x"));
        EXPECT_FALSE(Contains(text, "a'b&c\"d"));
    }
    EXPECT_TRUE(Contains(pages, "&lt;img src=x onerror=alert(1)&gt;"));
    EXPECT_TRUE(Contains(pages, "a&#39;b&amp;c&quot;d"));
    EXPECT_TRUE(Contains(feed, "name='a&apos;b&amp;c&quot;d'"));
}

TEST_F(WebConsoleTest, HundredConcurrentPageRequestsAreAnswered) {
    std::atomic<int> ok{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 100; ++i) {
        clients.emplace_back([&, i] {
            std::string path = i % 2 ? "/" : web.WithSid("/status");
            if (HttpTestClient::Get(server.WebPort(), path).StatusLine() == "HTTP/1.1 200 OK") ++ok;
        });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(ok.load(), 100);
}

}  // namespace

namespace {

TEST(WebConsoleStartTest, BusyWebPortLeavesTheServerRunningWithoutIt) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = KorvelldProcess::Loopback(server.WebPort());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    ASSERT_TRUE(server.Start()) << server.NewLog();
    std::string log = server.NewLog();
    size_t error = log.find("Cannot start Korvell web server on port - " + std::to_string(server.WebPort()));
    EXPECT_NE(error, std::string::npos) << log;
    EXPECT_GT(log.find(KorvelldProcess::kReadyLine), error);
    EXPECT_TRUE(server.Connect());
    close(fd);
}

}  // namespace
