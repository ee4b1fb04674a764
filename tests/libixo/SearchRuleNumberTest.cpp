// Size, date and file-age rules: tables of cases over the facts in the task.
#include <gtest/gtest.h>
#include <string>
#include "RuleTestKit.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_DateTime.h"
#include "harnesses/ReportCapture.h"
#include "rules/ZOR_SearchRuleDate.h"
#include "rules/ZOR_SearchRuleSize.h"
#include "rules/ZOR_SearchRuleTime.h"

namespace {

// Checks the size, date and age rules against numbers placed directly in a ZOR_FileTask, so no
// real file is needed. At builds a date, at noon unless told otherwise, and Dated puts it into a
// task; FixedToday holds the current day still, because ages are counted from it. Rules come from
// XML, or from MakeRule when a value has to be one the import would refuse. RunRule then answers 1
// for a match, 2 for none and 0 when the rule itself cannot be evaluated.
tagZOR_DATE_TIME At(int year, int month, int day, int hour = 12) {
    tagZOR_DATE_TIME dt{};
    dt.date.year = int16_t(year);
    dt.date.month = int16_t(month);
    dt.date.day = int16_t(day);
    dt.time.hour = int16_t(hour);
    return dt;
}

// The clock stands still at noon of a chosen day while the object lives.
class FixedToday {
public:
    // The day is kept in a static member and the clock is global, so two of these objects must not
    // be alive at once: the later one would move the day for both.
    FixedToday(int year, int month, int day) {
        tagZOR_DATE_TIME dt = At(year, month, day);
        s_now = ZOR_DateTimeToTime(&dt);
        ZOR_SetClock([](void*) { return s_now; }, nullptr);
    }
    // Running this in the destructor clears the clock even when an ASSERT leaves the test early,
    // so the chosen day does not reach the tests that follow.
    ~FixedToday() { ZOR_SetClock(nullptr, nullptr); }

private:
    // Static because the clock function is a lambda without captures and can reach no member of an
    // object.
    static inline time_t s_now = 0;
};

// The three file dates get the same value, so one column of a table serves the mdate, cdate and
// adate rules alike.
ZOR_FileTask Dated(const tagZOR_DATE_TIME& dt) {
    ZOR_FileTask task(1);
    task.SetFileDate(&dt, &dt, &dt);
    return task;
}

}  // namespace

TEST(SearchRuleSize, ComparesInTheRulesUnits) {
    struct Case {
        const char* xml;
        // 64 bits wide because 4ull << 30 is 4294967296, one more than 32 bits can hold.
        uint64_t size;
        uint32_t expected;
    } cases[] = {
        {"<size op='LT'>KBytes(2)</size>", 2047, 1},
        {"<size op='LT'>KBytes(2)</size>", 2048, 2},
        {"<size>KBytes(1)</size>", 1024, 1},
        {"<size>KBytes(1)</size>", 1025, 2},
        {"<size op='IN'>MBytes(1...2)</size>", 1u << 20, 1},
        {"<size op='IN'>MBytes(1...2)</size>", 2u << 20, 1},
        {"<size op='IN'>MBytes(1...2)</size>", (2u << 20) + 1, 2},
        {"<size op='NI'>MBytes(1...2)</size>", (2u << 20) + 1, 1},
        {"<size op='GT'>kbytes(1)</size>", 1536, 1},
        {"<size op='GE'>GBytes(4)</size>", 4ull << 30, 1},
        {"<size op='LE'>Bytes(0)</size>", 0, 1},
        {"<size op='NE'>Bytes(10)</size>", 10, 2},
    };
    // The comparison must not round to whole units: 2047 bytes are less than KBytes(2), 1025 bytes
    // are not equal to KBytes(1), and 1536 bytes, 1.5 KB, are greater than KBytes(1). Ranges
    // include both ends, so exactly 2097152 bytes are within MBytes(1...2) and one byte more is
    // outside.
    for (const Case& c : cases) {
        ImportedRule imported = RuleFromXml(c.xml);
        ASSERT_TRUE(imported) << c.xml;
        ZOR_FileTask task = NamedTask("/f", c.size);
        EXPECT_EQ(RunRule(imported.rule, &task), c.expected) << c.xml << " on " << c.size;
    }
}

TEST(SearchRuleSize, Failures) {
    ReportCapture reports;
    EXPECT_FALSE(RuleFromXml("<size>TBytes(1)</size>"));
    EXPECT_TRUE(reports.Contains("Invalid size units - TBYTES"));
    // IN needs two numbers in the form low...high; a single one is a syntax error and not a range
    // of one value.
    EXPECT_FALSE(RuleFromXml("<size op='IN'>Bytes(1)</size>"));
    EXPECT_TRUE(reports.Contains("Rule SIZE: syntax error in the rule value."));
    EXPECT_FALSE(RuleFromXml("<size>Bytes(-1)</size>"));
    EXPECT_FALSE(RuleFromXml("<size op='BW'>Bytes(1)</size>"));

    // Made without the import, which would refuse these values, so that the evaluation itself
    // meets them. It must return 0, which a caller can tell from the 2 of a plain mismatch.
    auto rule = MakeRule<ZOR_SearchRuleSize>("SIZE");
    ZOR_FileTask task = NamedTask("/f", 1);
    rule->SetUnits(7);
    EXPECT_EQ(RunRule(rule.get(), &task), 0u);
    EXPECT_TRUE(reports.Contains("invalid size units - 7"));
    // The units are put back first, so that this run is not stopped by the 7 from above and the
    // operator is what fails.
    rule->SetUnits(0);
    rule->SetOperator(12);
    EXPECT_EQ(RunRule(rule.get(), &task), 0u);
    EXPECT_TRUE(reports.Contains("Unsupported size operator - 12"));
}

// The hour of the file must not count. 23:00 on 5 April is not later than 2013-04-05, while
// midnight on 6 April is. The last day of an IN range belongs to it.
TEST(SearchRuleDate, ComparesDaysOnly) {
    struct Case {
        const char* xml;
        tagZOR_DATE_TIME file;
        uint32_t expected;
    } cases[] = {
        {"<mdate op='GT'>2013-04-05</mdate>", At(2013, 4, 5, 23), 2},
        {"<mdate op='GT'>2013-04-05</mdate>", At(2013, 4, 6, 0), 1},
        {"<mdate op='EQ'>2013-04-05</mdate>", At(2013, 4, 5, 0), 1},
        {"<mdate op='LE'>2013-04-05</mdate>", At(2013, 4, 5), 1},
        {"<mdate op='LT'>2013-04-05</mdate>", At(2013, 4, 5), 2},
        {"<cdate op='IN'>2013-01-01...2013-12-31</cdate>", At(2013, 12, 31), 1},
        {"<cdate op='NI'>2013-01-01...2013-12-31</cdate>", At(2014, 1, 1), 1},
        {"<adate op='NE'>2013-01-01</adate>", At(2013, 1, 1), 2},
        {"<adate>2013-01-01</adate>", At(2013, 1, 1), 1},
    };
    for (const Case& c : cases) {
        ImportedRule imported = RuleFromXml(c.xml);
        ASSERT_TRUE(imported) << c.xml;
        ZOR_FileTask task = Dated(c.file);
        EXPECT_EQ(RunRule(imported.rule, &task), c.expected) << c.xml;
    }
}

TEST(SearchRuleDate, TextsAndBadDates) {
    ReportCapture reports;
    ImportedRule in = RuleFromXml("<mdate op='IN'>2013-01-01...2013-12-31</mdate>");
    ASSERT_TRUE(in);
    auto* rule = static_cast<ZOR_SearchRuleDate*>(in.rule);
    EXPECT_STREQ(rule->GetDateText2(), "2013-12-31");
    // EQ takes one date. A range is still accepted, but the second date is dropped and its text
    // stays empty.
    ImportedRule eq = RuleFromXml("<cdate op='EQ'>2013-01-01...2013-12-31</cdate>");
    ASSERT_TRUE(eq);
    EXPECT_STREQ(static_cast<ZOR_SearchRuleDate*>(eq.rule)->GetDateText1(), "2013-01-01");
    EXPECT_STREQ(static_cast<ZOR_SearchRuleDate*>(eq.rule)->GetDateText2(), "");

    // Month and day need two digits, the month cannot be 00, letters are refused and nothing may
    // follow the day.
    for (const char* bad : {"2013-4-5", "2013-00-10", "abcd-01-01", "2013-01-01-01"}) {
        // Cleared on each pass so that a message from an earlier date cannot satisfy the check.
        reports.Clear();
        EXPECT_FALSE(RuleFromXml(std::string("<mdate>") + bad + "</mdate>")) << bad;
        EXPECT_TRUE(reports.Contains(std::string("Invalid reference date string - ") + bad)) << bad;
    }
    EXPECT_FALSE(RuleFromXml("<mdate op='IN'>2013-01-01</mdate>"));
    EXPECT_TRUE(reports.Contains("Rule MDATE: syntax error in the rule value."));
    EXPECT_FALSE(RuleFromXml("<mdate op='BW'>2013-01-01</mdate>"));

    ZOR_ConfigObj obj("Rule");
    // The stored form is held to the same date format as the XML, so Deserialize refuses a month
    // of one digit too.
    obj.AddField("Time1", "2013-4-5");
    auto fromObj = MakeRule<ZOR_SearchRuleDate>("MDATE");
    EXPECT_EQ(fromObj->Deserialize(&obj), 0);
}

TEST(SearchRuleTime, CountsTheAgeWithThirtyDayMonths) {
    // Ages count a month as 30 days, whatever its length. From 1 February back to 1 January is
    // (2-1)*30 + (1-1) = 30, exactly one month, so GE matches and GT does not, although January
    // has 31 days. The object has to live until the last RunRule below.
    FixedToday today(2024, 2, 1);
    struct Case {
        const char* xml;
        tagZOR_DATE_TIME file;
        uint32_t expected;
    } cases[] = {
        {"<mtime op='GT'>Months(1)</mtime>", At(2023, 12, 18), 1},  // 45 days
        {"<mtime op='GT'>Months(1)</mtime>", At(2024, 1, 1), 2},    // 30 days: exactly 1.0
        {"<mtime op='GE'>Months(1)</mtime>", At(2024, 1, 1), 1},
        {"<mtime>TODAY</mtime>", At(2024, 1, 31), 1},  // (2-1)*30 + (1-31) = 0
        {"<mtime>TODAY</mtime>", At(2024, 2, 2), 2},   // tomorrow
        {"<mtime>WEEK</mtime>", At(2024, 2, 2), 1},
        {"<mtime>MONTH</mtime>", At(2023, 12, 18), 2},
        {"<mtime>YEAR</mtime>", At(2023, 12, 18), 1},
        {"<ctime op='IN'>Days(3...5)</ctime>", At(2024, 1, 27), 1},  // 5 days
        {"<ctime op='NI'>Days(3...5)</ctime>", At(2024, 1, 27), 2},
        {"<atime op='LT'>Weeks(1)</atime>", At(2024, 1, 26), 1},  // 6 days
        {"<atime op='EQ'>Years(1)</atime>", At(2023, 2, 1), 1},
    };
    for (const Case& c : cases) {
        ImportedRule imported = RuleFromXml(c.xml);
        ASSERT_TRUE(imported) << c.xml;
        ZOR_FileTask task = Dated(c.file);
        EXPECT_EQ(RunRule(imported.rule, &task), c.expected) << c.xml;
    }
    // FUTURE is set by hand because it has no operator text in XML. It matches a file dated after
    // the fixed day.
    auto future = MakeRule<ZOR_SearchRuleTime>("MTIME");
    future->SetOperator(ZOR_OP_FUTURE);
    ZOR_FileTask tomorrow = Dated(At(2024, 2, 2));
    EXPECT_EQ(RunRule(future.get(), &tomorrow), 1u);
    ZOR_FileTask yesterday = Dated(At(2024, 1, 31, 0));
    EXPECT_EQ(RunRule(future.get(), &yesterday), 2u);
}

TEST(SearchRuleTime, TextsAndFailures) {
    ReportCapture reports;
    // The word alone selects the operator; no op attribute is given.
    ImportedRule today = RuleFromXml("<mtime>TODAY</mtime>");
    ASSERT_TRUE(today);
    EXPECT_EQ(static_cast<ZOR_SearchRuleTime*>(today.rule)->GetOperator(), ZOR_OP_TODAY);

    auto future = MakeRule<ZOR_SearchRuleTime>("MTIME");
    future->SetOperator(ZOR_OP_FUTURE);
    std::string line = ExportedText(future.get());
    EXPECT_EQ(line, "<mtime op=''>Days(0)</mtime>\r\n");
    // The exported line cannot be read back, since its op is empty. The last two characters, the
    // line end, are cut off so that they play no part in the refusal.
    EXPECT_FALSE(RuleFromXml(line.substr(0, line.size() - 2)));
    // Words such as TODAY need capitals, whereas unit names are upper-cased before they are looked
    // up, as the HOURS in the message shows.
    EXPECT_FALSE(RuleFromXml("<mtime>today</mtime>"));
    EXPECT_FALSE(RuleFromXml("<mtime op='GT'>Hours(3)</mtime>"));
    EXPECT_TRUE(reports.Contains("invalid time units - HOURS"));

    auto rule = MakeRule<ZOR_SearchRuleTime>("CTIME");
    ZOR_FileTask task = Dated(At(2020, 1, 1));
    rule->SetUnits(9);
    EXPECT_EQ(RunRule(rule.get(), &task), 0u);
    rule->SetUnits(0);
    rule->SetOperator(19);
    EXPECT_EQ(RunRule(rule.get(), &task), 0u);
    EXPECT_TRUE(reports.Contains("Unsupported time operator - 19"));
}

// Each kind reports which facts it needs in the task, one bit per fact. Date and age rules on the
// same file date share a bit, as ADATE and ATIME do with 0x4. Kinds that use none of these facts
// must leave the flags at 0.
TEST(SearchRuleNumbers, AskForTheFactsTheyRead) {
    struct Case {
        const char* name;
        uint32_t flags;
    } cases[] = {
        {"SIZE", 0x1},  {"ATTR", 0x2},   {"ADATE", 0x4},  {"ATIME", 0x4}, {"CDATE", 0x8},
        {"CTIME", 0x8}, {"MDATE", 0x10}, {"MTIME", 0x10}, {"NAME", 0},    {"EXTENSION", 0},
        {"USER", 0},    {"EXIF", 0},     {"CATEGORY", 0},
    };
    ZOR_SearchRuleFactory factory(0);
    for (const Case& c : cases) {
        std::unique_ptr<ZOR_SearchRule> rule(factory.CreateRule(c.name));
        ASSERT_TRUE(rule) << c.name;
        // Starts at 0 so that the comparison sees just the bits this rule sets.
        uint32_t flags = 0;
        rule->GetFileInfoFlags(&flags);
        EXPECT_EQ(flags, c.flags) << c.name;
    }
}
