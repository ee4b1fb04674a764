/*
 * Checks configuration values before they are used, and turns texts into numbers where the text
 * form needs its own reading. A check returns 1 when the value passes, or 0 with a reason in the
 * optional message. Small checks on one value are combined into checks on a whole monitor, job or
 * action, and UserConfig runs these over a complete configuration. Given the stored configuration,
 * it checks the settings and list items that differ from it, while the uniqueness of ids and names
 * is tested every time. ProductConfig compares ports and folders with the stored ones in the same
 * way. The checks keep no state between calls, but MonitorFolders calls NormalizeFolders on the
 * monitor it is given.
 */
#include "model/ZOR_KvlFieldCheck.h"
#include <sys/stat.h>
#include <cctype>
#include <cstring>
#include <set>
#include "crypto/ZOR_Secret.h"
#include "model/ZOR_KvlAction.h"
#include "model/ZOR_KvlActionList.h"
#include "model/ZOR_KvlActionTrigger.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorKinds.h"
#include "model/ZOR_KvlMonitorList.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "model/ZOR_KvlPeriodicJobs.h"
#include "net/ZOR_MailAddress.h"
#include "net/ZOR_SmtpClient.h"
#include "net/ZOR_SmtpMessage.h"
#include "product/ZOR_KvlTypes.h"
#include "product/libkvl.h"
#include "report/ZOR_KvlReportFile.h"
#include "report/ZOR_KvlReportFormats.h"
#include "settings/ZOR_IxoConfig.h"
#include "text/ZOR_ShownName.h"
#include "text/ZOR_Utf8.h"

namespace {

// Indexed by time unit code: TimeUnitsName walks it from 0 to KVL_TIME_WEEKS, so its order and
// length must follow those codes. The words are in upper case because the input is upper-cased
// before it is compared.
const char* const kUnitNames[] = {"SECONDS", "MINUTES", "HOURS", "DAYS", "WEEKS"};

// The bytes are read as unsigned, so those from 0x80 up, which make up UTF-8 letters, are not
// taken for control characters. As signed values they would be below the space and every accented
// name would be refused.
bool HasControl(const std::string& text, bool lineBreaksAllowed) {
    for (unsigned char c : text) {
        if (lineBreaksAllowed && (c == '\n' || c == '\r' || c == '\t')) continue;
        if (c < ' ' || c == 0x7F) return true;
    }
    return false;
}

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF, which a plain char above 0x7F can give.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// The limit is exclusive: with 24, "23" passes and "24" does not. The caller makes sure that both
// positions lie inside the text.
bool TwoDigits(const std::string& text, size_t at, unsigned limit) {
    if (!isdigit(static_cast<unsigned char>(text[at])) || !isdigit(static_cast<unsigned char>(text[at + 1])))
        return false;
    return static_cast<unsigned>((text[at] - '0') * 10 + (text[at + 1] - '0')) < limit;
}

// A job counted in days or weeks must name the hour it runs at; Schedule lets the shorter units
// leave it empty.
bool UsesTimeOfDay(uint32_t units) { return units == KVL_TIME_DAYS || units == KVL_TIME_WEEKS; }

// The choices of the monitor forms: signature types, file-types modes and
// performance modes are each 0 to 2.
constexpr uint32_t kChoices = 3;
// Sequential and parallel.
constexpr uint32_t kScanningModes = 2;
// Counts the modes from 0 up to ZOR_SMTP_SSL, taken as the highest. A mode numbered above it would
// be refused by Smtp until this changes.
constexpr uint32_t kSmtpConnectModes = ZOR_SMTP_SSL + 1;
// A change limit counts changes; all bits set is no limit.
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

// Valid values run from 0 to count - 1: with a count of 3, 2 passes and 3 is refused.
int Choice(uint32_t value, uint32_t count, const char* what, std::string* message) {
    if (value < count) return 1;
    if (message) *message = std::string("Invalid ") + what + " - " + std::to_string(value);
    return 0;
}

// A message about one item of a list, under the item's kind and name.
int Under(const std::string& item, std::string* message) {
    // Puts the item in front of the reason that the failed check has already written, so it must
    // run after that check: "Invalid action type - 99" becomes "Action 7: Invalid action type -
    // 99".
    if (message) *message = item + ": " + *message;
    return 0;
}

// Covers the form of the fields alone. A monitor without any folder passes here, because the loops
// have nothing to look at; MonitorHasFolder is the check that refuses it.
int FimFields(ZOR_KvlMonitorFim* fim, std::string* message) {
    if (!ZOR_KvlFieldCheck::FileTypesMode(fim->GetFileTypesMode(), message) ||
        !ZOR_KvlFieldCheck::SignatureType(fim->GetSignatureType(), message))
        return 0;
    if (!Choice(fim->GetScanningMode(), kScanningModes, "scanning mode", message)) return 0;
    for (auto* it = fim->GetInputs()->head; it; it = it->next)
        if (!ZOR_KvlFieldCheck::MonitorFolder(it->key, message)) return 0;
    // Excluded folders follow the same path rules as the monitored ones. A field without a name is
    // read as an empty path, which MonitorFolder refuses.
    for (ZOR_Field* f = fim->GetExcludeDirs()->GetFieldList()->GetHead(); f; f = f->next)
        if (!ZOR_KvlFieldCheck::MonitorFolder(f->GetName() ? f->GetName() : "", message)) return 0;
    // An extension must be non-empty, within kMaxName bytes and free of control characters. An
    // empty list passes.
    for (ZOR_Field* f = fim->GetExtensions()->GetFieldList()->GetHead(); f; f = f->next) {
        std::string ext = f->GetName() ? f->GetName() : "";
        if (ext.empty() || ext.size() > ZOR_KvlFieldCheck::kMaxName || HasControl(ext, false)) {
            if (message) *message = "Invalid file extension - " + ZOR_ShownName(ext);
            return 0;
        }
    }
    // The limit matters only while its switch is on, so a 0 left behind a switched-off limit
    // passes. Switched on, both 0 and kNoLimit are refused, since neither is a number of changes
    // to stop at.
    if (fim->GetUseMaxChange() && (fim->GetMaxChange() == 0 || fim->GetMaxChange() == kNoLimit)) {
        if (message) *message = "Invalid change limit - " + std::to_string(fim->GetMaxChange());
        return 0;
    }
    return 1;
}

// Two items of the same serialised form.
template <typename T>
bool SameForm(T* item, T* stored) {
    // With no stored item, or when either Serialize fails, the two count as different. The caller
    // then runs the full check instead of skipping it.
    if (!stored) return false;
    ZOR_ConfigObj a("Item"), b("Item");
    return item->Serialize(&a) && stored->Serialize(&b) && a.IsEqual(&b);
}

// Copies the mail settings, password included, into the structure that Smtp checks. The copy of
// the password is wiped by the destructor of SmtpSettings.
void ReadSmtp(ZOR_KvlConfigUser* config, ZOR_KvlFieldCheck::SmtpSettings* s) {
    s->enabled = config->GetEnableEmail();
    s->server = config->GetEmailServer();
    s->login = config->GetEmailLogin();
    s->user = config->GetEmailAccount();
    s->password = config->GetEmailPassword();
    s->connectMode = config->GetEmailConnectMode();
    s->sender = config->GetEmailAddress();
}

// UserConfig skips Smtp when this returns true. A field added to the settings must therefore be
// added both here and in ReadSmtp, or a change to that field alone would go unchecked.
bool SameSmtp(const ZOR_KvlFieldCheck::SmtpSettings& a, const ZOR_KvlFieldCheck::SmtpSettings& b) {
    return a.enabled == b.enabled && a.server == b.server && a.login == b.login && a.user == b.user &&
           a.password == b.password && a.connectMode == b.connectMode && a.sender == b.sender;
}

int RegFields(ZOR_KvlMonitorReg* reg, std::string* message) {
    // Each entry holds the root in item and the path below it in key; both must pass. An empty
    // list passes.
    for (auto* it = reg->GetRegKeys()->head; it; it = it->next) {
        if (!ZOR_KvlFieldCheck::RegistryRoot(it->item, message) ||
            !ZOR_KvlFieldCheck::RegistryKeyPath(it->key, message))
            return 0;
    }
    return 1;
}

}  // namespace

// The result is 0 in every case, so a check can refuse and give its reason in one return
// statement. A null message is allowed for callers that want the result alone.
int ZOR_KvlFieldCheck::Refuse(std::string* message, const std::string& text) {
    if (message) *message = text;
    return 0;
}

// Takes digits and nothing else: an empty text, a sign, a space or a decimal point gives false.
// The caller's value is written after the whole text has been read, so it is unchanged on failure.
bool ZOR_KvlFieldCheck::Decimal(const std::string& text, uint64_t max, uint64_t* value) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (!isdigit(static_cast<unsigned char>(c))) return false;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        if (v > (max - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *value = v;
    return true;
}

// The size is counted in bytes, so a name of two-byte UTF-8 letters reaches kMaxName with half as
// many letters. Kind is only the first word of the message.
int ZOR_KvlFieldCheck::Name(const char* kind, const std::string& name, std::string* message) {
    std::string k = kind ? kind : "";
    if (name.empty()) return Refuse(message, k + " name is missing.");
    if (name.size() > kMaxName)
        return Refuse(message, k + " name is longer than " + std::to_string(kMaxName) + " characters.");
    if (HasControl(name, false)) return Refuse(message, k + " name must not contain control characters.");
    // A name is valid UTF-8 when the repair has nothing to change. The name is refused rather than
    // repaired, since a silently changed name would no longer match the one the sender uses.
    if (ZOR_Utf8Repair(name) != name) return Refuse(message, k + " name is not valid UTF-8.");
    return 1;
}

int ZOR_KvlFieldCheck::TimeUnits(uint32_t units, std::string* message) {
    if (units <= KVL_TIME_WEEKS) return 1;
    return Refuse(message, "Invalid periodic test time units - " + std::to_string(units));
}

int ZOR_KvlFieldCheck::TimeUnitsText(const std::string& text, uint32_t* units, std::string* message) {
    uint64_t v = 0;
    if (!Decimal(text, KVL_TIME_WEEKS, &v))
        return Refuse(message, "Invalid periodic test time units - " + ZOR_ShownName(text));
    *units = static_cast<uint32_t>(v);
    return 1;
}

// Accepts the word in any letter case: "days" becomes "DAYS" and gives the index of that word. The
// whole word must match, so "DAY" is refused, and units is not written then.
int ZOR_KvlFieldCheck::TimeUnitsName(const std::string& word, uint32_t* units, std::string* message) {
    std::string upper = Upper(word);
    for (uint32_t u = 0; u <= KVL_TIME_WEEKS; ++u) {
        if (upper != kUnitNames[u]) continue;
        *units = u;
        return 1;
    }
    return Refuse(message, "Invalid periodic test time units - " + ZOR_ShownName(word));
}

int ZOR_KvlFieldCheck::TimeValue(uint32_t value, std::string* message) {
    // A zero value would start the job again at once, for ever.
    if (value == 0) return Refuse(message, "Periodic test time value is missing.");
    // Zero has been refused above, so what passes is 1 to kMaxTimeValue, both included.
    if (value > kMaxTimeValue)
        return Refuse(message,
                      "Periodic test time value is out of range (1 to " + std::to_string(kMaxTimeValue) + ").");
    return 1;
}

int ZOR_KvlFieldCheck::TimeValueText(const std::string& text, uint32_t* value, std::string* message) {
    uint64_t v = 0;
    // Reads with the widest limit so that a number that is merely too large gets the range message
    // from TimeValue. Only a number that does not fit 64 bits falls through to the "Invalid"
    // message below.
    if (Decimal(text, UINT64_MAX, &v)) {
        // The value is compared before it is narrowed to 32 bits. Cast first, 4294967297 would
        // become 1 and pass; instead anything above the maximum is handed on as kMaxTimeValue + 1,
        // which TimeValue refuses.
        if (!TimeValue(v > kMaxTimeValue ? kMaxTimeValue + 1 : static_cast<uint32_t>(v), message)) return 0;
        *value = static_cast<uint32_t>(v);
        return 1;
    }
    // Leading digits make a number written wrong; without any there is no number.
    if (!text.empty() && isdigit(static_cast<unsigned char>(text[0])))
        return Refuse(message, "Invalid periodic test time value - " + ZOR_ShownName(text));
    // An empty text and one such as "x12" end here, while "12x" has been refused above as a number
    // written wrong.
    return Refuse(message, "Periodic test time value is missing.");
}

// Takes HH:MM or HH:MM:SS with two digits in each part: "07:30" and "23:59:59" pass, "7:30" and
// "24:00" do not. The length is tested first, so that the fixed positions read afterwards exist.
int ZOR_KvlFieldCheck::TimeOfDay(const std::string& text, std::string* message) {
    if (text.empty()) return Refuse(message, "Set time of the day (HH:MM) to execute the test.");
    bool ok = (text.size() == 5 || text.size() == 8) && text[2] == ':' && TwoDigits(text, 0, 24) &&
              TwoDigits(text, 3, 60) && (text.size() == 5 || (text[5] == ':' && TwoDigits(text, 6, 60)));
    if (ok) return 1;
    return Refuse(message, "Invalid time of the day (HH:MM) - " + ZOR_ShownName(text));
}

int ZOR_KvlFieldCheck::DayOfWeekText(const std::string& text, uint32_t* day, std::string* message) {
    uint64_t v = 0;
    if (!Decimal(text, kDaysPerWeek, &v) || v == 0)
        return Refuse(message, "Invalid day of the week - " + ZOR_ShownName(text));
    *day = static_cast<uint32_t>(v);
    return 1;
}

// Day 0 means that no day is chosen, which is refused only for weeks. For example, 2 HOURS with
// day 0 and no time passes, the same in DAYS asks for a time, and in WEEKS it first asks for a
// day.
int ZOR_KvlFieldCheck::Schedule(uint32_t units, uint32_t value, uint32_t day, const std::string& timeOfDay,
                                std::string* message) {
    if (!TimeUnits(units, message) || !TimeValue(value, message)) return 0;
    if (day > kDaysPerWeek) return Refuse(message, "Invalid day of the week - " + std::to_string(day));
    if (units == KVL_TIME_WEEKS && day == 0) return Refuse(message, "Select the day of the week to execute the test.");
    // An empty time is let through for seconds, minutes and hours. A time that is given must still
    // be well formed, even though these units do not need one.
    if (timeOfDay.empty() && !UsesTimeOfDay(units)) return 1;
    return TimeOfDay(timeOfDay, message);
}

int ZOR_KvlFieldCheck::ActionType(uint32_t type, std::string* message) {
    if (type < KVL_ACTION_COUNT) return 1;
    return Refuse(message, "Invalid action type - " + std::to_string(type));
}

int ZOR_KvlFieldCheck::ActionTypeText(const std::string& text, uint32_t* type, std::string* message) {
    uint64_t v = 0;
    if (!Decimal(text, KVL_ACTION_COUNT - 1, &v))
        return Refuse(message, "Invalid action type - " + ZOR_ShownName(text));
    *type = static_cast<uint32_t>(v);
    return 1;
}

int ZOR_KvlFieldCheck::ActionTypeName(const std::string& word, uint32_t* type, std::string* message) {
    // Only a to z are raised here, so the result does not depend on the locale and other bytes
    // stay as they are. The raised word is also the one shown when the name is unknown.
    std::string upper = word;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    uint32_t found = ZOR_KvlGetActionType(upper.c_str());
    if (found == KVL_INVALID_TYPE) return Refuse(message, "Invalid action type name - " + ZOR_ShownName(upper));
    *type = found;
    return 1;
}

// The rules for triggers are kept in ZOR_KvlActionTrigger, for the number here and for the text
// form in TriggerText, so a change to them belongs there.
int ZOR_KvlFieldCheck::Trigger(uint32_t trigger, std::string* message) {
    return ZOR_KvlActionTrigger::Check(trigger, message);
}

int ZOR_KvlFieldCheck::TriggerText(const std::string& text, uint32_t* trigger, std::string* message) {
    return ZOR_KvlActionTrigger::Read(ZOR_KvlActionTrigger::Front::kCommandPort, text, trigger, message);
}

// Line breaks are tested first and have their own message. Any other control character is refused
// together with addresses that ZOR_MailAddress does not accept.
int ZOR_KvlFieldCheck::EmailAddress(const std::string& text, std::string* message) {
    if (!ZOR_SmtpMessage::IsOneLine(text)) return Refuse(message, "E-mail address must not contain line breaks.");
    if (!ZOR_MailAddress(text).IsValid() || HasControl(text, false))
        return Refuse(message, "Invalid e-mail address - " + ZOR_ShownName(text));
    return 1;
}

int ZOR_KvlFieldCheck::ReportFolder(const std::string& text, std::string* message) {
    if (HasControl(text, false)) return Refuse(message, "Report folder must not contain control characters.");
    // The server's working folder is no place for reports ("/" as a service).
    if (text.empty() || text[0] != '/')
        return Refuse(message, "Report folder must be an absolute path - " + ZOR_ShownName(text));
    return 1;
}

// What a value means depends on the type: an address, a log line or a folder. This looks only at
// its form; whether a report folder exists is left to ReportTarget, which reads the file system.
int ZOR_KvlFieldCheck::ActionValue(uint32_t type, const std::string& value, std::string* message) {
    if (!ActionType(type, message)) return 0;
    if (value.size() > kMaxActionValue)
        return Refuse(message, "Action value is longer than " + std::to_string(kMaxActionValue) + " characters.");
    // An SQL report may come without a value, so this return has to stand before the test for a
    // missing one.
    if (type == KVL_ACTION_REPORT_SQL) return 1;
    if (value.empty()) return Refuse(message, "Action value is missing.");
    if (value.find('\0') != std::string::npos) return Refuse(message, "Action value must not contain NUL characters.");
    if (type == KVL_ACTION_EMAIL_HTML || type == KVL_ACTION_EMAIL_TEXT) return EmailAddress(value, message);
    // An event-log message is one line of the log.
    if (type == KVL_ACTION_EVENT_LOG_ERROR || type == KVL_ACTION_EVENT_LOG_WARNING ||
        type == KVL_ACTION_EVENT_LOG_MESSAGE) {
        if (HasControl(value, false)) return Refuse(message, "Event log message must not contain control characters.");
        return 1;
    }
    // A type that has a report format takes a folder as its value. Types left over after this need
    // only a non-empty text without NUL.
    if (ZOR_KvlReportFormats::FindByActionType(type)) return ReportFolder(value, message);
    return 1;
}

// The answer depends on the disk at the time of the call, so a value that passed once can fail
// later when its folder is removed.
int ZOR_KvlFieldCheck::ReportTarget(uint32_t type, const std::string& value, std::string* message) {
    if (!ZOR_KvlReportFormats::FindByActionType(type)) return 1;
    std::string missing = ZOR_KvlReportFile::MissingFolder(value);
    return missing.empty() ? 1 : Refuse(message, "Report folder does not exist - " + ZOR_ShownName(missing));
}

// The order matters: ReportTarget runs last, so the disk is looked at only for an absolute path
// that has already passed ActionValue.
int ZOR_KvlFieldCheck::Action(uint32_t type, uint32_t trigger, const std::string& value, std::string* message) {
    return ActionType(type, message) && Trigger(trigger, message) && ActionValue(type, value, message) &&
           ReportTarget(type, value, message);
}

int ZOR_KvlFieldCheck::PerfMode(uint32_t mode, std::string* message) {
    return Choice(mode, kChoices, "performance mode", message);
}

int ZOR_KvlFieldCheck::FileTypesMode(uint32_t mode, std::string* message) {
    return Choice(mode, kChoices, "file types mode", message);
}

int ZOR_KvlFieldCheck::SignatureType(uint32_t type, std::string* message) {
    return Choice(type, kChoices, "signature type", message);
}

int ZOR_KvlFieldCheck::ServicesMode(uint32_t mode, std::string* message) {
    if (mode == KVL_DRV_MODE_DRIVERS || mode == KVL_DRV_MODE_SERVICES) return 1;
    return Refuse(message, "Invalid services monitor mode - " + std::to_string(mode));
}

int ZOR_KvlFieldCheck::RegistryRoot(uint32_t root, std::string* message) {
    return Choice(root, KVL_ROOT_COUNT, "registry root key", message);
}

int ZOR_KvlFieldCheck::RegistryKeyPath(const std::string& path, std::string* message) {
    if (path.empty()) return Refuse(message, "Registry key path is missing.");
    if (HasControl(path, false)) return Refuse(message, "Registry key must not contain control characters.");
    return 1;
}

int ZOR_KvlFieldCheck::MonitorFolder(const std::string& path, std::string* message) {
    if (HasControl(path, false)) return Refuse(message, "Monitor folder must not contain control characters.");
    if (path.empty() || path[0] != '/') return Refuse(message, "Invalid directory - " + ZOR_ShownName(path));
    // The added slash lets one search find ".." at the end of the path too: "/data/.." becomes
    // "/data/../" and is refused, while "/data/..old" passes because its name only begins with
    // dots.
    std::string marked = path + "/";
    if (marked.find("/../") != std::string::npos)
        return Refuse(message, "Invalid directory - " + ZOR_ShownName(path) + " (name the folder without \"..\")");
    return 1;
}

// Drops empty parts, "." parts and a closing slash: "/a//./b/" becomes "/a/b", and "a/b/" becomes
// "a/b". A ".." is kept as it stands, and the disk is not read, so links are not followed.
std::string ZOR_KvlFieldCheck::FolderPath(const std::string& path) {
    std::string folder;
    size_t at = 0;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        // A slash goes before each part except the first one of a relative path, so "a/b" does not
        // turn into "/a/b".
        if (!folder.empty() || path[0] == '/') folder += '/';
        folder += part;
    }
    // A path made only of slashes and dots leaves no part. "//" and "/." give "/", while "." gives
    // an empty text.
    if (folder.empty() && !path.empty() && path[0] == '/') return "/";
    return folder;
}

// Checks the name and performance mode that monitors share, then the fields of its own kind
// through the table entry. A kind without a checkFields function has nothing more to check. A
// missing folder is not noticed here.
int ZOR_KvlFieldCheck::Monitor(ZOR_KvlMonitor* monitor, std::string* message) {
    if (!monitor) return Refuse(message, "Monitor is missing.");
    if (!Name("Monitor", monitor->GetName(), message) || !PerfMode(monitor->GetPerfMode(), message)) return 0;
    const tagKVL_MONITOR_KIND* kind = ZOR_KvlMonitorKinds::Find(monitor->GetType());
    if (!kind) return Refuse(message, "Invalid monitor type - " + std::to_string(monitor->GetType()));
    return kind->checkFields ? kind->checkFields(monitor, message) : 1;
}

int ZOR_KvlFieldCheck::MonitorFolders(ZOR_KvlMonitor* monitor, std::string* message) {
    if (!monitor || monitor->GetType() != KVL_MONITOR_FIM) return 1;
    auto* fim = static_cast<ZOR_KvlMonitorFim*>(monitor);
    // This works on the monitor passed in, not on a copy, and comes before the count so that the
    // folders counted are those that will be kept.
    if (!fim->NormalizeFolders()) return Refuse(message, "Cannot update monitor folders.");
    return MonitorHasFolder(monitor, message);
}

int ZOR_KvlFieldCheck::MonitorHasFolder(ZOR_KvlMonitor* monitor, std::string* message) {
    if (!monitor || monitor->GetType() != KVL_MONITOR_FIM) return 1;
    // Without a folder a verify would have nothing to compare and read as clean.
    if (static_cast<ZOR_KvlMonitorFim*>(monitor)->GetInputs()->Count() == 0)
        return Refuse(message, "A file monitor needs at least one folder.");
    return 1;
}

// A change may not turn a stored monitor into another type. ReplacingMonitor tests this first,
// before it compares the fields of the two.
int ZOR_KvlFieldCheck::MonitorType(uint32_t type, uint32_t storedType, std::string* message) {
    if (type == storedType) return 1;
    return Refuse(message,
                  "monitor type mismatch: expected " + std::to_string(storedType) + ", actual " + std::to_string(type));
}

namespace {

// The serialised forms of two monitors are alike but for the name and the Enabled flag.
bool SameButNameAndEnabled(ZOR_KvlMonitor* monitor, ZOR_KvlMonitor* stored) {
    ZOR_ConfigObj a("Item"), b("Item");
    if (!monitor->Serialize(&a) || !stored->Serialize(&b)) return false;
    // Both fields are taken out of both forms, so neither can cause a difference; whatever remains
    // must be equal.
    for (ZOR_ConfigObj* form : {&a, &b})
        for (const char* field : {"Name", "Enabled"}) form->DeleteField(field);
    return a.IsEqual(&b);
}

}  // namespace

// Checks a monitor that takes the place of stored, or a new one when stored is null. The fields
// are checked in both cases; only the demand for a folder can be waived.
int ZOR_KvlFieldCheck::ReplacingMonitor(ZOR_KvlMonitor* monitor, ZOR_KvlMonitor* stored, std::string* message) {
    if (stored && !MonitorType(monitor->GetType(), stored->GetType(), message)) return 0;
    if (!Monitor(monitor, message)) return 0;
    // A file monitor still waiting for its folder may be renamed or disabled as it is, never enabled.
    bool enabling = monitor->IsEnabled() && !(stored && stored->IsEnabled());
    // Passing early needs all four: a stored monitor, no switch from disabled to enabled, no
    // folder in the stored one, and no other difference. The null message is deliberate, because a
    // missing folder is the expected answer here and must not leave a reason behind.
    if (stored && !enabling && !MonitorHasFolder(stored, nullptr) && SameButNameAndEnabled(monitor, stored)) return 1;
    return MonitorFolders(monitor, message);
}

// The cast is not checked at run time, so the caller must have matched the type first. The same
// holds for ServicesMonitor and RegistryMonitor.
int ZOR_KvlFieldCheck::FimMonitor(ZOR_KvlMonitor* monitor, std::string* message) {
    return FimFields(static_cast<ZOR_KvlMonitorFim*>(monitor), message);
}

int ZOR_KvlFieldCheck::ServicesMonitor(ZOR_KvlMonitor* monitor, std::string* message) {
    return ServicesMode(static_cast<ZOR_KvlMonitorDrv*>(monitor)->GetMode(), message);
}

int ZOR_KvlFieldCheck::RegistryMonitor(ZOR_KvlMonitor* monitor, std::string* message) {
    return RegFields(static_cast<ZOR_KvlMonitorReg*>(monitor), message);
}

int ZOR_KvlFieldCheck::PeriodicJob(ZOR_KvlPeriodicJob* job, std::string* message) {
    if (!job) return Refuse(message, "Periodic job is missing.");
    if (!Name("Periodic job", job->GetJobName(), message) ||
        !Schedule(job->GetTimeUnits(), job->GetTimeValue(), job->GetDayOfWeek(), job->GetTimeOfDay(), message))
        return 0;
    // Only the form of the names is checked. Whether these monitors exist, and whether one is
    // listed twice, is for JobMonitors, which has the monitor list.
    for (ZOR_Field* f = job->GetMonitors()->GetFieldList()->GetHead(); f; f = f->next)
        if (!Name("Monitor", f->GetName() ? f->GetName() : "", message)) return 0;
    return 1;
}

// Wiping in the destructor covers every way out of a check, including the early returns in
// UserConfig, so no return needs to clear the password itself.
ZOR_KvlFieldCheck::SmtpSettings::~SmtpSettings() { ZOR_SecretWipe(&password); }

int ZOR_KvlFieldCheck::Smtp(const SmtpSettings& s, std::string* message) {
    const std::pair<const char*, const std::string*> texts[] = {{"The SMTP server host name", &s.server},
                                                                {"The SMTP user name", &s.user},
                                                                {"The SMTP user password", &s.password},
                                                                {"The source E-Mail address", &s.sender}};
    // These tests run even when mail is switched off, so a text that is kept for later is already
    // of a valid form and length. Empty texts pass here and are refused below only if mail is on.
    for (const auto& [label, text] : texts) {
        if (!ZOR_SmtpMessage::IsOneLine(*text) || text->find('\0') != std::string::npos)
            return Refuse(message,
                          "The SMTP server, user name, password and source address must not contain line "
                          "breaks.");
        if (!Length(label, *text, message)) return 0;
    }
    if (s.connectMode >= kSmtpConnectModes)
        return Refuse(message, "Invalid SMTP connect mode - " + std::to_string(s.connectMode));
    // Settings of a mail server that is switched off are kept for later.
    if (!s.enabled) return 1;
    if (s.server.empty()) return Refuse(message, "The SMTP server host name is missing.");
    // The user name and password are required only when the server asks for a login; without it
    // both may be empty.
    if (s.login && s.user.empty()) return Refuse(message, "The SMTP user name is missing.");
    if (s.login && s.password.empty()) return Refuse(message, "The SMTP user password is missing.");
    if (s.sender.empty()) return Refuse(message, "The source E-Mail address is missing.");
    // EmailAddress writes its own reason, which is then replaced by one that tells the user it is
    // the source address that is wrong.
    if (!EmailAddress(s.sender, message))
        return Refuse(message, "Invalid source E-Mail address - " + ZOR_ShownName(s.sender));
    return 1;
}

// Sets only an upper bound, in bytes, and lets an empty text pass. Callers that need a value test
// for that themselves.
int ZOR_KvlFieldCheck::Length(const char* label, const std::string& text, std::string* message) {
    if (text.size() <= kMaxName) return 1;
    return Refuse(message, std::string(label) + " is longer than " + std::to_string(kMaxName) + " characters.");
}

int ZOR_KvlFieldCheck::OdbcDataSource(const std::string& source, std::string* message) {
    if (!Length("The ODBC data source", source, message)) return 0;
    if (HasControl(source, false)) return Refuse(message, "The ODBC data source must not contain control characters.");
    return 1;
}

// An empty source is refused only while ODBC is on. The length and control characters are checked
// even when it is off.
int ZOR_KvlFieldCheck::Odbc(int enabled, const std::string& source, std::string* message) {
    if (enabled && source.empty()) return Refuse(message, "ODBC Data source is missing.");
    return OdbcDataSource(source, message);
}

// A given 0 becomes the default port unless the stored port is 0 as well, in which case it stays
// 0. With 25 stored, 0 gives kDefaultSmtpPort and 587 stays 587.
uint16_t ZOR_KvlFieldCheck::SmtpPort(uint16_t given, uint16_t stored) {
    return given == 0 && stored != 0 ? kDefaultSmtpPort : given;
}

int ZOR_KvlFieldCheck::ProxyServer(const std::string& server, std::string* message) {
    return Length("The HTTP proxy server name", server, message);
}

int ZOR_KvlFieldCheck::OdbcAccount(const std::string& user, const std::string& password, std::string* message) {
    return Length("The ODBC user name", user, message) && Length("The ODBC password", password, message);
}

int ZOR_KvlFieldCheck::LoginName(const std::string& name, std::string* message) {
    if (name.empty()) return Refuse(message, "Server login name is missing.");
    if (!Length("Server login name", name, message)) return 0;
    if (HasControl(name, false)) return Refuse(message, "Server login name must not contain control characters.");
    return 1;
}

int ZOR_KvlFieldCheck::LoginPassword(const std::string& password, std::string* message) {
    // An empty password would let anyone in on the command port.
    if (password.empty()) return Refuse(message, "Server login password is missing.");
    return Length("Server login password", password, message);
}

// Stops at the first failure. A null stored means that everything is checked. Otherwise an
// unchanged setting or item is passed over, so an old value that would fail today does not block a
// change made elsewhere.
int ZOR_KvlFieldCheck::UserConfig(ZOR_KvlConfigUser* config, ZOR_KvlConfigUser* stored, std::string* message) {
    if (!config) return Refuse(message, "User configuration is missing.");
    SmtpSettings smtp, storedSmtp;
    ReadSmtp(config, &smtp);
    if (stored) ReadSmtp(stored, &storedSmtp);
    // The test of stored must come first: without it storedSmtp was never filled and would be
    // compared with no meaning.
    if (!(stored && SameSmtp(smtp, storedSmtp)) && !Smtp(smtp, message)) return 0;
    std::string login = config->GetServerUserName();
    if (!(stored && login == stored->GetServerUserName()) && !LoginName(login, message)) return 0;
    if (!(stored && ZOR_SecretEqual(config->GetServerPassword(), stored->GetServerPassword())) &&
        !LoginPassword(config->GetServerPassword(), message))
        return 0;
    std::string reports = config->GetReportsDir();
    if (!(stored && reports == stored->GetReportsDir()) && !ReportFolder(reports, message)) return 0;
    // Runs before the lists are walked, because the loops below find the stored item by its id,
    // and that pairing is only sound when no two items share one.
    if (!UniqueItems(config, message)) return 0;
    std::string source = config->GetOdbcDataSource();
    // The flags are compared as on or off, so 1 and 2 count as the same setting.
    bool sameSource = stored && source == stored->GetOdbcDataSource() &&
                      (config->GetEnableOdbc() != 0) == (stored->GetEnableOdbc() != 0);
    if (!sameSource && !Odbc(config->GetEnableOdbc(), source, message)) return 0;
    std::string proxy = config->GetHttpProxyServer();
    if (!(stored && proxy == stored->GetHttpProxyServer()) && !ProxyServer(proxy, message)) return 0;
    bool sameOdbc = stored && strcmp(config->GetOdbcUser(), stored->GetOdbcUser()) == 0 &&
                    ZOR_SecretEqual(config->GetOdbcPassword(), stored->GetOdbcPassword());
    if (!sameOdbc && !OdbcAccount(config->GetOdbcUser(), config->GetOdbcPassword(), message)) return 0;
    // The stored monitor is looked up by id, not by name, so a renamed monitor is still compared
    // with its own earlier state. Without a stored configuration before stays null and the monitor
    // is checked as a new one.
    for (auto* it = config->GetMonitorList()->head; it; it = it->next) {
        ZOR_KvlMonitor* before = nullptr;
        if (stored && stored->GetMonitorList()->GetMonitor(it->item->GetId(), &before) && SameForm(it->item, before))
            continue;
        if (!ReplacingMonitor(it->item, before, message))
            return Under("Monitor " + ZOR_ShownName(it->item->GetName()), message);
    }
    for (auto* it = config->GetPeriodicJobs()->head; it; it = it->next) {
        ZOR_KvlPeriodicJob* job = it->item;
        ZOR_KvlPeriodicJob* before = nullptr;
        if (stored && stored->GetPeriodicJobs()->GetJob(job->GetJobId(), &before) && SameForm(job, before)) continue;
        // The names are looked up in the new configuration's monitor list, so a job may use a
        // monitor that the same change adds.
        if (!PeriodicJob(job, message) || !JobMonitors(job, config->GetMonitorList(), before, message))
            return Under("Periodic job " + ZOR_ShownName(job->GetJobName()), message);
    }
    for (auto* it = config->GetActionList()->head; it; it = it->next) {
        ZOR_KvlAction* action = it->item;
        ZOR_KvlAction* before = nullptr;
        // An unchanged action is skipped before Action can look at the disk, so a report folder
        // that has since been removed does not block other changes.
        if (stored && stored->GetActionList()->GetAction(action->GetActionId(), &before) && SameForm(action, before))
            continue;
        if (!Action(action->GetActionType(), action->GetActionTrigger(), action->GetActionValue(), message))
            return Under("Action " + std::to_string(action->GetActionId()), message);
    }
    return 1;
}

namespace {

// The first id, or name (an empty name stands for none), that two items of a list share.
template <typename List, typename Name, typename Id>
bool FindShared(List* list, const char* kind, Name name, Id id, std::string* message) {
    // Both sets are local, so ids and names are compared within one list: a monitor and a job may
    // share either.
    std::set<std::string> names;
    std::set<uint32_t> ids;
    for (auto* it = list->head; it; it = it->next) {
        // Tested before the duplicates, so that items without a real id are reported as having run
        // out of ids and not as sharing one.
        if (id(it->item) == ZOR_INVALID_ID) {
            if (message)
                *message = std::string("No ") + kind + " ID is left: every ID up to " +
                           std::to_string(ZOR_INVALID_ID - 1) + " was given.";
            return true;
        }
        if (!ids.insert(id(it->item)).second) {
            if (message) *message = std::string("Duplicate ") + kind + " ID - " + std::to_string(id(it->item));
            return true;
        }
        std::string itemName = name(it->item);
        // Names are compared byte for byte, so "Web" and "web" are two names. An empty one is
        // never entered in the set, which lets actions, having no name, use the same template.
        if (!itemName.empty() && !names.insert(itemName).second) {
            if (message) *message = std::string("Duplicate ") + kind + " name - " + ZOR_ShownName(itemName);
            return true;
        }
    }
    return false;
}

}  // namespace

int ZOR_KvlFieldCheck::UniqueItems(ZOR_KvlConfigUser* config, std::string* message) {
    auto monitorName = [](ZOR_KvlMonitor* m) { return std::string(m->GetName()); };
    auto monitorId = [](ZOR_KvlMonitor* m) { return m->GetId(); };
    auto jobName = [](ZOR_KvlPeriodicJob* j) { return std::string(j->GetJobName()); };
    auto jobId = [](ZOR_KvlPeriodicJob* j) { return j->GetJobId(); };
    auto actionId = [](ZOR_KvlAction* a) { return a->GetActionId(); };
    auto noName = [](ZOR_KvlAction*) { return std::string(); };
    // Note the turned sense: FindShared returns true when it has found a problem, while this check
    // returns 0 for it.
    if (FindShared(config->GetMonitorList(), "monitor", monitorName, monitorId, message) ||
        FindShared(config->GetPeriodicJobs(), "periodic job", jobName, jobId, message) ||
        FindShared(config->GetActionList(), "action", noName, actionId, message))
        return 0;
    return 1;
}

int ZOR_KvlFieldCheck::JobMonitors(ZOR_KvlPeriodicJob* job, ZOR_KvlMonitorList* monitors, ZOR_KvlPeriodicJob* stored,
                                   std::string* message) {
    std::set<std::string> seen;
    for (ZOR_Field* f = job->GetMonitors()->GetFieldList()->GetHead(); f; f = f->next) {
        std::string name = f->GetName() ? f->GetName() : "";
        // This stands before the stored shortcut, so a name listed twice is refused even when the
        // stored job holds it.
        if (!seen.insert(name).second) return Refuse(message, "Monitor listed twice - " + ZOR_ShownName(name));
        // A name the stored job holds goes back as it is.
        if (stored && stored->GetMonitors()->IsFieldExists(name.c_str())) continue;
        if (!monitors || !monitors->IsMonitorExists(name.c_str()))
            return Refuse(message, name + " - monitor does not exist.");
    }
    return 1;
}

namespace {

// Why the next start could not use path as its folder ("" when it can).
std::string FolderProblem(const std::string& what, const std::string& path) {
    struct stat st {};
    // Any failure of stat is reported as a missing folder, including one caused by a lack of
    // access rights. stat follows links, so a link to a folder passes as a folder.
    if (stat(path.c_str(), &st) != 0) return what + " does not exist - " + path;
    if (!S_ISDIR(st.st_mode)) return what + " is not a folder - " + path;
    return "";
}

}  // namespace

// The product type must equal the stored one. A port or folder that equals the stored one is not
// checked again, so only changed values can be refused.
int ZOR_KvlFieldCheck::ProductConfig(const ZOR_IxoConfig& config, const ZOR_IxoConfig& stored, std::string* message) {
    if (config.GetProductType() != stored.GetProductType())
        return Refuse(message, "Invalid product type - " + std::to_string(config.GetProductType()));
    // Port 0 is no port: the next start would listen on any the system gives.
    const struct {
        const char* problem;
        uint16_t port;
        uint16_t before;
    } ports[] = {{"The control port number is invalid.", config.GetControlPort(), stored.GetControlPort()},
                 {"The web access port number is invalid.", config.GetWebAccessPort(), stored.GetWebAccessPort()}};
    // With 8080 stored, a given 0 is refused; with 0 already stored, 0 passes as unchanged.
    for (const auto& p : ports)
        if (p.port == 0 && p.port != p.before) return Refuse(message, p.problem);
    const struct {
        const char* what;
        std::string path;
        std::string before;
    } folders[] = {{"Root folder", config.GetRootDir(), stored.GetRootDir()},
                   {"Web folder", config.GetHttpdDir(), stored.GetHttpdDir()}};
    for (const auto& f : folders) {
        // An unchanged folder is skipped before the disk is read, so a stored folder that is gone
        // for the moment does not stop other settings from being changed.
        if (f.path == f.before) continue;
        if (HasControl(f.path, false))
            return Refuse(message, std::string(f.what) + " must not contain control characters.");
        if (f.path.empty() || f.path[0] != '/')
            return Refuse(message, std::string(f.what) + " must be an absolute path - " + f.path);
        // Comes after the test for an absolute path, since stat would resolve a relative one
        // against the current working folder.
        std::string problem = FolderProblem(f.what, f.path);
        if (!problem.empty()) return Refuse(message, problem);
    }
    return 1;
}

// Accepts 0 to 4294967294; 4294967295 is refused. The id is written only when the text passes, and
// kind, which may be null, only words the message.
int ZOR_KvlFieldCheck::IdText(const char* kind, const std::string& text, uint32_t* id, std::string* message) {
    uint64_t v = 0;
    // All bits set is no item's id.
    if (!Decimal(text, UINT32_MAX - 1, &v))
        return Refuse(message, std::string("Invalid ") + (kind ? kind : "") + " ID - " + ZOR_ShownName(text));
    *id = static_cast<uint32_t>(v);
    return 1;
}
