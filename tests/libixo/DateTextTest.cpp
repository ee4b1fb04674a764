/*
 * Checks the text forms of dates and times and the parser that turns slash text back into a date.
 * Two shared constants supply the input, and expected texts are written out in full, so a change
 * in padding, order or separator fails a comparison. The formatters return 1 on success.
 */
#include <gtest/gtest.h>
#include <string>
#include "base/libixo.h"

namespace {
// Day and month differ and are both below 10, so swapped fields and lost zero padding both become
// visible.
const tagZOR_DATE kDate{2013, 4, 5, 6};
const tagZOR_TIME kTime{14, 3, 7, 0};
}  // namespace

TEST(DateText, Styles) {
    struct Case {
        uint32_t style;
        const char* sep;
        const char* text;
    } cases[] = {
        {0, "-", "05-Apr-2013"}, {1, "-", "05-04-2013"},   {2, "-", "2013-Apr-05"},
        {3, "-", "2013-04-05"},  {4, "-", "05-Apr-2013"},  {7, "-", "05-Apr-2013"},
        {0, "", "05Apr2013"},    {3, nullptr, "20130405"}, {1, " / ", "05 / 04 / 2013"},
    };
    // Styles 4 and 7 give the same text as style 0, and a null separator works like an empty one.
    for (const Case& c : cases) {
        char buf[32];
        ASSERT_EQ(ZOR_FormatDateString(&kDate, c.style, c.sep, buf, sizeof buf), 1);
        EXPECT_STREQ(buf, c.text) << "style " << c.style;
    }
}

TEST(DateText, EveryMonthAbbreviationIsEnglish) {
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 1; m <= 12; ++m) {
        // Day 31 goes with February too, so formatting must not test the day against the calendar.
        tagZOR_DATE d{1999, static_cast<int16_t>(m), 31, 1};
        char buf[16];
        ZOR_FormatDateString(&d, 0, "-", buf, sizeof buf);
        EXPECT_EQ(std::string(buf), std::string("31-") + months[m - 1] + "-1999");
    }
}

TEST(DateText, TimeAndDateTime) {
    char buf[32];
    ASSERT_EQ(ZOR_FormatTimeString(&kTime, buf, 12), 1);
    EXPECT_STREQ(buf, "14:03:07");
    ASSERT_EQ(ZOR_FormatDateTimeString(&kDate, &kTime, 3, ".", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "2013.04.05 14:03:07");
    tagZOR_DATE_TIME dt{kDate, kTime};
    ASSERT_EQ(ZOR_FormatDateTimeString(&dt, 1, "/", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "05/04/2013 14:03:07");
    // Without style and separator the result is style 0 with a dash: 20 characters plus the
    // terminator, which fit in 24.
    ASSERT_EQ(ZOR_FormatDateTimeString(&dt, buf, 24), 1);
    EXPECT_STREQ(buf, "05-Apr-2013 14:03:07");
}

TEST(DateText, TextsNeverPassTheBuffer) {
    char buf[8];
    tagZOR_DATE_TIME dt{kDate, kTime};
    // Cutting counts as success: 8 bytes hold seven characters and the terminator, and the call
    // still returns 1.
    ASSERT_EQ(ZOR_FormatDateTimeString(&dt, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "05-Apr-");
}

TEST(DateText, SlashFormAndItsReverse) {
    char buf[12];
    ASSERT_EQ(ZOR_FormatDateStringEx(&kDate, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "05/04/2013");

    struct Case {
        const char* text;
        int ok;
        int year, month, day;
    } cases[] = {
        {"05/04/2013", 1, 2013, 4, 5},
        {"5/4/2013", 1, 2013, 4, 5},
        {"31/12/1999/extra", 1, 1999, 12, 31},
        {"40/13/2013", 1, 2013, 13, 40},  // no range test
        {"05/04", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        tagZOR_DATE d{0, 0, 0, 0};
        EXPECT_EQ(ZOR_ExtractDate(c.text, &d), c.ok) << c.text;
        // After a failed parse the contents of d are left unchecked.
        if (!c.ok) continue;
        EXPECT_EQ(d.year, c.year) << c.text;
        EXPECT_EQ(d.month, c.month) << c.text;
        EXPECT_EQ(d.day, c.day) << c.text;
    }
    tagZOR_DATE d{};
    EXPECT_EQ(ZOR_ExtractDate(nullptr, &d), 0);
}
