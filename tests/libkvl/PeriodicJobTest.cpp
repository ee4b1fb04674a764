// Periodic jobs: next start and time left for every unit in real calendar
// seconds (month and year ends, leap day, daylight-saving changes), expiry,
// status texts, the configuration-object form and the job list.
#include <gtest/gtest.h>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_DateTime.h"
#include "harnesses/LeveledReportCapture.h"
#include "hostroot/ScopedEnv.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "model/ZOR_KvlPeriodicJobs.h"

namespace {

// Local time of Europe/Berlin for the moment given.
time_t Local(int y, int mo, int d, int h, int mi, int s = 0) {
    // Starts from a zeroed struct, so fields that are not set below hold no stray values. mktime()
    // reads the result in the process's time zone, so this gives Berlin time only while the
    // fixture's TZ setting is in force.
    struct tm tmv {};
    // A struct tm counts years from 1900 and months from 0: 14 May 2024 is stored as tm_year 124,
    // tm_mon 4, tm_mday 14.
    tmv.tm_year = y - 1900;
    tmv.tm_mon = mo - 1;
    tmv.tm_mday = d;
    tmv.tm_hour = h;
    tmv.tm_min = mi;
    tmv.tm_sec = s;
    // Minus one lets mktime() find out whether daylight saving applies on that date. With 0, 14
    // May 2024 10:00 would be taken as standard time and come out an hour late.
    tmv.tm_isdst = -1;
    return mktime(&tmv);
}

// Gives the tests a clock they set by hand and a fixed time zone, so a start days or months ahead
// is checked without waiting and with the same result on any machine.
class PeriodicJobTest : public ::testing::Test {
protected:
    // The member m_tz has already put TZ into the environment when the fixture was constructed;
    // tzset() makes the C library read it. The fixture passes itself as the user pointer, through
    // which Clock() finds m_now.
    void SetUp() override {
        tzset();
        ZOR_SetClock(&PeriodicJobTest::Clock, this);
    }
    // The clock is taken back first, because it holds a pointer to this fixture. Then the TZ
    // setting ends, and only after that does tzset() read the variable again; the other way round
    // Berlin time would stay in force for later tests.
    void TearDown() override {
        ZOR_SetClock(nullptr, nullptr);
        m_tz.reset();
        tzset();
    }

    void SetNow(time_t t) { m_now = t; }
    // Static, so that it can be passed as a plain function with a user pointer. It reads m_now at
    // each call, so a SetNow() in the middle of a test takes effect at once.
    static time_t Clock(void* user) { return static_cast<PeriodicJobTest*>(user)->m_now; }

    // Resets a job at `now` and returns its next start.
    time_t NextStart(ZOR_KvlPeriodicJob& job, time_t now) {
        // The clock has to be set before Reset(), which counts the next start from the current
        // time. The check is an EXPECT because GoogleTest's ASSERT macros cannot be used in a
        // function that returns a value.
        SetNow(now);
        EXPECT_EQ(job.Reset(), 1);
        return time_t(job.GetAbsStartTime());
    }

    // Held in an optional so that TearDown() can end the setting before the fixture itself is
    // destroyed; std::in_place builds it inside the optional without a copy or a move.
    std::optional<ScopedEnv> m_tz{std::in_place, "TZ", "Europe/Berlin"};
    time_t m_now = 0;
};

// Makes the inherited FormatAbsTime() callable from a test and returns its buffer as a string, so
// that results are compared by content and not by address.
class FormattingJob : public ZOR_KvlPeriodicJob {
public:
    FormattingJob() : ZOR_KvlPeriodicJob("Fmt") {}
    std::string Format(uint64_t t) {
        char buf[64];
        FormatAbsTime(t, buf, sizeof(buf));
        return buf;
    }
};

}  // namespace

// A new job runs every 24 hours (units 2 are hours, as the next test shows) but is disabled and
// has start time 0 until it is set up. A null name is stored as an empty one.
TEST_F(PeriodicJobTest, NewJobDefaults) {
    ZOR_KvlPeriodicJob job("Nightly");
    EXPECT_EQ(job.IsValid(), 1);
    EXPECT_STREQ(job.GetJobName(), "Nightly");
    EXPECT_EQ(job.GetTimeUnits(), 2u);
    EXPECT_EQ(job.GetTimeValue(), 24u);
    EXPECT_STREQ(job.GetTimeOfDay(), "12:00");
    EXPECT_EQ(job.GetDayOfWeek(), 0u);
    EXPECT_EQ(job.GetJobId(), 0u);
    EXPECT_EQ(job.GetAbsStartTime(), 0u);
    EXPECT_EQ(job.IsEnabled(), 0);
    char buf[64];
    EXPECT_EQ(job.BuildStatusString(buf, sizeof(buf)), 1);
    EXPECT_STREQ(buf, "Disabled");
    ZOR_KvlPeriodicJob unnamed(nullptr);
    EXPECT_STREQ(unnamed.GetJobName(), "");
}

// Units 0, 1 and 2 are seconds, minutes and hours: value 15 in units 1 gives 15 * 60 = 900
// seconds. These intervals count from now and ignore the time of day, so a value of 0 starts at
// once.
TEST_F(PeriodicJobTest, SecondsMinutesAndHoursAreAbsolute) {
    struct Row {
        uint32_t units, value;
        int64_t seconds;
    } rows[] = {{0, 45, 45}, {1, 15, 900}, {2, 24, 86400}, {2, 3, 10800}, {0, 0, 0}};
    // Across the spring change the wall clock jumps, the count of seconds does not.
    for (time_t now : {Local(2024, 5, 14, 10, 0), Local(2024, 3, 30, 23, 30)}) {
        for (const Row& r : rows) {
            ZOR_KvlPeriodicJob job("J");
            job.SetTimeUnits(r.units);
            job.SetTimeValue(r.value);
            EXPECT_EQ(NextStart(job, now) - now, r.seconds) << r.units << "/" << r.value;
            // Preset to a value that no row expects, so the row with 0 seconds also proves that
            // the output was written.
            uint64_t left = 99;
            ASSERT_EQ(job.CalcTimeLeft(&left), 1);
            EXPECT_EQ(int64_t(left), r.seconds);
        }
    }
}

// Units 3 are days at a time of day. With value 1 the job runs today if the time is still ahead,
// otherwise tomorrow. Larger values count from today's date even when today's time is ahead: 30
// January plus 2 days gives 1 February.
TEST_F(PeriodicJobTest, DailyAtATimeOfDay) {
    struct Row {
        time_t now;
        uint32_t value;
        const char* at;
        time_t expected;
    } rows[] = {
        {Local(2024, 5, 14, 10, 0), 1, "23:59", Local(2024, 5, 14, 23, 59)},       // later today
        {Local(2024, 5, 14, 23, 59, 30), 1, "23:59", Local(2024, 5, 15, 23, 59)},  // tomorrow
        {Local(2024, 1, 31, 13, 0), 1, "12:00", Local(2024, 2, 1, 12, 0)},         // after the 31st
        {Local(2023, 2, 28, 13, 0), 1, "12:00", Local(2023, 3, 1, 12, 0)},         // end of February
        {Local(2024, 2, 28, 13, 0), 1, "12:00", Local(2024, 2, 29, 12, 0)},        // leap day
        {Local(2023, 12, 31, 13, 0), 1, "12:00", Local(2024, 1, 1, 12, 0)},        // end of year
        {Local(2024, 3, 30, 13, 0), 1, "12:00", Local(2024, 3, 31, 12, 0)},        // spring forward
        {Local(2024, 10, 26, 13, 0), 1, "12:00", Local(2024, 10, 27, 12, 0)},      // fall back
        {Local(2024, 1, 30, 10, 0), 2, "12:00", Local(2024, 2, 1, 12, 0)},         // every 2 days: not today
        {Local(2024, 12, 30, 8, 0), 3, "6:30", Local(2025, 1, 2, 6, 30)},
    };
    for (const Row& r : rows) {
        ZOR_KvlPeriodicJob job("Daily");
        job.SetTimeUnits(3);
        job.SetTimeValue(r.value);
        job.SetTimeOfDay(r.at);
        EXPECT_EQ(NextStart(job, r.now), r.expected) << ctime(&r.now);
        uint64_t left = 0;
        ASSERT_EQ(job.CalcTimeLeft(&left), 1);
        // The clock still stands at r.now, so the time left must be the difference of two absolute
        // times. Across a clock change that is not a multiple of 24 hours of wall time.
        EXPECT_EQ(int64_t(left), int64_t(r.expected - r.now));
    }
    // Real seconds around the changes: 22 hours and 24 hours from 13:00 to 12:00.
    EXPECT_EQ(Local(2024, 3, 31, 12, 0) - Local(2024, 3, 30, 13, 0), 22 * 3600);
    // From 13:00 to the next day's 12:00 the wall clock shows 23 hours. The hour repeated in
    // October makes that 24 real hours; the hour skipped in March leaves 22.
    EXPECT_EQ(Local(2024, 10, 27, 12, 0) - Local(2024, 10, 26, 13, 0), 24 * 3600);
}

// Units 4 are weeks, with days from 1 for Sunday to 7 for Saturday. The dates expected follow from
// the Sunday of the current week: from Tuesday 27 February 2024 that is the 25th, plus 2 weeks is
// 10 March, plus 5 days for day 6 is Friday 15 March.
TEST_F(PeriodicJobTest, WeeklyOnADayOfTheWeek) {
    struct Row {
        time_t now;
        uint32_t value, day;
        const char* at;
        time_t expected;
    } rows[] = {
        // Tuesday 14 May 2024: the same weekday with the time ahead runs today, else next week.
        {Local(2024, 5, 14, 10, 0), 1, 3, "12:00", Local(2024, 5, 14, 12, 0)},
        {Local(2024, 5, 14, 13, 0), 1, 3, "12:00", Local(2024, 5, 21, 12, 0)},
        // A later weekday of this week is a week ahead, an earlier one too.
        {Local(2024, 5, 14, 10, 0), 1, 5, "08:15", Local(2024, 5, 23, 8, 15)},
        {Local(2024, 5, 14, 10, 0), 1, 2, "08:15", Local(2024, 5, 20, 8, 15)},
        // Across the end of the year and the spring change.
        {Local(2023, 12, 28, 9, 0), 1, 2, "12:00", Local(2024, 1, 1, 12, 0)},
        {Local(2024, 3, 27, 12, 0), 1, 1, "12:00", Local(2024, 3, 31, 12, 0)},
        // Every two weeks; week zero runs this week or the next.
        {Local(2024, 2, 27, 10, 0), 2, 6, "18:00", Local(2024, 3, 15, 18, 0)},
        {Local(2024, 5, 14, 10, 0), 0, 1, "12:00", Local(2024, 5, 19, 12, 0)},
        {Local(2024, 5, 14, 10, 0), 0, 7, "12:00", Local(2024, 5, 18, 12, 0)},
    };
    for (const Row& r : rows) {
        ZOR_KvlPeriodicJob job("Weekly");
        job.SetTimeUnits(4);
        job.SetTimeValue(r.value);
        job.SetDayOfWeek(r.day);
        job.SetTimeOfDay(r.at);
        EXPECT_EQ(NextStart(job, r.now), r.expected) << ctime(&r.now) << " day " << r.day;
        uint64_t left = 0;
        ASSERT_EQ(job.CalcTimeLeft(&left), 1);
        EXPECT_EQ(int64_t(left), int64_t(r.expected - r.now));
    }
    // The hour skipped on the morning of 31 March is taken off the four days: 345600 - 3600 =
    // 342000 seconds.
    EXPECT_EQ(Local(2024, 3, 31, 12, 0) - Local(2024, 3, 27, 12, 0), 4 * 86400 - 3600);
}

TEST_F(PeriodicJobTest, BadSchedulesAreRefused) {
    LeveledReportCapture log;
    SetNow(Local(2024, 5, 14, 10, 0));
    ZOR_KvlPeriodicJob daily("D");
    daily.SetTimeUnits(3);
    daily.SetTimeValue(1);
    // These lack the colon, the hour and the minutes in turn. Both parts are needed, though the
    // hour may have one digit, as "6:30" in the daily test does.
    for (const char* bad : {"7", ":30", "7:"}) {
        daily.SetTimeOfDay(bad);
        EXPECT_EQ(daily.Reset(), 0) << bad;
        EXPECT_TRUE(log.Has(std::string("5:Invalid time of day value - ") + bad));
    }
    ZOR_KvlPeriodicJob weekly("W");
    weekly.SetTimeUnits(4);
    weekly.SetTimeValue(1);
    // The values just outside the range 1 to 7. A new job has day 0, so a weekly job cannot be
    // reset until its day has been set.
    for (uint32_t day : {0u, 8u}) {
        weekly.SetDayOfWeek(day);
        EXPECT_EQ(weekly.Reset(), 0);
        EXPECT_TRUE(log.Has("5:ZOR_KvlPeriodicJob::Reset: Invalid day of week value - " + std::to_string(day)));
    }
    ZOR_KvlPeriodicJob odd("O");
    odd.SetTimeUnits(5);
    EXPECT_EQ(odd.Reset(), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlPeriodicJob::Reset: Invalid periodic time units type - 5"));

    // Found expired, it cannot be reset: its status reads "NA" and changes
    // nothing; the server's expiry disables it.
    odd.SetEnabled(1);
    odd.SetAbsStartTime(uint64_t(m_now - 3600));
    char buf[64];
    EXPECT_EQ(odd.IsExpired(), 1);
    EXPECT_EQ(odd.BuildStatusString(buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "NA");
    EXPECT_EQ(odd.IsEnabled(), 1);
    EXPECT_EQ(odd.GetAbsStartTime(), uint64_t(m_now - 3600));
    // Unlike the status text, this call changes the job: it reports and tries the reset and, since
    // units 5 give no next start, disables the job and returns 0.
    EXPECT_EQ(odd.CalcTimeLeft(nullptr), 0);
    EXPECT_EQ(odd.IsEnabled(), 0);
    EXPECT_TRUE(log.Has("4:Resetting expired periodic job - O"));
}

TEST_F(PeriodicJobTest, TimeLeftDueAndExpired) {
    LeveledReportCapture log;
    time_t start = Local(2024, 5, 14, 12, 0);
    ZOR_KvlPeriodicJob job("Hourly");
    job.SetTimeUnits(2);
    job.SetTimeValue(1);
    job.SetEnabled(1);
    job.SetAbsStartTime(uint64_t(start));
    // Starts at 1 so that the 0 expected below must have been written by the call.
    uint64_t left = 1;

    SetNow(start + 30);
    ASSERT_EQ(job.CalcTimeLeft(&left), 1);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(job.IsReady(), 1);
    // A job stays due for 60 seconds after its start, the last second included; at 61 it counts as
    // expired.
    SetNow(start + 60);
    EXPECT_EQ(job.IsReady(), 1);
    // One second before the start the job is not ready. The log check shows that none of the calls
    // so far has reset it.
    SetNow(start - 1);
    EXPECT_EQ(job.IsReady(), 0);
    EXPECT_FALSE(log.Has("4:Resetting expired periodic job - Hourly"));

    // Asking for the time left now resets the job. The new start counts from the current time and
    // not from the missed start, so it is start + 61 + 3600 and the full hour is left.
    SetNow(start + 61);
    ASSERT_EQ(job.CalcTimeLeft(&left), 1);
    EXPECT_TRUE(log.Has("4:Resetting expired periodic job - Hourly"));
    EXPECT_EQ(left, 3600u);
    EXPECT_EQ(job.GetAbsStartTime(), uint64_t(start + 61 + 3600));
}

// Zero days at the default 12:00 means noon today, which at 18:00 is six hours gone. The reset
// therefore yields a start that is expired again, and the call has to give up and disable the job
// rather than reset it once more.
TEST_F(PeriodicJobTest, ScheduleThatStaysExpiredIsDisabledNotLooped) {
    SetNow(Local(2024, 5, 14, 18, 0));
    ZOR_KvlPeriodicJob job("Zero days");
    job.SetTimeUnits(3);
    job.SetTimeValue(0);  // today at 12:00, which has passed
    job.SetEnabled(1);
    job.SetAbsStartTime(uint64_t(m_now - 7200));
    uint64_t left = 0;
    EXPECT_EQ(job.CalcTimeLeft(&left), 0);
    EXPECT_EQ(job.IsEnabled(), 0);
}

TEST_F(PeriodicJobTest, StatusTexts) {
    time_t now = Local(2024, 5, 14, 10, 0);
    ZOR_KvlPeriodicJob job("Status");
    // 90 minutes are 5400 seconds, shown as one hour and a rest of 1800 seconds, or 30 minutes.
    job.SetTimeUnits(1);
    job.SetTimeValue(90);
    NextStart(job, now);
    job.SetEnabled(1);
    char buf[64];
    ASSERT_EQ(job.BuildStatusString(buf, sizeof(buf)), 1);
    EXPECT_STREQ(buf, "1 Hour, 30 Mins");
    // The running state goes before the time left, although the start is still 90 minutes ahead.
    job.SetRunning(1);
    ASSERT_EQ(job.BuildStatusString(buf, sizeof(buf)), 1);
    EXPECT_STREQ(buf, "Running Now");
    // Expired: the time to the start its reset gives; the job stays as it was.
    job.SetRunning(0);
    job.SetAbsStartTime(uint64_t(now - 3600));
    EXPECT_EQ(job.IsExpired(), 1);
    ASSERT_EQ(job.BuildStatusString(buf, sizeof(buf)), 1);
    EXPECT_STREQ(buf, "1 Hour, 30 Mins");
    EXPECT_EQ(job.GetAbsStartTime(), uint64_t(now - 3600));
}

// The larger unit is used only above its limit, not at it: 60 stays "60 Secs" and 61 becomes "1
// Min, 1 Sec"; 3600 and 86400 behave alike. A count of one has the singular, zero the plural.
TEST_F(PeriodicJobTest, FormatsTimeLeftInTwoParts) {
    struct Row {
        uint64_t t;
        const char* text;
    } rows[] = {
        {0, "0 Secs"},
        {1, "1 Sec"},
        {45, "45 Secs"},
        {60, "60 Secs"},
        {61, "1 Min, 1 Sec"},
        {120, "2 Mins, 0 Secs"},
        {3600, "60 Mins, 0 Secs"},
        {3601, "1 Hour, 0 Mins"},
        {3661, "1 Hour, 1 Min"},
        {7322, "2 Hours, 2 Mins"},
        {86400, "24 Hours, 0 Mins"},
        {90000, "1 Day, 0 Hours"},
        {90001, "1 Day, 1 Hour"},
        {3 * 86400 + 7200, "3 Days, 2 Hours"},
    };
    FormattingJob job;
    for (const Row& r : rows) EXPECT_EQ(job.Format(r.t), r.text) << r.t;
}

TEST_F(PeriodicJobTest, FormCloneAndMonitors) {
    ZOR_KvlPeriodicJob job("Form");
    job.SetJobId(4);
    job.SetEnabled(1);
    job.SetRunning(1);
    job.SetStartNow(1);
    job.SetTimeUnits(4);
    job.SetTimeValue(2);
    job.SetDayOfWeek(6);
    job.SetTimeOfDay("18:45");
    job.SetAbsStartTime(1715680000u);
    job.SetAlwaysExecuteActions(1);
    EXPECT_EQ(job.AddMonitor("System Files"), 1);
    // Adding a name that is already there succeeds without a second entry, so three calls leave
    // two monitors.
    EXPECT_EQ(job.AddMonitor("System Files"), 1);
    EXPECT_EQ(job.AddMonitor("Kernel Drivers"), 1);
    EXPECT_EQ(job.GetMonitors()->GetFieldCount(), 2u);

    ZOR_ConfigObj form("Job");
    ASSERT_EQ(job.Serialize(&form), 1);
    // The order of the fields is part of what is checked, so a field added to the form, or moved
    // in it, needs a change here.
    const char* order[] = {"JobId",     "Enabled",   "Running",   "JobName",      "TimeUnits",
                           "TimeValue", "DayOfWeek", "TimeOfDay", "AbsStartTime", "AlwaysExecuteActions",
                           "Monitors"};
    ASSERT_EQ(form.GetFieldCount(), 11u);
    for (uint32_t i = 0; i < 11; ++i) EXPECT_STREQ(form.GetFieldList()->GetNameByPos(i), order[i]);

    // The clone belongs to the caller, who deletes it; here the unique_ptr does.
    std::unique_ptr<ZOR_KvlPeriodicJob> copy(job.Clone());
    ASSERT_TRUE(copy);
    ZOR_ConfigObj copied("Job");
    copy->Serialize(&copied);
    EXPECT_TRUE(form.IsEqual(&copied));
    EXPECT_EQ(copy->GetStartNow(), 0);  // not part of the form
    EXPECT_EQ(copy->GetAbsStartTime(), 1715680000u);

    ZOR_KvlPeriodicJob target("Other");
    target.AddMonitor("Stale");
    // SetContent() replaces the monitors of the target instead of merging them: "Stale" is gone
    // and just the two of the source remain.
    ASSERT_EQ(target.SetContent(&job), 1);
    EXPECT_STREQ(target.GetJobName(), "Form");
    EXPECT_EQ(target.GetMonitors()->IsFieldExists("Stale"), 0);
    EXPECT_EQ(target.GetMonitors()->GetFieldCount(), 2u);
    EXPECT_EQ(target.ClearAll(), 1);
    EXPECT_EQ(target.GetMonitors()->GetFieldCount(), 0u);
}

// IDs are given out from 0 in the order of adding. The pointers returned stay owned by the list,
// so the test deletes none of them.
TEST_F(PeriodicJobTest, JobListIdsNamesAndStatus) {
    LeveledReportCapture log;
    ZOR_KvlPeriodicJobs jobs;
    ZOR_KvlPeriodicJob* a = nullptr;
    ZOR_KvlPeriodicJob* b = nullptr;
    ZOR_KvlPeriodicJob* c = nullptr;
    ASSERT_EQ(jobs.AddJob("A", &a), 1);
    ASSERT_EQ(jobs.AddJob("B", &b), 1);
    ASSERT_EQ(jobs.AddJob("C", &c), 1);
    EXPECT_EQ(a->GetJobId(), 0u);
    EXPECT_EQ(c->GetJobId(), 2u);
    ZOR_KvlPeriodicJob* other = nullptr;
    EXPECT_EQ(jobs.AddJob("B", &other), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlPeriodicJobs::AddJob: duplicate periodic job name - B"));

    char buf[64];
    uint32_t count = 9;
    // The text counts enabled jobs only: three jobs exist here, but with none enabled it reads "No
    // Periodic Jobs".
    jobs.BuildStatusString(&count, buf, sizeof(buf));
    EXPECT_EQ(count, 0u);
    EXPECT_STREQ(buf, "No Periodic Jobs");
    b->SetEnabled(1);
    jobs.BuildStatusString(&count, buf, sizeof(buf));
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(buf, "1 Periodic Job");
    c->SetEnabled(1);
    jobs.BuildStatusString(&count, buf, sizeof(buf));
    EXPECT_STREQ(buf, "2 Periodic Jobs");

    // A job renamed by a front end is found under its new name.
    b->SetJobName("B2");
    ZOR_KvlPeriodicJob* found = nullptr;
    ASSERT_EQ(jobs.GetJob("B2", &found), 1);
    EXPECT_EQ(found, b);
    EXPECT_EQ(jobs.GetJob("B", &found), 0);
    EXPECT_EQ(jobs.GetJob("b2", &found), 0);
    // The suffix u picks the lookup by ID. For the ID 0 below it is needed, as a plain 0 could
    // also be a null name pointer and the call would be ambiguous.
    ASSERT_EQ(jobs.GetJob(2u, &found), 1);
    EXPECT_EQ(found, c);

    a->AddMonitor("M");
    c->AddMonitor("M");
    ZOR_List<uint32_t> ids;
    ASSERT_EQ(jobs.GetMonitorPeriodicJobs("M", &ids), 1);
    ASSERT_EQ(ids.Count(), 2u);
    EXPECT_EQ(ids.head->item, 0u);
    EXPECT_EQ(ids.tail->item, 2u);

    EXPECT_EQ(jobs.DeleteJob("B2"), 1);
    EXPECT_EQ(jobs.DeleteJob("B2"), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlPeriodicJobs::DeleteJob: Invalid periodic job name - B2"));
    EXPECT_EQ(jobs.DeleteJob(7u), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlPeriodicJobs::DeleteJob: Invalid periodic job ID - 7"));
    EXPECT_EQ(jobs.DeleteJob(0u), 1);
    EXPECT_EQ(jobs.Count(), 1u);
    // Only C with ID 2 is left, yet the new job gets 3: the IDs 0 and 1 of deleted jobs are not
    // given out again. ClearAll() starts the count over at 0.
    ASSERT_EQ(jobs.AddJob("D", &other), 1);
    EXPECT_EQ(other->GetJobId(), 3u);
    jobs.ClearAll();
    ASSERT_EQ(jobs.AddJob("E", &other), 1);
    EXPECT_EQ(other->GetJobId(), 0u);
}

// J0 to J4 get the IDs 0 to 4 and J5 to J9 get 5 to 9; the deletions leave 4 and 9. The form names
// each job's field by its ID, and a list read from it must continue at 10, one above the highest
// ID, not at the number of jobs.
TEST_F(PeriodicJobTest, JobListFormAndNextId) {
    ZOR_KvlPeriodicJobs jobs;
    ZOR_KvlPeriodicJob* job = nullptr;
    for (const char* name : {"J0", "J1", "J2", "J3", "J4"}) ASSERT_EQ(jobs.AddJob(name, &job), 1);
    for (const char* name : {"J0", "J1", "J2", "J3"}) ASSERT_EQ(jobs.DeleteJob(name), 1);
    for (const char* name : {"J5", "J6", "J7", "J8", "J9"}) ASSERT_EQ(jobs.AddJob(name, &job), 1);
    for (const char* name : {"J5", "J6", "J7", "J8"}) ASSERT_EQ(jobs.DeleteJob(name), 1);
    // The pointer still refers to J9, the job added last, which the deletions above did not touch.
    job->AddMonitor("Kernel Drivers");
    ZOR_ConfigObj form("PeriodicJobs");
    ASSERT_EQ(jobs.Serialize(&form), 1);
    ASSERT_EQ(form.GetFieldCount(), 2u);
    EXPECT_STREQ(form.GetFieldList()->GetNameByPos(0), "4");
    EXPECT_STREQ(form.GetFieldList()->GetNameByPos(1), "9");

    ZOR_KvlPeriodicJobs read;
    ASSERT_EQ(read.Deserialize(&form), 1);
    EXPECT_EQ(read.GetNextJobId(), 10u);
    ZOR_KvlPeriodicJob* nine = nullptr;
    ASSERT_EQ(read.GetJob(9u, &nine), 1);
    EXPECT_STREQ(nine->GetJobName(), "J9");
    EXPECT_EQ(nine->GetMonitors()->IsFieldExists("Kernel Drivers"), 1);
    ASSERT_EQ(read.AddJob("New", &job), 1);
    EXPECT_EQ(job->GetJobId(), 10u);
}
