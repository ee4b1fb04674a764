// The checks of a periodic job: its schedule fields, as numbers or as typed,
// its name and the monitors it runs. A check gives 1 for a good value; 0
// with a message that names the field and the value.
#pragma once
#include <string>
#include "core/ZOR_Types.h"

class ZOR_KvlMonitorList;
class ZOR_KvlPeriodicJob;

class ZOR_KvlScheduleCheck {
public:
    static constexpr uint32_t kMaxTimeValue = 9999;
    static constexpr uint32_t kDaysPerWeek = 7;

    static int TimeUnits(uint32_t units, std::string* message);
    static int TimeUnitsText(const std::string& text, uint32_t* units, std::string* message);
    // SECONDS, MINUTES, HOURS, DAYS or WEEKS in any case.
    static int TimeUnitsName(const std::string& word, uint32_t* units, std::string* message);
    static int TimeValue(uint32_t value, std::string* message);
    static int TimeValueText(const std::string& text, uint32_t* value, std::string* message);
    // "HH:MM" or "HH:MM:SS" on a 24-hour clock.
    static int TimeOfDay(const std::string& text, std::string* message);
    // 1 (Sunday) to 7 (Saturday); Schedule also takes 0, "none", for the
    // units that need no day.
    static int DayOfWeekText(const std::string& text, uint32_t* day, std::string* message);
    // The four together: each field, the day a weekly schedule needs and the
    // time of day a daily or weekly one needs (the others may leave it empty).
    static int Schedule(uint32_t units, uint32_t value, uint32_t day, const std::string& timeOfDay,
                        std::string* message);
    // A periodic job's name, schedule and the names of its monitors.
    static int PeriodicJob(ZOR_KvlPeriodicJob* job, std::string* message);
    // A job's monitors: each listed once, each one of monitors (a name that
    // the stored job, when given, holds already passes).
    static int JobMonitors(ZOR_KvlPeriodicJob* job, ZOR_KvlMonitorList* monitors, ZOR_KvlPeriodicJob* stored,
                           std::string* message);
};
