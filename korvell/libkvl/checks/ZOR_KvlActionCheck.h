// The checks of an action: its type, trigger and value, as numbers, names or
// as typed. A check gives 1 for a good value; 0 with a message that names
// the field and the value.
#pragma once
#include <cstddef>
#include <string>
#include "core/ZOR_Types.h"

class ZOR_KvlActionCheck {
public:
    static constexpr size_t kMaxActionValue = 4095;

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
};
