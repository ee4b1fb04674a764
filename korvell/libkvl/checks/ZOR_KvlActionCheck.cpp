/*
 * Decides whether an action's type, trigger and value may be used, answering 1, or 0 with the
 * reason in message. Action runs the whole chain, while the single checks serve callers that hold
 * one part, as a number, a text or a name. Outputs of the text and name readers here are written
 * only on success.
 */
#include "checks/ZOR_KvlActionCheck.h"
#include "checks/ZOR_KvlActionTrigger.h"
#include "model/ZOR_KvlTextCheck.h"
#include "net/ZOR_MailAddress.h"
#include "net/ZOR_SmtpMessage.h"
#include "product/ZOR_KvlTypes.h"
#include "product/libkvl.h"
#include "report/ZOR_KvlReportFile.h"
#include "report/ZOR_KvlReportFormats.h"
#include "text/ZOR_ShownName.h"

namespace {

using Text = ZOR_KvlTextCheck;

bool HasControl(const std::string& text, bool lineBreaksAllowed) { return Text::HasControl(text, lineBreaksAllowed); }

int Refuse(std::string* message, const std::string& text) { return Text::Refuse(message, text); }

}  // namespace

int ZOR_KvlActionCheck::ActionType(uint32_t type, std::string* message) {
    if (type < KVL_ACTION_COUNT) return 1;
    return Refuse(message, "Invalid action type - " + std::to_string(type));
}

int ZOR_KvlActionCheck::ActionTypeText(const std::string& text, uint32_t* type, std::string* message) {
    uint64_t v = 0;
    // The upper limit is the last valid type, so the accepted range equals that of ActionType and
    // the cast below cannot lose bits.
    if (!Text::Decimal(text, KVL_ACTION_COUNT - 1, &v))
        return Refuse(message, "Invalid action type - " + ZOR_ShownName(text));
    *type = static_cast<uint32_t>(v);
    return 1;
}

int ZOR_KvlActionCheck::ActionTypeName(const std::string& word, uint32_t* type, std::string* message) {
    std::string upper = word;
    // Only ASCII letters are raised, independent of the locale; the refusal therefore shows the
    // word in upper case.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    uint32_t found = ZOR_KvlGetActionType(upper.c_str());
    if (found == KVL_INVALID_TYPE) return Refuse(message, "Invalid action type name - " + ZOR_ShownName(upper));
    *type = found;
    return 1;
}

int ZOR_KvlActionCheck::Trigger(uint32_t trigger, std::string* message) {
    return ZOR_KvlActionTrigger::Check(trigger, message);
}

int ZOR_KvlActionCheck::TriggerText(const std::string& text, uint32_t* trigger, std::string* message) {
    return ZOR_KvlActionTrigger::Read(ZOR_KvlActionTrigger::Front::kCommandPort, text, trigger, message);
}

int ZOR_KvlActionCheck::EmailAddress(const std::string& text, std::string* message) {
    // Tested first so that a line break gets its own message; other control characters fall under
    // the general one below.
    if (!ZOR_SmtpMessage::IsOneLine(text)) return Refuse(message, "E-mail address must not contain line breaks.");
    if (!ZOR_MailAddress(text).IsValid() || HasControl(text, false))
        return Refuse(message, "Invalid e-mail address - " + ZOR_ShownName(text));
    return 1;
}

int ZOR_KvlActionCheck::ReportFolder(const std::string& text, std::string* message) {
    if (HasControl(text, false)) return Refuse(message, "Report folder must not contain control characters.");
    // The server's working folder is no place for reports ("/" as a service).
    if (text.empty() || text[0] != '/')
        return Refuse(message, "Report folder must be an absolute path - " + ZOR_ShownName(text));
    return 1;
}

int ZOR_KvlActionCheck::ActionValue(uint32_t type, const std::string& value, std::string* message) {
    if (!ActionType(type, message)) return 0;
    // The length limit stands before the SQL exit, so it binds that type too.
    if (value.size() > kMaxActionValue) return Refuse(message, Text::TooLong("Action value", kMaxActionValue));
    // Beyond its length nothing is asked of an SQL report's value: it may even be empty.
    if (type == KVL_ACTION_REPORT_SQL) return 1;
    if (value.empty()) return Refuse(message, "Action value is missing.");
    // A std::string can carry a NUL in its middle, where code reading it as a C string would stop
    // early.
    if (value.find('\0') != std::string::npos) return Refuse(message, "Action value must not contain NUL characters.");
    if (type == KVL_ACTION_EMAIL_HTML || type == KVL_ACTION_EMAIL_TEXT) return EmailAddress(value, message);
    // An event-log message is one line of the log.
    if (type == KVL_ACTION_EVENT_LOG_ERROR || type == KVL_ACTION_EVENT_LOG_WARNING ||
        type == KVL_ACTION_EVENT_LOG_MESSAGE) {
        if (HasControl(value, false)) return Refuse(message, "Event log message must not contain control characters.");
        return 1;
    }
    // Types with a report format take the value as a folder, so "reports" is refused and
    // "/var/reports" passes. A type that matches no branch needs only a non-empty value within the
    // limit and without NUL.
    if (ZOR_KvlReportFormats::FindByActionType(type)) return ReportFolder(value, message);
    return 1;
}

// Kept apart from ActionValue, which judges the text alone: this asks whether the folder exists
// now, and the answer can change later.
int ZOR_KvlActionCheck::ReportTarget(uint32_t type, const std::string& value, std::string* message) {
    if (!ZOR_KvlReportFormats::FindByActionType(type)) return 1;
    std::string missing = ZOR_KvlReportFile::MissingFolder(value);
    return missing.empty() ? 1 : Refuse(message, "Report folder does not exist - " + ZOR_ShownName(missing));
}

int ZOR_KvlActionCheck::Action(uint32_t type, uint32_t trigger, const std::string& value, std::string* message) {
    // The first failed check ends the chain and leaves its message. ReportTarget comes last, so a
    // folder is looked up only after its path has passed as absolute.
    return ActionType(type, message) && Trigger(trigger, message) && ActionValue(type, value, message) &&
           ReportTarget(type, value, message);
}
