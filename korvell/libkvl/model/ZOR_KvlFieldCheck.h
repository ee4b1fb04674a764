// The one check of each value a user gives for a monitor, periodic job or
// action: names, schedule fields, action type, trigger and value, and ids.
// The server's command handlers, the web forms, the menus and the command
// line all ask here, so a value is refused the same way everywhere. A check
// gives 1 for a good value; 0 with a message that names the field and the
// value. The *Text forms read what a user typed or posted.
#pragma once
#include <cstddef>
#include <string>
#include "core/ZOR_Types.h"

class ZOR_KvlFieldCheck {
public:
    static constexpr size_t kMaxName = 255;
    static constexpr size_t kMaxActionValue = 4095;
    static constexpr uint32_t kMaxTimeValue = 9999;
    static constexpr uint32_t kMaxTrigger = 9999;
    static constexpr uint32_t kDaysPerWeek = 7;

    // A monitor or periodic-job name: not empty, at most 255 bytes, no
    // control characters. kind starts the message ("Monitor", "Periodic test").
    static int Name(const char* kind, const std::string& name, std::string* message);

    // Schedule fields of a periodic job.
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

    // Action fields.
    static int ActionType(uint32_t type, std::string* message);
    static int ActionTypeText(const std::string& text, uint32_t* type, std::string* message);
    // The type names of the command line (EMAIL-HTML, ...), letters in any case.
    static int ActionTypeName(const std::string& word, uint32_t* type, std::string* message);
    static int Trigger(uint32_t trigger, std::string* message);
    static int TriggerText(const std::string& text, uint32_t* trigger, std::string* message);
    // By type: an e-mail address, a message text, an absolute report folder
    // or file, or anything for the database export.
    static int ActionValue(uint32_t type, const std::string& value, std::string* message);
    static int EmailAddress(const std::string& text, std::string* message);
    static int ReportFolder(const std::string& text, std::string* message);
    // A report-file action's folder exists on this host (the other types pass).
    static int ReportTarget(uint32_t type, const std::string& value, std::string* message);
    static int Action(uint32_t type, uint32_t trigger, const std::string& value, std::string* message);

    // An id typed or posted: a decimal number and nothing else. kind names
    // the item in the message ("Invalid action ID - two").
    static int IdText(const char* kind, const std::string& text, uint32_t* id, std::string* message);
    // The whole text as a decimal number up to max.
    static bool Decimal(const std::string& text, uint64_t max, uint64_t* value);

private:
    static int Refuse(std::string* message, const std::string& text);
};
