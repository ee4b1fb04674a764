// Periodic-job, action and SMTP commands of a real korvelld, driven through
// the command protocol on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "engine/ZOR_KvlTask.h"
#include "hostroot/ScopedTempDir.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "peers/SmtpTestServer.h"
#include "peers/SyslogTestSocket.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvelldProcess.h"
#include "waits/WaitSchedulerSeconds.h"

namespace {

using Client = std::unique_ptr<ZOR_KorvellInterface>;

// The module list that the drivers monitor learns as its baseline. The last test appends a second
// line to it, so a verification finds exactly one change.
constexpr const char* kModules = "alpha 16384 0 - Live 0x0000000000000000\n";
// Log text counted once per start. It begins with the job name "Drivers Job", so the periodic job
// in the test must keep that name or the count stays at 0.
constexpr const char* kStarted = "Drivers Job Periodic Job Started";

// Replaces the whole file, so a caller that wants to keep the old lines passes them again. The
// stream is flushed and closed on return, before the server can be asked to read the file.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The next entry that holds the text, or "".
std::string ReceiveEntry(SyslogTestSocket* syslog, const std::string& part) {
    // Entries with other text are skipped, but 20 at most, so a busy log cannot hold the test
    // forever. An empty entry from Receive ends the search at once and is returned as the "not
    // found" answer.
    for (int i = 0; i < 20; ++i) {
        std::string entry = syslog->Receive();
        if (entry.empty() || Contains(entry, part)) return entry;
    }
    return "";
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Goes on behind each match, so matches do not overlap: "aa" counts 2 in "aaaa". The part must
    // not be empty, because the search would then stay at the same position and never end.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The defaults form a request that passes the checks without login or verification. Tests copy it
// and change a few fields, so a refusal can be put down to those fields. User and password match
// the login that the guarded SMTP server of the verification test demands.
struct SmtpRequest {
    std::string server = "127.0.0.1";
    std::string user = "bob";
    std::string password = "s3cret";
    std::string source = "korvell@example.test";
    uint32_t port = 25;
    uint32_t mode = 0;
    uint32_t secure = 0;
    uint32_t login = 0;
    uint32_t verify = 0;
};

// Each test gets a fixture of its own, and with it a server of its own. SetUp only prepares the
// host root; the test calls StartServer itself, so that SMTP and syslog peers can exist before the
// process starts.
class ScheduleCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Prepared());
        // Written before any server runs, so the learn task finds the module list in place.
        WriteFile(server.HostRoot() + "/proc/modules", kModules);
    }

    void StartServer() {
        ASSERT_TRUE(server.Start()) << server.NewLog();
        client = server.Connect();
        ASSERT_TRUE(client);
    }

    // A learned drivers monitor "Drivers".
    void AddLearnedDrivers() {
        // Needs StartServer first. The job must exist before the task, which takes its id. Waiting
        // for the task to end with 1 matters too: a test that changes the module list earlier
        // could have its change learned as part of the baseline.
        ZOR_KvlMonitorDrv monitor;
        monitor.SetMode(KVL_DRV_MODE_DRIVERS);
        monitor.SetEnabled(1);
        uint32_t id = 0, job = 0, task = 0;
        ASSERT_TRUE(client->AddMonitor("Drivers", &monitor, &id));
        ASSERT_TRUE(client->CreateJob(1, "Manual System Test", "Learn", &job));
        ASSERT_TRUE(client->StartTask("Drivers", KVL_TASK_LEARN, job, &task));
        ASSERT_EQ(KorvelldProcess::WaitTask(client.get(), task), 1u);
    }

    // Status of one SetupSmtpServer call; 0xFFFFFFFF when it answered "ERR".
    uint32_t SetupSmtp(const SmtpRequest& r) {
        // Three outcomes are kept apart: 1 when the settings were stored, 0 when the server
        // answered but refused them, and ZOR_INVALID_ID when the call itself failed. A test that
        // expects 0 therefore also checks that the command was answered.
        uint32_t status = ZOR_INVALID_ID;
        if (!client->SetupSmtpServer(r.server.c_str(), r.user.c_str(), r.password.c_str(), r.source.c_str(), r.port,
                                     r.mode, r.secure, r.login, r.verify, &status))
            return ZOR_INVALID_ID;
        return status;
    }

    // The "Config" object of GetSmtpServerSetup as name/value pairs.
    std::vector<std::pair<std::string, std::string>> SmtpSetup() {
        ZOR_ConfigObj* obj = nullptr;
        if (!client->GetSmtpServerSetup(&obj)) return {};
        // The caller owns the object that the call hands out, so it is freed on return; names and
        // values are copied into strings before that.
        std::unique_ptr<ZOR_ConfigObj> owned(obj);
        std::vector<std::pair<std::string, std::string>> fields;
        // The list order is kept, because tests pick values by position: 2 is the server, 3 the
        // port, 4 the login, 6 the password, 7 the secure flag and 8 the connect mode.
        for (ZOR_Field* f = obj->GetFieldList()->GetHead(); f; f = f->next)
            fields.emplace_back(f->GetName(), f->GetValue());
        return fields;
    }

    // Declared before the client, so it is destroyed after it: the connection is released while
    // the server object still exists.
    KorvelldProcess server;
    Client client;
};

}  // namespace

// ---------------------------------------------------------------- periodic jobs

TEST_F(ScheduleCommandsTest, PeriodicJobsAreListedChangedAndDeleted) {
    StartServer();
    // The 99s and 9s are values that no check expects, so a call that reports success without
    // filling its output is noticed.
    uint32_t id = 99, count = 99, jobId = 0, monitors = 0, status = 9, enabled = 9;
    char name[256] = {}, text[256] = {};
    ASSERT_TRUE(client->GetPeriodicJobCount(&count));
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(client->AddPeriodicJob("Nightly", &id));
    EXPECT_EQ(id, 0u);
    // A duplicate name is refused and uses up no id: the next job added gets 1.
    EXPECT_FALSE(client->AddPeriodicJob("Nightly", &id));
    ASSERT_TRUE(client->AddPeriodicJob("nightly", &id));  // names are case-sensitive
    EXPECT_EQ(id, 1u);

    ASSERT_TRUE(client->GetPeriodicJobInfo(0, name, &jobId, &monitors, text));
    EXPECT_STREQ(name, "Nightly");
    EXPECT_EQ(jobId, 0u);
    EXPECT_EQ(monitors, 0u);
    EXPECT_STREQ(text, "Disabled");
    // Two jobs exist, numbered 0 and 1, so 2 is the first number refused.
    EXPECT_FALSE(client->GetPeriodicJobInfo(2, name, &jobId, &monitors, text));

    uint32_t units = 0, value = 0, day = 9;
    // A new job already has a complete schedule, every 24 hours at 12:00, although it is disabled.
    ASSERT_TRUE(client->GetPeriodicJobSetup("Nightly", &units, &value, &day, text));
    EXPECT_EQ(units, KVL_TIME_HOURS);
    EXPECT_EQ(value, 24u);
    EXPECT_EQ(day, 0u);
    EXPECT_STREQ(text, "12:00");
    EXPECT_FALSE(client->GetPeriodicJobSetup("Missing", &units, &value, &day, text));

    ASSERT_TRUE(client->IsPeriodicJobExists("Nightly", &status, &enabled));
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(enabled, 0u);
    // Asking for a missing job is not an error, unlike the other calls that name one: the call
    // succeeds and status turns from 1 to 0.
    ASSERT_TRUE(client->IsPeriodicJobExists("Missing", &status, &enabled));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(enabled, 0u);

    // Monitors: one entry per name, unknown monitors refused, absent ones deleted quietly.
    for (const char* monitorName : {"Files", "Registry", "Drivers"}) {
        ZOR_KvlMonitorDrv monitor;
        ASSERT_TRUE(client->AddMonitor(monitorName, &monitor, &id)) << monitorName;
    }
    EXPECT_FALSE(client->PeriodicJobAddMonitor("Nightly", "Unknown"));
    ASSERT_TRUE(client->PeriodicJobAddMonitor("Nightly", "Files"));
    ASSERT_TRUE(client->PeriodicJobAddMonitor("Nightly", "Files"));
    ASSERT_TRUE(client->PeriodicJobAddMonitor("Nightly", "Registry"));
    EXPECT_FALSE(client->PeriodicJobAddMonitor("Missing", "Files"));
    ASSERT_TRUE(client->GetPeriodicJobInfo(0, name, &jobId, &monitors, text));
    // Three adds were accepted, "Files" twice and "Registry" once, and make 2 entries.
    EXPECT_EQ(monitors, 2u);
    ASSERT_TRUE(client->PeriodicJobDeleteMonitor("Nightly", "Not There"));
    ASSERT_TRUE(client->PeriodicJobDeleteMonitor("Nightly", "Registry"));
    ZOR_ConfigObj* obj = nullptr;
    ASSERT_TRUE(client->GetPeriodicJobMonitors("Nightly", &obj));
    // Ownership passes to list here, so obj can be used again for the failing call below without
    // touching the list.
    std::unique_ptr<ZOR_ConfigObj> list(obj);
    ASSERT_EQ(list->GetFieldCount(), 1u);
    EXPECT_STREQ(list->GetFieldList()->GetHead()->GetName(), "Files");
    EXPECT_FALSE(client->GetPeriodicJobMonitors("Missing", &obj));
    ASSERT_TRUE(client->PeriodicJobDeleteAllMonitors("Nightly"));
    ASSERT_TRUE(client->GetPeriodicJobInfo(0, name, &jobId, &monitors, text));
    EXPECT_EQ(monitors, 0u);

    // A schedule with a value out of its range is refused and changes nothing.
    EXPECT_FALSE(client->SetupPeriodicJob("Nightly", 7, 3, 0, "10:00"));
    ASSERT_TRUE(client->GetPeriodicJobSetup("Nightly", &units, &value, &day, text));
    EXPECT_EQ(units, KVL_TIME_HOURS);
    // Unit 1 is KVL_TIME_MINUTES, as the log line checked at the end shows, so these are values an
    // existing job accepts and only the name is wrong.
    EXPECT_FALSE(client->SetupPeriodicJob("Missing", 1, 15, 0, "10:00"));
    ASSERT_TRUE(client->SetupPeriodicJob("Nightly", KVL_TIME_MINUTES, 15, 0, "10:00"));
    ASSERT_TRUE(client->EnablePeriodicJob("Nightly"));
    ASSERT_TRUE(client->GetPeriodicJobInfo(0, name, &jobId, &monitors, text));
    // The text was "Disabled" before. For an enabled job it holds "Min", and not because the unit
    // is minutes: the next test finds it with an hourly schedule too.
    EXPECT_TRUE(Contains(text, "Min")) << text;
    EXPECT_FALSE(client->EnablePeriodicJob("Missing"));

    // The whole object: neither the name nor the id changes this way.
    ZOR_KvlPeriodicJob job("Other Name");
    job.SetJobId(42);
    job.SetTimeUnits(KVL_TIME_DAYS);
    job.SetTimeValue(2);
    job.SetTimeOfDay("07:30");
    job.AddMonitor("Drivers");
    ASSERT_TRUE(client->SetPeriodicJob("Nightly", &job));
    ZOR_KvlPeriodicJob back("");
    ASSERT_TRUE(client->GetPeriodicJob("Nightly", &back));
    EXPECT_STREQ(back.GetJobName(), "Nightly");
    EXPECT_EQ(back.GetJobId(), 0u);
    EXPECT_EQ(back.GetTimeUnits(), KVL_TIME_DAYS);
    EXPECT_STREQ(back.GetTimeOfDay(), "07:30");
    EXPECT_EQ(back.GetMonitors()->GetFieldCount(), 1u);
    EXPECT_FALSE(client->SetPeriodicJob("Missing", &job));
    EXPECT_FALSE(client->GetPeriodicJob("Missing", &back));

    ASSERT_TRUE(client->DisableAllPeriodicJobs());
    ASSERT_TRUE(client->IsPeriodicJobExists("Nightly", &status, &enabled));
    EXPECT_EQ(enabled, 0u);
    // This job has no monitors, and such a job is disabled when it comes due. With the next run an
    // hour away it is still enabled when the test asks.
    ASSERT_TRUE(client->SetupPeriodicJob("nightly", KVL_TIME_HOURS, 1, 0, "12:00"));
    ASSERT_TRUE(client->EnableAllPeriodicJobs());
    ASSERT_TRUE(client->IsPeriodicJobExists("nightly", &status, &enabled));
    EXPECT_EQ(enabled, 1u);
    ASSERT_TRUE(client->DisablePeriodicJob("nightly"));
    ASSERT_TRUE(client->IsPeriodicJobExists("nightly", &status, &enabled));
    EXPECT_EQ(enabled, 0u);

    ASSERT_TRUE(client->DeletePeriodicJob("nightly"));
    // Deleting a periodic job twice fails the second time; deleting an action twice does not.
    EXPECT_FALSE(client->DeletePeriodicJob("nightly"));
    ASSERT_TRUE(client->GetPeriodicJobCount(&count));
    EXPECT_EQ(count, 1u);
    ASSERT_TRUE(client->DeleteAllPeriodicJobs());
    ASSERT_TRUE(client->GetPeriodicJobCount(&count));
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(client->AddPeriodicJob("Again", &id));
    EXPECT_EQ(id, 0u);  // ids start again at 0
    std::string log = server.NewLog();
    // The accepted call as logged: minutes are unit 1, the value is 15, the day 0 and the time
    // 10:00. The refused call leaves its own line with the unit 7.
    EXPECT_TRUE(Contains(log, "Setup periodic job: Nightly, TU:1, TV:15, DOW:0, TOD:10:00")) << log;
    EXPECT_TRUE(Contains(log, "ZOR_KorvellAgent::SetupPeriodicJob: Invalid periodic test time units - 7"));
}

TEST_F(ScheduleCommandsTest, PeriodicJobStartsVerifyJobsUntilReset) {
    StartServer();
    AddLearnedDrivers();
    uint32_t id = 0;
    ASSERT_TRUE(client->AddPeriodicJob("Drivers Job", &id));
    ASSERT_TRUE(client->PeriodicJobAddMonitor("Drivers Job", "Drivers"));
    // A schedule in seconds is accepted with an empty time of day.
    ASSERT_TRUE(client->SetupPeriodicJob("Drivers Job", KVL_TIME_SECONDS, 2, 0, ""));
    ASSERT_TRUE(client->EnablePeriodicJob("Drivers Job"));
    // Two starts rather than one show that the job repeats: after a run it is scheduled again two
    // seconds on.
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return CountOf(server.NewLog(), kStarted) >= 2; }, 7000))
        << server.NewLog();

    // Each run is a verify job of the monitor: its last task is a new one.
    ZOR_ConfigObj* obj = nullptr;
    ASSERT_TRUE(client->GetMonitorStatusList(&obj));
    std::unique_ptr<ZOR_ConfigObj> list(obj);
    ZOR_ConfigObj* entry = nullptr;
    ASSERT_TRUE(list->GetField("Drivers", &entry));
    uint32_t lastTask = 0;
    ASSERT_TRUE(entry->GetField("LastTaskId", &lastTask));
    // The learn task came first and at least two verify runs followed, so the newest id is 2 or
    // more even when ids count from 0.
    EXPECT_GE(lastTask, 2u);

    // A new schedule counts from now: an hour away, nothing more starts.
    ASSERT_TRUE(client->SetupPeriodicJob("Drivers Job", KVL_TIME_HOURS, 1, 0, ""));
    // Counted after the new schedule is set. A run of the old schedule that started just before it
    // is then part of the number and does not look like a late start.
    size_t started = CountOf(server.NewLog(), kStarted);
    char name[256] = {}, text[256] = {};
    uint32_t jobId = 0, monitors = 0;
    ASSERT_TRUE(client->GetPeriodicJobInfo(0, name, &jobId, &monitors, text));
    EXPECT_TRUE(Contains(text, "Min")) << text;
    // Three seconds of the scheduler: the old two-second schedule would have started it again.
    ASSERT_TRUE(WaitSchedulerSeconds(client.get(), server, 3)) << server.NewLog();
    EXPECT_EQ(CountOf(server.NewLog(), kStarted), started);
    ASSERT_TRUE(client->DeletePeriodicJob("Drivers Job"));
}

TEST_F(ScheduleCommandsTest, PeriodicJobWithoutMonitorsIsDisabledWhenDue) {
    StartServer();
    uint32_t id = 0, status = 0, enabled = 0;
    ASSERT_TRUE(client->AddPeriodicJob("Empty", &id));
    ASSERT_TRUE(client->SetupPeriodicJob("Empty", KVL_TIME_SECONDS, 1, 0, ""));
    ASSERT_TRUE(client->EnablePeriodicJob("Empty"));
    // The log line shows that the job came due, so the state is asked only after it. The job is
    // kept, with status 1, and merely loses its enabled flag.
    ASSERT_TRUE(KorvelldProcess::WaitFor(
        [&] { return Contains(server.NewLog(), "No monitors configured for periodic job - Empty"); }, 5000));
    ASSERT_TRUE(client->IsPeriodicJobExists("Empty", &status, &enabled));
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(enabled, 0u);
}

// ---------------------------------------------------------------- actions

TEST_F(ScheduleCommandsTest, ActionsAreAddedSetUpEnabledAndDeleted) {
    StartServer();
    uint32_t id = 99, count = 99, status = 9, enabled = 9;
    ASSERT_TRUE(client->GetActionCount(&count));
    EXPECT_EQ(count, 0u);
    // The arguments are type, trigger and value. What the value means depends on the type: a
    // recipient here, a directory for the reports, a message text for the event log.
    ASSERT_TRUE(client->AddAction(KVL_ACTION_EMAIL_TEXT, 0, "admin@example.test", &id));
    EXPECT_EQ(id, 0u);
    ASSERT_TRUE(client->AddAction(KVL_ACTION_REPORT_PDF, 3, "/srv/reports", &id));
    EXPECT_EQ(id, 1u);

    uint32_t gotId = 0, type = 0, trigger = 9;
    char value[256] = {};
    ASSERT_TRUE(client->GetActionInfo(0, &gotId, &type, &trigger, &enabled, value));
    EXPECT_EQ(gotId, 0u);
    EXPECT_EQ(type, KVL_ACTION_EMAIL_TEXT);
    EXPECT_EQ(trigger, 0u);
    // A new action is active at once, whereas a new periodic job starts disabled.
    EXPECT_EQ(enabled, 1u);
    EXPECT_STREQ(value, "admin@example.test");
    EXPECT_FALSE(client->GetActionInfo(2, &gotId, &type, &trigger, &enabled, value));

    // Disabled first because a new action is enabled; otherwise the check after SetupAction could
    // not tell whether setup switches it on.
    ASSERT_TRUE(client->DisableAction(1));
    ASSERT_TRUE(client->SetupAction(1, KVL_ACTION_EVENT_LOG_WARNING, 5, "Changes found"));
    ASSERT_TRUE(client->GetActionInfo(1, &gotId, &type, &trigger, &enabled, value));
    EXPECT_EQ(type, KVL_ACTION_EVENT_LOG_WARNING);
    EXPECT_EQ(trigger, 5u);
    EXPECT_EQ(enabled, 0u);  // setup leaves it disabled
    EXPECT_STREQ(value, "Changes found");
    EXPECT_FALSE(client->SetupAction(7, KVL_ACTION_EVENT_LOG_WARNING, 5, "x"));
    EXPECT_FALSE(client->EnableAction(7));
    EXPECT_FALSE(client->DisableAction(7));

    ASSERT_TRUE(client->IsActionExists(1, &status, &enabled));
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(enabled, 0u);
    ASSERT_TRUE(client->EnableAction(1));
    ASSERT_TRUE(client->IsActionExists(1, &status, &enabled));
    EXPECT_EQ(enabled, 1u);
    // enabled still holds 1 from the call before, so the 0 below shows that it is written for an
    // unknown action as well.
    ASSERT_TRUE(client->IsActionExists(7, &status, &enabled));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(enabled, 0u);
    ASSERT_TRUE(client->DisableAllActions());
    ASSERT_TRUE(client->IsActionExists(0, &status, &enabled));
    EXPECT_EQ(enabled, 0u);
    ASSERT_TRUE(client->EnableAllActions());
    ASSERT_TRUE(client->IsActionExists(0, &status, &enabled));
    EXPECT_EQ(enabled, 1u);

    ASSERT_TRUE(client->DeleteAction(0));
    ASSERT_TRUE(client->DeleteAction(0));  // absent: still "OK"
    ASSERT_TRUE(client->GetActionCount(&count));
    // One of two actions is left, so the repeated delete did not remove another one.
    EXPECT_EQ(count, 1u);
    ASSERT_TRUE(client->DeleteAllActions());
    ASSERT_TRUE(client->GetActionCount(&count));
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(client->AddAction(KVL_ACTION_REPORT_HTML, 1, "/srv/reports", &id));
    EXPECT_EQ(id, 0u);
    // This is the second add: id 1, the PDF type logged as 9, trigger 3. The HTML action added
    // last has id 0 and trigger 1 and cannot match.
    EXPECT_TRUE(Contains(server.NewLog(), "Add Action: 1 - TYPE:9, TRIGGER:3, VALUE:/srv/reports"));
}

TEST_F(ScheduleCommandsTest, LineBreaksInAnEmailRecipientAreRefused) {
    StartServer();
    uint32_t id = 0, count = 0;
    // The values cover CR LF, a lone LF and a lone CR at the end. In SMTP a line end starts a new
    // command or header, so such a recipient could add a further recipient to the mail.
    for (const char* value :
         {"admin@example.test\r\nBcc: x@example.test", "a@example.test\nRCPT TO:<b@x>", "a@example.test\r"}) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(client->AddAction(KVL_ACTION_EMAIL_HTML, 1, value, &id));
        EXPECT_FALSE(client->AddAction(KVL_ACTION_EMAIL_TEXT, 1, value, &id));
    }
    ASSERT_TRUE(client->GetActionCount(&count));
    // Six adds were refused, three values for each of two types, and none left an action behind.
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(client->AddAction(KVL_ACTION_EMAIL_TEXT, 1, "admin@example.test", &id));
    // The same check must hold when an existing action is changed, or a valid recipient could be
    // replaced by one that AddAction refuses.
    EXPECT_FALSE(client->SetupAction(id, KVL_ACTION_EMAIL_TEXT, 1, "a@example.test\nb@example.test"));
    // An event-log message is one line of the log.
    EXPECT_FALSE(client->SetupAction(id, KVL_ACTION_EVENT_LOG_MESSAGE, 1, "two\nlines"));
    ASSERT_TRUE(client->SetupAction(id, KVL_ACTION_EVENT_LOG_MESSAGE, 1, "one line"));
    EXPECT_TRUE(Contains(server.NewLog(), "ZOR_KorvellAgent::AddAction: E-mail address must not contain line breaks."));
}

// ---------------------------------------------------------------- SMTP

TEST_F(ScheduleCommandsTest, SmtpSettingsAreStoredAndShownWithoutThePassword) {
    StartServer();
    uint32_t status = 9;
    ASSERT_TRUE(client->TestSmtpServer(&status));
    EXPECT_EQ(status, 0u);  // e-mail notifications are off
    EXPECT_TRUE(Contains(server.NewLog(), "E-Mail Notifications are disabled"));

    SmtpRequest r;
    r.server = "mail.example.test";
    r.port = 2525;
    r.mode = 2;
    r.secure = 1;
    r.login = 1;
    r.password = "pa55-word-of-bob";
    EXPECT_EQ(SetupSmtp(r), 1u);  // no verification: stored without a connection
    // The comparison covers the order as well, which the position lookups below rely on. The
    // password has 16 characters but is shown as eight asterisks, so not even its length is given
    // away.
    std::vector<std::pair<std::string, std::string>> expected = {
        {"E-Mail Notifications", "Enabled"},  {"Source E-Mail Address", "korvell@example.test"},
        {"SMTP Server", "mail.example.test"}, {"SMTP Server Port", "2525"},
        {"SMTP Server Login", "Yes"},         {"SMTP User Name", "bob"},
        {"SMTP Password", "********"},        {"SMTP Secure Connect", "Yes"},
        {"SMTP Connect Mode", "SSL"}};
    EXPECT_EQ(SmtpSetup(), expected);

    struct ModeCase {
        uint32_t mode;
        const char* text;
    };
    for (const ModeCase& c : {ModeCase{0, "TLS, If Available"}, ModeCase{1, "TLS"}, ModeCase{2, "SSL"}}) {
        r.mode = c.mode;
        // An empty password is accepted only because login is switched off below; with login on,
        // it is one of the refused cases further down.
        r.password = "";
        r.secure = 0;
        r.login = 0;
        ASSERT_EQ(SetupSmtp(r), 1u);
        auto fields = SmtpSetup();
        ASSERT_EQ(fields.size(), 9u);
        // The mode is kept and shown even though secure is 0.
        EXPECT_EQ(fields[8].second, c.text);
        EXPECT_EQ(fields[6].second, "");  // no password stored
        EXPECT_EQ(fields[4].second, "No");
        EXPECT_EQ(fields[7].second, "No");
    }

    // Line breaks, a port beyond 16 bits, texts over 255 characters and
    // settings that could never send mail are refused; nothing changes.
    struct BadCase {
        const char* title;
        void (*spoil)(SmtpRequest*);
    };
    // Each entry spoils one aspect of a valid request. The numbers lie beyond the limits: 70000 is
    // over 65535, and 256 characters are one more than the 255 allowed. The lambdas capture
    // nothing, so they convert to the plain function pointer in BadCase.
    for (const BadCase& c : {
             BadCase{"source", [](SmtpRequest* q) { q->source = "k@example.test\r\nBcc: x@example.test"; }},
             BadCase{"server", [](SmtpRequest* q) { q->server = "mail.example.test\n"; }},
             BadCase{"user", [](SmtpRequest* q) { q->user = "bob\r"; }},
             BadCase{"password", [](SmtpRequest* q) { q->password = "pa55\nword"; }},
             BadCase{"port", [](SmtpRequest* q) { q->port = 70000; }},
             BadCase{"long password", [](SmtpRequest* q) { q->password = std::string(256, 'p'); }},
             BadCase{"long server", [](SmtpRequest* q) { q->server = std::string(300, 'm'); }},
             BadCase{"connect mode", [](SmtpRequest* q) { q->mode = 9; }},
             BadCase{"no server", [](SmtpRequest* q) { q->server = ""; }},
             BadCase{"no sender", [](SmtpRequest* q) { q->source = ""; }},
             BadCase{"sender", [](SmtpRequest* q) { q->source = "notanaddress"; }},
             BadCase{"login without a user", [](SmtpRequest* q) { q->login = 1, q->user = ""; }},
             BadCase{"login without a password", [](SmtpRequest* q) { q->login = 1, q->password = ""; }},
         }) {
        SCOPED_TRACE(c.title);
        // A fresh request per case, so no earlier damage carries over. Its server name differs
        // from the stored one, so a request stored by mistake would show up in the check after the
        // loop.
        SmtpRequest bad;
        bad.server = "other.example.test";
        c.spoil(&bad);
        EXPECT_EQ(SetupSmtp(bad), 0u);
    }
    EXPECT_EQ(SmtpSetup()[2].second, "mail.example.test");
    std::string log = server.NewLog();
    for (const char* reason : {"Invalid SMTP connect mode - 9", "The SMTP server host name is missing.",
                               "The source E-Mail address is missing.", "Invalid source E-Mail address - notanaddress",
                               "The SMTP user name is missing.", "The SMTP user password is missing."})
        EXPECT_TRUE(Contains(log, std::string("SetupSmtpServer: ") + reason)) << reason;
    EXPECT_FALSE(Contains(server.NewLog(), "pa55-word-of-bob"));
}

TEST_F(ScheduleCommandsTest, SmtpVerificationGivesAClearErrorAndKeepsTheSettings) {
    SmtpTestServer plain;
    ASSERT_TRUE(plain.Start()) << plain.Error();
    SmtpTestServer guarded;
    // Wants the same user and password as the SmtpRequest defaults, so in the login case below
    // only the replaced password is wrong.
    ASSERT_TRUE(guarded.Start(SmtpTestServer::Tls::None, "bob:s3cret")) << guarded.Error();
    StartServer();

    SmtpRequest good;
    good.port = plain.Port();
    // With verify set, the server must be reached before the settings count as accepted;
    // TestSmtpServer then takes no settings and checks the stored ones.
    good.verify = 1;
    ASSERT_EQ(SetupSmtp(good), 1u);
    uint32_t status = 0;
    ASSERT_TRUE(client->TestSmtpServer(&status));
    EXPECT_EQ(status, 1u);

    SmtpRequest closed = good;
    closed.port = KorvelldProcess::FreePort();
    SmtpRequest wrongPassword = good;
    wrongPassword.port = guarded.Port();
    wrongPassword.login = 1;
    wrongPassword.password = "wrong-pass";
    // Mode 1 insists on TLS, which the plain server does not offer. Mode 0 is the one that uses
    // TLS only if it is available.
    SmtpRequest noStartTls = good;
    noStartTls.secure = 1;
    noStartTls.mode = 1;
    struct Case {
        const char* title;
        SmtpRequest request;
        const char* reason;
    };
    // The first reason stops at the colon because the free port differs from run to run.
    for (const Case& c : {Case{"nobody listens", closed, "cannot connect to the SMTP server 127.0.0.1:"},
                          Case{"login refused", wrongPassword, "refused the login of bob"},
                          Case{"no STARTTLS", noStartTls, "does not offer STARTTLS"}}) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(SetupSmtp(c.request), 0u);
        std::string log = server.NewLog();
        EXPECT_TRUE(Contains(log, "Cannot connect to the specified SMTP server.")) << log;
        EXPECT_TRUE(Contains(log, c.reason)) << log;
        // The port identifies the stored settings, since each SMTP server here listens on its own.
        EXPECT_EQ(SmtpSetup()[3].second, std::to_string(plain.Port()));  // unchanged
    }
    // A refused login is logged with the user's name but without the password.
    EXPECT_FALSE(Contains(server.NewLog(), "wrong-pass"));

    EXPECT_TRUE(plain.Messages().empty());  // a check sends no mail

    // The stored server is gone: the test fails with a clear message.
    plain.Stop();
    ASSERT_TRUE(client->TestSmtpServer(&status));
    EXPECT_EQ(status, 0u);
    // The port has to be part of the text: the "nobody listens" case already logged the same
    // message for another port.
    EXPECT_TRUE(
        Contains(server.NewLog(), "cannot connect to the SMTP server 127.0.0.1:" + std::to_string(plain.Port())));
}

// ---------------------------------------------------------------- actions end to end

TEST_F(ScheduleCommandsTest, VerifyJobWithChangesRunsTheEnabledActions) {
    SmtpTestServer smtp;
    ASSERT_TRUE(smtp.Start()) << smtp.Error();
    SyslogTestSocket syslog;  // its socket is named in the server's environment
    ASSERT_TRUE(syslog.Ok());
    ScopedTempDir reports;
    // Started after the syslog socket exists, because a process receives its environment when it
    // starts.
    StartServer();
    AddLearnedDrivers();

    SmtpRequest mail;
    mail.port = smtp.Port();
    ASSERT_EQ(SetupSmtp(mail), 1u);
    uint32_t id = 0;
    ASSERT_TRUE(client->AddAction(KVL_ACTION_EMAIL_TEXT, 1, "admin@example.test", &id));
    ASSERT_TRUE(client->AddAction(KVL_ACTION_EVENT_LOG_WARNING, 1, "Korvell found changes", &id));
    ASSERT_TRUE(client->AddAction(KVL_ACTION_REPORT_HTML, 1, reports.Path().c_str(), &id));
    ASSERT_TRUE(client->AddAction(KVL_ACTION_REPORT_CSV, 1, reports.Path().c_str(), &id));
    // id belongs to the CSV action just added. It would be triggered by one change, so the single
    // report file below shows that a disabled action is skipped.
    ASSERT_TRUE(client->DisableAction(id));
    ASSERT_TRUE(client->AddAction(KVL_ACTION_EMAIL_HTML, 5, "never@example.test", &id));  // trigger not reached

    // The baseline line stays and one module is added. That makes one change: enough for the
    // actions with trigger 1, too few for trigger 5, and the number in the mail subject.
    WriteFile(server.HostRoot() + "/proc/modules", std::string(kModules) + "gamma 4096 0 - Live 0x0\n");
    uint32_t job = 0, task = 0;
    ASSERT_TRUE(client->CreateJob(1, "Manual System Test", "Verification", &job));
    ASSERT_TRUE(client->StartTask("Drivers", KVL_TASK_VERIFY, job, &task));
    ASSERT_EQ(KorvelldProcess::WaitTask(client.get(), task), 1u);

    auto messages = smtp.WaitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].to, "admin@example.test");
    EXPECT_EQ(messages[0].from, "korvell@example.test");
    EXPECT_EQ(messages[0].subject, "Korvell Notification - 1 Change Detected");
    EXPECT_TRUE(Contains(messages[0].body, "gamma")) << messages[0].body;

    std::string entry = ReceiveEntry(&syslog, "Korvell found changes");
    EXPECT_TRUE(Contains(entry, "Korvell found changes")) << entry;
    EXPECT_TRUE(Contains(entry, "Korvell Server")) << entry;

    // The file is written under a temporary name and renamed when complete.
    std::vector<std::string> files;
    // The result is not used, because the checks after it give the verdict. Both conditions are
    // needed: one file alone could still be the temporary one.
    KorvelldProcess::WaitFor(
        [&] {
            // The names are collected anew on each poll; otherwise the same file would be counted
            // again and the size would pass 1.
            files.clear();
            for (const auto& e : std::filesystem::directory_iterator(reports.Path()))
                files.push_back(e.path().filename().string());
            // The length is tested first, since subtracting 5 from a shorter unsigned size would
            // wrap around and make substr throw.
            return files.size() == 1 && files[0].size() > 5 && files[0].substr(files[0].size() - 5) == ".html";
        },
        10000);
    ASSERT_EQ(files.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(files[0].rfind("Korvell Report ", 0), 0u) << files[0];
    EXPECT_EQ(files[0].substr(files[0].size() - 5), ".html") << files[0];
    // Gives an unwanted second mail time to arrive; without the pause the count could be 1 simply
    // because it was taken too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(smtp.Messages().size(), 1u);  // the HTML mail's trigger was not reached
}
