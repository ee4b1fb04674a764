// The field checks alone: a table of texts per field, each good or refused,
// and a refusal always names the field.
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
#include "checks/ZOR_KvlActionTrigger.h"
#include "checks/ZOR_KvlFieldCheck.h"
#include "data/FieldRefusals.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "product/ZOR_KvlTypes.h"

namespace {

using C = ZOR_KvlFieldCheck;

// One input of a field check and its verdict: good stands for a return of 1, otherwise 0 is
// expected together with a message.
struct TextCase {
    std::string text;
    bool good;
};

void ExpectAll(const char* field, int (*check)(const std::string&, std::string*), const std::vector<TextCase>& cases,
               const char* named) {
    for (const TextCase& c : cases) {
        // A fresh message for each case: text left over from an earlier refusal could otherwise
        // satisfy the search below for a check that refuses without a word.
        std::string message;
        EXPECT_EQ(check(c.text, &message), c.good ? 1 : 0) << field << ": " << c.text;
        if (!c.good) {
            EXPECT_NE(message.find(named), std::string::npos) << message;
        }
    }
}

}  // namespace

// A display name before the angle brackets is good, and so is a domain of one label (a@b), but an
// empty label (a@.test, a@b..test) is not. The text with a line break has to fail because in a
// mail header a line break ends the line, and what follows would be read as a header of its own.
TEST(FieldCheckRulesTest, EmailAddressesAndReportFolders) {
    ExpectAll("e-mail", &C::EmailAddress,
              {{"ops@example.test", true},
               {"Ops Team <ops@example.test>", true},
               {"a@b", true},
               {"not-an-email", false},
               {"a@", false},
               {"@b.test", false},
               {"a b@c.test", false},
               {"a@b@c", false},
               {"a@.test", false},
               {"a@b..test", false},
               {"a@b.test\r\nBcc: x@y", false},
               {"", false}},
              "-mail address");
    // Good folders are absolute paths; reports-out and ./r are relative and fail. Markup and
    // quotes are legal in a folder name and pass, so a page that shows the path must escape it,
    // while a line break at the end is refused.
    ExpectAll("folder", &C::ReportFolder,
              {{"/srv/reports", true},
               {"/tmp/<b>'x'", true},
               {"reports-out", false},
               {"", false},
               {"./r", false},
               {"/srv/r\n", false}},
              "Report folder");
}

TEST(FieldCheckRulesTest, ScheduleTextsAndTheirRanges) {
    uint32_t value = 0;
    std::string message;
    // The int is the expected return value. The number counts and not its length: 0009 is 9 and
    // passes, 10000 is one above the limit. The last text is far more than a uint32_t holds and
    // must be refused, not wrapped into some value in range.
    const std::vector<std::pair<std::string, int>> values = {
        {"1", 1},   {"9999", 1}, {"0009", 1}, {"0", 0}, {"10000", 0},
        {"abc", 0}, {"5x", 0},   {"-1", 0},   {"", 0},  {"99999999999999999999999", 0}};
    for (const auto& [text, good] : values) EXPECT_EQ(C::TimeValueText(text, &value, &message), good) << text;
    EXPECT_EQ(C::TimeValueText("0", &value, &message), 0);
    EXPECT_EQ(message, "Periodic test time value is missing.");
    // Hours take two digits, so 9:30 fails although the time exists; seconds are optional but end
    // at 59 like the minutes.
    for (const char* t : {"00:00", "23:59", "12:00:59"}) EXPECT_EQ(C::TimeOfDay(t, &message), 1) << t;
    for (const char* t : {"24:00", "12:60", "9:30", "25:99", "12:00:60", "12-00", "noon"})
        EXPECT_EQ(C::TimeOfDay(t, &message), 0) << t;
    // 9 is a start value the lookup has to overwrite, so the comparison with KVL_TIME_WEEKS shows
    // that the name was turned into units.
    uint32_t units = 9;
    EXPECT_EQ(C::TimeUnitsName("weeks", &units, &message), 1);
    EXPECT_EQ(units, KVL_TIME_WEEKS);
    EXPECT_EQ(C::TimeUnitsName("MINUTE", &units, &message), 0);
    EXPECT_EQ(message, "Invalid periodic test time units - MINUTE");
    // Weekly needs a day; daily needs a time of day; the others may leave it empty.
    EXPECT_EQ(C::Schedule(KVL_TIME_WEEKS, 1, 0, "10:00", &message), 0);
    EXPECT_EQ(C::Schedule(KVL_TIME_DAYS, 1, 0, "", &message), 0);
    EXPECT_EQ(C::Schedule(KVL_TIME_SECONDS, 2, 0, "", &message), 1);
    EXPECT_EQ(C::Schedule(KVL_TIME_HOURS, 0, 0, "12:00", &message), 0);
    EXPECT_EQ(C::Schedule(5, 1, 0, "12:00", &message), 0);
}

TEST(FieldCheckRulesTest, IdsAreDecimalNumbersOnly) {
    uint32_t id = 7;
    std::string message;
    // The largest ID accepted is 4294967294. 4294967295 would still fit a uint32_t but is refused,
    // and 4294967296 would wrap to 0. The texts " 1" and "-0" are ones strtoul takes, so the check
    // has to be stricter than that function.
    for (const char* t : {"0", "12", "4294967294"}) EXPECT_EQ(C::IdText("action", t, &id, &message), 1) << t;
    for (const char* t : {"two", "1abc", "", " 1", "-0", "4294967295", "4294967296", "0x1"}) {
        EXPECT_EQ(C::IdText("action", t, &id, &message), 0) << t;
        EXPECT_EQ(message, std::string("Invalid action ID - ") + t);
    }
}

TEST(FieldCheckRulesTest, AFolderIsWatchedUnderItsNormalForm) {
    // Repeated slashes, "." parts and the slash at the end go, and the root stays "/". A ".." part
    // stays as it is: resolving it in the text could name another folder if /srv were a link. Dots
    // inside a name, as in a..b or .dd, are plain characters.
    const struct {
        const char* given;
        const char* stored;
    } folders[] = {
        {"/srv/dd", "/srv/dd"},
        {"/srv/dd/", "/srv/dd"},
        {"/srv//dd", "/srv/dd"},
        {"//srv/dd//", "/srv/dd"},
        {"/srv/./dd", "/srv/dd"},
        {"/srv/dd/.", "/srv/dd"},
        {"/", "/"},
        {"//", "/"},
        {"/./", "/"},
        {"/srv/a..b", "/srv/a..b"},
        {"/srv/.dd/", "/srv/.dd"},
        {"/srv/../dd", "/srv/../dd"},
    };
    for (const auto& f : folders) {
        EXPECT_EQ(C::FolderPath(f.given), f.stored) << f.given;
        ZOR_KvlMonitorFim fim;
        // Both spellings are added and both calls succeed, yet one input is left: a duplicate
        // counts as success, and the comparison uses the normal form. Otherwise /srv/dd and
        // /srv/dd/ would be watched twice.
        ASSERT_TRUE(fim.AddDir(f.given));
        ASSERT_TRUE(fim.AddDir(f.stored));
        EXPECT_EQ(fim.GetInputs()->Count(), 1u) << f.given;
    }
    ExpectAll("monitor folder", &C::MonitorFolder,
              {{"/srv/a..b", true}, {"/srv/..dd", true}, {"/srv/../dd", false}, {"/srv/dd/..", false}, {"/..", false}},
              "Invalid directory");
}

// What each front end stores for a typed trigger, and the words it refuses with.
TEST(FieldCheckRulesTest, EachFrontEndReadsATriggerByTheOneRule) {
    using Trigger = ZOR_KvlActionTrigger;
    using F = Trigger::Front;
    const std::string kZeroIsOne = "(1 to 9999; 0 means 1)";
    const std::string kZeroIsZero = "(0 to 9999)";
    struct Case {
        F front;
        std::string text;
        std::optional<uint32_t> shown;
        std::optional<uint32_t> stored;  // none: refused
        std::string words;               // of the refusal
    };
    // For the command port and the menus 0 is stored as 0; for the command line and the web form
    // it becomes 1. The web form has one exception: if the form showed 0 (shown is 0u), a 0 sent
    // back stays 0, so saving an untouched form changes nothing. The command line ignores shown,
    // as its row with 0u gives 1.
    const Case cases[] = {
        {F::kCommandPort, "0", {}, 0u, ""},
        {F::kMenus, "0", {}, 0u, ""},
        {F::kCommandLine, "0", {}, 1u, ""},
        {F::kWebForm, "0", {}, 1u, ""},
        {F::kWebForm, "0", 1u, 1u, ""},
        {F::kWebForm, "0", 0u, 0u, ""},
        {F::kWebForm, "00", 0u, 0u, ""},
        {F::kWebForm, "3", 0u, 3u, ""},
        {F::kCommandLine, "0", 0u, 1u, ""},
        {F::kMenus, "9999", {}, 9999u, ""},
        {F::kWebForm, "9999", {}, 9999u, ""},
        {F::kCommandPort, "10000", {}, {}, kZeroIsZero},
        {F::kMenus, "x", {}, {}, kZeroIsZero},
        {F::kCommandLine, "10000", {}, {}, kZeroIsOne},
        {F::kWebForm, "-1", 0u, {}, kZeroIsOne},
        {F::kWebForm, "", 0u, {}, kZeroIsOne},
        {F::kCommandLine, "1x", {}, {}, kZeroIsOne},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.front)) + " '" + c.text + "'");
        // 12345 lies outside the range, so a Read that returns 1 without storing anything is
        // caught.
        uint32_t trigger = 12345;
        std::string message;
        // c.stored is tested for being present, not for its value: an expected 0 counts as
        // accepted.
        EXPECT_EQ(Trigger::Read(c.front, c.text, &trigger, &message, c.shown), c.stored ? 1 : 0);
        if (c.stored) {
            EXPECT_EQ(trigger, *c.stored);
        } else {
            EXPECT_EQ(message, "Invalid action trigger - " + c.text + " " + c.words);
        }
    }
    // The help's words, and a peer's value.
    EXPECT_EQ(Trigger::Range(F::kCommandLine), "1 to 9999 (0 means 1)");
    EXPECT_EQ(Trigger::Range(F::kMenus), "0 to 9999");
    std::string message;
    EXPECT_EQ(Trigger::Check(0, &message), 1);
    EXPECT_EQ(Trigger::Check(10000, &message), 0);
    EXPECT_EQ(message, "Invalid action trigger - 10000 " + kZeroIsZero);
}

TEST(FieldCheckRulesTest, NamesTriggersAndActionValues) {
    std::string message;
    EXPECT_EQ(C::Name("Monitor", "Web Root", &message), 1);
    EXPECT_EQ(C::Name("Monitor", "<b>&'\"", &message), 1);
    EXPECT_EQ(C::Name("Monitor", std::string(255, 'n'), &message), 1);
    EXPECT_EQ(C::Name("Monitor", std::string(256, 'n'), &message), 0);
    // Limits count bytes, and say so: 255 characters holding one "\u00e9" are 256 bytes.
    EXPECT_EQ(C::Name("Monitor", "\xC3\xA9" + std::string(254, 'n'), &message), 0);
    EXPECT_EQ(message, "Monitor name is longer than 255 bytes.");
    EXPECT_EQ(C::Name("Monitor", "a\tb", &message), 0);
    EXPECT_EQ(C::Name("Monitor", "", &message), 0);
    EXPECT_EQ(message, "Monitor name is missing.");
    uint32_t trigger = 0;
    EXPECT_EQ(C::TriggerText("9999", &trigger, &message), 1);
    EXPECT_EQ(C::TriggerText("10000", &trigger, &message), 0);
    EXPECT_EQ(C::TriggerText("x", &trigger, &message), 0);
    // Whether the value may be empty depends on the action type: the SQL report passes without
    // one, the event log message needs one, and that on a single line.
    EXPECT_EQ(C::Action(KVL_ACTION_REPORT_SQL, 1, "", &message), 1);
    EXPECT_EQ(C::Action(KVL_ACTION_EVENT_LOG_MESSAGE, 1, "one line", &message), 1);
    EXPECT_EQ(C::Action(KVL_ACTION_EVENT_LOG_MESSAGE, 1, "two\nlines", &message), 0);
    EXPECT_EQ(message, "Event log message must not contain control characters.");
    EXPECT_EQ(C::Action(KVL_ACTION_EVENT_LOG_MESSAGE, 1, "", &message), 0);
    EXPECT_EQ(C::Action(KVL_ACTION_COUNT, 1, "x", &message), 0);
    // The path is absolute, which leaves its length: 2 + 4094 = 4096 bytes are too many.
    EXPECT_EQ(C::Action(KVL_ACTION_REPORT_PDF, 1, std::string("/r") + std::string(4094, 'x'), &message), 0);
}

namespace {

// The check a front end asks for the field of a refusal.
int AskCheck(const FieldRefusal& r, std::string* message) {
    ZOR_KvlMonitorFim fim;
    // A good folder comes first, so that the refusal of an exclusion or extension cannot come from
    // a monitor without folders.
    fim.AddDir("/srv/www");
    ZOR_KvlMonitorReg reg;
    switch (r.field) {
    case RefusedField::MonitorFolder: fim.AddDir(r.value.c_str()); return C::FimMonitor(&fim, message);
    case RefusedField::ExcludedFolder: fim.AddExcludeDir(r.value.c_str()); return C::FimMonitor(&fim, message);
    case RefusedField::Extension: fim.AddExtension(r.value.c_str()); return C::FimMonitor(&fim, message);
    case RefusedField::RegistryKeyPath: reg.AddKey(0, r.value.c_str()); return C::RegistryMonitor(&reg, message);
    case RefusedField::ActionValue: return C::Action(r.actionType, 1, r.value, message);
    case RefusedField::PeriodicTestName: return C::Name("Periodic test", r.value, message);
    case RefusedField::TimeOfDay: return C::TimeOfDay(r.value, message);
    case RefusedField::LoginName: return C::LoginName(r.value, message);
    case RefusedField::LoginPassword: return C::LoginPassword(r.value, message);
    case RefusedField::SmtpServer:
    case RefusedField::SmtpUser:
    case RefusedField::SmtpPassword: {
        C::SmtpSettings smtp;
        smtp.enabled = 1;
        smtp.server = r.field == RefusedField::SmtpServer ? r.value : "mail.example.test";
        smtp.login = 1;
        smtp.user = r.field == RefusedField::SmtpUser ? r.value : "korvell";
        smtp.password = r.field == RefusedField::SmtpPassword ? r.value : "pw";
        smtp.sender = "korvell@example.test";
        return C::Smtp(smtp, message);
    }
    case RefusedField::OdbcDataSource: return C::Odbc(1, r.value, message);
    case RefusedField::OdbcUser: return C::OdbcAccount(r.value, "pw", message);
    case RefusedField::OdbcPassword: return C::OdbcAccount("reporter", r.value, message);
    case RefusedField::HttpProxyServer: return C::ProxyServer(r.value, message);
    }
    // Reached by a field without a case above: 1 means accepted, so the test that expects 0 fails
    // and shows the gap.
    return 1;
}

}  // namespace

TEST(FieldCheckRulesTest, TheSharedRefusalsAreTheChecksOwn) {
    for (const FieldRefusal& r : FieldRefusals()) {
        std::string message;
        EXPECT_EQ(AskCheck(r, &message), 0) << r.value;
        // Searched and not compared whole, since a check may put more words around the shared
        // text.
        EXPECT_NE(message.find(r.message), std::string::npos) << r.value << ": " << message;
    }
}
