/*
 * Copies a text with its control characters replaced by visible escapes; bytes from 0x80 up pass
 * unchanged, so UTF-8 stays intact.
 */
#include "log/ZOR_OneLine.h"
#include <cstdio>

std::string ZOR_OneLine::Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char hex[8];
            // Two hex digits: byte 7 becomes \x07.
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}
