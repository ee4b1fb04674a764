// A text that must stay one line where it is printed (a log record, a row of
// a list): its control characters are written as escapes ("\n", "\x1B").
#pragma once
#include <string>

class ZOR_OneLine {
public:
    static std::string Escape(const std::string& text);
    static std::string Escape(const char* text) { return Escape(std::string(text ? text : "")); }
};
