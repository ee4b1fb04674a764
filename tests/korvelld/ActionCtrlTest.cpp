// The action controller with real parts: an aiosmtpd server on 127.0.0.1, a
// datagram socket standing in for syslog, report files in temporary folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "actions/ZOR_KvlActionCmd.h"
#include "formats/ZOR_GZFile.h"
#include "harnesses/ActionCtrlHarness.h"
#include "harnesses/ReportCapture.h"
#include "harnesses/TaskEngineHarness.h"
#include "hostroot/TestFiles.h"
#include "os/ZOR_Path.h"
#include "peers/LineTcpServer.h"
#include "peers/SmtpTestServer.h"
#include "peers/SyslogTestSocket.h"
#include "product/ZOR_KvlTypes.h"
#include "waits/WaitUntil.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Sorted because a directory is listed in no fixed order. A folder that cannot be opened gives an
// empty list through the error code instead of an exception.
std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The content of a gzip file; "" when it is not one.
std::string Gunzip(const std::string& path) {
    // The magic bytes are tested on the raw file, so a plain file gives "" whatever the gzip
    // reader would make of it. The casts matter where char is signed: 0x8B would compare as a
    // negative number.
    std::string raw = ReadFile(path);
    if (raw.size() < 2 || static_cast<unsigned char>(raw[0]) != 0x1F || static_cast<unsigned char>(raw[1]) != 0x8B)
        return "";
    ZOR_GZFile gz;
    if (!gz.Open(path.c_str(), 0)) return "";
    std::string out;
    char buf[8192];
    uint32_t done = 0;
    while (gz.Read(buf, sizeof buf, &done) && done > 0) out.append(buf, done);
    return out;
}

// The limit is generous because it is reached just in a failing run.
bool WaitFor(const std::function<bool()>& done, int ms = 10000) { return WaitUntil(done, ms, 10); }

// "Korvell Report 05-Apr-2013 140307.html": the stamp has a date with "-" and a bare time.
bool IsStampedName(const std::string& name, const std::string& extension) {
    const std::string prefix = "Korvell Report ";
    if (name.rfind(prefix, 0) != 0) return false;
    std::string rest = name.substr(prefix.size());
    // The stamp is 18 characters long, with "-" at 2 and 6 and the blank at 11. The exact length
    // is checked first, which keeps the indexing below in range and refuses a name with anything
    // added to the stamp.
    if (rest.size() != std::string("05-Apr-2013 140307").size() + extension.size()) return false;
    return rest[2] == '-' && rest[6] == '-' && rest[11] == ' ' &&
           rest.substr(rest.size() - extension.size()) == extension;
}

class ActionCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a usable controller and log socket the later waits would just time out, so the
        // test stops here.
        ASSERT_TRUE(h.ctrl.IsValid());
        ASSERT_TRUE(syslog.Ok());
    }
    // Runs one job's actions on the controller's thread; the event-log entry
    // "end" added last tells that every action before it has run.
    std::vector<std::string> RunAndCollect(ZOR_KvlJob* job) {
        // The end marker has to be the last action in the list. The call adds it anew each time,
        // so a test that calls this in a loop must clear the list before each round.
        h.AddAction(KVL_ACTION_EVENT_LOG_MESSAGE, 0, "end");
        EXPECT_TRUE(h.ctrl.ExecuteActions(job));
        std::vector<std::string> lines;
        // Receive gives "" when nothing arrives in time, which ends the loop and leads to the
        // failure below.
        for (std::string line = syslog.Receive(); !line.empty(); line = syslog.Receive()) {
            // The marker itself is not returned, so callers count just the lines of their own
            // actions.
            if (Contains(line, "]: Korvell Server: end")) return lines;
            lines.push_back(line);
        }
        ADD_FAILURE() << "the actions did not end";
        return lines;
    }

    // Declared before the harness, so the socket exists before the controller is built and is
    // destroyed after it.
    SyslogTestSocket syslog;
    ActionCtrlHarness h;
};

// The owner of a task manager whose completed jobs go to an action controller.
class ActionTaskOwner : public ZOR_KvlTaskOwner {
public:
    ZOR_KvlReportManager* GetReportManager() override { return reports; }
    // The controller is the job sink, which is how a completed job of the task manager reaches
    // ExecuteActions.
    ZOR_KvlJobSink* GetJobSink() override { return ctrl; }
    // One mutex for the user settings, shared by the task manager and the controller, which gets
    // this object through SetConfigLock. It is not recursive: a thread that holds it must not lock
    // it again.
    void LockUserConfig() override { userLock.lock(); }
    void UnlockUserConfig() override { userLock.unlock(); }

    // Both pointers are borrowed. The test sets them before it starts the manager, and the objects
    // have to outlive the manager's use of them.
    ZOR_KvlReportManager* reports = nullptr;
    ZOR_KvlActionCtrl* ctrl = nullptr;
    std::mutex userLock;
};

TEST_F(ActionCtrlTest, VerifyJobRunsEveryTriggeredAction) {
    SmtpTestServer smtp;
    ASSERT_TRUE(smtp.Start()) << smtp.Error();
    ScopedTempDir out;
    TaskEngineHarness engine;
    ActionTaskOwner owner;
    // The owner is filled in before the manager is created with it, since the manager asks it for
    // the report manager and the sink.
    owner.reports = engine.reports.get();
    ZOR_KvlActionCtrl ctrl(&engine.product, &engine.user);
    ctrl.SetConfigLock(&owner);
    owner.ctrl = &ctrl;
    engine.manager = std::make_unique<ZOR_KvlTaskManager>(&engine.product, &engine.user, &owner);
    engine.manager->SetTaskFactory(std::make_unique<ScriptedTaskFactory>(&engine.book));
    // Declared last, so it is destroyed first, also when an ASSERT leaves the test early. The
    // manager goes before the controller stops, so no job can reach a stopped controller; without
    // this the manager inside engine would outlive ctrl, which is declared after it.
    struct Shutdown {
        TaskEngineHarness& engine;
        ZOR_KvlActionCtrl& ctrl;
        ~Shutdown() {
            engine.manager.reset();
            ctrl.StopProcess();
        }
    } shutdown{engine, ctrl};

    ZOR_KvlConfigUser& user = engine.user;
    user.SetEmailServer("127.0.0.1");
    user.SetEmailServerPort(static_cast<uint16_t>(smtp.Port()));
    user.SetEmailSecureConnect(0);
    user.SetEmailLogin(0);
    user.SetEmailAddress("korvell@example.test");
    struct Planned {
        uint32_t type;
        uint32_t trigger;
        std::string value;
        int enabled;
    };
    // The job has 3 changes. Triggers 0 to 3 are reached, trigger 4 is not, and the disabled entry
    // stays out although its trigger 0 is reached. The "end" entry comes last, so its log line
    // tells that the others are done.
    const Planned planned[] = {
        {KVL_ACTION_EMAIL_HTML, 1, "html@example.test", 1},
        {KVL_ACTION_EMAIL_TEXT, 3, "text@example.test", 1},
        {KVL_ACTION_EVENT_LOG_ERROR, 1, "korvell error", 1},
        {KVL_ACTION_EVENT_LOG_WARNING, 2, "korvell warning", 1},
        {KVL_ACTION_EVENT_LOG_MESSAGE, 0, "korvell message", 1},
        {KVL_ACTION_REPORT_HTML, 1, out.Path(), 1},
        {KVL_ACTION_REPORT_TEXT, 1, out.Path(), 1},
        {KVL_ACTION_REPORT_CSV, 1, out.Path(), 1},
        {KVL_ACTION_REPORT_XML, 1, out.Path(), 1},
        {KVL_ACTION_REPORT_PDF, 1, out.Path(), 1},
        {KVL_ACTION_EVENT_LOG_ERROR, 4, "needs four changes", 1},
        {KVL_ACTION_EVENT_LOG_ERROR, 0, "disabled", 0},
        {KVL_ACTION_EVENT_LOG_MESSAGE, 0, "end", 1},
    };
    for (const Planned& p : planned) {
        auto* action = new ZOR_KvlAction();
        action->SetActionType(p.type);
        action->SetActionTrigger(p.trigger);
        action->SetActionValue(p.value.c_str());
        action->SetEnabled(p.enabled);
        ASSERT_TRUE(user.GetActionList()->AddAction(action));
    }
    // The controller starts first because ExecuteActions refuses a job while it is not running, as
    // LifecycleAndQueue shows.
    ASSERT_TRUE(ctrl.StartProcess());
    ASSERT_TRUE(engine.manager->StartProcess());

    ScriptedTaskPlan plan;
    // Three changes give the items item0 to item2 and the count in the mail subject.
    plan.changes = 3;
    uint32_t monitor = engine.AddMonitor("System Files", plan);
    ASSERT_TRUE(engine.WaitJobDone(engine.StartJob({monitor})));

    std::vector<std::string> entries;
    // Mails and files may be checked after this loop, since the marker action runs behind them on
    // the same thread.
    for (std::string line = syslog.Receive(); !line.empty() && !Contains(line, "Server: end"); line = syslog.Receive())
        entries.push_back(line);
    // Exactly three lines: neither the entry with trigger 4 nor the disabled one has written.
    ASSERT_EQ(entries.size(), 3u);
    // The number in front is the syslog priority, facility times 8 plus severity. With the daemon
    // facility 3 an error is 3 * 8 + 3 = 27, a warning 28 and an informational message 30.
    EXPECT_EQ(entries[0].rfind("<27>", 0), 0u);
    EXPECT_TRUE(Contains(entries[0], " korvelld[" + std::to_string(getpid()) + "]: Korvell Server: korvell error"));
    EXPECT_EQ(entries[1].rfind("<28>", 0), 0u);
    EXPECT_TRUE(Contains(entries[1], "]: Korvell Server: korvell warning"));
    EXPECT_EQ(entries[2].rfind("<30>", 0), 0u);
    EXPECT_TRUE(Contains(entries[2], "]: Korvell Server: korvell message"));

    // The mails arrive in the order of the action list, so the HTML one is first.
    auto mail = smtp.WaitForMessages(2);
    ASSERT_EQ(mail.size(), 2u);
    EXPECT_EQ(mail[0].to, "html@example.test");
    EXPECT_EQ(mail[0].from, "korvell@example.test");
    EXPECT_EQ(mail[0].subject, "Korvell Notification - 3 Changes Detected");
    EXPECT_EQ(mail[0].type, "text/html");
    EXPECT_TRUE(Contains(mail[0].body, "</html>"));
    // item2 is the last of the three changes, so the body is not cut short.
    EXPECT_TRUE(Contains(mail[0].body, "item2"));
    EXPECT_EQ(mail[1].to, "text@example.test");
    EXPECT_EQ(mail[1].type, "text/plain");
    EXPECT_TRUE(Contains(mail[1].body, "System Changes:"));
    EXPECT_TRUE(Contains(mail[1].body, "item0"));

    auto files = Entries(out.Path());
    ASSERT_EQ(files.size(), 5u);
    for (const std::string ext : {".csv", ".html", ".pdf", ".txt", ".xml"}) {
        // A full stamped name is asked for, so a file with just the right extension does not pass.
        auto it = std::find_if(files.begin(), files.end(), [&](const std::string& f) { return IsStampedName(f, ext); });
        ASSERT_NE(it, files.end()) << ext;
        std::string content = ReadFile(out.File(*it));
        // The PDF is known by its signature alone; the other formats must show a changed item as
        // readable text.
        if (ext == ".pdf") {
            EXPECT_EQ(content.rfind("%PDF", 0), 0u);
        } else {
            EXPECT_TRUE(Contains(content, "item1")) << *it;
        }
    }
}

TEST_F(ActionCtrlTest, TriggerCountEnabledFlagAndAlwaysRun) {
    struct Case {
        uint32_t changes;
        uint32_t trigger;
        int enabled;
        int always;
        bool runs;
    };
    // Three changes reach a trigger of 3, two do not. The always-run flag of the job lifts the
    // trigger, so 3 changes run an action with trigger 5, but it does not lift the enabled flag:
    // the last case stays silent.
    const Case cases[] = {
        {3, 3, 1, 0, true}, {2, 3, 1, 0, false}, {3, 5, 1, 0, false},
        {3, 5, 1, 1, true}, {3, 1, 0, 0, false}, {3, 1, 0, 1, false},
    };
    ASSERT_TRUE(h.ctrl.StartProcess());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // Removes the last round's action and the end marker that RunAndCollect added.
        h.user.GetActionList()->ClearAll();
        h.AddAction(KVL_ACTION_EVENT_LOG_WARNING, c.trigger, "case " + std::to_string(i), c.enabled);
        auto job = ActionCtrlHarness::MakeJob(c.changes);
        job->SetAlwaysRunActions(c.always);
        auto lines = RunAndCollect(job.get());
        // One line or none, as the end marker is not among the lines.
        EXPECT_EQ(lines.size(), c.runs ? 1u : 0u);
        if (!lines.empty()) {
            EXPECT_TRUE(Contains(lines[0], "]: Korvell Server: case " + std::to_string(i)));
        }
    }
}

// An event-log message is escaped once: two messages that differ read apart in
// the system log, also from the message that spells out the other's escape.
TEST_F(ActionCtrlTest, EventLogMessagesReadApartFromTheirSpelledOutEscapes) {
    // The first value is split into two literals because a hex escape takes every hex digit that
    // follows, and the "b" would become part of \x8B. The second value spells out the first one's
    // escape, and its doubled backslashes keep the two apart. A blank at the end is escaped since
    // it could not be seen in the log.
    const struct {
        std::string value, line;
    } cases[] = {
        {"a\xE2\x80\x8B"
         "b",
         "a\\xE2\\x80\\x8Bb"},
        {"a\\xE2\\x80\\x8Bb", "a\\\\xE2\\\\x80\\\\x8Bb"},
        {"u\nx", "u\\nx"},
        {"u\\nx", "u\\\\nx"},
        {"rlo\xE2\x80\xAE", "rlo\\xE2\\x80\\xAE"},
        {"blank ", "blank\\x20"},
        {"blank", "blank"},
    };
    for (const auto& c : cases) h.AddAction(KVL_ACTION_EVENT_LOG_MESSAGE, 0, c.value);
    ASSERT_TRUE(h.ctrl.StartProcess());
    auto job = ActionCtrlHarness::MakeJob(1);
    auto lines = RunAndCollect(job.get());
    // Stops on a missing line, because the loop below pairs lines and cases by index.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string end = "]: Korvell Server: " + cases[i].line;
        // Compares the end of the line, since the text in front holds the process id. The min
        // keeps the start position from wrapping around when a line is shorter than the expected
        // end.
        EXPECT_EQ(lines[i].substr(lines[i].size() - std::min(lines[i].size(), end.size())), end) << lines[i];
    }
}

TEST_F(ActionCtrlTest, NoChangeJobMailsOnlyAndEverythingElseSucceeds) {
    SmtpTestServer smtp;
    ASSERT_TRUE(smtp.Start()) << smtp.Error();
    h.UseSmtpServer(smtp.Port());
    ScopedTempDir out;
    // The handlers are called directly on the test's thread, so the controller is not started and
    // no trigger is looked at on the way.
    auto job = ActionCtrlHarness::MakeJob(0);
    ZOR_KvlReport* report = job->GetReport();
    ZOR_KvlAction action;
    action.SetActionTrigger(0);
    action.SetActionValue("admin@example.test");
    action.SetActionType(KVL_ACTION_EMAIL_TEXT);
    EXPECT_TRUE(h.ctrl.DoExecuteActionEmail(&action, report));
    // The same value serves as the log text and as the report folder below; neither may be used
    // for a job without changes.
    action.SetActionValue(out.Path().c_str());
    action.SetActionType(KVL_ACTION_EVENT_LOG_ERROR);
    EXPECT_TRUE(h.ctrl.DoExecuteActionEventLog(&action, report));
    action.SetActionType(KVL_ACTION_REPORT_PDF);
    EXPECT_TRUE(h.ctrl.DoExecuteActionReportFile(&action, report));
    // With no changes the database action succeeds even though the interface is off.
    // DatabaseActionNeedsOdbc shows the same call failing for a job with one change.
    h.user.SetEnableOdbc(0);
    EXPECT_TRUE(h.ctrl.DoExecuteActionDatabase(&action, report));

    auto mail = smtp.WaitForMessages(1);
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0].subject, "Korvell Notification - No Changes Detected");
    EXPECT_EQ(mail[0].type, "text/plain");
    // The successes above wrote nothing: the folder is empty and no log line arrives.
    EXPECT_TRUE(Entries(out.Path()).empty());
    EXPECT_EQ(syslog.Receive(200), "");
}

TEST_F(ActionCtrlTest, FailedTasksAreNamedInTheNotification) {
    struct Case {
        uint32_t changes;
        uint32_t failed;
        std::string subject;
    };
    // Failed tasks are named first and just when there are some. Both counts choose singular or
    // plural on their own: 2 failures and 1 change give "2 Tasks Failed, 1 Change Detected".
    const Case cases[] = {
        {0, 0, "Korvell Notification - No Changes Detected"},
        {1, 0, "Korvell Notification - 1 Change Detected"},
        {4, 0, "Korvell Notification - 4 Changes Detected"},
        {0, 1, "Korvell Notification - 1 Task Failed, 0 Changes Detected"},
        {1, 2, "Korvell Notification - 2 Tasks Failed, 1 Change Detected"},
    };
    for (const Case& c : cases) {
        auto job = ActionCtrlHarness::MakeJob(c.changes, c.failed);
        EXPECT_EQ(ZOR_KvlActionCtrl::BuildSubject(job->GetReport()), c.subject);
    }

    SmtpTestServer smtp;
    ASSERT_TRUE(smtp.Start()) << smtp.Error();
    h.UseSmtpServer(smtp.Port());
    // Both actions have trigger 1 and the job below has no change but one failed task, so they run
    // because of the failure alone.
    h.AddAction(KVL_ACTION_EMAIL_HTML, 1, "admin@example.test");
    h.AddAction(KVL_ACTION_EVENT_LOG_ERROR, 1, "a task failed");
    ASSERT_TRUE(h.ctrl.StartProcess());
    auto job = ActionCtrlHarness::MakeJob(0, 1);
    auto lines = RunAndCollect(job.get());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("<27>", 0), 0u);
    auto mail = smtp.WaitForMessages(1);
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0].subject, "Korvell Notification - 1 Task Failed, 0 Changes Detected");
    // The body names the task and its reason, not just the number of failures.
    EXPECT_TRUE(Contains(mail[0].body, "Operation Failed (Cannot Start Task)"));
    EXPECT_TRUE(Contains(mail[0].body, "Broken 0"));
}

TEST_F(ActionCtrlTest, MailFailuresAreLoggedWithoutThePassword) {
    SmtpTestServer smtp;
    // The server takes just this login, so the wrong password set below makes the mail fail at the
    // login.
    ASSERT_TRUE(smtp.Start(SmtpTestServer::Tls::None, "bob:s3cret")) << smtp.Error();
    h.UseSmtpServer(smtp.Port());
    h.user.SetEmailLogin(1);
    h.user.SetEmailAccount("bob");
    h.user.SetEmailPassword("not-the-password");
    auto job = ActionCtrlHarness::MakeJob(2);
    ZOR_KvlAction action;
    action.SetActionValue("admin@example.test");
    ReportCapture log;
    EXPECT_FALSE(h.ctrl.DoExecuteActionEmail(&action, job->GetReport()));
    auto texts = log.Texts();
    // The general error is followed directly by the hint where to correct the account. The check
    // of at + 1 comes before it is read, since the error could be the last entry.
    auto at = std::find(texts.begin(), texts.end(), "Unable to connect to the specified SMTP server.");
    ASSERT_NE(at, texts.end());
    ASSERT_NE(at + 1, texts.end());
    EXPECT_EQ(*(at + 1),
              "Please, verify the e-mail account settings with korvell -setup_smtp_server or the web console's "
              "page Settings > Configure E-Mail Server.");
    // Looks through the whole log and not just the two entries above, since the password could
    // show up in any of them.
    for (const std::string& t : texts) EXPECT_FALSE(Contains(t, "not-the-password")) << t;

    // The login is now right, so the failure that follows comes from the recipient.
    h.user.SetEmailPassword("s3cret");
    action.SetActionValue("not an address");
    // Clears the first attempt's entries, so the check below sees those of the second alone.
    log.Clear();
    EXPECT_FALSE(h.ctrl.DoExecuteActionEmail(&action, job->GetReport()));
    EXPECT_TRUE(log.Contains("Unable to send e-mail notification to - not an address"));
    // Neither attempt may have delivered anything.
    EXPECT_TRUE(smtp.Messages().empty());
}

TEST_F(ActionCtrlTest, StopDuringAMailFailsItAndSkipsTheRest) {
    // A server that says nothing keeps the mail action waiting for as long as the test needs.
    LineTcpServer silent("", true);  // accepts and never greets
    h.UseSmtpServer(silent.Port());
    h.AddAction(KVL_ACTION_EMAIL_TEXT, 1, "admin@example.test");
    h.AddAction(KVL_ACTION_EVENT_LOG_ERROR, 1, "after the mail");
    ReportCapture log;
    ASSERT_TRUE(h.ctrl.StartProcess());
    auto job = ActionCtrlHarness::MakeJob(1);
    ASSERT_TRUE(h.ctrl.ExecuteActions(job.get()));
    // An empty queue tells that the thread has taken the command; the accepted connection tells
    // that it has got as far as the mail. Stopped before both, the test would not hit a running
    // mail.
    ASSERT_TRUE(WaitFor([&] { return h.ctrl.GetQueuedCount() == 0; }));
    ASSERT_TRUE(WaitFor([&] { return silent.Accepted() == 1; }));  // rendered, now waiting for the greeting
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(h.ctrl.StopProcess());
    // The stop has to break off the wait for the greeting and not sit out a mail timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(log.Contains("Unable to connect to the specified SMTP server."));
    // The event-log action behind the mail must not run once the stop has been asked for.
    EXPECT_EQ(syslog.Receive(200), "");
}

TEST_F(ActionCtrlTest, ReportFileDestinations) {
    ScopedTempDir out;
    // This folder is not created, so a path through it can be resolved just by its text and not on
    // the disk.
    std::string missing = out.File("custom");
    struct Case {
        uint32_t type;
        std::string value;
        int compress;
        std::string expected;  // "" : a stamped name in the folder
        std::string folder;
        std::string extension;
    };
    // A folder gets a stamped name, and an empty value means the home folder. A file name keeps
    // its own extension, report.data included, and gets ".gz" when compressed, unless it ends so
    // already in any case: given.GZ stays as it is. "/./" and "custom/.." are folded away.
    const Case cases[] = {
        {KVL_ACTION_REPORT_PDF, out.Path(), 0, "", out.Path(), ".pdf"},
        {KVL_ACTION_REPORT_PDF, out.Path() + "/./", 1, "", out.Path(), ".pdf.gz"},
        {KVL_ACTION_REPORT_CSV, "", 1, "", h.home.Path(), ".csv.gz"},
        {KVL_ACTION_REPORT_HTML, missing + "/../report.html", 0, out.File("report.html"), "", ""},
        {KVL_ACTION_REPORT_XML, out.File("report.data"), 1, out.File("report.data.gz"), "", ""},
        {KVL_ACTION_REPORT_TEXT, out.File("given.GZ"), 1, out.File("given.GZ"), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string path = h.ctrl.BuildReportPath(c.type, c.value, c.compress);
        if (c.expected.empty()) {
            EXPECT_EQ(ZOR_GetDirName(path), c.folder);
            EXPECT_TRUE(IsStampedName(ZOR_GetFileName(path), c.extension)) << path;
        } else {
            EXPECT_EQ(path, c.expected);
        }
    }
    // A type that writes no report file has no path.
    EXPECT_EQ(h.ctrl.BuildReportPath(KVL_ACTION_EMAIL_HTML, out.Path(), 0), "");
}

TEST_F(ActionCtrlTest, ReportFilesAreWrittenInTheActionsFormat) {
    ScopedTempDir out;
    auto job = ActionCtrlHarness::MakeJob(2);
    ZOR_KvlAction action;
    struct Case {
        uint32_t type;
        std::string value;
        int compress;
        std::string marker;
    };
    // The first case asks for HTML in a file called named.txt: the action type decides on the
    // format, not the extension.
    const Case cases[] = {
        {KVL_ACTION_REPORT_HTML, out.File("named.txt"), 0, "</html>"},
        {KVL_ACTION_REPORT_CSV, out.File("named.csv"), 1, "item1"},
        {KVL_ACTION_REPORT_XML, out.File("named.xml"), 1, "<?xml"},
        {KVL_ACTION_REPORT_PDF, out.File("named.pdf"), 1, "%PDF"},
        {KVL_ACTION_REPORT_PDF, out.File("plain.pdf"), 0, "%PDF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        h.user.SetSaveCompressedReports(c.compress);
        action.SetActionType(c.type);
        action.SetActionValue(c.value.c_str());
        ASSERT_TRUE(h.ctrl.DoExecuteActionReportFile(&action, job->GetReport()));
        // Compression adds ".gz" to the given name, so named.csv becomes named.csv.gz.
        std::string path = c.value + (c.compress ? ".gz" : "");
        std::string content = c.compress ? Gunzip(path) : ReadFile(path);
        EXPECT_TRUE(Contains(content, c.marker)) << path;
        // The other form must not be left behind, such as the plain file next to its compressed
        // one.
        EXPECT_FALSE(std::filesystem::exists(c.compress ? c.value : c.value + ".gz"));
    }
}

TEST_F(ActionCtrlTest, StampedNamesNeverOverwriteAndOldReportsArePruned) {
    ScopedTempDir out;
    // Three older reports, and files that are not this product's reports.
    for (int i = 0; i < 3; ++i) {
        std::string old = out.File("Korvell Report 0" + std::to_string(i) + "-Jan-2020 100000.html");
        // The temporary stream is closed at the end of this statement, so no later write changes
        // the times set below.
        std::ofstream(old) << "old";
        // Access and modification time, one second apart from file to file, so the names and the
        // file times agree that 00 is the oldest.
        struct timespec times[2] = {{1600000000 + i, 0}, {1600000000 + i, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
    }
    // One file has the extension but not the report name, the other the name but not the
    // extension. Neither may be pruned or counted.
    std::ofstream(out.File("notes.html")) << "mine";
    std::ofstream(out.File("Korvell Report keep.txt")) << "other format";
    // Three old and two new HTML reports make five, so the two oldest, 00 and 01, have to go and
    // 02 stays.
    h.user.SetMaxReportFile(3);
    auto job = ActionCtrlHarness::MakeJob(1);
    ZOR_KvlAction action;
    action.SetActionType(KVL_ACTION_REPORT_HTML);
    action.SetActionValue(out.Path().c_str());
    // Both within the same second: the second gets a name of its own.
    ASSERT_TRUE(h.ctrl.DoExecuteActionReportFile(&action, job->GetReport()));
    // The handler is called twice for the same folder, so a name built from the stamp alone could
    // replace the first file.
    ASSERT_TRUE(h.ctrl.DoExecuteActionReportFile(&action, job->GetReport()));

    auto files = Entries(out.Path());
    EXPECT_TRUE(std::count(files.begin(), files.end(), "notes.html"));
    EXPECT_TRUE(std::count(files.begin(), files.end(), "Korvell Report keep.txt"));
    EXPECT_TRUE(std::count(files.begin(), files.end(), "Korvell Report 02-Jan-2020 100000.html"));
    EXPECT_FALSE(std::count(files.begin(), files.end(), "Korvell Report 01-Jan-2020 100000.html"));
    EXPECT_FALSE(std::count(files.begin(), files.end(), "Korvell Report 00-Jan-2020 100000.html"));
    // Counts the HTML reports that are not the ones made above. Two of them prove that the second
    // call did not write over the first.
    int fresh = 0;
    for (const std::string& f : files)
        if (f.rfind("Korvell Report ", 0) == 0 && f.find("-Jan-2020 ") == std::string::npos &&
            f.find(".html") != std::string::npos)
            ++fresh;
    EXPECT_EQ(fresh, 2);
    // 02, the two new reports and the two foreign files: 1 + 2 + 2 = 5.
    EXPECT_EQ(files.size(), 5u);
}

// A mail that takes over a second between two report files: both files of the
// job still carry one date and time in their names.
TEST_F(ActionCtrlTest, TheReportFilesOfOneJobCarryOneStamp) {
    ScopedTempDir out;
    // The refusal comes after 1200 ms, so the clock passes into another second between the two
    // reports. Stamps taken for each file on its own would differ.
    LineTcpServer slow("554 no mail service here\r\n", false, 1200);
    h.UseSmtpServer(slow.Port());
    ZOR_KvlActionCmd cmd;
    ASSERT_TRUE(cmd.GetReport()->SetContents(ActionCtrlHarness::MakeJob(1)->GetReport()));
    const std::pair<uint32_t, std::string> actions[] = {{KVL_ACTION_REPORT_HTML, out.Path() + "/"},
                                                        {KVL_ACTION_EMAIL_TEXT, "admin@example.test"},
                                                        {KVL_ACTION_REPORT_CSV, out.Path() + "/"}};
    for (const auto& [type, value] : actions) {
        auto* action = new ZOR_KvlAction();
        action->SetActionType(type);
        action->SetActionValue(value.c_str());
        ASSERT_TRUE(cmd.GetActionList()->AddAction(action));
    }
    // The refused mail makes neither the whole run fail nor the report behind it drop out.
    EXPECT_TRUE(h.ctrl.DoExecuteActions(&cmd));
    EXPECT_EQ(slow.Accepted(), 1);
    std::vector<std::string> stems;
    // Cuts at the first ".", which leaves the name and stamp without the extension that differs
    // between the two files.
    for (const std::string& name : Entries(out.Path())) stems.push_back(name.substr(0, name.find('.')));
    ASSERT_EQ(stems.size(), 2u);
    EXPECT_EQ(stems[0].rfind("Korvell Report ", 0), 0u) << stems[0];
    EXPECT_EQ(stems[0], stems[1]);
}

TEST_F(ActionCtrlTest, AnActionOfAnInvalidTypeIsSkippedAndTheNextOnesRun) {
    ZOR_KvlActionCmd cmd;
    ASSERT_TRUE(cmd.GetReport()->SetContents(ActionCtrlHarness::MakeJob(1)->GetReport()));
    // KVL_ACTION_COUNT is the first value behind the valid types and 99 lies well past it; valid
    // actions stand on both sides of them.
    for (uint32_t type : {KVL_ACTION_EVENT_LOG_ERROR, KVL_ACTION_COUNT, 99u, KVL_ACTION_EVENT_LOG_ERROR}) {
        auto* action = new ZOR_KvlAction();
        action->SetActionType(type);
        action->SetActionValue(("type " + std::to_string(type)).c_str());
        ASSERT_TRUE(cmd.GetActionList()->AddAction(action));
    }
    // The first and last action have the same type and so got the same text; the new one tells
    // them apart in the log.
    cmd.GetActionList()->tail->item->SetActionValue("after");
    ReportCapture log;
    EXPECT_TRUE(h.ctrl.DoExecuteActions(&cmd));
    // The positions in these messages count from 0: the invalid types are the second and third
    // action, so they are reported as 1 and 2.
    EXPECT_TRUE(log.Contains("ZOR_KvlActionCtrl::DoExecuteActions: invalid action type - " +
                             std::to_string(KVL_ACTION_COUNT) + ", action 1 skipped"));
    EXPECT_TRUE(log.Contains("ZOR_KvlActionCtrl::DoExecuteActions: invalid action type - 99, action 2 skipped"));
    EXPECT_TRUE(Contains(syslog.Receive(), "]: Korvell Server: type 2"));
    EXPECT_TRUE(Contains(syslog.Receive(), "]: Korvell Server: after"));
    // No third line: the skipped actions wrote nothing.
    EXPECT_EQ(syslog.Receive(200), "");
}

TEST_F(ActionCtrlTest, LifecycleAndQueue) {
    ReportCapture log;
    auto job = ActionCtrlHarness::MakeJob(1);
    h.AddAction(KVL_ACTION_EVENT_LOG_MESSAGE, 1, "queued");
    // Before the first start a job is refused and not kept for later.
    EXPECT_FALSE(h.ctrl.ExecuteActions(job.get()));
    EXPECT_TRUE(log.Contains("ZOR_KvlActionCtrl::ExecuteActions: action controller is not running"));

    ASSERT_TRUE(h.ctrl.StartProcess());
    EXPECT_FALSE(h.ctrl.StartProcess());
    EXPECT_TRUE(log.Contains("ZOR_KvlActionCtrl::StartProcess: already running"));
    EXPECT_TRUE(h.ctrl.StopProcess());
    // StopProcess ends the thread but leaves the status at running. That is why ExecuteActions
    // below still accepts a job.
    EXPECT_EQ(h.ctrl.GetStatus(), ZOR_STATUS_RUNNING);

    // Queued while the thread is stopped: kept, and run after the next start.
    ASSERT_TRUE(h.ctrl.ExecuteActions(job.get()));
    EXPECT_EQ(h.ctrl.GetQueuedCount(), 1u);
    EXPECT_EQ(syslog.Receive(300), "");
    // StartProcess refuses while the status says running, as the second start above showed, so the
    // status is set back by hand.
    h.ctrl.SetStatus(ZOR_STATUS_STOPPED);
    ASSERT_TRUE(h.ctrl.StartProcess());
    EXPECT_TRUE(Contains(syslog.Receive(), "]: Korvell Server: queued"));
    EXPECT_TRUE(WaitFor([&] { return h.ctrl.GetQueuedCount() == 0; }));
    h.ctrl.StopProcess();

    // No triggered action: nothing is queued.
    h.user.GetActionList()->ClearAll();
    h.AddAction(KVL_ACTION_EVENT_LOG_MESSAGE, 5, "never");
    // Succeeds with nothing to do: one change does not reach the trigger of 5.
    EXPECT_TRUE(h.ctrl.ExecuteActions(job.get()));
    EXPECT_EQ(h.ctrl.GetQueuedCount(), 0u);

    // The queue holds 33 commands; the destructor frees those left.
    h.user.GetActionList()->ClearAll();
    h.AddAction(KVL_ACTION_EVENT_LOG_MESSAGE, 1, "full");
    // The thread is stopped here, so nothing takes commands out and the queue fills exactly to its
    // limit.
    for (uint32_t i = 0; i < ZOR_KvlActionCtrl::kQueueMax; ++i) ASSERT_TRUE(h.ctrl.ExecuteActions(job.get())) << i;
    EXPECT_FALSE(h.ctrl.ExecuteActions(job.get()));
    EXPECT_TRUE(log.Contains("ZOR_KvlActionCtrl::ExecuteActions: command queue overflow"));
    // The refused command leaves the queue as it was.
    EXPECT_EQ(h.ctrl.GetQueuedCount(), ZOR_KvlActionCtrl::kQueueMax);
}

TEST_F(ActionCtrlTest, DatabaseActionNeedsOdbc) {
    auto job = ActionCtrlHarness::MakeJob(1);
    ZOR_KvlAction action;
    action.SetActionType(KVL_ACTION_REPORT_SQL);
    // The id turns up in the message below, which tells the user which action of the list was left
    // out.
    action.SetActionId(7);
    ReportCapture log;
    h.user.SetEnableOdbc(0);
    // The job has a change to store, so the disabled interface is a failure here and not a quiet
    // success.
    EXPECT_FALSE(h.ctrl.DoExecuteActionDatabase(&action, job->GetReport()));
    // The message names the action and where to turn the interface on.
    EXPECT_TRUE(
        log.Contains("Action 7 (REPORT-SQL) is not run: ODBC Interface is disabled. Turn it on in the web "
                     "console's settings (Configure SQL Database)."));
}

}  // namespace
