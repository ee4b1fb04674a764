/*
 * Judges the fields of a periodic job one at a time, then together in Schedule, which PeriodicJob
 * calls with the values of a whole job. The forms that read text or a name write their result only
 * after the value has passed, so a refused input leaves the caller's number as it was. PeriodicJob
 * looks at the form of the monitor names; whether those monitors exist is left to JobMonitors,
 * which needs the monitor list and takes a job that is not null.
 */
#include "checks/ZOR_KvlScheduleCheck.h"
#include <cctype>
#include <set>
#include "model/ZOR_KvlMonitorList.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "model/ZOR_KvlTextCheck.h"
#include "product/ZOR_KvlTypes.h"
#include "text/ZOR_ShownName.h"

namespace {

using Text = ZOR_KvlTextCheck;

// The index is the unit's number: the order must follow the KVL_TIME_ constants, and
// KVL_TIME_WEEKS, the last index TimeUnitsName reads, must have an entry here.
const char* const kUnitNames[] = {"SECONDS", "MINUTES", "HOURS", "DAYS", "WEEKS"};

std::string Upper(std::string text) {
    // toupper is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the cast.
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// Reads text[at] and text[at + 1] without a length test, so the caller must have checked the size.
// The limit itself is refused: "24" with limit 24 gives 2 * 10 + 4 = 24, which is not below it.
bool TwoDigits(const std::string& text, size_t at, unsigned limit) {
    if (!isdigit(static_cast<unsigned char>(text[at])) || !isdigit(static_cast<unsigned char>(text[at + 1])))
        return false;
    return static_cast<unsigned>((text[at] - '0') * 10 + (text[at + 1] - '0')) < limit;
}

bool UsesTimeOfDay(uint32_t units) { return units == KVL_TIME_DAYS || units == KVL_TIME_WEEKS; }

}  // namespace

int ZOR_KvlScheduleCheck::TimeUnits(uint32_t units, std::string* message) {
    if (units <= KVL_TIME_WEEKS) return 1;
    return Text::Refuse(message, "Invalid periodic test time units - " + std::to_string(units));
}

int ZOR_KvlScheduleCheck::TimeUnitsText(const std::string& text, uint32_t* units, std::string* message) {
    uint64_t v = 0;
    if (!Text::Decimal(text, KVL_TIME_WEEKS, &v))
        return Text::Refuse(message, "Invalid periodic test time units - " + ZOR_ShownName(text));
    *units = static_cast<uint32_t>(v);
    return 1;
}

int ZOR_KvlScheduleCheck::TimeUnitsName(const std::string& word, uint32_t* units, std::string* message) {
    std::string upper = Upper(word);
    for (uint32_t u = 0; u <= KVL_TIME_WEEKS; ++u) {
        if (upper != kUnitNames[u]) continue;
        *units = u;
        return 1;
    }
    return Text::Refuse(message, "Invalid periodic test time units - " + ZOR_ShownName(word));
}

int ZOR_KvlScheduleCheck::TimeValue(uint32_t value, std::string* message) {
    // A zero value would start the job again at once, for ever.
    if (value == 0) return Text::Refuse(message, "Periodic test time value is missing.");
    if (value > kMaxTimeValue)
        return Text::Refuse(message,
                            "Periodic test time value is out of range (1 to " + std::to_string(kMaxTimeValue) + ").");
    return 1;
}

int ZOR_KvlScheduleCheck::TimeValueText(const std::string& text, uint32_t* value, std::string* message) {
    uint64_t v = 0;
    if (Text::Decimal(text, UINT64_MAX, &v)) {
        // Anything above the maximum is passed on as 10000, so that TimeValue refuses it as out of
        // range. A plain cast to 32 bits would turn 4294967297 into 1 and let it through.
        if (!TimeValue(v > kMaxTimeValue ? kMaxTimeValue + 1 : static_cast<uint32_t>(v), message)) return 0;
        *value = static_cast<uint32_t>(v);
        return 1;
    }
    // Leading digits make a number written wrong; without any there is no number.
    if (!text.empty() && isdigit(static_cast<unsigned char>(text[0])))
        return Text::Refuse(message, "Invalid periodic test time value - " + ZOR_ShownName(text));
    return Text::Refuse(message, "Periodic test time value is missing.");
}

int ZOR_KvlScheduleCheck::TimeOfDay(const std::string& text, std::string* message) {
    if (text.empty()) return Text::Refuse(message, "Set time of the day (HH:MM) to execute the test.");
    // The size test must come first, since the rest indexes fixed places. "7:30" fails on its size
    // of 4; "23:59:60" passes hours and minutes and fails because 60 is not below 60.
    bool ok = (text.size() == 5 || text.size() == 8) && text[2] == ':' && TwoDigits(text, 0, 24) &&
              TwoDigits(text, 3, 60) && (text.size() == 5 || (text[5] == ':' && TwoDigits(text, 6, 60)));
    if (ok) return 1;
    return Text::Refuse(message, "Invalid time of the day (HH:MM) - " + ZOR_ShownName(text));
}

int ZOR_KvlScheduleCheck::DayOfWeekText(const std::string& text, uint32_t* day, std::string* message) {
    uint64_t v = 0;
    if (!Text::Decimal(text, kDaysPerWeek, &v) || v == 0)
        return Text::Refuse(message, "Invalid day of the week - " + ZOR_ShownName(text));
    *day = static_cast<uint32_t>(v);
    return 1;
}

int ZOR_KvlScheduleCheck::Schedule(uint32_t units, uint32_t value, uint32_t day, const std::string& timeOfDay,
                                   std::string* message) {
    // The first failing check ends the chain, so the message is about one field, with units before
    // value.
    if (!TimeUnits(units, message) || !TimeValue(value, message)) return 0;
    // The upper bound holds for every unit: day 8 is refused for an hourly job too, while day 0 is
    // refused for a weekly job alone.
    if (day > kDaysPerWeek) return Text::Refuse(message, "Invalid day of the week - " + std::to_string(day));
    if (units == KVL_TIME_WEEKS && day == 0)
        return Text::Refuse(message, "Select the day of the week to execute the test.");
    // Only an empty time is excused, and only for the shorter units. An hourly job with "25:00" is
    // still refused, and a daily job with "" gets TimeOfDay's request to set a time.
    if (timeOfDay.empty() && !UsesTimeOfDay(units)) return 1;
    return TimeOfDay(timeOfDay, message);
}

int ZOR_KvlScheduleCheck::PeriodicJob(ZOR_KvlPeriodicJob* job, std::string* message) {
    if (!job) return Text::Refuse(message, "Periodic job is missing.");
    if (!Text::Name("Periodic job", job->GetJobName(), message) ||
        !Schedule(job->GetTimeUnits(), job->GetTimeValue(), job->GetDayOfWeek(), job->GetTimeOfDay(), message))
        return 0;
    // A field without a name is checked as an empty name. A job that lists no monitors passes, as
    // the loop then has nothing to refuse.
    for (ZOR_Field* f = job->GetMonitors()->GetFieldList()->GetHead(); f; f = f->next)
        if (!Text::Name("Monitor", f->GetName() ? f->GetName() : "", message)) return 0;
    return 1;
}

int ZOR_KvlScheduleCheck::JobMonitors(ZOR_KvlPeriodicJob* job, ZOR_KvlMonitorList* monitors, ZOR_KvlPeriodicJob* stored,
                                      std::string* message) {
    std::set<std::string> seen;
    for (ZOR_Field* f = job->GetMonitors()->GetFieldList()->GetHead(); f; f = f->next) {
        std::string name = f->GetName() ? f->GetName() : "";
        // This stands before the pass for stored names, so a name listed twice is refused even
        // when the stored job holds it.
        if (!seen.insert(name).second) return Text::Refuse(message, "Monitor listed twice - " + ZOR_ShownName(name));
        // A name the stored job holds goes back as it is.
        if (stored && stored->GetMonitors()->IsFieldExists(name.c_str())) continue;
        // Without a monitor list, a name that the stored job does not hold is refused.
        if (!monitors || !monitors->IsMonitorExists(name.c_str()))
            return Text::Refuse(message, name + " - monitor does not exist.");
    }
    return 1;
}
