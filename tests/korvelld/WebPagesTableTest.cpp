// The table of the web console's pages against the pages themselves: walked
// from the status page through every link, form and script a page gives,
// every page of the table is linked from another page and answers a session
// with a page of its own, and no link leads to a path that answers 404.
#include <gtest/gtest.h>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include "browser/WebConsole.h"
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

struct Links {
    std::set<std::string> urls;   // to walk: links, form actions, locations
    std::set<std::string> paths;  // every page path named, scripts' too
    std::set<std::string> scripts;
};

std::string PathOf(const std::string& url) {
    size_t start = url.rfind("/", url.find('?')) == std::string::npos ? 0 : url.rfind("/", url.find('?')) + 1;
    return url.substr(start, url.find_first_of("?#", start) - start);
}

Links Read(const std::string& body) {
    static const std::regex kUrl(R"((?:href|action|location)\s*=\s*['"]([^'"<>\s]+)['"])", std::regex::icase);
    static const std::regex kNamed(R"(['"/]([a-z_]+)\?)");
    static const std::regex kScript(R"(src=['"]/?resources/([A-Za-z0-9_.-]+\.js)['"])");
    Links links;
    for (std::sregex_iterator it(body.begin(), body.end(), kUrl), end; it != end; ++it) {
        std::string url = (*it)[1].str();
        if (url.find("://") != std::string::npos || url.rfind("resources/", url[0] == '/' ? 1 : 0) == (url[0] == '/'))
            continue;
        links.urls.insert(url[0] == '/' ? url : "/" + url);
        links.paths.insert(PathOf(url));
    }
    for (std::sregex_iterator it(body.begin(), body.end(), kNamed), end; it != end; ++it)
        links.paths.insert((*it)[1].str());
    for (std::sregex_iterator it(body.begin(), body.end(), kScript), end; it != end; ++it)
        links.scripts.insert((*it)[1].str());
    return links;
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
    auto walk = [&](std::deque<std::string> toWalk) {
        std::set<std::string> walked, scripts;
        while (!toWalk.empty() && walked.size() < 600) {
            std::string url = toWalk.front();
            toWalk.pop_front();
            std::string path = PathOf(url);
            if (!walked.insert(url).second || path == "login") continue;
            auto answer = web.Get(url);
            if (answer.StatusLine() == "HTTP/1.1 404 Not Found") notFound.insert(url);
            if (answer.Body().find("Session ID is missing.") != std::string::npos) withoutSid.insert(url);
            Links links = Read(answer.Body());
            for (const std::string& named : links.paths)
                if (named != path) linkedFrom[named].insert(path);
            for (const std::string& next : links.urls) toWalk.push_back(next);
            scripts.insert(links.scripts.begin(), links.scripts.end());
        }
        for (const std::string& script : scripts)
            for (const std::string& named : Read(web.Get("/resources/" + script).Body()).paths)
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
    }
}
