// The periodic-job, action and SMTP commands of the korvell program against
// a real korvelld -console on 127.0.0.1, each in folders of its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "model/ZOR_KvlMonitorDrv.h"
#include "os/ZOR_Path.h"
#include "peers/SmtpTestServer.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"
#include "waits/WaitSchedulerSeconds.h"

namespace fs = std::filesystem;

namespace {

// Runs the korvell client on tables of argument lists and checks the exit code, the lines that
// must appear and the texts that must not. SetUp prepares the folders, but a server runs only
// after StartServer, which also opens m_client, a direct connection used to create monitors and to
// read back what a command stored. Run fills in the ports and ExpectCases does the comparing. The
// rows of a table share one server and run from top to bottom, so many rely on what earlier rows
// added, disabled or deleted; moving a row can change what later ones should expect.
struct CliCase {
    std::string title;
    std::vector<std::string> args;  // "{port}", "{smtp}" and "{closed}" are filled in
    std::vector<std::string> expected;
    int exitCode;
    std::vector<std::string> absent = {};
};

// Stands among a row's expected lines to show that the command reached the server, and among its
// absent texts to show that it was refused before connecting. It holds the version, so it has to
// follow the server's.
const char* const kConnected = "Connected To: Korvell Server v1.7.18";

// Counts occurrences that do not overlap, as each search resumes behind the last match: "aa" is
// found twice in "aaaa". The part must not be empty, or the search would resume at the same place
// forever.
size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class ScheduleClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Prepared());
        ASSERT_TRUE(m_sandbox.Prepare());
        // The drivers monitors of these tests see the drivers listed here, so alpha alone is the
        // starting state. The temporary stream closes at the end of the statement, which writes
        // the line out before a server can start. A stream creates no folders, so proc must
        // already exist in the host root.
        std::ofstream(m_server.HostRoot() + "/proc/modules") << "alpha 16384 0 - Live 0x0\n";
    }

    // Separate from SetUp because the options test needs a state in which no server listens.
    // m_client is null until this has run, so AddDriversMonitor and the reads of stored settings
    // must come after it.
    void StartServer() {
        ASSERT_TRUE(m_server.Start()) << m_server.NewLog();
        m_client = m_server.Connect();
        ASSERT_TRUE(m_client);
    }

    // Only a word that is a placeholder as a whole is replaced: "{port}" becomes the control port,
    // while "localhost:{port}" would go to the client as it stands.
    KorvellCliResult Run(const std::vector<std::string>& args) {
        // Built anew for each run, so it picks up the current m_smtpPort, which is 0 until a test
        // sets it. "{closed}" may be another number in each run, so a row cannot name that port in
        // its expected lines.
        std::map<std::string, std::string> values = {{"{port}", std::to_string(m_server.ControlPort())},
                                                     {"{smtp}", std::to_string(m_smtpPort)},
                                                     {"{closed}", std::to_string(KorvelldProcess::FreePort())}};
        std::vector<std::string> filled;
        for (const std::string& arg : args) filled.push_back(values.count(arg) ? values[arg] : arg);
        return m_sandbox.Cli()->Run(filled, "");
    }

    // A failing row does not end the table, as the checks are EXPECTs; since later rows build on
    // earlier ones, the first failure is the one to look at. MissingLine gives an empty string
    // when it finds the expected lines. A row with no expected lines checks just the exit code and
    // the absent texts.
    void ExpectCases(const std::vector<CliCase>& cases) {
        for (const CliCase& c : cases) {
            SCOPED_TRACE(c.title);
            KorvellCliResult result = Run(c.args);
            EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
            EXPECT_EQ(result.MissingLine(c.expected), "") << result.output;
            for (const std::string& text : c.absent)
                EXPECT_FALSE(result.Contains(text)) << text << "\n" << result.output;
        }
    }

    // Needs StartServer first. The monitor goes in over m_client, so a job has one to refer to
    // before the first command runs; the commands use its name, so the id is dropped.
    void AddDriversMonitor(const char* name) {
        ZOR_KvlMonitorDrv monitor;
        monitor.SetMode(KVL_DRV_MODE_DRIVERS);
        monitor.SetEnabled(1);
        uint32_t id = 0;
        ASSERT_TRUE(m_client->AddMonitor(name, &monitor, &id));
    }

    // Declared first, as m_sandbox takes its address. Members are destroyed in reverse order, so
    // the sandbox and the client connection go before the server.
    KorvelldProcess m_server;
    std::unique_ptr<ZOR_KorvellInterface> m_client;
    KorvellClientSandbox m_sandbox{&m_server};
    uint32_t m_smtpPort = 0;
};

}  // namespace

// Exit code 1 alone cannot show that an option was refused, since a failed connection gives 1 as
// well. The last table is the counterpart: with valid options the client gets as far as the
// connection, which fails because nothing listens on the "{closed}" port, and the password must
// not appear in that output.
TEST_F(ScheduleClientTest, OptionsAreCheckedBeforeConnecting) {
    // No server runs: every case ends before the connection.
    std::vector<std::string> port = {"-port", "{closed}"};
    // Adds the port behind the command's own words. A command without its name is then followed by
    // another option, as in "-delete_action -port 4321", and the client has to report the ID as
    // missing and not take "-port" for it.
    auto With = [&](std::vector<std::string> args) {
        args.insert(args.end(), port.begin(), port.end());
        return args;
    };
    // The options a setup requires, all valid, so a row built on them can fail only through the
    // extra option it adds.
    const std::vector<std::string> smtpBase = {"-smtp_server",   "127.0.0.1", "-smtp_user",           "bob",
                                               "-smtp_password", "s3cret",    "-smtp_source_address", "k@example.test"};
    auto Smtp = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"-setup_smtp_server"};
        args.insert(args.end(), smtpBase.begin(), smtpBase.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return With(args);
    };
    std::vector<CliCase> cases;
    for (const char* command :
         {"add_periodic_job", "setup_periodic_job", "periodic_job_add_monitor", "periodic_job_monitors",
          "periodic_job_delete_monitor", "periodic_job_delete_all_monitors", "enable_periodic_job",
          "disable_periodic_job", "delete_periodic_job"})
        cases.push_back({command, With({std::string("-") + command}), {"Periodic job name is missing."}, 1});
    for (const char* command : {"setup_action", "enable_action", "disable_action", "delete_action"})
        cases.push_back({command, With({std::string("-") + command}), {"Action ID is missing."}, 1});
    // Rows with several options missing fix the order of the checks. The SMTP rows add one option
    // at a time and meet the next complaint each time: server, user, password, source address.
    // Action types and connect modes are reported in upper case, "pdf" as PDF, while a bad time
    // value or trigger is repeated as typed.
    cases.insert(
        cases.end(),
        {
            {"monitor missing", With({"-periodic_job_add_monitor", "P"}), {"Monitor name is missing."}, 1},
            {"monitor missing for delete",
             With({"-periodic_job_delete_monitor", "P"}),
             {"Monitor name is missing."},
             1},
            {"time value not a number",
             With({"-setup_periodic_job", "P", "-time_value", "2x"}),
             {"Invalid periodic test time value - 2x"},
             1},
            {"type missing", With({"-add_action", "-value", "v"}), {"Action type is missing."}, 1},
            {"type unknown",
             With({"-add_action", "-type", "pdf", "-value", "v"}),
             {"Invalid action type name - PDF"},
             1},
            {"value missing", With({"-add_action", "-type", "event-log-error"}), {"Action value is missing."}, 1},
            {"setup checks the id first", With({"-setup_action", "-type", "x"}), {"Action ID is missing."}, 1},
            {"setup type missing", With({"-setup_action", "3", "-value", "v"}), {"Action type is missing."}, 1},
            {"trigger not a number",
             With({"-add_action", "-type", "report-pdf", "-value", "v", "-trigger", "many"}),
             {"Invalid action trigger - many (1 to 9999; 0 means 1)"},
             1},
            {"smtp server missing",
             With({"-setup_smtp_server", "-smtp_user", "bob"}),
             {"SMTP server name is missing."},
             1},
            {"smtp user missing", With({"-setup_smtp_server", "-smtp_server", "h"}), {"SMTP user name is missing."}, 1},
            {"smtp password missing",
             With({"-setup_smtp_server", "-smtp_server", "h", "-smtp_user", "bob"}),
             {"SMTP password is missing."},
             1},
            {"source missing",
             With({"-setup_smtp_server", "-smtp_server", "h", "-smtp_user", "bob", "-smtp_password", "x"}),
             {"E-Mail source address is missing."},
             1},
            {"connect mode unknown", Smtp({"-smtp_connect", "starttls"}), {"Invalid SMTP connect mode - STARTTLS"}, 1},
            {"port out of range", Smtp({"-smtp_port", "70000"}), {"Invalid value of -smtp_port - 70000"}, 1},
        });
    // Without this a row would still pass if the client printed its complaint but tried the
    // connection as well. The loop needs a reference because it changes the rows.
    for (CliCase& c : cases) c.absent = {"Cannot connect"};
    ExpectCases(cases);
    // The options pass: only then the connection is tried.
    ExpectCases({{"valid options reach the connection",
                  Smtp({"-smtp_connect", "tls"}),
                  {"Cannot connect to Korvell Server @ localhost:*"},
                  1,
                  {"s3cret"}}});
}

// The words up to the next option are joined, so "Every", "Day" addresses one job, "Every Day".
// The tables follow that job from creation through setup and a live run to deletion.
TEST_F(ScheduleClientTest, PeriodicJobCommands) {
    StartServer();
    AddDriversMonitor("Drivers");
    // Refusals differ from empty results: an unknown job, an unknown monitor to add or a duplicate
    // job exits with 1, while a listing or -enable_all_periodic_jobs with no jobs exits with 0.
    // Deleting a monitor the job does not hold also succeeds.
    ExpectCases({
        {"none yet",
         {"-periodic_jobs", "-port", "{port}"},
         {kConnected, "No periodic jobs defined in the Korvell configuration."},
         0},
        {"all with none",
         {"-enable_all_periodic_jobs", "-port", "{port}"},
         {"No periodic jobs defined in the Korvell configuration."},
         0},
        {"add",
         {"-add_periodic_job", "Every", "Day", "-port", "{port}"},
         {kConnected, "Every Day - periodic job added."},
         0},
        {"add again",
         {"-add_periodic_job", "Every", "Day", "-port", "{port}"},
         {"Every Day - periodic job already exists."},
         1},
        {"one listed",
         {"-periodic_jobs", "-port", "{port}"},
         {"1 Periodic Job:", "", "Every Day                Disabled"},
         0},
        // Every refused command exits with 1.
        {"enable unknown",
         {"-enable_periodic_job", "Nope", "-port", "{port}"},
         {"Nope - periodic job does not exist."},
         1},
        {"delete unknown",
         {"-delete_periodic_job", "Nope", "-port", "{port}"},
         {"Nope - periodic job does not exist."},
         1},
        {"monitors of an unknown job",
         {"-periodic_job_monitors", "Nope", "-port", "{port}"},
         {"Nope - periodic job does not exist."},
         1},
        {"add a monitor to an unknown job",
         {"-periodic_job_add_monitor", "Nope", "-monitor", "Drivers", "-port", "{port}"},
         {"Nope - periodic job does not exist."},
         1},
        {"add an unknown monitor",
         {"-periodic_job_add_monitor", "Every", "Day", "-monitor", "Files", "-port", "{port}"},
         {"Files - monitor does not exist."},
         1},
        {"no monitors yet",
         {"-periodic_job_monitors", "Every", "Day", "-port", "{port}"},
         {"No monitors configured for the periodic job - Every Day"},
         0},
        {"add a monitor",
         {"-periodic_job_add_monitor", "Every", "Day", "-monitor", "Drivers", "-port", "{port}"},
         {"Drivers - monitor added to the periodic job - Every Day"},
         0},
        {"its monitors",
         {"-periodic_job_monitors", "Every", "Day", "-port", "{port}"},
         {"Every Day - periodic job monitors:", "", "Drivers"},
         0},
        {"delete an absent monitor",
         {"-periodic_job_delete_monitor", "Every", "Day", "-monitor", "Files", "-port", "{port}"},
         {"Files - monitor deleted from the periodic job - Every Day"},
         0},
        {"setup with defaults",
         {"-setup_periodic_job", "Every", "Day", "-port", "{port}"},
         {"Every Day - periodic job configured."},
         0},
    });
    // The starting 9s differ from the 24 and 0 expected below, so a call that left these outputs
    // alone would be noticed.
    uint32_t units = 9, value = 9, day = 9;
    char timeOfDay[256] = {};
    ASSERT_TRUE(m_client->GetPeriodicJobSetup("Every Day", &units, &value, &day, timeOfDay));
    EXPECT_EQ(units, KVL_TIME_HOURS);
    EXPECT_EQ(value, 24u);
    EXPECT_EQ(day, 0u);
    EXPECT_STREQ(timeOfDay, "12:00");

    // A schedule that cannot run is refused before the connection; nothing changes.
    ExpectCases(
        {{"weekly on day 0",
          {"-setup_periodic_job", "Every", "Day", "-time_units", "weeks", "-time_value", "2", "-day_of_week", "0",
           "-time_of_day", "08:15", "-port", "{port}"},
          {"Invalid day of the week - 0"},
          1,
          {kConnected}},
         {"weekly without a day",
          {"-setup_periodic_job", "Every", "Day", "-time_units", "weeks", "-time_value", "2", "-time_of_day", "08:15",
           "-port", "{port}"},
          {"Select the day of the week to execute the test."},
          1,
          {kConnected}},
         {"another unit word",
          {"-setup_periodic_job", "Every", "Day", "-time_units", "fortnights", "-time_value", "3", "-port", "{port}"},
          {"Invalid periodic test time units - fortnights"},
          1,
          {kConnected}}});
    // The refused rows carried the values 2 and 3, two of them with the time 08:15, so even a
    // partly stored one would show here.
    ASSERT_TRUE(m_client->GetPeriodicJobSetup("Every Day", &units, &value, &day, timeOfDay));
    EXPECT_EQ(units, KVL_TIME_HOURS);
    EXPECT_EQ(value, 24u);
    EXPECT_EQ(day, 0u);
    EXPECT_STREQ(timeOfDay, "12:00");
    // The case of a unit word does not matter: "weeks" was understood above, "Weeks" is here and
    // "Seconds" below. Day 2 means Monday.
    ExpectCases({{"weekly on Monday",
                  {"-setup_periodic_job", "Every", "Day", "-time_units", "Weeks", "-time_value", "1", "-day_of_week",
                   "2", "-time_of_day", "08:15", "-port", "{port}"},
                  {"Every Day - periodic job configured."},
                  0}});
    ASSERT_TRUE(m_client->GetPeriodicJobSetup("Every Day", &units, &value, &day, timeOfDay));
    EXPECT_EQ(units, KVL_TIME_WEEKS);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(day, 2u);
    EXPECT_STREQ(timeOfDay, "08:15");

    // Every two seconds, enabled from the client: verify jobs start.
    ExpectCases({
        {"every two seconds",
         {"-setup_periodic_job", "Every", "Day", "-time_units", "Seconds", "-time_value", "2", "-port", "{port}"},
         {"Every Day - periodic job configured."},
         0},
        {"enable",
         {"-enable_periodic_job", "Every", "Day", "-port", "{port}"},
         {"Every Day - periodic job enabled."},
         0},
    });
    // A start is due after about two seconds; the 5000 ms only bound the wait on a slow machine.
    ASSERT_TRUE(KorvelldProcess::WaitFor(
        [&] { return CountOf(m_server.NewLog(), "Every Day Periodic Job Started") >= 1; }, 5000))
        << m_server.NewLog();
    ExpectCases({
        {"disable",
         {"-disable_periodic_job", "Every", "Day", "-port", "{port}"},
         {"Every Day - periodic job disabled."},
         0},
        {"listed disabled", {"-periodic_jobs", "-port", "{port}"}, {"Every Day                Disabled"}, 0},
    });
    // Counted after the disable command has returned, since a start before that is legitimate. The
    // job may have started more than once by then, so the later check compares with this count and
    // not with a fixed number.
    size_t started = CountOf(m_server.NewLog(), "Every Day Periodic Job Started");
    // Three seconds of the scheduler: enabled, its two-second schedule would have started it again.
    ASSERT_TRUE(WaitSchedulerSeconds(m_client.get(), m_server, 3)) << m_server.NewLog();
    EXPECT_EQ(CountOf(m_server.NewLog(), "Every Day Periodic Job Started"), started);

    // Two jobs exist when the commands for all jobs run, so these have more than one to act on.
    // Weekly was never set up, and enabling all still succeeds.
    ExpectCases({
        {"delete all monitors",
         {"-periodic_job_delete_all_monitors", "Every", "Day", "-port", "{port}"},
         {"All monitors deleted from the periodic job - Every Day"},
         0},
        {"add a second", {"-add_periodic_job", "Weekly", "-port", "{port}"}, {"Weekly - periodic job added."}, 0},
        {"two listed",
         {"-periodic_jobs", "-port", "{port}"},
         {"2 Periodic Jobs:", "", "Every Day                Disabled", "Weekly                   Disabled"},
         0},
        {"enable all", {"-enable_all_periodic_jobs", "-port", "{port}"}, {"All periodic job enabled."}, 0},
        {"disable all", {"-disable_all_periodic_jobs", "-port", "{port}"}, {"All periodic job disabled."}, 0},
        {"delete one", {"-delete_periodic_job", "Weekly", "-port", "{port}"}, {"Weekly - periodic job deleted."}, 0},
        {"delete it again",
         {"-delete_periodic_job", "Weekly", "-port", "{port}"},
         {"Weekly - periodic job does not exist."},
         1},
        {"delete all", {"-delete_all_periodic_jobs", "-port", "{port}"}, {"All periodic job deleted."}, 0},
        {"none left",
         {"-periodic_jobs", "-port", "{port}"},
         {"No periodic jobs defined in the Korvell configuration."},
         0},
    });
}

// Actions are addressed by the number they got when added, not by their place in the list: once 0
// is deleted, the remaining one is still listed as 1. A refused add uses up no number, so the next
// good one after 0 gets 1.
TEST_F(ScheduleClientTest, ActionCommands) {
    StartServer();
    // Trigger 0 is stored as 1, and the value words "Changes", "found" become one text. An ID must
    // consist of digits alone; reading just the leading ones of "1abc" would disable action 1. The
    // recipient with CR LF is refused before connecting, as its second line could otherwise end up
    // as a mail header. The refused setup leaves action 0 as it was, which the listing after it
    // shows.
    ExpectCases({
        {"none yet",
         {"-actions", "-port", "{port}"},
         {kConnected, "No actions defined in the Korvell configuration."},
         0},
        {"delete all with none",
         {"-delete_all_actions", "-port", "{port}"},
         {"No actions defined in the Korvell configuration."},
         0},
        {"add lower-case type",
         {"-add_action", "-type", "report-pdf", "-value", "/srv/reports", "-port", "{port}"},
         {kConnected, "Action added as - 0"},
         0},
        // The server's refusal comes with its reason.
        {"a report folder that does not exist",
         {"-add_action", "-type", "REPORT-PDF", "-value", "/nonexistent-korvell-folder/", "-port", "{port}"},
         {kConnected, "Cannot add action. Report folder does not exist - /nonexistent-korvell-folder/"},
         1},
        {"a setup the server refuses",
         {"-setup_action", "0", "-type", "REPORT-PDF", "-value", "/nonexistent-korvell-folder/", "-port", "{port}"},
         {"Cannot setup action - 0: Report folder does not exist - /nonexistent-korvell-folder/"},
         1},
        {"add trigger 0",
         {"-add_action", "-type", "EVENT-LOG-WARNING", "-trigger", "0", "-value", "Changes", "found", "-port",
          "{port}"},
         {"Action added as - 1"},
         0},
        {"one of each",
         {"-actions", "-port", "{port}"},
         {"2 Actions:", "", "0 Enabled REPORT-PDF 1 /srv/reports", "1 Enabled EVENT-LOG-WARNING 1 Changes found"},
         0},
        {"setup",
         {"-setup_action", "1", "-type", "email-text", "-trigger", "4", "-value", "admin@example.test", "-port",
          "{port}"},
         {"Action 1 updated."},
         0},
        {"setup unknown",
         {"-setup_action", "9", "-type", "email-text", "-value", "a@example.test", "-port", "{port}"},
         {"Action 9 does not exist."},
         1},
        {"an id with letters after its digits",
         {"-disable_action", "1abc", "-port", "{port}"},
         {"Invalid action ID - 1abc"},
         1,
         {kConnected}},
        {"an id without digits",
         {"-delete_action", "last", "-port", "{port}"},
         {"Invalid action ID - last"},
         1,
         {kConnected}},
        {"disable one", {"-disable_action", "1", "-port", "{port}"}, {"Action 1 disabled."}, 0},
        {"disable the other", {"-disable_action", "0", "-port", "{port}"}, {"Action 0 disabled."}, 0},
        {"listed",
         {"-actions", "-port", "{port}"},
         {"0 Disabled REPORT-PDF 1 /srv/reports", "1 Disabled EMAIL-TEXT 4 admin@example.test"},
         0},
        {"enable", {"-enable_action", "0", "-port", "{port}"}, {"Action 0 enabled."}, 0},
        {"enable unknown", {"-enable_action", "12", "-port", "{port}"}, {"Action 12 does not exist."}, 1},
        {"enable all", {"-enable_all_actions", "-port", "{port}"}, {"All actions enabled."}, 0},
        {"disable all", {"-disable_all_actions", "-port", "{port}"}, {"All actions disabled."}, 0},
        {"recipient with a line break",
         {"-add_action", "-type", "email-html", "-value", "a@example.test\r\nBcc: b@x", "-port", "{port}"},
         {"E-mail address must not contain line breaks."},
         1,
         {kConnected}},
        {"delete", {"-delete_action", "0", "-port", "{port}"}, {"Action 0 deleted."}, 0},
        {"delete again", {"-delete_action", "0", "-port", "{port}"}, {"Action 0 does not exist."}, 1},
        {"one left",
         {"-actions", "-port", "{port}"},
         {"1 Action:", "", "1 Disabled EMAIL-TEXT 4 admin@example.test"},
         0},
        {"delete all", {"-delete_all_actions", "-port", "{port}"}, {"All actions deleted."}, 0},
        {"none left", {"-actions", "-port", "{port}"}, {"No actions defined in the Korvell configuration."}, 0},
    });
}

TEST_F(ScheduleClientTest, SmtpServerSetShownAndTested) {
    SmtpTestServer smtp;
    ASSERT_TRUE(smtp.Start()) << smtp.Error();
    m_smtpPort = smtp.Port();
    StartServer();
    const std::vector<std::string> login = {
        "-smtp_user",           "bob",   "-smtp_password", "pa55-word-of-bob", "-smtp_source_address",
        "korvell@example.test", "-port", "{port}"};
    // Builds the command, the row's own options, then the shared login options. Each setup row
    // thus carries the password, refused ones included, so the log check below covers them too.
    auto Setup = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "-setup_smtp_server");
        args.insert(args.end(), login.begin(), login.end());
        return args;
    };
    // With -smtp_verify 0 the settings are stored without contacting mail.example.test. The other
    // setups are checked against the server first and, when refused, leave the stored settings in
    // place. The last setup names no connect mode and ends up as plain SMTP, so it does not take
    // over SSL from the settings it replaces. The display must not even hint at the password with
    // a mask.
    ExpectCases({
        {"test while off",
         {"-test_smtp_server", "-port", "{port}"},
         {"Unable to connect to the specified SMTP server."},
         1},
        {"stored without a check",
         Setup({"-smtp_server", "mail.example.test", "-smtp_connect", "ssl", "-smtp_verify", "0"}),
         {kConnected, "SMTP Server configuration updated."},
         0},
        {"shown without the password",
         {"-smtp_server", "-port", "{port}"},
         {kConnected, "E-Mail Notifications     Enabled", "Source E-Mail Address    korvell@example.test",
          "SMTP Server              mail.example.test", "SMTP Server Port         25", "SMTP Server Login        Yes",
          "SMTP User Name           bob", "SMTP Secure Connect      Yes", "SMTP Connect Mode        SSL"},
         0,
         {"SMTP Password", "pa55", "****"}},
        {"checked and refused",
         Setup({"-smtp_server", "127.0.0.1", "-smtp_port", "{closed}"}),
         {"Cannot setup SMTP server."},
         1},
        {"required STARTTLS refused",
         Setup({"-smtp_server", "127.0.0.1", "-smtp_port", "{smtp}", "-smtp_connect", "TLS", "-smtp_login", "0"}),
         {"Cannot setup SMTP server."},
         1},
        {"still the stored settings",
         {"-smtp_server", "-port", "{port}"},
         {"SMTP Server              mail.example.test"},
         0},
        {"checked and stored",
         Setup({"-smtp_server", "127.0.0.1", "-smtp_port", "{smtp}", "-smtp_login", "0"}),
         {"SMTP Server configuration updated."},
         0},
        {"login off, plain",
         {"-smtp_server", "-port", "{port}"},
         {"SMTP Server Login        No", "SMTP Secure Connect      No", "SMTP Connect Mode        None, Plain SMTP"},
         0},
        {"test", {"-test_smtp_server", "-port", "{port}"}, {"Successfully connected to the specified SMTP server."}, 0},
    });
    std::string log = m_server.NewLog();
    // Shows that the TLS setup failed for lack of STARTTLS and not for some other reason, such as
    // a wrong port.
    EXPECT_TRUE(log.find("does not offer STARTTLS") != std::string::npos) << log;
    EXPECT_EQ(log.find("pa55-word-of-bob"), std::string::npos);
    // Checking and testing only connect; no mail is delivered.
    EXPECT_TRUE(smtp.Messages().empty());
    // The stored settings stay the same from here, so the failing command below shows that the
    // test makes a new connection and does not repeat its earlier result.
    smtp.Stop();
    ExpectCases({{"test, server gone",
                  {"-test_smtp_server", "-port", "{port}"},
                  {"Unable to connect to the specified SMTP server."},
                  1}});
}

// A periodic job verifies only the monitors that take part in runs; a learn
// that asks for every monitor still runs the disabled one.
TEST_F(ScheduleClientTest, APeriodicJobRunsOnlyItsEnabledMonitors) {
    StartServer();
    AddDriversMonitor("On");
    {
        // Same mode as On, so it would find the same change if a job ran it.
        ZOR_KvlMonitorDrv monitor;
        monitor.SetMode(KVL_DRV_MODE_DRIVERS);
        monitor.SetEnabled(0);
        uint32_t id = 0;
        ASSERT_TRUE(m_client->AddMonitor("Off", &monitor, &id));
    }
    // The learn must come before the list of drivers changes below, as the job compares with what
    // was learned. YES is passed as the client's input.
    KorvellCliResult learn = m_sandbox.Run({"-learn"}, "YES\n");
    ASSERT_EQ(learn.exitCode, 0) << learn.output;
    EXPECT_TRUE(learn.Contains("Learning: Off")) << learn.output;
    // beta is the one driver the learn did not see. A drivers monitor that runs reports it as one
    // change: "Changes: 1" with On alone, 2 if Off ran too.
    std::ofstream(m_server.HostRoot() + "/proc/modules") << "alpha 16384 0 - Live 0x0\nbeta 16384 0 - Live 0x0\n";
    ExpectCases({
        {"add", {"-add_periodic_job", "Often", "-port", "{port}"}, {"Often - periodic job added."}, 0},
        {"every 2 s",
         {"-setup_periodic_job", "Often", "-time_units", "SECONDS", "-time_value", "2", "-port", "{port}"},
         {},
         0},
        {"on", {"-periodic_job_add_monitor", "Often", "-monitor", "On", "-port", "{port}"}, {}, 0},
        {"off", {"-periodic_job_add_monitor", "Often", "-monitor", "Off", "-port", "{port}"}, {}, 0},
        {"enable", {"-enable_periodic_job", "Often", "-port", "{port}"}, {}, 0},
    });
    ASSERT_TRUE(KorvelldProcess::WaitFor(
        [&] { return m_server.NewLog().find("Often Periodic Job Started") != std::string::npos; }, 20000))
        << m_server.NewLog();
    // Waits for a finished verify before the job is disabled, so the log read afterwards holds a
    // complete run.
    ASSERT_TRUE(KorvelldProcess::WaitFor(
        [&] { return m_server.NewLog().find("Completed: Errors 0, Changes: 1") != std::string::npos; }, 20000))
        << m_server.NewLog();
    ExpectCases({{"stop", {"-disable_periodic_job", "Often", "-port", "{port}"}, {}, 0}});
    std::string log = m_server.NewLog();
    EXPECT_NE(log.find("Periodic Job: Often - monitor Off is disabled and does not run"), std::string::npos) << log;
    EXPECT_EQ(log.find("Completed: Errors 0, Changes: 2"), std::string::npos) << log;
    // Off ran once, in the learn.
    size_t offStarts = 0;
    for (size_t at = log.find("Started (Off)"); at != std::string::npos; at = log.find("Started (Off)", at + 1))
        ++offStarts;
    // A second start could only come from the periodic job.
    EXPECT_EQ(offStarts, 1u) << log;
}
