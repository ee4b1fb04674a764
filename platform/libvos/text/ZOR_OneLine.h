// A text that must stay one line of a text log or listing: control
// characters are written as escapes ("\n", "\r", "\t", "\x1B"), so a name
// holding a line break cannot make a line of its own.
#pragma once
#include <string>
#include <string_view>

std::string ZOR_OneLine(std::string_view text);
inline std::string ZOR_OneLine(const char* text) { return ZOR_OneLine(std::string_view(text ? text : "")); }
