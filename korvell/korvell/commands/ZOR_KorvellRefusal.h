// The line of a call the server refused: the client's own text as it stands,
// then, on the same line, the reason the server gave (its names escaped where
// they entered it; the line's guard keeps anything else from breaking it).
#pragma once
#include <string>

class ZOR_KorvellClient;

class ZOR_KorvellRefusal {
public:
    // "Cannot add action." becomes "Cannot add action. <reason>", and
    // "Cannot delete monitor - x" becomes "Cannot delete monitor - x: <reason>";
    // line breaks at the text's end stay at the end.
    static std::string Line(const std::string& text, const std::string& reason);
    // The result of one step of a list: "Ok", else "Error" and the reason in parentheses.
    static std::string Outcome(const ZOR_KorvellClient* connection, int ok);
    // Prints the formatted text with the reason of the connection's last refused call.
    static void Print(const ZOR_KorvellClient* connection, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
};
