// The periodic test pages of a real korvelld over HTTP: the list, the forms
// of each schedule kind, what a bad form says (and that it changes nothing),
// enabling, disabling, deleting, the "ptests" feed and hostile names.
#include <gtest/gtest.h>
#include <signal.h>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include "browser/WebConsole.h"
#include "browser/WebTestData.h"
#include "config/ZOR_ConfigObj.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "peers/HttpTestClient.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvelldProcess.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every use is a regex_match, so the whole cell must fit: one unit, or two joined by a comma, as
// in "1 Day, 3 Hours". "Disabled" or an empty cell fails, which is how the tests tell a scheduled
// test from a stopped one.
const std::regex kTimeLeft("\\d+ (Day|Hour|Min|Sec)s?(, \\d+ (Hour|Min|Sec)s?)?");

// The status cells of the list page, in row order.
std::vector<std::string> StatusCells(const std::string& page) {
    std::vector<std::string> cells;
    // A row is matched only when its first cell is a link and its status holds no markup. Any
    // other row is skipped without a word, so callers check the number of cells before they trust
    // an index.
    std::regex row("<tr tid='\\d+'><td><a [^>]*>[^<]*</a></td><td>([^<]*)</td>");
    // The iterator keeps references to both the page and the regex, so the regex has to be a named
    // variable that outlives the loop. The cells are copied out as strings, so the result may
    // outlive the page it was read from.
    for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator(); ++it)
        cells.push_back((*it)[1]);
    return cells;
}

// Each test gets a server process and a login of its own, so monitor and test ids start at 0 in
// every test and can be written as literals.
class WebPtestPagesTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the bodies can count on a started
    // server and a logged-in session.
    void SetUp() override {
        ASSERT_TRUE(server.Prepared());
        ASSERT_TRUE(server.Start()) << server.NewLog();
        ASSERT_EQ(web.Login().size(), 32u);
    }

    // A network protocol monitor added through its page; ids count from 0.
    void AddMonitor(const std::string& name) {
        auto answer = web.PostWithSid("/add_monitor", "monitor_type=4&monitor_name=" + FormText(name)).Body();
        // The redirect to the new monitor's setup is the sign that it was added. An ASSERT in a
        // helper ends only the helper; the calling test goes on with its failure recorded.
        ASSERT_TRUE(Contains(answer, "window.location = '/setup_monitor")) << answer;
    }

    // The form fields of a test: a name, the schedule and the monitors ticked.
    static std::string Form(const std::string& name, const std::string& schedule, const std::string& monitors = "0",
                            bool enabled = true) {
        // The schedule is pasted in as it is, so callers pass it already form-encoded ("12%3A00"),
        // while the name is encoded here.
        std::string body = "ptest_name=" + FormText(name) + "&" + schedule;
        // Each character other than a blank is one monitor id: "0 1" becomes
        // &ptest_monitors=0&ptest_monitors=1, and "1 1" ticks the same monitor twice. Ids of two
        // digits cannot be written this way.
        for (size_t at = 0; at < monitors.size(); ++at)
            if (monitors[at] != ' ') body += "&ptest_monitors=" + std::string(1, monitors[at]);
        // A browser sends nothing for an unticked box, so leaving the field out is what posts a
        // disabled test. That the field is there counts, not its value.
        if (enabled) body += "&tenable=0";
        return body;
    }

    std::string Post(const std::string& path, const std::string& body) { return web.PostWithSid(path, body).Body(); }

    // A change that was accepted answers with a script leading back to the list; a refused one
    // answers a page with the error. The closing quote is left out of the text so that a query may
    // follow the path.
    static bool Redirected(const std::string& answer) { return Contains(answer, "window.location = '/periodic_tests"); }

    // The stored test as the command protocol reads it.
    bool Stored(const std::string& name, ZOR_KvlPeriodicJob* job) {
        // The test is looked up by name, not by id, over a connection made for this call. A failed
        // connection gives false, the same as an unknown name.
        auto client = server.Connect();
        return client && client->GetPeriodicJob(name.c_str(), job);
    }

    // Changes a test in the stopped server's configuration file, as an older
    // version could have written it.
    void StoreTimeOfDay(const char* jobId, uint32_t units, const char* timeOfDay) {
        std::string path;
        // The configuration is found by its extension. With no such file the path stays empty and
        // the load below fails the test.
        for (const auto& entry : std::filesystem::directory_iterator(server.UserConfigDir()))
            if (entry.path().extension() == ".qzv") path = entry.path();
        ZOR_ConfigObj conf("SyncConf");
        uint32_t err = 0;
        ASSERT_TRUE(conf.Load(path.c_str(), ZOR_GetDck(), &err)) << path;
        ZOR_ConfigObj* jobs = nullptr;
        ZOR_ConfigObj* job = nullptr;
        // Jobs are stored under their id as text, so "1" is the second test added.
        ASSERT_TRUE(conf.GetField("PeriodicJobs", &jobs) && jobs->GetField(jobId, &job));
        // Both old fields go first, so the new values replace them instead of being added beside
        // them.
        job->DeleteField("TimeUnits");
        job->DeleteField("TimeOfDay");
        ASSERT_TRUE(job->AddField("TimeUnits", units) && job->AddField("TimeOfDay", timeOfDay));
        ASSERT_TRUE(conf.Save(path.c_str(), ZOR_GetDck()));
    }

    // The server is declared before the console because members are initialized in that order and
    // the console's initializer asks the server for its port.
    KorvelldProcess server;
    WebConsole web{server.WebPort()};
};

// Follows four tests, one for each time unit, through every place that shows them: the stored job,
// the list, the feed and the setup form. They are added in table order, so their ids are 0 to 3,
// and the later steps use those ids.
TEST_F(WebPtestPagesTest, EachScheduleKindIsAddedAndShowsItsNextRun) {
    auto empty = web.GetWithSid("/periodic_tests").Body();
    EXPECT_TRUE(Contains(empty, "No periodic tests configured.")) << empty;
    EXPECT_TRUE(Contains(empty, "value='Add'") && Contains(empty, "value='Close'"));
    EXPECT_TRUE(Contains(empty, "setup_monitors?sid=" + web.Sid()));
    EXPECT_FALSE(Contains(empty, "Enable All"));
    EXPECT_FALSE(Contains(empty, "ptests_table"));
    // The blank after "<ptest" matters: without it the feed's root element "<ptests" would match
    // too. The feed is asked for without a session.
    EXPECT_EQ(web.Get("/ptests").Body().find("<ptest "), std::string::npos);

    // The order fixes the ids: "first" is 0 and "second" is 1, which the monitor strings below
    // rely on.
    AddMonitor("first");
    AddMonitor("second");
    auto form = web.GetWithSid("/add_ptest").Body();
    EXPECT_TRUE(Contains(form, "resources/ptest_setup.js")) << form;
    EXPECT_TRUE(Contains(form, "onload=\"ptestTimeUnitsChanged();\""));
    EXPECT_TRUE(Contains(form, "Add Periodic Test"));
    EXPECT_TRUE(Contains(form, "name='tenable' value='0'>"));  // not ticked
    // An untouched form offers every 24 hours, with 12:00 ready for the units that use a time of
    // day.
    EXPECT_TRUE(Contains(form, "name='ptest_tvalue' maxlength=4 value='24'"));
    EXPECT_TRUE(Contains(form, "<option value='2' selected>Hours</option>"));
    EXPECT_TRUE(Contains(form, "id='ptest_tday' name='ptest_tday' maxlength=5 value='12:00'"));
    EXPECT_FALSE(Contains(form, "<option value='0'"));  // seconds are not offered
    // The ">" straight after the value shows that the box is not ticked.
    EXPECT_TRUE(Contains(form, "name='ptest_monitors' value='1'>second</li>"));
    EXPECT_FALSE(Contains(form, "checked"));

    struct Kind {
        const char* name;
        const char* schedule;
        const char* monitors;
        uint32_t units, value, day;
        const char* timeOfDay;
    };
    // Every schedule posts a time of day and a weekday, even where the unit has no use for them,
    // and the expected columns show that they are stored all the same. The "1 1" row ticks one
    // monitor twice.
    const Kind kinds[] = {
        {"Every minute", "ptest_tvalue=1&ptest_tunits=1&ptest_tday=12%3A00&ptest_wdays=1", "0", 1, 1, 1, "12:00"},
        {"Every 5 hours", "ptest_tvalue=5&ptest_tunits=2&ptest_tday=12%3A00&ptest_wdays=1", "0 1", 2, 5, 1, "12:00"},
        {"Daily", "ptest_tvalue=1&ptest_tunits=3&ptest_tday=09%3A30&ptest_wdays=1", "1 1", 3, 1, 1, "09:30"},
        {"Weekly", "ptest_tvalue=2&ptest_tunits=4&ptest_tday=23%3A59&ptest_wdays=6", "1", 4, 2, 6, "23:59"},
    };
    std::string before = UserConfigBytes(server);
    for (const Kind& k : kinds) {
        std::string body = Form(k.name, k.schedule, k.monitors);
        // Only the weekly test posts this field, so the check of the stored jobs below covers both
        // its presence and its absence.
        if (k.units == 4) body += "&always_execute_actions=on";
        auto answer = Post("/add_ptest", body);
        EXPECT_TRUE(Redirected(answer)) << k.name << answer;
    }
    EXPECT_NE(UserConfigBytes(server), before);  // saved before the answer

    // Taken after the posts, so a start time that is not later than this would belong to a test
    // already due.
    time_t now = time(nullptr);
    for (const Kind& k : kinds) {
        ZOR_KvlPeriodicJob job(nullptr);
        ASSERT_TRUE(Stored(k.name, &job)) << k.name;
        EXPECT_EQ(job.IsEnabled(), 1) << k.name;
        EXPECT_EQ(job.GetTimeUnits(), k.units) << k.name;
        EXPECT_EQ(job.GetTimeValue(), k.value) << k.name;
        EXPECT_EQ(job.GetDayOfWeek(), k.day) << k.name;
        EXPECT_STREQ(job.GetTimeOfDay(), k.timeOfDay) << k.name;
        EXPECT_EQ(job.GetAlwaysExecuteActions(), k.units == 4 ? 1 : 0) << k.name;
        EXPECT_GT(job.GetAbsStartTime(), static_cast<uint64_t>(now)) << k.name;
        // A monitor ticked twice is stored once.
        EXPECT_EQ(job.GetMonitors()->GetFieldCount(), std::string(k.monitors) == "0 1" ? 2u : 1u) << k.name;
    }
    ZOR_KvlPeriodicJob weekly(nullptr);
    ASSERT_TRUE(Stored("Weekly", &weekly));
    // The job's monitors are keyed by name, although the form posted id 1.
    EXPECT_TRUE(weekly.GetMonitors()->IsFieldExists("second"));
    // The test runs every 2 weeks on a given weekday. Three weeks leave room for the two weeks of
    // the period and up to one more to reach that day: 3 * 7 * 86400 = 1814400 seconds.
    EXPECT_LE(weekly.GetAbsStartTime(), static_cast<uint64_t>(now) + 3 * 7 * 86400);

    auto list = web.GetWithSid("/periodic_tests").Body();
    EXPECT_TRUE(Contains(list, "resources/ptests.js")) << list;
    EXPECT_TRUE(Contains(list, "onload=\"schedulePeriodicTestsUpdate();\""));
    EXPECT_TRUE(Contains(list, "class='ptests' id='ptests_table'"));
    EXPECT_TRUE(Contains(list, "<tr tid='3'><td><a class='nf' href='setup_ptest?sid=" + web.Sid() + "&tid=3'>Weekly"));
    EXPECT_TRUE(Contains(list, "disable_ptest?sid=" + web.Sid() + "&tid=0'>Disable</a>"));
    EXPECT_TRUE(Contains(list, "Enable All") && Contains(list, "Disable All") && Contains(list, "Delete All"));
    auto cells = StatusCells(list);
    ASSERT_EQ(cells.size(), 4u) << list;
    for (const auto& cell : cells) EXPECT_TRUE(std::regex_match(cell, kTimeLeft)) << cell;
    // The last row is the weekly test; with a period of two weeks its time left is expected to be
    // counted in days.
    EXPECT_TRUE(Contains(cells[3], "Day")) << cells[3];

    auto feed = web.Get("/ptests");
    EXPECT_TRUE(Contains(feed.Header("Content-Type"), "text/xml"));
    std::regex item("<ptest id='(\\d+)'>([^<]*)</ptest>");
    std::vector<std::string> ids;
    // The body is kept in a variable because the regex iterator below points into it.
    std::string body = feed.Body();
    // rfind with position 0 looks only at the start, so this asks whether the feed begins with its
    // root element.
    EXPECT_EQ(body.rfind("<ptests stime='", 0), 0u) << body;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), item); it != std::sregex_iterator(); ++it) {
        ids.push_back((*it)[1]);
        EXPECT_TRUE(std::regex_match((*it)[2].str(), kTimeLeft)) << (*it)[2];
    }
    // The feed gives the ids in the order of the list's rows.
    EXPECT_EQ(ids, (std::vector<std::string>{"0", "1", "2", "3"})) << body;

    // The setup form shows what was stored; the name is read-only.
    auto setup = web.GetWithSid("/setup_ptest?tid=3").Body();
    EXPECT_TRUE(Contains(setup, "Setup Periodic Test - Weekly")) << setup;
    // The form's action has its ampersand escaped, while the links of the list above are compared
    // with a plain one; both are matched as raw text.
    EXPECT_TRUE(Contains(setup, "action='setup_ptest?sid=" + web.Sid() + "&amp;tid=3'"));
    EXPECT_TRUE(Contains(setup, "value='Weekly' readonly"));
    // On the setup form the box carries the test's id as its value, where the add form has 0.
    EXPECT_TRUE(Contains(setup, "name='tenable' value='3' checked='checked'"));
    EXPECT_TRUE(Contains(setup, "<option value='4' selected>Weeks</option>"));
    EXPECT_TRUE(Contains(setup, "<option value='6' selected>Friday</option>"));
    EXPECT_TRUE(Contains(setup, "name='always_execute_actions' checked='checked'"));
    EXPECT_TRUE(Contains(setup, "value='1' checked='checked'>second"));
    EXPECT_FALSE(Contains(setup, "value='0' checked='checked'>first"));

    // Setup under its own name; a form without the time of day keeps it; a
    // posted name does not rename the test.
    EXPECT_TRUE(
        Redirected(Post("/setup_ptest?tid=2", "ptest_name=Other&ptest_tvalue=3&ptest_tunits=3&ptest_monitors=0")));
    // Finding the job under "Daily" is itself the proof that the posted "Other" did not rename it.
    ZOR_KvlPeriodicJob daily(nullptr);
    ASSERT_TRUE(Stored("Daily", &daily));
    // The post had no tenable field, so saving the form also disabled the test.
    EXPECT_EQ(daily.IsEnabled(), 0);
    EXPECT_EQ(daily.GetTimeValue(), 3u);
    EXPECT_STREQ(daily.GetTimeOfDay(), "09:30");
    // The posted monitors replace the stored ones rather than join them: "Daily" had only "second"
    // and now has only "first".
    EXPECT_TRUE(daily.GetMonitors()->IsFieldExists("first"));
    EXPECT_FALSE(daily.GetMonitors()->IsFieldExists("second"));
    EXPECT_EQ(daily.GetJobId(), 2u);
    EXPECT_TRUE(Contains(web.GetWithSid("/periodic_tests").Body(), "tid=2'>Enable</a>"));
}

// One valid test, "Base", is stored, and then each bad form is posted twice, once to add a test
// and once to change "Base". Comparing the configuration's bytes and the stored job at the end
// shows that none of the posts left a trace.
TEST_F(WebPtestPagesTest, ABadFormSaysWhatIsWrongAndChangesNothing) {
    AddMonitor("first");
    const std::string good = "ptest_tvalue=1&ptest_tunits=3&ptest_tday=09%3A30&ptest_wdays=2";
    // "Base" must exist for the name already in use and for the posts to tid=0, so the test stops
    // here without it.
    ASSERT_TRUE(Redirected(Post("/add_ptest", Form("Base", good))));

    struct Case {
        std::string body;
        std::string error;
    };
    // A valid monitor, added to the cases that test another field, so that the field under test is
    // the only thing wrong. The cases about monitors leave it out.
    const std::string m = "&ptest_monitors=0";
    // Several values would pass if they were read carelessly. 4294967296 is 2 to the 32nd and
    // would wrap to monitor 0, which exists; "5x" starts with a valid 5; and "09%3A30%00x" and
    // "0%001" would be valid if cut at the NUL. The limits are tried just past their ends: 10000,
    // 24:00, 12:60, and weekdays 0 and 8. A value of 0 or "abc" counts as missing, not as invalid.
    const Case cases[] = {
        {"ptest_tvalue=1&ptest_tunits=2" + m, "Periodic test name is missing."},
        {"ptest_name=&ptest_tvalue=1&ptest_tunits=2" + m, "Periodic test name is missing."},
        {"ptest_name=Base&ptest_tvalue=1&ptest_tunits=2" + m, "The specified periodic test name is already in use."},
        {"ptest_name=x&ptest_tunits=2" + m, "Periodic test time value is missing."},
        {"ptest_name=x&ptest_tvalue=0&ptest_tunits=2" + m, "Periodic test time value is missing."},
        {"ptest_name=x&ptest_tvalue=abc&ptest_tunits=2" + m, "Periodic test time value is missing."},
        {"ptest_name=x&ptest_tvalue=10000&ptest_tunits=2" + m, "Periodic test time value is out of range (1 to 9999)."},
        {"ptest_name=x&ptest_tvalue=5x&ptest_tunits=2" + m, "Invalid periodic test time value - 5x"},
        {"ptest_name=x&ptest_tvalue=1" + m, "Periodic test time units is missing."},
        {"ptest_name=x&ptest_tvalue=1&ptest_tunits=5" + m, "Invalid periodic test time units - 5"},
        {"ptest_name=x&ptest_tvalue=1&ptest_tunits=abc" + m, "Invalid periodic test time units - abc"},
        {"ptest_name=x&ptest_tvalue=1&ptest_tunits=3&ptest_tday=9%3A30" + m, "Invalid time of the day (HH:MM) - 9:30"},
        {"ptest_name=x&ptest_tvalue=1&ptest_tunits=3&ptest_tday=" + m,
         "Set time of the day (HH:MM) to execute the test."},
        {"ptest_name=x&ptest_tvalue=1&ptest_tunits=3&ptest_tday=24%3A00" + m,
         "Invalid time of the day (HH:MM) - 24:00"},
        {"ptest_name=x&ptest_tvalue=1&ptest_tunits=3&ptest_tday=12%3A60" + m,
         "Invalid time of the day (HH:MM) - 12:60"},
        {"ptest_name=x&ptest_tvalue=1&ptest_tunits=4&ptest_wdays=8" + m, "Invalid day of the week - 8"},
        {"ptest_name=x&ptest_tvalue=1&ptest_tunits=4&ptest_wdays=0" + m, "Invalid day of the week - 0"},
        {"ptest_name=x&ptest_tvalue=1&ptest_tunits=4" + m, "Select the day of the week to execute the test."},
        {"ptest_name=x&ptest_tvalue=1&ptest_tunits=2", "Select at least one system monitor to test."},
        {"ptest_name=x&ptest_tvalue=1&ptest_tunits=2&ptest_monitors=", "Select at least one system monitor to test."},
        {"ptest_name=x&ptest_tvalue=1&ptest_tunits=2&ptest_monitors=0&ptest_monitors=77", "Invalid monitor Id - 77"},
        {"ptest_name=x&ptest_tvalue=1&ptest_tunits=2&ptest_monitors=abc", "Invalid monitor Id - abc"},
        {"ptest_name=x&ptest_tvalue=1&ptest_tunits=2&ptest_monitors=4294967296", "Invalid monitor Id - 4294967296"},
        {"ptest_name=x&ptest_tvalue=1&ptest_tunits=3&ptest_tday=09%3A30%00x" + m,
         "Form field ptest_tday must not contain NUL characters."},
        {"ptest_name=x&ptest_tvalue=1&ptest_tunits=2&ptest_monitors=0%001",
         "Form field ptest_monitors must not contain NUL characters."},
    };
    std::string before = UserConfigBytes(server);
    ZOR_KvlPeriodicJob stored(nullptr);
    ASSERT_TRUE(Stored("Base", &stored));
    for (const Case& c : cases) {
        auto added = Post("/add_ptest", c.body);
        EXPECT_TRUE(Contains(added, c.error)) << c.body << "\n" << added;
        EXPECT_TRUE(Contains(added, "value='Close'")) << c.body;
        // Names are read on adding only; a stored weekly-capable test has its day.
        if (c.error.find("name") != std::string::npos || c.error.find("Select the day") != std::string::npos) continue;
        // The same form on the stored test: refused, and the test stays as it was.
        auto setup = Post("/setup_ptest?tid=0", c.body + "&tenable=0");
        EXPECT_TRUE(Contains(setup, c.error)) << c.body << "\n" << setup;
    }
    // One comparison after the loop covers all the refused posts, since any of them that saved a
    // change would show here.
    EXPECT_EQ(UserConfigBytes(server), before);
    ZOR_KvlPeriodicJob after(nullptr);
    ASSERT_TRUE(Stored("Base", &after));
    EXPECT_EQ(after.IsEnabled(), stored.IsEnabled());
    EXPECT_EQ(after.GetTimeUnits(), 3u);
    EXPECT_EQ(after.GetTimeValue(), 1u);
    EXPECT_EQ(after.GetDayOfWeek(), 2u);
    EXPECT_STREQ(after.GetTimeOfDay(), "09:30");
    EXPECT_EQ(after.GetMonitors()->GetFieldCount(), 1u);
    // Still one row, so none of the bad forms added a test.
    EXPECT_EQ(StatusCells(web.GetWithSid("/periodic_tests").Body()).size(), 1u);

    // A name that differs only in letter case is another test.
    EXPECT_TRUE(Redirected(Post("/add_ptest", Form("base", good))));
    EXPECT_EQ(StatusCells(web.GetWithSid("/periodic_tests").Body()).size(), 2u);
}

// Takes three disabled tests through single and bulk changes, then through ids that name no test,
// a stored time of day that cannot be read, and deletion. The steps build on each other: each one
// starts from the states the one before it left.
TEST_F(WebPtestPagesTest, EnableDisableAndDelete) {
    AddMonitor("first");
    const std::string hourly = "ptest_tvalue=2&ptest_tunits=2&ptest_tday=12%3A00&ptest_wdays=1";
    for (const char* name : {"one", "two", "three"})
        ASSERT_TRUE(Redirected(Post("/add_ptest", Form(name, hourly, "0", false))));
    auto cells = StatusCells(web.GetWithSid("/periodic_tests").Body());
    EXPECT_EQ(cells, (std::vector<std::string>{"Disabled", "Disabled", "Disabled"}));

    std::string before = UserConfigBytes(server);
    EXPECT_TRUE(Redirected(web.GetWithSid("/enable_ptest?tid=1").Body()));
    // Enabling is written to the configuration at once, not only kept in memory.
    EXPECT_NE(UserConfigBytes(server), before);
    cells = StatusCells(web.GetWithSid("/periodic_tests").Body());
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_TRUE(std::regex_match(cells[1], kTimeLeft)) << cells[1];
    // The period is 2 hours, so just after enabling the time left still reads in hours, such as "1
    // Hour, 59 Mins".
    EXPECT_TRUE(Contains(cells[1], "Hour")) << cells[1];
    EXPECT_TRUE(Redirected(web.GetWithSid("/disable_ptest?tid=1").Body()));
    EXPECT_EQ(StatusCells(web.GetWithSid("/periodic_tests").Body())[1], "Disabled");
    EXPECT_TRUE(Redirected(web.GetWithSid("/enable_ptests").Body()));
    for (const auto& cell : StatusCells(web.GetWithSid("/periodic_tests").Body()))
        EXPECT_TRUE(std::regex_match(cell, kTimeLeft)) << cell;
    EXPECT_TRUE(Redirected(web.GetWithSid("/disable_ptests").Body()));
    EXPECT_EQ(StatusCells(web.GetWithSid("/periodic_tests").Body()),
              (std::vector<std::string>{"Disabled", "Disabled", "Disabled"}));

    // An id that names no test, and no id at all even with a test 0.
    struct Lookup {
        std::string path;
        std::string error;
    };
    // A missing id is reported as 0, yet it must not act on test 0, which exists here. "1x" must
    // not be read as test 1 either. The delete page words its error differently, with "job" in
    // place of "test".
    for (const Lookup& l : {Lookup{"/setup_ptest?tid=9", "Invalid periodic test ID - 9"},
                            Lookup{"/setup_ptest", "Invalid periodic test ID - 0"},
                            Lookup{"/enable_ptest?tid=abc", "Invalid periodic test ID - abc"},
                            Lookup{"/enable_ptest?tid=1x", "Invalid periodic test ID - 1x"},
                            Lookup{"/disable_ptest?tid=9", "Invalid periodic test ID - 9"},
                            Lookup{"/delete_ptest", "Invalid periodic job ID - 0"},
                            Lookup{"/delete_ptest?tid=9", "Invalid periodic job ID - 9"}}) {
        auto page = web.GetWithSid(l.path).Body();
        EXPECT_TRUE(Contains(page, l.error)) << l.path << page;
        // Unlike the refusal of a bad form, this error has no Close button.
        EXPECT_FALSE(Contains(page, "value='Close'")) << l.path;
        // The same paths are posted too, which for the delete page is the request that would
        // delete. The count after the loop shows that all three tests are still there.
        EXPECT_TRUE(Contains(web.PostWithSid(l.path, "").Body(), l.error)) << l.path;
    }
    EXPECT_EQ(StatusCells(web.GetWithSid("/periodic_tests").Body()).size(), 3u);
    EXPECT_TRUE(Contains(web.Get("/periodic_tests").Body(), "Session ID is missing."));
    EXPECT_TRUE(Contains(web.Get("/enable_ptests").Body(), "Session ID is missing."));

    // The command protocol refuses a time of day that cannot be read.
    {
        // The block ends the client before the server is stopped below.
        auto client = server.Connect();
        ASSERT_TRUE(client);
        ZOR_KvlPeriodicJob job(nullptr);
        ASSERT_TRUE(client->GetPeriodicJob("two", &job));
        // The unit is changed along with the time, because the case is a daily test and this one
        // was added with hours.
        job.SetTimeUnits(3);
        job.SetTimeOfDay("noon");
        EXPECT_FALSE(client->SetPeriodicJob("two", &job));
    }
    // A daily test whose time of day cannot be read (a file written before
    // the checks) is not enabled; enabling all stops at it.
    ASSERT_TRUE(server.Signal(SIGTERM));
    // The file is edited only once the process has ended, so the server cannot save over the
    // change or read it half written.
    ASSERT_EQ(server.WaitExit(), 0);
    // Id 1 is the test "two". Writing the file directly gets past the check that refused "noon"
    // just above.
    StoreTimeOfDay("1", KVL_TIME_DAYS, "noon");
    ASSERT_TRUE(server.Start()) << server.NewLog();
    // The server is a new process, so the console logs in again before it asks for pages that need
    // a session.
    ASSERT_EQ(web.Login().size(), 32u);
    auto refused = web.GetWithSid("/enable_ptest?tid=1").Body();
    EXPECT_TRUE(Contains(refused, "Cannot reset periodic test ID - 1")) << refused;
    EXPECT_FALSE(Contains(refused, "value='Close'"));
    refused = web.GetWithSid("/enable_ptests").Body();
    EXPECT_TRUE(Contains(refused, "Cannot reset periodic test ID - 1")) << refused;
    cells = StatusCells(web.GetWithSid("/periodic_tests").Body());
    ASSERT_EQ(cells.size(), 3u);
    // All three were disabled before, so a time left here shows that enabling all goes by id,
    // reached test 0, stopped at 1 and kept what it had already done.
    EXPECT_TRUE(std::regex_match(cells[0], kTimeLeft)) << cells[0];
    EXPECT_EQ(cells[1], "Disabled");
    EXPECT_EQ(cells[2], "Disabled");  // after the failure: as it was

    auto confirm = web.GetWithSid("/delete_ptest?tid=0").Body();
    EXPECT_TRUE(Contains(confirm, "<p><b>Warning</b>: one - periodic test will be deleted.</p>")) << confirm;
    EXPECT_TRUE(Contains(confirm, "Are you sure you want to delete the periodic test?"));
    EXPECT_TRUE(Contains(confirm, "action='delete_ptest?sid=" + web.Sid() + "&amp;tid=0'"));
    EXPECT_EQ(StatusCells(web.GetWithSid("/periodic_tests").Body()).size(), 3u);  // GET only asks
    EXPECT_TRUE(Redirected(web.PostWithSid("/delete_ptest?tid=0", "").Body()));
    auto list = web.GetWithSid("/periodic_tests").Body();
    // Deleting a test does not renumber the others: 1 and 2 keep their ids.
    EXPECT_FALSE(Contains(list, "tid='0'"));
    EXPECT_TRUE(Contains(list, "tid='1'") && Contains(list, "tid='2'"));

    auto all = web.GetWithSid("/delete_ptests").Body();
    EXPECT_TRUE(Contains(all, "<p><b>Warning</b>: All periodic tests will be deleted.</p>")) << all;
    EXPECT_TRUE(Contains(all, "Are you sure you want to delete all periodic tests?"));
    // Read after the GET and before the POST, so the difference below belongs to the deletion
    // alone.
    before = UserConfigBytes(server);
    EXPECT_TRUE(Redirected(web.PostWithSid("/delete_ptests", "").Body()));
    EXPECT_NE(UserConfigBytes(server), before);
    EXPECT_TRUE(Contains(web.GetWithSid("/periodic_tests").Body(), "No periodic tests configured."));
    EXPECT_EQ(web.Get("/ptests").Body().find("<ptest "), std::string::npos);
    ASSERT_TRUE(Redirected(Post("/add_ptest", Form("again", hourly))));
    // With no tests left, ids begin at 0 again.
    EXPECT_TRUE(Contains(web.GetWithSid("/periodic_tests").Body(), "<tr tid='0'>"));
}

// Both names are given to a monitor and to a test, so they appear as link text, attribute values,
// headings and list items. No page or feed may hold them raw, and the escaped form is looked for
// in each kind of place.
TEST_F(WebPtestPagesTest, HostileNamesStayText) {
    // The first name would open an element in text; the second holds the quotes that could end an
    // attribute, and an ampersand.
    const std::string names[] = {"<img src=x onerror=alert(1)>", "a'b&c\"d"};
    for (const auto& name : names) AddMonitor(name);
    const std::string hourly = "ptest_tvalue=1&ptest_tunits=2&ptest_tday=12%3A00&ptest_wdays=1";
    for (const auto& name : names) ASSERT_TRUE(Redirected(Post("/add_ptest", Form(name, hourly, "0 1"))));
    // Written by hand because Form would pass the name through FormText, and the encoded NUL has
    // to arrive as it stands.
    auto cut = Post("/add_ptest", "ptest_name=ab%00cd&" + hourly + "&ptest_monitors=0");
    EXPECT_TRUE(Contains(cut, "Form field ptest_name must not contain NUL characters.")) << cut;
    auto badName = Post("/add_ptest", Form(names[1], hourly));
    EXPECT_TRUE(Contains(badName, "The specified periodic test name is already in use."));

    // The pages are joined into one string so that a raw name in any of them fails the same check.
    std::string pages = web.GetWithSid("/periodic_tests").Body() + web.GetWithSid("/setup_ptest?tid=0").Body() +
                        web.GetWithSid("/setup_ptest?tid=1").Body() + web.GetWithSid("/add_ptest").Body() +
                        web.GetWithSid("/delete_ptest?tid=0").Body() + web.GetWithSid("/delete_ptest?tid=1").Body() +
                        web.GetWithSid("/setup_monitors").Body();
    std::string feed = web.Get("/ptests").Body();
    for (const std::string& text : {pages, feed}) {
        EXPECT_FALSE(Contains(text, "<img src=x"));
        EXPECT_FALSE(Contains(text, "a'b&c\"d"));
    }
    EXPECT_TRUE(Contains(pages, "&lt;img src=x onerror=alert(1)&gt;</a>")) << pages;  // the list
    EXPECT_TRUE(Contains(pages, "value='a&#39;b&amp;c&quot;d' readonly"));            // the form value
    EXPECT_TRUE(Contains(pages, "Setup Periodic Test - a&#39;b&amp;c&quot;d"));
    EXPECT_TRUE(Contains(pages, "checked='checked'>&lt;img src=x onerror=alert(1)&gt;</li>"));
    EXPECT_TRUE(Contains(pages, "Warning</b>: a&#39;b&amp;c&quot;d - periodic test will be deleted."));
    EXPECT_TRUE(Contains(badName, "value='Close'"));
}

// Four clients add, read, enable, disable and delete at the same time over 15 rounds each. What is
// left at the end depends on timing, so only the agreement of the list with the feed is checked,
// not a number of tests.
TEST_F(WebPtestPagesTest, PagesFeedAndChangesAtOnceStayConsistent) {
    AddMonitor("first");
    const std::string minutes = "ptest_tvalue=1&ptest_tunits=1&ptest_tday=12%3A00&ptest_wdays=1";
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        // The client's number is captured by value because the loop goes on changing it; the rest
        // is captured by reference and has to outlive the threads.
        clients.emplace_back([&, c] {
            for (int i = 0; i < 15; ++i) {
                std::string name = "t" + std::to_string(c) + "_" + std::to_string(i);
                // The answers are not checked, since another client may have deleted or changed
                // the same tests in between.
                web.PostWithSid("/add_ptest", Form(name, minutes));
                web.Get("/ptests");
                web.GetWithSid("/periodic_tests");
                web.GetWithSid(i % 2 ? "/disable_ptests" : "/enable_ptests");
                // Rounds 4, 9 and 14 delete everything. The others delete the id equal to the
                // round, whichever client's test has it, or none if it is already gone.
                if (i % 5 == 4) web.PostWithSid("/delete_ptests", "");
                else web.PostWithSid("/delete_ptest?tid=" + std::to_string(i), "");
            }
        });
    }
    // After this nothing changes the tests any more, so the list and the feed, read one after the
    // other, can be compared.
    for (auto& t : clients) t.join();
    // Every row of the list is a test of the feed, and the server still answers.
    auto list = web.GetWithSid("/periodic_tests").Body();
    std::string feed = web.Get("/ptests").Body();
    EXPECT_EQ(feed.rfind("<ptests stime='", 0), 0u) << feed;
    EXPECT_NE(feed.find("</ptests>"), std::string::npos) << feed;
    size_t rows = StatusCells(list).size(), items = 0;
    // Counts elements by their opening tag; the blank keeps the root element "<ptests" out of the
    // count.
    for (size_t at = feed.find("<ptest "); at != std::string::npos; at = feed.find("<ptest ", at + 1)) ++items;
    EXPECT_EQ(rows, items) << list << feed;
    EXPECT_TRUE(Redirected(Post("/add_ptest", Form("after", minutes))));
}

}  // namespace
