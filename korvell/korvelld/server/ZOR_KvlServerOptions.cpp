/*
 * Checks a parsed command line field by field against kOptions and stops at the first misfit,
 * leaving its reason in the message; on success the message is untouched.
 */
#include "server/ZOR_KvlServerOptions.h"
#include <cerrno>
#include <cstdlib>
#include "config/ZOR_ConfigObj.h"

uint16_t ZOR_KvlServerOptions::ParsePort(const char* text) {
    // strtoul would accept leading blanks and a sign, so the first character must be a digit.
    if (!text || *text < '0' || *text > '9') return 0;
    errno = 0;
    char* end = nullptr;
    unsigned long value = strtoul(text, &end, 10);
    // Trailing text such as "80x" is refused, as are overflow, 0 and 65536, so 0 can stand for
    // failure.
    if (errno || *end || value == 0 || value > 65535) return 0;
    return static_cast<uint16_t>(value);
}

int ZOR_KvlServerOptions::Check(ZOR_ConfigObj* params, std::string* message) {
    for (ZOR_Field* field = params->GetFieldList()->GetHead(); field; field = field->next) {
        std::string key = field->GetName() ? field->GetName() : "";
        std::string value = field->GetValue() ? field->GetValue() : "";
        const Option* option = nullptr;
        for (const Option& row : kOptions) option = key == row.name ? &row : option;
        if (!option) {
            *message = "Invalid option - -" + key;
            return 0;
        }
        if (option->kind == kFlag && !value.empty()) {
            *message = "The option -" + key + " takes no value - " + value;
            return 0;
        }
        // Tested before the port check, so a port without a value is reported as missing, not as
        // invalid.
        if (option->kind != kFlag && value.empty()) {
            *message = "The option -" + key + " needs a value";
            return 0;
        }
        if (option->kind == kPort && !ParsePort(value.c_str())) {
            *message = "invalid port number -" + key + " " + value;
            return 0;
        }
    }
    return 1;
}
