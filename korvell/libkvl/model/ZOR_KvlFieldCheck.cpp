#include "model/ZOR_KvlFieldCheck.h"
#include <cctype>
#include "net/ZOR_SmtpMessage.h"
#include "product/ZOR_KvlTypes.h"
#include "product/libkvl.h"
#include "report/ZOR_KvlReportFile.h"
#include "report/ZOR_KvlReportFormats.h"

namespace {

const char* const kUnitNames[] = {"SECONDS", "MINUTES", "HOURS", "DAYS", "WEEKS"};

bool HasControl(const std::string& text, bool lineBreaksAllowed) {
    for (unsigned char c : text) {
        if (lineBreaksAllowed && (c == '\n' || c == '\r' || c == '\t')) continue;
        if (c < ' ' || c == 0x7F) return true;
    }
    return false;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

bool TwoDigits(const std::string& text, size_t at, unsigned limit) {
    if (!isdigit(static_cast<unsigned char>(text[at])) || !isdigit(static_cast<unsigned char>(text[at + 1])))
        return false;
    return static_cast<unsigned>((text[at] - '0') * 10 + (text[at + 1] - '0')) < limit;
}

bool UsesTimeOfDay(uint32_t units) { return units == KVL_TIME_DAYS || units == KVL_TIME_WEEKS; }

}  // namespace

int ZOR_KvlFieldCheck::Refuse(std::string* message, const std::string& text) {
    if (message) *message = text;
    return 0;
}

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

int ZOR_KvlFieldCheck::Name(const char* kind, const std::string& name, std::string* message) {
    std::string k = kind ? kind : "";
    if (name.empty()) return Refuse(message, k + " name is missing.");
    if (name.size() > kMaxName)
        return Refuse(message, k + " name is longer than " + std::to_string(kMaxName) + " characters.");
    if (HasControl(name, false)) return Refuse(message, k + " name must not contain control characters.");
    return 1;
}

int ZOR_KvlFieldCheck::TimeUnits(uint32_t units, std::string* message) {
    if (units <= KVL_TIME_WEEKS) return 1;
    return Refuse(message, "Invalid periodic test time units - " + std::to_string(units));
}

int ZOR_KvlFieldCheck::TimeUnitsText(const std::string& text, uint32_t* units, std::string* message) {
    uint64_t v = 0;
    if (!Decimal(text, KVL_TIME_WEEKS, &v)) return Refuse(message, "Invalid periodic test time units - " + text);
    *units = static_cast<uint32_t>(v);
    return 1;
}

int ZOR_KvlFieldCheck::TimeUnitsName(const std::string& word, uint32_t* units, std::string* message) {
    std::string upper = Upper(word);
    for (uint32_t u = 0; u <= KVL_TIME_WEEKS; ++u) {
        if (upper != kUnitNames[u]) continue;
        *units = u;
        return 1;
    }
    return Refuse(message, "Invalid periodic test time units - " + word);
}

int ZOR_KvlFieldCheck::TimeValue(uint32_t value, std::string* message) {
    // A zero value would start the job again at once, for ever.
    if (value == 0) return Refuse(message, "Periodic test time value is missing.");
    if (value > kMaxTimeValue)
        return Refuse(message, "Periodic test time value is out of range (1 to " + std::to_string(kMaxTimeValue) +
                                   ").");
    return 1;
}

int ZOR_KvlFieldCheck::TimeValueText(const std::string& text, uint32_t* value, std::string* message) {
    uint64_t v = 0;
    if (Decimal(text, UINT64_MAX, &v)) {
        if (!TimeValue(v > kMaxTimeValue ? kMaxTimeValue + 1 : static_cast<uint32_t>(v), message)) return 0;
        *value = static_cast<uint32_t>(v);
        return 1;
    }
    // Leading digits make a number written wrong; without any there is no number.
    if (!text.empty() && isdigit(static_cast<unsigned char>(text[0])))
        return Refuse(message, "Invalid periodic test time value - " + text);
    return Refuse(message, "Periodic test time value is missing.");
}

int ZOR_KvlFieldCheck::TimeOfDay(const std::string& text, std::string* message) {
    if (text.empty()) return Refuse(message, "Set time of the day (HH:MM) to execute the test.");
    bool ok = (text.size() == 5 || text.size() == 8) && text[2] == ':' && TwoDigits(text, 0, 24) &&
              TwoDigits(text, 3, 60) && (text.size() == 5 || (text[5] == ':' && TwoDigits(text, 6, 60)));
    if (ok) return 1;
    return Refuse(message, "Invalid time of the day (HH:MM) - " + text);
}

int ZOR_KvlFieldCheck::DayOfWeekText(const std::string& text, uint32_t* day, std::string* message) {
    uint64_t v = 0;
    if (!Decimal(text, kDaysPerWeek, &v) || v == 0) return Refuse(message, "Invalid day of the week - " + text);
    *day = static_cast<uint32_t>(v);
    return 1;
}

int ZOR_KvlFieldCheck::Schedule(uint32_t units, uint32_t value, uint32_t day, const std::string& timeOfDay,
                                std::string* message) {
    if (!TimeUnits(units, message) || !TimeValue(value, message)) return 0;
    if (day > kDaysPerWeek) return Refuse(message, "Invalid day of the week - " + std::to_string(day));
    if (units == KVL_TIME_WEEKS && day == 0) return Refuse(message, "Select the day of the week to execute the test.");
    if (timeOfDay.empty() && !UsesTimeOfDay(units)) return 1;
    return TimeOfDay(timeOfDay, message);
}

int ZOR_KvlFieldCheck::ActionType(uint32_t type, std::string* message) {
    if (type < KVL_ACTION_COUNT) return 1;
    return Refuse(message, "Invalid action type - " + std::to_string(type));
}

int ZOR_KvlFieldCheck::ActionTypeText(const std::string& text, uint32_t* type, std::string* message) {
    uint64_t v = 0;
    if (!Decimal(text, KVL_ACTION_COUNT - 1, &v)) return Refuse(message, "Invalid action type - " + text);
    *type = static_cast<uint32_t>(v);
    return 1;
}

int ZOR_KvlFieldCheck::ActionTypeName(const std::string& word, uint32_t* type, std::string* message) {
    std::string upper = word;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    uint32_t found = ZOR_KvlGetActionType(upper.c_str());
    if (found == KVL_INVALID_TYPE) return Refuse(message, "Invalid action type name - " + upper);
    *type = found;
    return 1;
}

int ZOR_KvlFieldCheck::Trigger(uint32_t trigger, std::string* message) {
    if (trigger <= kMaxTrigger) return 1;
    return Refuse(message, "Invalid action trigger - " + std::to_string(trigger) + " (0 to " +
                               std::to_string(kMaxTrigger) + ")");
}

int ZOR_KvlFieldCheck::TriggerText(const std::string& text, uint32_t* trigger, std::string* message) {
    uint64_t v = 0;
    if (!Decimal(text, kMaxTrigger, &v))
        return Refuse(message, "Invalid action trigger - " + text + " (0 to " + std::to_string(kMaxTrigger) + ")");
    *trigger = static_cast<uint32_t>(v);
    return 1;
}

int ZOR_KvlFieldCheck::EmailAddress(const std::string& text, std::string* message) {
    if (!ZOR_SmtpMessage::IsOneLine(text)) return Refuse(message, "E-mail address must not contain line breaks.");
    std::string address = ZOR_SmtpMessage::EnvelopeAddress(text);
    size_t at = address.find('@');
    if (address.empty() || at == 0 || at == std::string::npos || at + 1 == address.size() ||
        address.find('@', at + 1) != std::string::npos || HasControl(text, false))
        return Refuse(message, "Invalid e-mail address - " + text);
    std::string domain = address.substr(at + 1);
    if (domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string::npos)
        return Refuse(message, "Invalid e-mail address - " + text);
    return 1;
}

int ZOR_KvlFieldCheck::ReportFolder(const std::string& text, std::string* message) {
    if (HasControl(text, false)) return Refuse(message, "Report folder must not contain control characters.");
    // The server's working folder is no place for reports ("/" as a service).
    if (text.empty() || text[0] != '/') return Refuse(message, "Report folder must be an absolute path - " + text);
    return 1;
}

int ZOR_KvlFieldCheck::ActionValue(uint32_t type, const std::string& value, std::string* message) {
    if (!ActionType(type, message)) return 0;
    if (value.size() > kMaxActionValue)
        return Refuse(message, "Action value is longer than " + std::to_string(kMaxActionValue) + " characters.");
    if (type == KVL_ACTION_REPORT_SQL) return 1;
    if (value.empty()) return Refuse(message, "Action value is missing.");
    if (value.find('\0') != std::string::npos)
        return Refuse(message, "Action value must not contain NUL characters.");
    if (type == KVL_ACTION_EMAIL_HTML || type == KVL_ACTION_EMAIL_TEXT) return EmailAddress(value, message);
    if (ZOR_KvlReportFormats::FindByActionType(type)) return ReportFolder(value, message);
    return 1;
}

int ZOR_KvlFieldCheck::ReportTarget(uint32_t type, const std::string& value, std::string* message) {
    if (!ZOR_KvlReportFormats::FindByActionType(type)) return 1;
    std::string missing = ZOR_KvlReportFile::MissingFolder(value);
    return missing.empty() ? 1 : Refuse(message, "Report folder does not exist - " + missing);
}

int ZOR_KvlFieldCheck::Action(uint32_t type, uint32_t trigger, const std::string& value, std::string* message) {
    return ActionType(type, message) && Trigger(trigger, message) && ActionValue(type, value, message) &&
           ReportTarget(type, value, message);
}

int ZOR_KvlFieldCheck::IdText(const char* kind, const std::string& text, uint32_t* id, std::string* message) {
    uint64_t v = 0;
    // All bits set is no item's id.
    if (!Decimal(text, UINT32_MAX - 1, &v))
        return Refuse(message, std::string("Invalid ") + (kind ? kind : "") + " ID - " + text);
    *id = static_cast<uint32_t>(v);
    return 1;
}
