/*
 * Turns a moment in time into local calendar fields and English text, and back again. Current-time
 * readings go through ZOR_GetTime, so a clock installed with ZOR_SetClock governs the date getters
 * and the string functions alike. The string functions break one reading down into a record and
 * pass its fields to Format, which leaves either the whole text or an empty one.
 */
#include "core/ZOR_DateTime.h"
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_clockLock;  // guards the clock pair
ZOR_CLOCK_FN g_clock = nullptr;
void* g_clockUser = nullptr;

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// printf's %s must not get a null pointer, so a missing separator becomes an empty text.
const char* Sep(const char* s) { return s ? s : ""; }

// snprintf into buf; 0 and an empty text when it does not fit.
template <typename... Args>
int Format(char* buf, uint32_t size, const char* fmt, Args... args) {
    if (!buf || size == 0) return 0;
    int n = snprintf(buf, size, fmt, args...);
    // snprintf returns the length without the terminator, so n equal to size already means a cut
    // text: "05-Apr-2013" has 11 characters and needs a size of 12.
    if (n < 0 || uint32_t(n) >= size) {
        buf[0] = '\0';
        return 0;
    }
    return 1;
}

int FormatDate(const tagZOR_DATE& d, const char* sep, char* buf, uint32_t size) {
    return Format(buf, size, "%.2d%s%s%s%.4d", int(d.day), Sep(sep), ZOR_GetMonthName(d.month), Sep(sep), int(d.year));
}

}  // namespace

void ZOR_SetClock(ZOR_CLOCK_FN clock, void* user) {
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_clock = clock;
    g_clockUser = clock ? user : nullptr;
}

time_t ZOR_GetTime() {
    ZOR_CLOCK_FN clock;
    void* user;
    {
        // The pair is copied under the lock and called after it is released, so a clock function
        // may itself call ZOR_SetClock without deadlock. A call under way can still use the old
        // pair.
        std::lock_guard<std::mutex> lock(g_clockLock);
        clock = g_clock;
        user = g_clockUser;
    }
    return clock ? clock(user) : time(nullptr);
}

void ZOR_TimeToDateTime(time_t t, tagZOR_DATE_TIME* dt) {
    if (!dt) return;
    struct tm tmv {};
    localtime_r(&t, &tmv);
    // struct tm counts years from 1900 and months and weekdays from 0: 113, 3 and 5 become 2013, 4
    // (April) and 6 (Friday).
    dt->date.year = int16_t(tmv.tm_year + 1900);
    dt->date.month = int16_t(tmv.tm_mon + 1);
    dt->date.day = int16_t(tmv.tm_mday);
    dt->date.dayOfWeek = int16_t(tmv.tm_wday + 1);
    dt->time.hour = int16_t(tmv.tm_hour);
    dt->time.minute = int16_t(tmv.tm_min);
    dt->time.second = int16_t(tmv.tm_sec);
    dt->time.reserved = 0;
}

// dayOfWeek is ignored, and mktime carries fields that are out of range: day 31 of month 4 gives 1
// May.
time_t ZOR_DateTimeToTime(const tagZOR_DATE_TIME* dt) {
    if (!dt) return time_t(-1);
    struct tm tmv {};
    tmv.tm_year = dt->date.year - 1900;
    tmv.tm_mon = dt->date.month - 1;
    tmv.tm_mday = dt->date.day;
    tmv.tm_hour = dt->time.hour;
    tmv.tm_min = dt->time.minute;
    tmv.tm_sec = dt->time.second;
    // A negative value makes mktime work out daylight saving for that date; 0 would declare
    // standard time and shift summer times.
    tmv.tm_isdst = -1;
    return mktime(&tmv);
}

void ZOR_GetCurrentDateTime(tagZOR_DATE_TIME* dt) { ZOR_TimeToDateTime(ZOR_GetTime(), dt); }

void ZOR_GetCurrentDate(tagZOR_DATE* date) {
    if (!date) return;
    tagZOR_DATE_TIME dt{};
    ZOR_GetCurrentDateTime(&dt);
    *date = dt.date;
}

void ZOR_GetCurrentTime(tagZOR_TIME* time) {
    if (!time) return;
    tagZOR_DATE_TIME dt{};
    ZOR_GetCurrentDateTime(&dt);
    *time = dt.time;
}

int ZOR_GetDateString(char* buf, uint32_t size) { return ZOR_GetDateStringEx(buf, size, "-"); }

int ZOR_GetDateStringEx(char* buf, uint32_t size, const char* dateSep) {
    tagZOR_DATE_TIME dt{};
    ZOR_GetCurrentDateTime(&dt);
    return FormatDate(dt.date, dateSep, buf, size);
}

int ZOR_GetTimeString(char* buf, uint32_t size) {
    tagZOR_DATE_TIME dt{};
    ZOR_GetCurrentDateTime(&dt);
    return Format(buf, size, "%.2d:%.2d:%.2d", int(dt.time.hour), int(dt.time.minute), int(dt.time.second));
}

int ZOR_GetDateTimeString(char* buf, uint32_t size) { return ZOR_GetDateTimeStringEx(buf, size, "-", ":"); }

int ZOR_GetDateTimeStringEx(char* buf, uint32_t size, const char* dateSep, const char* timeSep) {
    tagZOR_DATE_TIME dt{};
    ZOR_GetCurrentDateTime(&dt);  // one reading for both halves
    const tagZOR_DATE& d = dt.date;
    const tagZOR_TIME& t = dt.time;
    return Format(buf, size, "%.2d%s%s%s%.4d %.2d%s%.2d%s%.2d", int(d.day), Sep(dateSep), ZOR_GetMonthName(d.month),
                  Sep(dateSep), int(d.year), int(t.hour), Sep(timeSep), int(t.minute), Sep(timeSep), int(t.second));
}

const char* ZOR_GetMonthName(int month) {
    if (month < 1 || month > 12) return "";
    return kMonths[month - 1];
}

const char* ZOR_GetDayName(int dayOfWeek) {
    if (dayOfWeek < 1 || dayOfWeek > 7) return "";
    return kDays[dayOfWeek - 1];
}
