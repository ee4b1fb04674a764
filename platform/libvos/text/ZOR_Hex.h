// Hexadecimal digits, and the text of %HH escapes.
#pragma once
#include <string>
#include <string_view>

// 0 to 15 for '0'-'9', 'a'-'f' and 'A'-'F'; -1 for any other character.
inline int ZOR_HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each "%HH" becomes its byte, and '+' a blank when plusAsBlank is set; a
// '%' without two hex digits after it stays as it is.
inline std::string ZOR_PercentDecode(std::string_view text, bool plusAsBlank) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+' && plusAsBlank) {
            out += ' ';
            continue;
        }
        if (c == '%' && i + 2 < text.size() && ZOR_HexDigitValue(text[i + 1]) >= 0 &&
            ZOR_HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(ZOR_HexDigitValue(text[i + 1]) * 16 + ZOR_HexDigitValue(text[i + 2]));
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}
