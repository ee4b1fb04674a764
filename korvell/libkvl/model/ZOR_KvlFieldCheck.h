// The one check of each value a user gives for a monitor, periodic job,
// action or setting: names, monitor fields, schedule fields, action type,
// trigger and value, the e-mail server and login settings, and ids.
// The server's command handlers, the web forms, the menus and the command
// line all ask here, so a value is refused the same way everywhere. A check
// gives 1 for a good value; 0 with a message that names the field and the
// value. The *Text forms read what a user typed or posted.
#pragma once
#include <cstddef>
#include <string>
#include "core/ZOR_Types.h"

class ZOR_IxoConfig;
class ZOR_KvlConfigUser;
class ZOR_KvlMonitor;
class ZOR_KvlMonitorList;
class ZOR_KvlPeriodicJob;

class ZOR_KvlFieldCheck {
public:
    static constexpr size_t kMaxName = 255;
    static constexpr size_t kMaxActionValue = 4095;
    static constexpr uint32_t kMaxTimeValue = 9999;
    static constexpr uint32_t kDaysPerWeek = 7;

    // A monitor or periodic-job name: not empty, at most 255 bytes, no
    // control characters, valid UTF-8. kind starts the message ("Monitor",
    // "Periodic test").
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
    // The trigger as the command port takes it (0 to 9999); what each front
    // end does with a typed 0 is ZOR_KvlActionTrigger's.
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

    // Monitor fields, each one of the values the monitor forms offer.
    static int PerfMode(uint32_t mode, std::string* message);
    static int FileTypesMode(uint32_t mode, std::string* message);
    static int SignatureType(uint32_t type, std::string* message);
    static int ServicesMode(uint32_t mode, std::string* message);
    static int RegistryRoot(uint32_t root, std::string* message);
    // A registry key path of a registry monitor: not empty, no control characters.
    static int RegistryKeyPath(const std::string& path, std::string* message);
    // A watched or excluded folder of a file monitor: an absolute path
    // without a ".." component (it is watched as named: links are not
    // resolved, so ".." is not taken back either).
    static int MonitorFolder(const std::string& path, std::string* message);
    // A folder's normal form: no "//", no "." component, no trailing "/"
    // ("/" stays "/"). Nothing is resolved.
    static std::string FolderPath(const std::string& path);
    // Every field of a monitor of any kind, its name included.
    static int Monitor(ZOR_KvlMonitor* monitor, std::string* message);
    // A monitor given whole to be run: a file monitor's folders are put in
    // their normal form, each once, and it has a folder. (The web console's
    // new monitor starts empty and disabled, its form fills it; a learn or
    // verify of a file monitor without a folder fails.)
    static int MonitorFolders(ZOR_KvlMonitor* monitor, std::string* message);
    // A monitor that may be enabled or copied: a file monitor has a folder.
    // (Without one it may still be renamed, disabled and deleted.)
    static int MonitorHasFolder(ZOR_KvlMonitor* monitor, std::string* message);
    // A stored monitor keeps its type: its state is of that type.
    static int MonitorType(uint32_t type, uint32_t storedType, std::string* message);
    // A monitor of a whole configuration that replaces stored (none: a new
    // monitor): its type kept, every field, and its folders as MonitorFolders
    // has them, but a stored file monitor without a folder that is only
    // renamed or disabled (not enabled) passes.
    static int ReplacingMonitor(ZOR_KvlMonitor* monitor, ZOR_KvlMonitor* stored, std::string* message);
    // The fields of one kind's own, named by the kind's row in ZOR_KvlMonitorKinds.
    static int FimMonitor(ZOR_KvlMonitor* monitor, std::string* message);
    static int ServicesMonitor(ZOR_KvlMonitor* monitor, std::string* message);
    static int RegistryMonitor(ZOR_KvlMonitor* monitor, std::string* message);
    // A periodic job's name, schedule and the names of its monitors.
    static int PeriodicJob(ZOR_KvlPeriodicJob* job, std::string* message);
    // A job's monitors: each listed once, each one of monitors (a name that
    // the stored job, when given, holds already passes).
    static int JobMonitors(ZOR_KvlPeriodicJob* job, ZOR_KvlMonitorList* monitors, ZOR_KvlPeriodicJob* stored,
                           std::string* message);
    // No two monitors, periodic jobs or actions of one name or one id.
    static int UniqueItems(ZOR_KvlConfigUser* config, std::string* message);

    // The e-mail server settings: one line each of at most 255 bytes, a known
    // connect mode; with mail on, a server and a sender address, and with a
    // login a user name and a password.
    struct SmtpSettings {
        int enabled = 0;
        std::string server;
        int login = 0;
        std::string user;
        std::string password;
        uint32_t connectMode = 0;
        std::string sender;
        ~SmtpSettings();
    };
    static int Smtp(const SmtpSettings& settings, std::string* message);
    // The SMTP port to store for a port given: 0 is the default port, 25; a
    // stored 0 given back as it was shown stays 0.
    static constexpr uint16_t kDefaultSmtpPort = 25;
    static uint16_t SmtpPort(uint16_t given, uint16_t stored);
    // The ODBC data source of the report database: at most 255 bytes, no
    // control characters.
    static int OdbcDataSource(const std::string& source, std::string* message);
    // The ODBC settings: the data source as above, and not empty while the
    // interface is on.
    static int Odbc(int enabled, const std::string& source, std::string* message);
    // The ODBC user name and password: at most 255 bytes each.
    static int OdbcAccount(const std::string& user, const std::string& password, std::string* message);
    // The HTTP proxy server of the updates: at most 255 bytes.
    static int ProxyServer(const std::string& server, std::string* message);
    // The server's login name: not empty, at most 255 bytes, no control characters.
    static int LoginName(const std::string& name, std::string* message);
    // The server's login password: not empty, at most 255 bytes.
    static int LoginPassword(const std::string& password, std::string* message);
    // Every field of a whole user configuration that replaces stored (may be
    // NULL): settings, monitors, periodic jobs and actions. What stored holds
    // unchanged passes: it was taken before (an older file's values load and
    // go back as they are).
    static int UserConfig(ZOR_KvlConfigUser* config, ZOR_KvlConfigUser* stored, std::string* message);
    // A product configuration that replaces the stored one: the same product;
    // a port that changes is not 0; a root or web folder that changes is an
    // absolute path to a folder that exists.
    static int ProductConfig(const ZOR_IxoConfig& config, const ZOR_IxoConfig& stored, std::string* message);

private:
    static int Refuse(std::string* message, const std::string& text);
    // A text of at most kMaxName bytes; label starts the message.
    static int Length(const char* label, const std::string& text, std::string* message);
};
