// The checks every field check builds on: a message for a refusal, a text of
// bounded length, an item's name, a decimal number, an id and a folder's
// normal form. A check gives 1 for a good value; 0 with a message that names
// the field and the value.
#pragma once
#include <cstddef>
#include <string>
#include "core/ZOR_Types.h"

class ZOR_KvlTextCheck {
public:
    static constexpr size_t kMaxName = 255;

    // A monitor or periodic-job name: not empty, at most 255 bytes, no
    // control characters, valid UTF-8. kind starts the message ("Monitor",
    // "Periodic test").
    static int Name(const char* kind, const std::string& name, std::string* message);
    // An id typed or posted: a decimal number and nothing else. kind names
    // the item in the message ("Invalid action ID - two").
    static int IdText(const char* kind, const std::string& text, uint32_t* id, std::string* message);
    // The whole text as a decimal number up to max.
    static bool Decimal(const std::string& text, uint64_t max, uint64_t* value);
    // A folder's normal form: no "//", no "." component, no trailing "/"
    // ("/" stays "/"). Nothing is resolved.
    static std::string FolderPath(const std::string& path);

    // A control character (below blank, or DEL); with lineBreaksAllowed,
    // line feed, carriage return and tab are not counted.
    static bool HasControl(const std::string& text, bool lineBreaksAllowed);
    // 0, with text as the message.
    static int Refuse(std::string* message, const std::string& text);
    // A text of at most kMaxName bytes; label starts the message.
    static int Length(const char* label, const std::string& text, std::string* message);
    // "<what> is longer than <limit> bytes." (limits count bytes, not characters).
    static std::string TooLong(const std::string& what, size_t limit);
};
