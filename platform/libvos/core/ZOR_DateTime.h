// Calendar records and the current moment. Month and day names are English,
// whatever the locale; the week runs 1 Sunday to 7 Saturday.
#pragma once
#include <ctime>
#include "core/ZOR_Types.h"

struct tagZOR_DATE {
    int16_t year;
    int16_t month;      // 1..12
    int16_t day;        // 1..31
    int16_t dayOfWeek;  // 1 Sunday .. 7 Saturday
};

struct tagZOR_TIME {
    int16_t hour;
    int16_t minute;
    int16_t second;
    int16_t reserved;
};

struct tagZOR_DATE_TIME {
    tagZOR_DATE date;
    tagZOR_TIME time;
};

struct tagZOR_FILE_DATE {
    tagZOR_DATE_TIME creation;
    tagZOR_DATE_TIME modification;
    tagZOR_DATE_TIME access;
};

// Clock: the real time unless a test installs its own source.
using ZOR_CLOCK_FN = time_t (*)(void* user);
void ZOR_SetClock(ZOR_CLOCK_FN clock, void* user);  // NULL restores the real clock
time_t ZOR_GetTime();

void ZOR_GetCurrentDate(tagZOR_DATE* date);
void ZOR_GetCurrentTime(tagZOR_TIME* time);
void ZOR_GetCurrentDateTime(tagZOR_DATE_TIME* dt);

// Local calendar conversions.
void ZOR_TimeToDateTime(time_t t, tagZOR_DATE_TIME* dt);
time_t ZOR_DateTimeToTime(const tagZOR_DATE_TIME* dt);  // local time, DST resolved by the system

// Texts of the current moment: date "05-Apr-2013", time "14:03:07" (12-byte buffers).
int ZOR_GetDateString(char* buf, uint32_t size);
int ZOR_GetTimeString(char* buf, uint32_t size);
// "05-Apr-2013 14:03:07" (24-byte buffer)
int ZOR_GetDateTimeString(char* buf, uint32_t size);
// The same texts with chosen separators (NULL or "" for none): dateSep "/" gives
// "05/Apr/2013"; timeSep "" gives "140307".
int ZOR_GetDateStringEx(char* buf, uint32_t size, const char* dateSep);
int ZOR_GetDateTimeStringEx(char* buf, uint32_t size, const char* dateSep, const char* timeSep);
// All these texts give 0 and an empty buffer when it is too small.

const char* ZOR_GetMonthName(int month);    // "Jan".."Dec", "" outside 1..12
const char* ZOR_GetDayName(int dayOfWeek);  // "Sunday".."Saturday", "" outside 1..7
