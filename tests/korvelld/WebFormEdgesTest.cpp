// The web console's forms at their edges, over HTTP against a real korvelld:
// a registry key just added never blocks its form, a body past the server's
// bound gets a page that names the bound, and an add once every id was given
// says why, as the command line does.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "browser/WebConsole.h"
#include "browser/WebTestData.h"
#include "config/ZOR_ConfigObj.h"
#include "model/ZOR_KvlMonitorPrt.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "peers/HttpTestClient.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/ConnectedServerTest.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class WebFormEdgesTest : public ConnectedServerTest {
protected:
    // A failed ASSERT in the base SetUp only returns from that function. Without the check the
    // login would be tried against a server that may not be running.
    void SetUp() override {
        ConnectedServerTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(web.Login().size(), 32u);
    }

    // A registry monitor with two keys, and its form as "Add" shows it: an empty third row, not stored.
    uint32_t AddRegistryMonitor(const std::string& name) {
        // The two stored keys take rows 0 and 1 of the form, so the row added by the GET below is
        // number 2. Callers rely on this numbering in the bodies they post.
        ZOR_KvlMonitorReg reg;
        reg.AddKey(0, "SOFTWARE\\Korvell");
        reg.AddKey(4, "S-1-5-18\\Software");
        uint32_t mid = ZOR_INVALID_ID;
        // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand
        // in a function that returns the id.
        EXPECT_TRUE(client->AddMonitor(name.c_str(), &reg, &mid)) << server.NewLog();
        std::string added = web.GetWithSid("/reg_monitor_add_key?mid=" + std::to_string(mid)).Body();
        EXPECT_TRUE(Contains(added, "name='key_name_2'")) << added;
        return mid;
    }

    // The monitor's keys, "<root>:<path>" each.
    std::vector<std::string> Keys(const std::string& name) {
        // The client hands over the monitor, and owned frees it on either return. The list is read
        // while owned still holds the monitor, and the strings are copied out of it.
        ZOR_KvlMonitor* monitor = nullptr;
        EXPECT_TRUE(client->GetMonitor(name.c_str(), &monitor));
        std::unique_ptr<ZOR_KvlMonitor> owned(monitor);
        std::vector<std::string> keys;
        if (!monitor) return keys;
        // The cast is not checked, so the name must belong to a registry monitor. Keys come out in
        // list order, which the comparisons depend on.
        for (auto* it = static_cast<ZOR_KvlMonitorReg*>(monitor)->GetRegKeys()->head; it; it = it->next)
            keys.push_back(std::to_string(it->item) + ":" + it->key);
        return keys;
    }

    // Set up when the fixture is constructed, before SetUp runs, so the port must be known by
    // then. The same object is used again after a restart, which therefore has to keep the port.
    WebConsole web{server.WebPort()};
};

// Each case works on a monitor of its own, so what one case saves cannot reach the next. The page
// shows what the server answered, and the keys read back through the client show what it stored.
TEST_F(WebFormEdgesTest, ARegistryKeyJustAddedNeverBlocksItsForm) {
    // The two stored rows as the form would send them. The cases append row 2, the new key, or
    // leave it out.
    const std::string shown = "root_key_0=0&key_name_0=" + FormText("SOFTWARE\\Korvell") +
                              "&root_key_1=4&key_name_1=" + FormText("S-1-5-18\\Software");
    const std::string kFirst = "0:SOFTWARE\\Korvell", kSecond = "4:S-1-5-18\\Software";
    struct Case {
        const char* what;
        std::string body;
        const char* refusal;  // nullptr: saved
        std::vector<std::string> keys;
    };
    // An empty path is judged by its row. In row 2, the new key, it is dropped whatever root was
    // chosen; in row 0, a stored key, it refuses the whole form. The last case also leaves row 1
    // out of its body, yet both keys must remain because nothing of a refused form is stored.
    const Case cases[] = {
        {"saved as shown: the empty key is dropped", shown + "&root_key_2=0&key_name_2=", nullptr, {kFirst, kSecond}},
        {"another key's root changed",
         "root_key_0=3&key_name_0=" + FormText("SOFTWARE\\Korvell") +
             "&root_key_1=4&key_name_1=" + FormText("S-1-5-18\\Software") + "&root_key_2=0&key_name_2=",
         nullptr,
         {"3:SOFTWARE\\Korvell", kSecond}},
        {"the new key's root changed, its path left empty",
         shown + "&root_key_2=2&key_name_2=",
         nullptr,
         {kFirst, kSecond}},
        {"the new key given its path",
         shown + "&root_key_2=1&key_name_2=" + FormText("SYSTEM\\Setup"),
         nullptr,
         {kFirst, kSecond, "1:SYSTEM\\Setup"}},
        {"the new key not posted stores nothing", shown, nullptr, {kFirst, kSecond}},
        {"a stored key's path cleared",
         "root_key_0=0&key_name_0=&root_key_2=0&key_name_2=",
         "Registry key path is missing.",
         {kFirst, kSecond}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "Registry " + std::to_string(++n);
        const uint32_t mid = AddRegistryMonitor(name);
        std::string answer = web.PostWithSid("/setup_monitor?mid=" + std::to_string(mid), c.body).Body();
        // A refusal is looked for as a whole paragraph, so extra words around the message fail the
        // check. A saved form is known by the script that leads back to the monitor list.
        if (c.refusal) {
            EXPECT_TRUE(Contains(answer, "<p>" + std::string(c.refusal) + "</p>")) << answer;
        } else {
            EXPECT_TRUE(Contains(answer, "window.location = '/setup_monitors")) << answer;
        }
        EXPECT_EQ(Keys(name), c.keys);
    }

    // Every key has its Del link, the first one too: all of them can go.
    const uint32_t mid = AddRegistryMonitor("Registry all");
    const std::string form = "/setup_monitor?mid=" + std::to_string(mid);
    // The count starts at 2 because the third row is shown but not stored. Each round expects
    // links for kid 0 up to left - 1, then deletes kid 0. The key that remains must move down to
    // 0, or the next round would find no link for it.
    for (size_t left = 2; left > 0; --left) {
        std::string page = web.GetWithSid(form).Body();
        for (size_t kid = 0; kid < left; ++kid)
            EXPECT_TRUE(Contains(page, "reg_monitor_del_key?sid=" + web.Sid() + "&amp;mid=" + std::to_string(mid) +
                                           "&amp;kid=" + std::to_string(kid) + "'>Del</a>"))
                << kid << " of " << left << "\n"
                << page;
        web.GetWithSid("/reg_monitor_del_key?mid=" + std::to_string(mid) + "&kid=0");
        EXPECT_EQ(Keys("Registry all").size(), left - 1);
    }
    // With no key left the form must still open and offer to add one.
    EXPECT_TRUE(Contains(web.GetWithSid(form).Body(), ">Add Registry Key</a>"));
}

TEST_F(WebFormEdgesTest, ABodyPastTheBoundGetsAPageThatNamesTheSetting) {
    ZOR_KvlMonitorPrt protocols;
    uint32_t mid = ZOR_INVALID_ID;
    ASSERT_TRUE(client->AddMonitor("Protocols", &protocols, &mid));
    // The requests below are written by hand, so the session id has to be put into the address
    // here.
    const std::string target = web.WithSid("/setup_monitor?mid=" + std::to_string(mid));
    struct Case {
        const char* length;
        const char* host;
        const char* status;
        const char* says;  // nullptr: a bare answer
    };
    // The bound is 4 * 1024 * 1024 = 4194304, and the first length is one byte past it. Nineteen
    // nines still fit in an unsigned 64-bit number, whose largest value is 18446744073709551615,
    // so they count as too large. Twenty nines do not fit and are answered as a bad request.
    const Case cases[] = {
        {"4194305", "127.0.0.1", "HTTP/1.1 413 Content Too Large",
         "The form is larger than the web console accepts: 4194305 bytes, at most 4194304. The server setting "
         "KORVELL_HTTP_MAX_BODY (bytes, default 4 MiB) raises the limit"},
        {"4800000", "127.0.0.1", "HTTP/1.1 413 Content Too Large", "4800000 bytes, at most 4194304."},
        {"9999999999999999999", "127.0.0.1", "HTTP/1.1 413 Content Too Large",
         "9999999999999999999 bytes, at most 4194304."},
        // The host is checked first, and a length that is no number stays a bad request.
        {"4194305", "elsewhere.example", "HTTP/1.1 421 Misdirected Request", nullptr},
        {"99999999999999999999", "127.0.0.1", "HTTP/1.1 400 Bad Request", nullptr},
        {"5x", "127.0.0.1", "HTTP/1.1 400 Bad Request", nullptr},
    };
    const std::string before = UserConfigBytes(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.length) + " " + c.host);
        // The header alone: the answer comes before any of the body.
        HttpTestClient http(server.WebPort());
        // Only 21 bytes follow the header, far fewer than any numeric length announced, so a
        // server that waited for the whole body would not answer. Had the fields been applied, the
        // stored configuration compared after the loop could differ.
        HttpTestAnswer answer =
            http.Exchange("POST " + target + " HTTP/1.1\r\nHost: " + c.host +
                          "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " + c.length +
                          "\r\n\r\nmenable=1&perf_mode=2");
        // The connection has to end in each case, as the server cannot tell where a next request
        // would begin once it has given up on the body.
        EXPECT_TRUE(answer.closed);
        EXPECT_EQ(answer.StatusLine(), c.status) << answer.raw;
        if (c.says) {
            EXPECT_TRUE(Contains(answer.Body(), c.says)) << answer.raw;
            EXPECT_TRUE(Contains(answer.Body(), "value='Close'")) << answer.raw;
        } else {
            EXPECT_EQ(answer.Body(), "") << answer.raw;
        }
    }
    EXPECT_EQ(UserConfigBytes(server), before);
    EXPECT_TRUE(Contains(server.NewLog(), "HTTP request body larger than the limit - 4800000 bytes, at most 4194304"));
}

// One item is added to each of the three lists, so that the stored file has something to carry the
// highest id. The server is stopped for the edit and reads the changed file when it starts again.
TEST_F(WebFormEdgesTest, AnAddOnceEveryIdWasGivenSaysWhy) {
    uint32_t id = 0;
    ASSERT_TRUE(client->AddAction(KVL_ACTION_EVENT_LOG_MESSAGE, 1, "changes found", &id));
    ASSERT_TRUE(client->AddPeriodicJob("Nightly", &id));
    ZOR_KvlMonitorPrt protocols;
    ASSERT_TRUE(client->AddMonitor("Protocols", &protocols, &id));
    Stop();
    // The highest id each list can give, held by an item of the stored file.
    EditConfigFile([](ZOR_ConfigObj* file) {
        auto first = [](ZOR_ConfigObj* list) { return static_cast<ZOR_ConfigObj*>(list->GetFieldList()->GetHead()); };
        // The old field is deleted first, so the item does not end up with two ids. The new id,
        // 4294967294, is one below the largest unsigned 32-bit number.
        auto put = [](ZOR_ConfigObj* obj, const char* field) {
            obj->DeleteField(field);
            obj->AddField(field, 4294967294u);
        };
        ZOR_ConfigObj* actions = nullptr;
        ZOR_ConfigObj* inner = nullptr;
        ZOR_ConfigObj* jobs = nullptr;
        ZOR_ConfigObj* monitors = nullptr;
        ZOR_ConfigObj* monitor = nullptr;
        // The action items sit one level deeper than the jobs: the outer ActionList holds a second
        // one with the items. A failed ASSERT here leaves only the lambda, and the test itself
        // goes on to Start.
        ASSERT_TRUE(file->GetField("ActionList", &actions) && actions->GetField("ActionList", &inner));
        ASSERT_TRUE(file->GetField("PeriodicJobs", &jobs) && file->GetField("MonitorList", &monitors));
        ASSERT_TRUE(monitors->GetField("Protocols", &monitor));
        put(first(inner), "ActionId");
        put(first(jobs), "JobId");
        put(monitor, "Id");
    });
    Start();
    // The session from SetUp was opened with the process that has been stopped, so a new login is
    // needed.
    ASSERT_EQ(web.Login().size(), 32u);
    // The periodic test names monitor 4294967294, the id just written to the file. The monitor
    // therefore exists, and only the lack of a job id is left to refuse the request.
    const struct {
        const char* path;
        std::string body;
        const char* says;
    } cases[] = {
        {"/add_action", "aenable=1&action_type=4&action_value=more&action_trigger=1",
         "Cannot create action object. No action ID is left: every ID up to 4294967294 was given."},
        {"/add_ptest", "ptest_name=Hourly&ptest_tvalue=1&ptest_tunits=2&ptest_monitors=4294967294",
         "Cannot create periodic test. No periodic job ID is left: every ID up to 4294967294 was given."},
        {"/add_monitor", "monitor_type=4&monitor_name=More",
         "Cannot add monitor: No monitor ID is left: every ID up to 4294967294 was given."},
    };
    // Taken after the restart, so it includes the edited ids and whatever the server wrote while
    // starting.
    const std::string before = UserConfigBytes(server);
    for (const auto& c : cases) {
        std::string answer = web.PostWithSid(c.path, c.body).Body();
        EXPECT_TRUE(Contains(answer, "<p>" + std::string(c.says) + "</p>")) << c.path << "\n" << answer;
    }
    EXPECT_EQ(UserConfigBytes(server), before);
}

}  // namespace
