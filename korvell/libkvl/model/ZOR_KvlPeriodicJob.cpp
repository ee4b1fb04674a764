/*
 * Works out when a periodic job should next start and how long remains until then. Reset turns the
 * schedule (units, value, weekday, time of day) into m_absStartTime, and TimeLeftNow measures that
 * against the clock. CalcTimeLeft and IsReady may move the start or disable the job, while
 * IsExpired and BuildStatusString leave it unchanged. Clone and SetContent copy through the
 * configuration form, so a new member is copied only once Serialize and Deserialize both handle
 * it.
 */
#include "model/ZOR_KvlPeriodicJob.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include "core/ZOR_Report.h"
#include "text/ZOR_ShownName.h"

namespace {

constexpr uint64_t kMinute = 60;
constexpr uint64_t kHour = 3600;
constexpr uint64_t kDay = 86400;
constexpr int64_t kDaysPerWeek = 7;
constexpr int64_t kDueWindow = 60;  // a start at most this late still runs

int64_t SecondsOfDay(const tagZOR_TIME& t) { return int64_t(t.hour) * 3600 + int64_t(t.minute) * 60 + t.second; }

const char* Plural(uint64_t n) { return n == 1 ? "" : "s"; }

}  // namespace

ZOR_KvlPeriodicJob::ZOR_KvlPeriodicJob(const char* name) {
    SetJobName(name);
    m_valid = m_monitors.IsValid();
}

// The cut at kMaxText keeps the text within the buffer of kMaxText + 1 characters that Deserialize
// reads it into.
void ZOR_KvlPeriodicJob::SetJobName(const char* name) {
    m_jobName = name ? name : "";
    if (m_jobName.size() > kMaxText) m_jobName.resize(kMaxText);
}

void ZOR_KvlPeriodicJob::SetTimeOfDay(const char* text) {
    m_timeOfDay = text ? text : "";
    if (m_timeOfDay.size() > kMaxText) m_timeOfDay.resize(kMaxText);
}

// Monitors are kept as field names with empty values. Adding a name already present succeeds
// without a second entry.
int ZOR_KvlPeriodicJob::AddMonitor(const char* name) {
    if (!name) return 0;
    if (m_monitors.IsFieldExists(name)) return 1;
    return m_monitors.AddField(name, "", 0);
}

int ZOR_KvlPeriodicJob::ClearAll() {
    m_monitors.Clear();
    return 1;
}

int ZOR_KvlPeriodicJob::Serialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    obj->AddField("JobId", m_jobId, 0);
    obj->AddField("Enabled", int32_t(m_enabled), 0);
    obj->AddField("Running", int32_t(m_running), 0);
    obj->AddField("JobName", m_jobName.c_str(), 0);
    obj->AddField("TimeUnits", m_timeUnits, 0);
    obj->AddField("TimeValue", m_timeValue, 0);
    obj->AddField("DayOfWeek", m_dayOfWeek, 0);
    obj->AddField("TimeOfDay", m_timeOfDay.c_str(), 0);
    obj->AddField("AbsStartTime", m_absStartTime, 0);
    obj->AddField("AlwaysExecuteActions", int32_t(m_alwaysExecuteActions), 0);
    ZOR_ConfigObj* monitors = obj->AddConfigObj("Monitors");
    if (!monitors) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlPeriodicJob::Serialize: cannot create monitors config object");
        return 0;
    }
    if (!monitors->CopyFields(&m_monitors)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlPeriodicJob::Serialize: cannot set monitors config object");
        return 0;
    }
    return 1;
}

// Monitor names are cleared first so that the loaded ones replace them. Flags are written as
// int32_t and therefore read through a variable of that type; one that cannot be read keeps its
// present value. The Monitors object may be absent, which leaves the list empty.
int ZOR_KvlPeriodicJob::Deserialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    ClearAll();
    char text[kMaxText + 1];
    int32_t flag = 0;
    obj->GetField("JobId", &m_jobId);
    if (obj->GetField("Enabled", &flag)) m_enabled = flag;
    if (obj->GetField("Running", &flag)) m_running = flag;
    if (obj->GetField("JobName", text, sizeof(text))) m_jobName = text;
    obj->GetField("TimeUnits", &m_timeUnits);
    obj->GetField("TimeValue", &m_timeValue);
    obj->GetField("DayOfWeek", &m_dayOfWeek);
    if (obj->GetField("TimeOfDay", text, sizeof(text))) m_timeOfDay = text;
    obj->GetField("AbsStartTime", &m_absStartTime);
    if (obj->GetField("AlwaysExecuteActions", &flag)) m_alwaysExecuteActions = flag;
    ZOR_ConfigObj* monitors = nullptr;
    if (obj->GetField("Monitors", &monitors) && monitors && !m_monitors.CopyFields(monitors)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlPeriodicJob::Deserialize: cannot set monitors config object");
        return 0;
    }
    return 1;
}

// The copy includes the job id, running flag and start time, since all of them are in the
// configuration form. The caller owns the result; on failure the unique_ptr frees the partial copy
// and null is returned.
ZOR_KvlPeriodicJob* ZOR_KvlPeriodicJob::Clone() {
    ZOR_ConfigObj obj("Job");
    if (!Serialize(&obj)) return nullptr;
    std::unique_ptr<ZOR_KvlPeriodicJob> copy(new (std::nothrow) ZOR_KvlPeriodicJob(nullptr));
    if (!copy || !copy->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create Job object");
        return nullptr;
    }
    if (!copy->Deserialize(&obj)) return nullptr;
    return copy.release();
}

int ZOR_KvlPeriodicJob::SetContent(ZOR_KvlPeriodicJob* src) {
    if (!src) return 0;
    if (src == this) return 1;
    ZOR_ConfigObj obj("Job");
    // The source is written out before this job is touched, so a failure here leaves the job as it
    // was.
    if (!src->Serialize(&obj)) return 0;
    return Deserialize(&obj);
}

// A null time means midnight. A negative conversion result becomes 0 rather than a huge unsigned
// value.
uint64_t ZOR_KvlPeriodicJob::CalcAbsTime(tagZOR_DATE* date, tagZOR_TIME* time) {
    if (!date) return 0;
    tagZOR_DATE_TIME dt{};
    dt.date = *date;
    if (time) dt.time = *time;
    time_t t = ZOR_DateTimeToTime(&dt);
    return t < 0 ? 0 : uint64_t(t);
}

uint64_t ZOR_KvlPeriodicJob::CalcAbsTime(tagZOR_DATE* date) { return CalcAbsTime(date, nullptr); }

// Gives seconds since midnight, not a calendar time: 01:30:00 is 5400.
uint64_t ZOR_KvlPeriodicJob::CalcAbsTime(tagZOR_TIME* time) { return time ? uint64_t(SecondsOfDay(*time)) : 0; }

// Takes hours and minutes and ignores anything after a second colon: "08:30:15" gives 8 and 30.
// Text without a colon, or with nothing before or after it, is refused. The numbers are not
// range-checked here.
int ZOR_KvlPeriodicJob::ParseTimeOfDay(long* hours, long* minutes) const {
    size_t colon = m_timeOfDay.find(':');
    if (colon == std::string::npos || colon == 0) return 0;
    std::string rest = m_timeOfDay.substr(colon + 1);
    size_t end = rest.find(':');
    if (end != std::string::npos) rest.resize(end);
    if (rest.empty()) return 0;
    *hours = atol(m_timeOfDay.substr(0, colon).c_str());
    *minutes = atol(rest.c_str());
    return 1;
}

// Sets the start to a local wall-clock time dayOffset days from date. On failure m_absStartTime
// keeps its earlier value.
int ZOR_KvlPeriodicJob::SetLocalStart(const tagZOR_DATE& date, int64_t dayOffset, long hours, long minutes) {
    int64_t day = int64_t(date.day) + dayOffset;
    // The sum is formed in 64 bits and checked before it is narrowed to the int fields of struct
    // tm.
    if (day > INT_MAX || day < INT_MIN || hours > INT_MAX || hours < INT_MIN || minutes > INT_MAX ||
        minutes < INT_MIN) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlPeriodicJob::Reset: periodic job start time out of range - %s",
                   ZOR_ShownName(m_jobName).c_str());
        return 0;
    }
    struct tm tmv {};
    tmv.tm_year = date.year - 1900;
    tmv.tm_mon = date.month - 1;
    // The day may lie outside the month because mktime normalizes it: 30 January plus 3 days is
    // passed as 33 January and becomes 2 February.
    tmv.tm_mday = int(day);
    tmv.tm_hour = int(hours);
    tmv.tm_min = int(minutes);
    // Lets mktime decide whether daylight saving applies on the target day, so the start keeps its
    // wall-clock hour across a change.
    tmv.tm_isdst = -1;
    time_t t = mktime(&tmv);
    if (t == time_t(-1) || t < 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlPeriodicJob::Reset: periodic job start time out of range - %s",
                   ZOR_ShownName(m_jobName).c_str());
        return 0;
    }
    m_absStartTime = uint64_t(t);
    return 1;
}

// The start is m_timeValue days from today at the given time. With a value of 1 and a time of
// 18:00, a reset at 10:00 gives today and one at 20:00 gives tomorrow.
int ZOR_KvlPeriodicJob::ResetDaily(time_t, const tagZOR_DATE_TIME& dt) {
    long hours = 0, minutes = 0;
    if (!ParseTimeOfDay(&hours, &minutes)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid time of day value - %s", m_timeOfDay.c_str());
        return 0;
    }
    int64_t dayOffset = m_timeValue;
    // Once a day: a time still ahead today runs today.
    if (m_timeValue == 1 && SecondsOfDay(dt.time) < int64_t(hours) * 3600 + int64_t(minutes) * 60) dayOffset = 0;
    return SetLocalStart(dt.date, dayOffset, hours, minutes);
}

int ZOR_KvlPeriodicJob::ResetWeekly(time_t now, const tagZOR_DATE_TIME& dt) {
    long hours = 0, minutes = 0;
    if (!ParseTimeOfDay(&hours, &minutes)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid time of day value - %s", m_timeOfDay.c_str());
        return 0;
    }
    if (m_dayOfWeek < 1 || m_dayOfWeek > uint32_t(kDaysPerWeek)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlPeriodicJob::Reset: Invalid day of week value - %" PRIu32, m_dayOfWeek);
        return 0;
    }
    int64_t today = dt.date.dayOfWeek;
    // Goes back to day 1 of this week, ahead m_timeValue weeks, then on to the wanted weekday.
    // With today 4, value 1 and weekday 2 this is -3 + 7 + 1 = 5, which is day 2 of next week.
    int64_t dayOffset = -(today - 1) + kDaysPerWeek * int64_t(m_timeValue) + (int64_t(m_dayOfWeek) - 1);
    if (!SetLocalStart(dt.date, dayOffset, hours, minutes)) return 0;
    // A value of 0 can land earlier in the current week; one more week moves it ahead. With today
    // 4 and weekday 2 the offset goes from -2 to 5.
    if (int64_t(m_absStartTime) < int64_t(now)) return SetLocalStart(dt.date, dayOffset + kDaysPerWeek, hours, minutes);
    // Once a week: today's time still ahead runs today.
    if (m_timeValue == 1 && int64_t(m_dayOfWeek) == today &&
        SecondsOfDay(dt.time) < int64_t(hours) * 3600 + int64_t(minutes) * 60)
        return SetLocalStart(dt.date, dayOffset - kDaysPerWeek, hours, minutes);
    return 1;
}

// Second, minute and hour schedules count from now, while day and week schedules aim at a time of
// day. Unknown units are refused and leave the start unchanged.
int ZOR_KvlPeriodicJob::Reset() {
    time_t now = ZOR_GetTime();
    tagZOR_DATE_TIME dt{};
    ZOR_TimeToDateTime(now, &dt);
    uint64_t base = now < 0 ? 0 : uint64_t(now);
    switch (m_timeUnits) {
    case KVL_TIME_SECONDS: m_absStartTime = base + m_timeValue; return 1;
    // The value is widened before multiplying so that a large count does not wrap at 32 bits.
    case KVL_TIME_MINUTES: m_absStartTime = base + uint64_t(m_timeValue) * kMinute; return 1;
    case KVL_TIME_HOURS: m_absStartTime = base + uint64_t(m_timeValue) * kHour; return 1;
    case KVL_TIME_DAYS: return ResetDaily(now, dt);
    case KVL_TIME_WEEKS: return ResetWeekly(now, dt);
    default:
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlPeriodicJob::Reset: Invalid periodic time units type - %" PRIu32,
                   m_timeUnits);
        return 0;
    }
}

// Meant for a job definition that takes the place of stored: the running flag comes from stored,
// not from the new definition. An unchanged schedule also keeps its start, so a 24-hour job with 2
// hours left still has 2 hours after a mere rename. Switching the job on or off counts as a
// schedule change.
int ZOR_KvlPeriodicJob::KeepRunState(const ZOR_KvlPeriodicJob* stored) {
    m_running = stored ? stored->m_running : 0;
    bool sameSchedule = stored && stored->m_enabled == m_enabled && stored->m_timeUnits == m_timeUnits &&
                        stored->m_timeValue == m_timeValue && stored->m_dayOfWeek == m_dayOfWeek &&
                        stored->m_timeOfDay == m_timeOfDay;
    if (sameSchedule) {
        m_absStartTime = stored->m_absStartTime;
        return 1;
    }
    // The stored start stays in place if the job is disabled or Reset fails.
    m_absStartTime = stored ? stored->m_absStartTime : 0;
    return m_enabled ? Reset() : 1;
}

// A start up to kDueWindow seconds past counts as due, with 0 left: 30 seconds late gives 0, while
// 61 seconds late returns 0 as failure and leaves the output untouched.
int ZOR_KvlPeriodicJob::TimeLeftNow(uint64_t* seconds) const {
    int64_t now = int64_t(ZOR_GetTime());
    int64_t start = int64_t(m_absStartTime);
    if (start >= now) {
        *seconds = uint64_t(start - now);
        return 1;
    }
    if (now - start <= kDueWindow) {
        *seconds = 0;
        return 1;
    }
    return 0;
}

// Not a plain query: an expired start is logged and recalculated, and the job may be disabled. The
// seconds pointer may be null.
int ZOR_KvlPeriodicJob::CalcTimeLeft(uint64_t* seconds) {
    uint64_t left = 0;
    if (TimeLeftNow(&left)) {
        if (seconds) *seconds = left;
        return 1;
    }
    ZOR_REPORT(ZOR_LEVEL_WARNING, "Resetting expired periodic job - %s", ZOR_ShownName(m_jobName).c_str());
    // One reset only: a schedule whose next start is still past is disabled
    // instead of being reset for ever.
    if (!Reset() || !TimeLeftNow(&left)) {
        // Reached, for example, by a day schedule of value 0 at 08:00 when it is 10:00: Reset
        // gives 08:00 today again, which is already expired.
        m_enabled = 0;
        return 0;
    }
    if (seconds) *seconds = left;
    return 1;
}

// Due means exactly 0 seconds left, from the start itself to the end of the window. Through
// CalcTimeLeft this call can reset or disable the job, and it does not look at m_enabled or
// m_running.
int ZOR_KvlPeriodicJob::IsReady() {
    uint64_t left = 0;
    return CalcTimeLeft(&left) && left == 0;
}

// Tests for expiry without resetting anything; disabled and running jobs do not count as expired.
int ZOR_KvlPeriodicJob::IsExpired() const {
    uint64_t left = 0;
    return m_enabled && !m_running && !TimeLeftNow(&left);
}

int ZOR_KvlPeriodicJob::BuildStatusString(char* buf, uint32_t size) const {
    if (!buf || !size) return 0;
    if (!m_enabled) {
        snprintf(buf, size, "Disabled");
        return 1;
    }
    if (m_running) {
        snprintf(buf, size, "Running Now");
        return 1;
    }
    uint64_t left = 0;
    if (TimeLeftNow(&left)) return FormatAbsTime(left, buf, size);
    // What the server's reset of the expired schedule will give, on a copy.
    ZOR_KvlPeriodicJob schedule(m_jobName.c_str());
    // These are the members Reset reads; working on a copy lets this const method preview the next
    // start without moving the real one.
    schedule.m_timeUnits = m_timeUnits;
    schedule.m_timeValue = m_timeValue;
    schedule.m_dayOfWeek = m_dayOfWeek;
    schedule.m_timeOfDay = m_timeOfDay;
    if (!schedule.Reset() || !schedule.TimeLeftNow(&left)) {
        // The text is filled in even though the call returns 0.
        snprintf(buf, size, "NA");
        return 0;
    }
    return FormatAbsTime(left, buf, size);
}

// Formats a duration, despite the name, using at most its two largest units and dropping the rest:
// 90061 seconds gives "1 Day, 1 Hour" and 3725 gives "1 Hour, 2 Mins". The comparisons are strict,
// so exactly 3600 reads "60 Mins, 0 Secs". Text longer than the buffer is cut.
int ZOR_KvlPeriodicJob::FormatAbsTime(uint64_t t, char* buf, uint32_t size) {
    if (!buf || !size) return 0;
    std::string text;
    char part[64];
    auto add = [&](uint64_t n, const char* unit) {
        snprintf(part, sizeof(part), "%s%" PRIu64 " %s%s", text.empty() ? "" : ", ", n, unit, Plural(n));
        text += part;
    };
    if (t > kDay) {
        add(t / kDay, "Day");
        t %= kDay;
        add(t > kHour ? t / kHour : 0, "Hour");
    } else if (t > kHour) {
        add(t / kHour, "Hour");
        t %= kHour;
        add(t > kMinute ? t / kMinute : 0, "Min");
    } else if (t > kMinute) {
        add(t / kMinute, "Min");
        add(t % kMinute, "Sec");
    } else {
        add(t, "Sec");
    }
    snprintf(buf, size, "%s", text.c_str());
    return 1;
}
