/*
 * Checks the date and time texts, the conversions and the clock override. The fixture installs a
 * clock callback that reads m_now, so a test first calls SetNow and then asks for the current
 * moment as any caller would. SetNow itself goes through ZOR_DateTimeToTime, which makes that
 * conversion part of the tests that use it. The last two tests need no driven clock and run
 * without the fixture.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>
#include <string>
#include "core/ZOR_DateTime.h"

namespace {
// Reads the moment through the pointer at each call, so a later SetNow takes effect without
// installing the clock again.
time_t FixedClock(void* user) { return *static_cast<time_t*>(user); }

// Drives the clock to a local moment and restores the real one afterwards.
class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected hours are fixed numbers, so the zone must not depend on the host; tzset
        // makes the C library take up the changed TZ.
        setenv("TZ", "UTC", 1);
        tzset();
        ZOR_SetClock(FixedClock, &m_now);
    }
    void TearDown() override { ZOR_SetClock(nullptr, nullptr); }
    void SetNow(int y, int mo, int d, int h, int mi, int s) {
        // The casts are needed because a braced initializer refuses to narrow a non-constant int.
        tagZOR_DATE_TIME dt{{int16_t(y), int16_t(mo), int16_t(d), 0}, {int16_t(h), int16_t(mi), int16_t(s), 0}};
        m_now = ZOR_DateTimeToTime(&dt);
    }
    time_t m_now = 0;
};
}  // namespace

TEST_F(DateTimeTest, TextsOfTheDrivenMoment) {
    SetNow(2013, 4, 5, 14, 3, 7);
    char date[ZOR_DATE_SIZE], tm[ZOR_DATE_SIZE], both[24], buf[256];
    ASSERT_EQ(ZOR_GetDateString(date, sizeof date), 1);
    ASSERT_EQ(ZOR_GetTimeString(tm, sizeof tm), 1);
    ASSERT_EQ(ZOR_GetDateTimeString(both, sizeof both), 1);
    EXPECT_STREQ(date, "05-Apr-2013");
    EXPECT_STREQ(tm, "14:03:07");
    EXPECT_STREQ(both, "05-Apr-2013 14:03:07");

    // An empty and a null separator both leave nothing between the parts; the space between date
    // and time stays.
    struct Case {
        const char* dateSep;
        const char* timeSep;
        const char* want;
    } cases[] = {
        {"-", ":", "05-Apr-2013 14:03:07"}, {"-", "", "05-Apr-2013 140307"}, {nullptr, nullptr, "05Apr2013 140307"}};
    for (const Case& c : cases) {
        ASSERT_EQ(ZOR_GetDateTimeStringEx(buf, sizeof buf, c.dateSep, c.timeSep), 1);
        EXPECT_STREQ(buf, c.want);
    }
    ASSERT_EQ(ZOR_GetDateStringEx(buf, sizeof buf, "/"), 1);
    EXPECT_STREQ(buf, "05/Apr/2013");
}

TEST_F(DateTimeTest, CurrentDateCarriesTheWeekday) {
    struct Case {
        // Weekdays run from 1 for Sunday to 7 for Saturday, so Friday 5 April 2013 is 6.
        int y, m, d, weekday;
    } cases[] = {
        {2013, 4, 5, 6},   // Friday
        {2013, 4, 7, 1},   // Sunday
        {2013, 4, 13, 7},  // Saturday
        {2024, 2, 29, 5},  // Thursday, leap day
    };
    for (const Case& c : cases) {
        // At the last second of the day, a moment read just one second late would show the next
        // date.
        SetNow(c.y, c.m, c.d, 23, 59, 59);
        tagZOR_DATE d{};
        tagZOR_TIME t{};
        ZOR_GetCurrentDate(&d);
        ZOR_GetCurrentTime(&t);
        EXPECT_EQ(d.year, c.y);
        EXPECT_EQ(d.month, c.m);
        EXPECT_EQ(d.day, c.d);
        EXPECT_EQ(d.dayOfWeek, c.weekday) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(t.hour, 23);
        EXPECT_EQ(t.second, 59);
    }
}

TEST_F(DateTimeTest, ConversionRoundTrip) {
    SetNow(1999, 12, 31, 23, 59, 59);
    tagZOR_DATE_TIME dt{};
    // One second after 1999-12-31 23:59:59 carries through each field to 2000-01-01 00:00:00.
    ZOR_TimeToDateTime(m_now + 1, &dt);
    EXPECT_EQ(dt.date.year, 2000);
    EXPECT_EQ(dt.date.month, 1);
    EXPECT_EQ(dt.date.day, 1);
    EXPECT_EQ(dt.time.hour, 0);
    EXPECT_EQ(ZOR_DateTimeToTime(&dt), m_now + 1);
    EXPECT_EQ(ZOR_GetTime(), m_now);
}

TEST_F(DateTimeTest, SmallBufferGivesZeroAndEmptyText) {
    SetNow(2013, 4, 5, 14, 3, 7);
    // "05-Apr-2013" has 11 characters and needs 12 bytes with its terminator, so this buffer is
    // one short. The x's show that the refused call still writes an empty text.
    char small[11] = "xxxxxxxxxx";
    EXPECT_EQ(ZOR_GetDateString(small, sizeof small), 0);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(ZOR_GetTimeString(nullptr, 12), 0);
}

TEST(DateNames, EnglishWhateverTheLocale) {
    EXPECT_STREQ(ZOR_GetMonthName(1), "Jan");
    EXPECT_STREQ(ZOR_GetMonthName(12), "Dec");
    // Numbers out of range give an empty text, not a null pointer.
    EXPECT_STREQ(ZOR_GetMonthName(0), "");
    EXPECT_STREQ(ZOR_GetMonthName(13), "");
    EXPECT_STREQ(ZOR_GetDayName(1), "Sunday");
    EXPECT_STREQ(ZOR_GetDayName(7), "Saturday");
    EXPECT_STREQ(ZOR_GetDayName(8), "");
}

TEST(DateClock, RealClockIsUsedWithoutOverride) {
    ZOR_SetClock(nullptr, nullptr);
    // The value is held between two readings of the system clock, so a second that passes during
    // the test does no harm.
    time_t before = time(nullptr);
    time_t got = ZOR_GetTime();
    EXPECT_GE(got, before);
    EXPECT_LE(got, time(nullptr));
}
