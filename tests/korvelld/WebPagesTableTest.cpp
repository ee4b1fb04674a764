// The table of the web console's pages against the pages themselves: walked
// from the status page through every link, form and script a page gives,
// every page of the table is linked from another page and answers a session
// with a page of its own, no link leads to a path that answers 404, and
// every HTML page is framed by OpenPage and EndPage. Beside the walk, each
// page of the table has a test of its own that asks for it.
#include <gtest/gtest.h>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include "browser/WebConsole.h"
#include "browser/WebPageWalk.h"
#include "hostroot/ScopedTempDir.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvelldProcess.h"
#include "web/ZOR_KvlWebSrv.h"

namespace {

// Pages that no link leads to: a save's answer leads there, or (the job's)
// they are followed by their id from where a job starts.
const std::set<std::string> kReachedWithoutALink = {"restart_server", "test_smtp", "test_odbc", "job"};

// Pages that answer a box of their own: the box holds a link, which the box
// helpers would escape, so the page writes the box as they do.
const std::set<std::string> kWritesItsBox = {"save_message_log"};

const std::string kDocumentEnd = "</body>\r\n</html>\r\n";

// The document head that ZOR_HttpPage::OpenPage writes, its title ending
// with titleEnd.
std::string HeadPattern(const std::string& titleEnd) {
    return R"(<!DOCTYPE HTML PUBLIC [^\r\n]*>\r\n<html>\r\n<head>\r\n(?:<meta [^\r\n]*>\r\n){3})"
           R"(<title>[^\r\n]*)" +
           titleEnd +
           R"(</title>\r\n<link rel='stylesheet' [^\r\n]*>\r\n(?:<script [^\r\n]*></script>\r\n)*)"
           R"(</head>\r\n<body[^\r\n]*>\r\n)";
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// An answer that has no frame of its own: the box that ErrorBox or InfoBox
// open alone (a session's box with its login link), or RedirectTo's script.
bool StandsAlone(const std::string& body) {
    static const std::regex kBox(
        HeadPattern(" - (?:Error|Message)") +
        R"(<center>\r\n<div class='(?:error|info)_message' style='margin-top: \d+px;'>\r\n<p>[^<]*</p>\r\n</div>\r\n)"
        R"((?:<input style='margin-top: 20px;' type='button' value='Close' onClick="history\.go\(-1\);">\r\n)?)"
        R"(</center>\r\n(?:<center><a class='nf login_link' href='/login'>Login</a></center>\r\n)?)" +
        kDocumentEnd);
    static const std::regex kRedirect(
        R"(<script type="text/javascript">\r\n<!--\r\nwindow\.location = '[^'\r\n]*';\r\n//-->\r\n</script>\r\n)" +
        kDocumentEnd);
    return std::regex_match(body, kBox) || std::regex_match(body, kRedirect);
}

// What a page lacks of its frame, "" when it has it: OpenPage's head and the
// console's header at its start, EndPage's footer (closing the header's
// content division) and the document's end at its end, once each.
std::string FrameFault(const std::string& body) {
    static const std::regex kHead(HeadPattern(""));
    static const std::regex kHeader(
        R"(<div id='header'><table [^\r\n]*>\r\n<td align=left>Korvell Server v[^\r\n]*</td>\r\n(?:[^\r\n]*\r\n)*?)"
        R"(<td align=right id='stime'>[^\r\n]*</td>\r\n</tr></table></div>\r\n<div id='content'>\r\n)");
    std::smatch head, header;
    if (!std::regex_search(body, head, kHead, std::regex_constants::match_continuous)) return "without OpenPage's head";
    auto afterHead = body.begin() + head.length();
    if (!std::regex_search(afterHead, body.end(), header, kHeader, std::regex_constants::match_continuous))
        return "without the console's header";
    if (Count(body, "<head>") != 1 || Count(body, "<div id='header'>") != 1)
        return "with OpenPage's head or header twice";
    // The footer is the </div> that leaves the content division.
    size_t footer = std::string::npos;
    int depth = 0;
    for (size_t at = body.find("div", head.length() + header.length()); at != std::string::npos;
         at = body.find("div", at + 3)) {
        if (body[at - 1] == '<') ++depth;
        if (body.compare(at - 2, 2, "</") == 0 && --depth < 0) {
            footer = at - 2;
            break;
        }
    }
    if (footer == std::string::npos) return "without EndPage's footer";
    if (body.compare(footer, std::string::npos, "</div>\r\n" + kDocumentEnd) != 0)
        return "with more after EndPage's footer";
    if (Count(body, "</body>") != 1 || Count(body, "</html>") != 1) return "with the document's end twice";
    return "";
}

}  // namespace

TEST(WebPagesTableTest, EveryPageOfTheTableIsLinkedFromAnotherAndAnswers) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    WebConsole web{server.WebPort()};
    ASSERT_EQ(web.Login().size(), 32u);
    std::map<std::string, std::set<std::string>> linkedFrom;  // path -> the pages naming it
    std::set<std::string> notFound;                           // walked links that answer 404
    std::set<std::string> withoutSid;                         // walked links that lost the session
    std::set<std::string> unframed;                           // what HTML pages lack of their frame
    auto checkFrame = [&](const std::string& path, const HttpTestAnswer& answer) {
        if (answer.StatusLine() != "HTTP/1.1 200 OK" || answer.Header("Content-Type").rfind("text/html", 0) != 0)
            return;  // feeds, downloads and refusals
        std::string body = answer.Body();
        std::string fault = FrameFault(body);
        if (kWritesItsBox.count(path)) {
            if (fault.empty()) unframed.insert("/" + path + " answers a framed page, so it leaves kWritesItsBox");
        } else if (!fault.empty() && !StandsAlone(body)) {
            unframed.insert("/" + path + " answers a page " + fault);
        }
    };
    auto walk = [&](std::deque<std::string> toWalk) {
        auto visit = [&](const std::string& url, const HttpTestAnswer& answer, const WebLinks& links) {
            std::string path = WebPathOf(url);
            checkFrame(path, answer);
            if (answer.StatusLine() == "HTTP/1.1 404 Not Found") notFound.insert(url);
            if (answer.Body().find("Session ID is missing.") != std::string::npos) withoutSid.insert(url);
            for (const std::string& named : links.paths)
                if (named != path) linkedFrom[named].insert(path);
        };
        for (const std::string& script : WalkWebPages(web, std::move(toWalk), visit))
            for (const std::string& named : ReadWebLinks(web.Get("/resources/" + script).Body()).paths)
                linkedFrom[named].insert(script);
    };
    walk({"/status?sid=" + web.Sid()});  // an empty configuration offers its own pages

    ScopedTempDir tree;
    std::filesystem::create_directories(tree.File("data"));
    std::ofstream(tree.File("data/a.txt")) << "one";
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ZOR_KvlMonitorFim files;
    files.AddDir(tree.File("data").c_str());
    files.SetFileTypesMode(1);
    files.SetEnabled(1);
    uint32_t treeId = ZOR_INVALID_ID, id = ZOR_INVALID_ID;
    ASSERT_TRUE(client->AddMonitor("Tree", &files, &treeId));
    ZOR_KvlMonitorReg keys;
    keys.AddKey(0, "SOFTWARE\\Korvell");
    ASSERT_TRUE(client->AddMonitor("Keys", &keys, &id));
    ASSERT_TRUE(client->AddPeriodicJob("Nightly", &id));
    ASSERT_TRUE(client->AddAction(KVL_ACTION_REPORT_TEXT, 1, tree.File("data").c_str(), &id));
    ASSERT_TRUE(client->AddAction(KVL_ACTION_REPORT_CSV, 1, tree.File("data").c_str(), &id));
    ASSERT_TRUE(client->DisableAction(id));
    // A run of Tree started on its page, followed to its end through the feeds.
    std::string jid;
    auto run = [&](const char* command) {
        web.PostWithSid(std::string("/") + command, "mcb=" + std::to_string(treeId));
        static const std::regex kJobId(R"(<job [^>]*id='(\d+)')");
        std::smatch last;
        std::string jobs = web.Get("/jobs_status").Body();
        for (std::sregex_iterator it(jobs.begin(), jobs.end(), kJobId), end; it != end; ++it) last = *it;
        ASSERT_FALSE(last.empty()) << jobs;
        jid = last[1].str();
        ASSERT_TRUE(KorvelldProcess::WaitFor(
            [&] {
                std::smatch counts;
                std::string jst = web.Get("/jst?jid=" + jid).Body();
                return std::regex_search(jst, counts, std::regex(R"(ttasks='(\d+)' ctasks='(\d+)')")) &&
                       counts[1].str() == counts[2].str();
            },
            30000));
    };
    // A learn, a change and a verify leave jobs and a report of a change for their pages.
    run("update");
    std::ofstream(tree.File("data/a.txt")) << "changed";
    run("verify");
    walk({"/status?sid=" + web.Sid(), "/job?sid=" + web.Sid() + "&jid=" + jid});

    for (const std::string& url : notFound) ADD_FAILURE() << "a page links to " << url << ", which answers 404";
    for (const std::string& url : withoutSid)
        ADD_FAILURE() << "a page links to " << url << " without the session, which the page needs";
    for (const auto& command : ZOR_KvlWebSrv::CommandTable()) {
        SCOPED_TRACE(command.path);
        if (!kReachedWithoutALink.count(command.path)) {
            EXPECT_FALSE(linkedFrom[command.path].empty()) << "no page links to /" << command.path;
        }
        if (!command.needsSession) continue;  // the feeds answer their parameters only
        auto answer = web.GetWithSid("/" + command.path);
        EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 200 OK");
        EXPECT_FALSE(answer.Body().empty());
        checkFrame(command.path, answer);
    }
    for (const std::string& fault : unframed) ADD_FAILURE() << fault;
}

// Every page of the table is asked for by a test of its own, beside this walk:
// a test of the process or browser tests names its path.
TEST(WebPagesTableTest, EveryPageOfTheTableIsRequestedByATestOfItsOwn) {
    namespace fs = std::filesystem;
    std::string tests;
    for (const char* folder : {"korvelld", "korvelld_sql", "web"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(KORVELL_SOURCE_DIR) / "tests" / folder)) {
            const std::string ext = entry.path().extension().string();
            if ((ext != ".cpp" && ext != ".js") || entry.path().filename() == "WebPagesTableTest.cpp") continue;
            std::ifstream in(entry.path());
            tests.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    ASSERT_FALSE(tests.empty());
    // The path after a slash or quote, ended by a query, a quote or a blank.
    auto named = [&](const std::string& path) {
        for (size_t at = tests.find(path); at != std::string::npos; at = tests.find(path, at + 1)) {
            const char before = at ? tests[at - 1] : ' ', after = tests[at + path.size()];
            if (std::string_view("/'\"").find(before) != std::string_view::npos &&
                std::string_view("?'\"&# \t\n").find(after) != std::string_view::npos)
                return true;
        }
        return false;
    };
    for (const auto& command : ZOR_KvlWebSrv::CommandTable())
        EXPECT_TRUE(named(command.path)) << "no test but the walk asks for /" << command.path;
}
