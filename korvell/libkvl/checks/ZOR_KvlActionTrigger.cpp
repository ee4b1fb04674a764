/*
 * Text typed or posted goes through Read, a number already decoded through Check, and both build
 * their refusal with the same wording as Range. ZeroMeansDefault steers both that wording and the
 * conversion in Read, so the two stay in step for a front end.
 */
#include "checks/ZOR_KvlActionTrigger.h"
#include "model/ZOR_KvlTextCheck.h"
#include "text/ZOR_ShownName.h"

bool ZOR_KvlActionTrigger::ZeroMeansDefault(Front front) {
    return front == Front::kCommandLine || front == Front::kWebForm;
}

std::string ZOR_KvlActionTrigger::Words(Front front, const char* before, const char* after) {
    const std::string top = std::to_string(kMax);
    if (!ZeroMeansDefault(front)) return "0 to " + top;
    const std::string one = std::to_string(kDefault);
    return one + " to " + top + before + "0 means " + one + after;
}

std::string ZOR_KvlActionTrigger::Range(Front front) { return Words(front, " (", ")"); }

std::string ZOR_KvlActionTrigger::Refusal(Front front, const std::string& text) {
    return "Invalid action trigger - " + ZOR_ShownName(text) + " (" + Words(front, "; ", "") + ")";
}

int ZOR_KvlActionTrigger::Check(uint32_t trigger, std::string* message) {
    if (trigger <= kMax) return 1;
    if (message) *message = Refusal(Front::kCommandPort, std::to_string(trigger));
    return 0;
}

int ZOR_KvlActionTrigger::Read(Front front, const std::string& text, uint32_t* trigger, std::string* message,
                               std::optional<uint32_t> shown) {
    uint64_t value = 0;
    if (!ZOR_KvlTextCheck::Decimal(text, kMax, &value)) {
        if (message) *message = Refusal(front, text);
        return 0;
    }
    *trigger = static_cast<uint32_t>(value);
    // An empty shown never equals 0, so a form that passes none gets 1 for "0". With shown 0 a
    // posted "0" stays 0; on the command line shown has no effect.
    const bool keepsShownZero = front == Front::kWebForm && shown == 0u;
    if (*trigger == 0 && ZeroMeansDefault(front) && !keepsShownZero) *trigger = kDefault;
    return 1;
}
