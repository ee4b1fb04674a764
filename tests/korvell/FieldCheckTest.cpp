// One table of good and bad values per field of periodic jobs and actions,
// each value given through every front end of a real korvelld: the command
// line, the menus at a terminal, the web form and a raw protocol command. A
// refused value names what is wrong and leaves the configuration file
// byte-equal; a good one is stored.
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "browser/WebConsole.h"
#include "browser/WebTestData.h"
#include "http/ZOR_HttpEscape.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"
#include "programs/PtySession.h"

namespace {

// The ESC byte is sent to the menus as a bare key, without a newline: inside a dialog it leads
// back, at the main menu it ends the program.
const char* const kEsc = "\x1b";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One value of a field as each front end takes it; nullptr (or no number):
// that front end has no way to give this value.
struct Row {
    // The argument text for the command line. For the fields that IsText names, it is also the
    // text sent through the protocol.
    const char* cli;
    const char* web;
    const char* menu;
    // Left empty where the value is no number, such as "5x". A row of a numeric field without it
    // is not sent through the protocol at all.
    std::optional<uint32_t> number;  // the protocol's form
    bool good;
    const char* message;      // a part of every front end's refusal
    // Null means that the menus are held to message like the other front ends.
    const char* menuMessage;  // the menu's own, where its picker refuses first or its words differ
};

// The name is more than a label: ByCli, ByWeb, ByProtocol and ByMenu each compare it to choose
// what to send. A new field needs its branch in all four; without one ByCli runs the client with
// no arguments and ByProtocol treats the value as a report folder.
struct Field {
    const char* name;
    std::vector<Row> rows;
};

// One byte over the limit of 255. It has to stay a named object defined above kFields, because the
// rows keep only the pointer from c_str() and objects of one source file are initialized in their
// order of definition.
const std::string kLongName(256, 'n');
// The first action code past the table, and its menu key (keys start at 1).
const std::string kBadActionCode = std::to_string(KVL_ACTION_COUNT);
const std::string kBadActionKey = std::to_string(KVL_ACTION_COUNT + 1);

// The fields that the protocol carries as text.
bool IsText(const std::string& field) {
    // The test sends rows of these fields through the protocol even though their number is empty.
    return field == "name" || field == "time of day" || field == "e-mail address" || field == "report folder";
}

// One row is one value, but its spelling differs by front end. The good action type is
// "event-log-warning" on the command line, code 3 in the web form and the protocol, and key 4 in
// the menus, whose keys start at 1. The good weekday is 3 everywhere but in the menus, where it is
// key 2. Rows run from top to bottom on one server, so each good value stays stored while the rows
// after it run.
const std::vector<Field> kFields = {
    {"name",
     {{"Nightly Files", "Nightly Files", "Nightly Files", {}, true, "", nullptr},
      {"Tab\there", "Tab\there", nullptr, {}, false, "name must not contain control characters.", nullptr},
      {kLongName.c_str(), kLongName.c_str(), kLongName.c_str(), {}, false, "longer than 255 bytes", nullptr}}},
    {"time unit",
     {{"minutes", "1", "1", 1u, true, "", nullptr},
      {"MINUTE", "MINUTE", nullptr, {}, false, "Invalid periodic test time units - MINUTE", nullptr},
      {"7", "7", "5", 7u, false, "Invalid periodic test time units - 7", "Invalid time units."}}},
    {"time value",
     {{"15", "15", "15", 15u, true, "", nullptr},
      {"0", "0", "0", 0u, false, "Periodic test time value is missing.", nullptr},
      {"abc", "abc", "abc", {}, false, "Periodic test time value is missing.", nullptr},
      {"5x", "5x", "5x", {}, false, "Invalid periodic test time value - 5x", nullptr},
      {"10000", "10000", "10000", 10000u, false, "Periodic test time value is out of range (1 to 9999).", nullptr}}},
    {"time of day",
     {{"02:30", "02:30", "02:30", {}, true, "", nullptr},
      {"25:99", "25:99", "25:99", {}, false, "Invalid time of the day (HH:MM) - 25:99", nullptr},
      {"99:99", "99:99", "99:99", {}, false, "Invalid time of the day (HH:MM) - 99:99", nullptr},
      {"9:30", "9:30", "9:30", {}, false, "Invalid time of the day (HH:MM) - 9:30", nullptr}}},
    {"weekday",
     {{"3", "3", "2", 3u, true, "", nullptr},
      {"8", "8", "7", 8u, false, "Invalid day of the week - 8", "Invalid day of week."},
      {"0", "0", nullptr, {}, false, "Invalid day of the week - 0", nullptr}}},
    {"action type",
     {{"event-log-warning", "3", "4", 3u, true, "", nullptr},
      {"pdf", "x3", "abc", {}, false, "Invalid action type", "The number is invalid - abc"},
      {"event-log", kBadActionCode.c_str(), kBadActionKey.c_str(), KVL_ACTION_COUNT, false, "Invalid action type",
       "Invalid action type."}}},
    {"trigger",
     {{"25", "25", "25", 25u, true, "", nullptr},
      // The menus take 0 as it is; the command line and the web form read it as 1.
      {"x",
       "x",
       "x",
       {},
       false,
       "Invalid action trigger - x (1 to 9999; 0 means 1)",
       "Invalid action trigger - x (0 to 9999)"},
      {"12345", "12345", "12345", 12345u, false, "Invalid action trigger - 12345 (1 to 9999; 0 means 1)",
       "Invalid action trigger - 12345 (0 to 9999)"}}},
    {"e-mail address",
     {{"ops@example.test", "ops@example.test", "ops@example.test", {}, true, "", nullptr},
      {"not-an-email", "not-an-email", "not-an-email", {}, false, "Invalid e-mail address - not-an-email", nullptr},
      {"a@", "a@", "a@", {}, false, "Invalid e-mail address - a@", nullptr},
      // One address per field, checked whole; a display name before it is taken.
      {"Ops Team <ops@example.test>",
       "Ops Team <ops@example.test>",
       "Ops Team <ops@example.test>",
       {},
       true,
       "",
       nullptr},
      {"victim@other.org, <a2@example.org>",
       "victim@other.org, <a2@example.org>",
       "victim@other.org, <a2@example.org>",
       {},
       false,
       "Invalid e-mail address - victim@other.org, <a2@example.org>",
       nullptr},
      {"q\"x@example.org",
       "q\"x@example.org",
       "q\"x@example.org",
       {},
       false,
       "Invalid e-mail address - q\"x@example.org",
       nullptr}}},
    {"report folder",
     {{"/srv/reports", "/srv/reports", "/srv/reports", {}, true, "", nullptr},
      {"reports-out",
       "reports-out",
       "reports-out",
       {},
       false,
       "Report folder must be an absolute path - reports-out",
       nullptr}}},
};

// Each front end has a method that puts one value into an otherwise valid request, so that a
// refusal can come only from the field under test. Apart from new job names, the requests change
// the job "Base" and action 0, which SetUp creates.
class FieldCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Prepared());
        ASSERT_TRUE(m_client.Prepare());
        ASSERT_TRUE(m_server.Start()) << m_server.NewLog();
        m_protocol = m_server.Connect();
        ASSERT_TRUE(m_protocol);
        ZOR_KvlMonitorFim monitor;
        monitor.SetName("Tree");
        ASSERT_TRUE(monitor.AddDir(m_server.File("root").c_str()));
        // Only an output parameter for the calls below. The tests address the job by its name and
        // the action as 0.
        uint32_t id = 0;
        ASSERT_TRUE(m_protocol->AddMonitor("Tree", &monitor, &id));
        ASSERT_TRUE(m_protocol->AddPeriodicJob("Base", &id));
        // Gives the job a complete valid schedule, since the command line later changes its units
        // or its value alone.
        ASSERT_TRUE(m_protocol->SetupPeriodicJob("Base", KVL_TIME_DAYS, 1, 0, "10:00"));
        ASSERT_TRUE(m_protocol->AddAction(KVL_ACTION_EVENT_LOG_ERROR, 1, "changes", &id));
        // The login has to succeed here, because Post sends its requests with the session of this
        // same console. A result of any other length than 32 ends the setup.
        ASSERT_EQ(m_web.Login().size(), 32u);
    }

    // The value through the command line; its output.
    std::string ByCli(const std::string& field, const std::string& v, int* exitCode) {
        // Exactly one of the conditions below matches a field of kFields.
        std::vector<std::string> args;
        if (field == "name") args = {"-add_periodic_job", v};
        if (field == "time unit") args = {"-setup_periodic_job", "Base", "-time_units", v};
        if (field == "time value") args = {"-setup_periodic_job", "Base", "-time_value", v};
        // The units go along with the time of day, because the rows before may have left the job
        // in minutes, where no time of day is asked for.
        if (field == "time of day") args = {"-setup_periodic_job", "Base", "-time_units", "days", "-time_of_day", v};
        if (field == "weekday")
            args = {"-setup_periodic_job", "Base", "-time_units", "weeks", "-time_of_day", "10:00", "-day_of_week", v};
        // The action number comes first, then a complete set of type and value, so these cases do
        // not lean on the type that an earlier row left in action 0.
        if (field == "action type") args = {"-setup_action", "0", "-type", v, "-value", "changes"};
        if (field == "trigger") args = {"-setup_action", "0", "-type", "event-log-error", "-trigger", v, "-value", "x"};
        if (field == "e-mail address") args = {"-setup_action", "0", "-type", "email-text", "-value", v};
        if (field == "report folder") args = {"-setup_action", "0", "-type", "report-csv", "-value", v};
        KorvellCliResult result = m_client.Run(args);
        *exitCode = result.exitCode;
        return result.output;
    }

    // The value through the web form; the answer page.
    std::string ByWeb(const std::string& field, const std::string& v) {
        // Only the tested value passes through FormText. The fixed values are written in their
        // encoded form already, such as 10%3A00 for 10:00.
        const std::string t = FormText(v);
        if (field == "name")
            return Post("/add_ptest", "ptest_name=" + t + "&ptest_tvalue=1&ptest_tunits=2&ptest_monitors=0");
        // Every field that is not under test gets a valid default. Unit 3 is days; a weekday needs
        // unit 4, weeks. For the weekday row "8" the body thus holds units 4, value 1, day 10%3A00
        // and weekday 8, and only the weekday can be refused.
        std::string units = field == "time unit" ? t : field == "weekday" ? "4" : "3";
        std::string value = field == "time value" ? t : "1";
        std::string day = field == "time of day" ? t : "10%3A00";
        std::string weekday = field == "weekday" ? t : "2";
        if (field == "time unit" || field == "time value" || field == "time of day" || field == "weekday")
            return Post("/setup_ptest?tid=0", "ptest_name=Base&ptest_tvalue=" + value + "&ptest_tunits=" + units +
                                                  "&ptest_tday=" + day + "&ptest_wdays=" + weekday +
                                                  "&ptest_monitors=0");
        std::string type = field == "action type"      ? t
                           : field == "e-mail address" ? "1"
                           : field == "report folder"  ? "7"
                                                       : "2";
        // The value has to suit the type chosen above: an address for type 1, a folder for type 7,
        // and plain text for the others.
        std::string actionValue = field == "e-mail address" || field == "report folder" ? t : "changes";
        std::string trigger = field == "trigger" ? t : "1";
        return Post("/setup_action?aid=0",
                    "aenable=1&action_type=" + type + "&action_value=" + actionValue + "&action_trigger=" + trigger);
    }

    // The value through a raw protocol command: its result.
    int ByProtocol(const std::string& field, const char* text, std::optional<uint32_t> number) {
        std::string v = text ? text : "";
        // For a new job n is not an input: AddPeriodicJob takes its address as the place for the
        // id.
        uint32_t n = number.value_or(0);
        if (field == "name") return m_protocol->AddPeriodicJob(v.c_str(), &n);
        if (field == "time unit") return m_protocol->SetupPeriodicJob("Base", n, 1, 0, "10:00");
        if (field == "time value") return m_protocol->SetupPeriodicJob("Base", KVL_TIME_DAYS, n, 0, "10:00");
        if (field == "time of day") return m_protocol->SetupPeriodicJob("Base", KVL_TIME_DAYS, 1, 0, v.c_str());
        if (field == "weekday") return m_protocol->SetupPeriodicJob("Base", KVL_TIME_WEEKS, 1, n, "10:00");
        if (field == "action type") return m_protocol->SetupAction(0, n, 1, "changes");
        if (field == "trigger") return m_protocol->SetupAction(0, KVL_ACTION_EVENT_LOG_ERROR, n, "changes");
        if (field == "e-mail address") return m_protocol->SetupAction(0, KVL_ACTION_EMAIL_TEXT, 1, v.c_str());
        // Reached by the report folder, the one field without a condition of its own.
        return m_protocol->SetupAction(0, KVL_ACTION_REPORT_CSV, 1, v.c_str());
    }

    // The value typed into the menus at a terminal; the output of the dialog.
    // The first step whose prompt does not come sets lost: the menus are then
    // in no known place, and no later step waits for them.
    std::string ByMenu(PtySession* pty, const std::string& field, const std::string& v, bool good, bool* lost) {
        // Types the keys, then waits for the text that shows the next prompt. Once a wait has
        // failed, the steps that follow do nothing, so one lost dialog gives one failure and not a
        // chain of timeouts.
        auto step = [&](const std::string& keys, const std::string& wait) {
            if (*lost) return;
            *lost = !pty->Type(keys) || !pty->Expect(wait);
            if (*lost) ADD_FAILURE() << "the menus lost at " << field << " " << v << "\n" << pty->Output();
        };
        // The session is shared by all rows and its output keeps growing. Only the part from here
        // on belongs to this value; otherwise a message of an earlier row could satisfy the check.
        size_t from = pty->Output().size();
        bool actions = field == "action type" || field == "trigger" || field == "e-mail address" ||
                       field == "report folder";
        step(actions ? "4" : "3", "ESC - Back\n\n-> ");
        if (field == "name") {
            step("2", "unique test name:\n\n-> ");
            // A good name leads on to the choice of time units, a refused one ends at a plain
            // prompt. Typed text needs a newline, while the keys for units and weekdays are sent
            // without one.
            step(v + "\n", good ? "ESC - Cancel\n\n-> " : "-> ");
            if (good) {
                step("2", "time value:\n\n-> ");
                step("24\n", "periodic test added.\n\n-> ");
            }
        } else if (!actions) {
            step("3", "periodic test to setup:\n\n-> ");
            std::string units = field == "time unit" ? v : field == "weekday" ? "4" : "3";
            step("Base\n", "ESC - Cancel\n\n-> ");
            // Key 5 is refused by the unit picker itself, so the prompt for the time value never
            // comes. The other bad unit, "MINUTE", has no menu form and does not get here.
            step(units, field == "time unit" && !good && units == "5" ? "-> " : "time value:\n\n-> ");
            if (field != "time unit" || good || units != "5") {
                std::string value = field == "time value" ? v : "1";
                // Only days and weeks lead to a question for the time of day. The good unit row,
                // key 1 for minutes, ends after the time value.
                bool asksDay = units == "3" || units == "4";
                // A refused time value ends the dialog even with days chosen, so waiting for the
                // time of day would lose the menus.
                if (!asksDay || (field == "time value" && !good)) {
                    step(value + "\n", "-> ");
                } else {
                    step(value + "\n", "time of day:\n\n-> ");
                    std::string day = field == "time of day" ? v : "10:00";
                    // Weeks ask for a weekday after the time of day. The good weekday row types 3,
                    // 3, Base, 4, 1, 10:00 and at last 2, which is the tested value.
                    if (units == "4" && (field != "time of day" || good)) {
                        step(day + "\n", "ESC - Cancel\n\n-> ");
                        step(v, "-> ");
                    } else {
                        step(day + "\n", "-> ");
                    }
                }
            }
        } else {
            step("3", "action to setup:\n\n-> ");
            // The list of action types ends at the first prompt after it.
            step("0\n", "[" + std::to_string(KVL_ACTION_COUNT) + "]");
            // Types nothing and only waits for the prompt that follows the list.
            step("", "\n\n-> ");
            // These are menu keys, one higher than the action codes: key 2 is the code 1 that the
            // web form sends for an e-mail address, and key 3 is its code 2.
            std::string type = field == "action type"      ? v
                               : field == "e-mail address" ? "2"
                               : field == "report folder"  ? "7"
                                                           : "3";
            if (field == "action type" && !good) {
                step(type + "\n", "-> ");
            } else {
                step(type + "\n", "trigger the action:\n\n-> ");
                std::string trigger = field == "trigger" ? v : "1";
                if (field == "trigger" && !good) {
                    step(trigger + "\n", "-> ");
                } else {
                    // Waits only for a colon before the prompt, since this one step serves
                    // addresses, folders and plain text alike.
                    step(trigger + "\n", ":\n\n-> ");
                    std::string value = field == "e-mail address" || field == "report folder" ? v : "changes";
                    step(value + "\n", "-> ");
                }
            }
        }
        // The last wait may have been for a bare arrow, so whatever still arrives after it is read
        // before the output is cut out.
        pty->Drain(100);
        std::string output = pty->Output().substr(from);
        // Returns to the main menu, where the next call expects to start. The output was copied
        // before this, so it holds nothing of the main menu.
        step(kEsc, "ESC - Exit\n\n-> ");
        return output;
    }

    std::string Post(const std::string& path, const std::string& body) { return m_web.PostWithSid(path, body).Body(); }

    // The order of the members matters: the client sandbox and the web console are built from the
    // server, so it has to be declared first. Being destroyed last, it also outlives everything
    // connected to it.
    KorvelldProcess m_server;
    KorvellClientSandbox m_client{&m_server};
    std::unique_ptr<ZOR_KorvellInterface> m_protocol;
    WebConsole m_web{m_server.WebPort()};
};

}  // namespace

TEST_F(FieldCheckTest, EveryFieldIsCheckedAlikeByEveryFrontEnd) {
    // One terminal session serves every row, which is why each menu dialog has to end at the main
    // menu again.
    PtySession pty;
    ASSERT_TRUE(
        pty.Start(m_client.Program(), {"-port", std::to_string(m_server.ControlPort())}, m_client.Environment()));
    ASSERT_TRUE(pty.Expect("ESC - Exit\n\n-> "));
    // Counts the uses of a good name. "Nightly Files" is given as "Nightly Files 1" on the command
    // line, 2 in the web form, 3 through the protocol and 4 in the menus, so no front end is
    // refused for a name that another has just added.
    int round = 0;
    bool menuLost = false;
    for (const Field& field : kFields) {
        for (const Row& row : field.rows) {
            SCOPED_TRACE(std::string(field.name) + ": " + (row.cli ? row.cli : row.web ? row.web : ""));
            // Good names are new names for each front end.
            auto value = [&](const char* v) {
                return std::string(v) +
                       (row.good && std::string(field.name) == "name" ? " " + std::to_string(++round) : "");
            };
            // Compares the file with a copy taken right before the same attempt, so a change is
            // blamed on the front end that made it. Good rows are exempt, as they are meant to be
            // stored.
            auto unchanged = [&](const std::string& before, const char* how) {
                if (!row.good) {
                    EXPECT_EQ(UserConfigBytes(m_server), before) << how << " changed the file";
                }
            };
            if (row.cli) {
                std::string before = UserConfigBytes(m_server);
                // A value that is neither result, so a run that sets no exit code cannot pass for
                // a success or a refusal.
                int exitCode = -1;
                std::string output = ByCli(field.name, value(row.cli), &exitCode);
                EXPECT_EQ(exitCode, row.good ? 0 : 1) << output;
                if (!row.good) {
                    EXPECT_TRUE(Contains(output, row.message)) << output;
                }
                unchanged(before, "the command line");
            }
            if (row.web) {
                std::string before = UserConfigBytes(m_server);
                std::string answer = ByWeb(field.name, value(row.web));
                // A page that sends the browser on by script is the mark of an accepted form; a
                // refusal must come without it.
                EXPECT_EQ(Contains(answer, "window.location"), row.good) << answer;
                if (!row.good) {
                    // The page writes the refused value as HTML text.
                    EXPECT_TRUE(Contains(answer, ZOR_HttpEscape::Html(row.message))) << answer;
                }
                unchanged(before, "the web form");
            }
            // Sends rows that have a number, and text fields by their command line form. The time
            // value "5x" has neither and is skipped. For numeric fields the text is passed too,
            // but ByProtocol does not use it.
            if (row.number || (row.cli && IsText(field.name))) {
                std::string before = UserConfigBytes(m_server);
                std::string text = value(row.cli ? row.cli : "");
                // The protocol is judged by its result alone, 1 for taken and 0 for refused; no
                // message is compared.
                EXPECT_EQ(ByProtocol(field.name, text.c_str(), row.number), row.good ? 1 : 0);
                unchanged(before, "the protocol");
            }
            // After the menus are lost, the remaining rows still run through the other three front
            // ends.
            if (row.menu && !menuLost) {
                std::string before = UserConfigBytes(m_server);
                std::string output = ByMenu(&pty, field.name, value(row.menu), row.good, &menuLost);
                // The step that lost the menus has already recorded the failure, and the output of
                // a broken dialog proves nothing about the value.
                if (menuLost) continue;
                const char* message = row.menuMessage ? row.menuMessage : row.message;
                if (row.good) {
                    // A new job is answered with "added.", a changed job or action with
                    // "updated.".
                    EXPECT_TRUE(Contains(output, "added.") || Contains(output, "updated.")) << output;
                } else {
                    EXPECT_TRUE(Contains(output, message)) << output;
                }
                unchanged(before, "the menus");
            }
        }
    }
    // With the menus in an unknown place, an ESC need not end the program, so its exit is not
    // waited for.
    if (menuLost) return;
    ASSERT_TRUE(pty.Type(kEsc));
    EXPECT_EQ(pty.WaitExit(), 0) << pty.Output();
}
