// Escaping of texts for the places of an HTTP answer: HTML text and attribute
// values, XML, JavaScript string literals, URL components and header values.
#pragma once
#include <string>
#include <string_view>

class ZOR_HttpEscape {
public:
    // & < > " ' as entities; invalid UTF-8, U+FFFE, U+FFFF and control
    // characters other than TAB, CR and LF become U+FFFD, so that the
    // document stays well formed.
    static std::string Html(std::string_view text);
    // Escaped HTML text whose blanks stay as written wherever it stands: each
    // run of two blanks or more, and a blank that begins or ends the text,
    // goes with the character after it into a span that keeps them
    // (white-space: pre), after an empty inline block where the line may
    // break. So no container collapses a run, and where a line wraps the run
    // begins the next line instead of vanishing at the end of this one.
    static std::string KeepBlanks(std::string_view html);
    // The same for XML 1.0; CR is written as a character reference.
    static std::string Xml(std::string_view text);
    // Inside a quoted JavaScript string (also inside an HTML attribute): every
    // character but letters, digits, blank and - _ . , / ? = & : % + as \xHH.
    static std::string Js(std::string_view text);
    // Every byte but A-Z a-z 0-9 - . _ ~ as %HH.
    static std::string Url(std::string_view text);
    // %HH as its byte (a '%' without two hexadecimal digits stays); with
    // plusAsBlank '+' becomes a blank.
    static std::string UrlDecode(std::string_view text, bool plusAsBlank);
    // A header value on one line: CR, LF and NUL become blanks.
    static std::string HeaderValue(std::string_view text);
    // A file name inside a quoted header parameter (filename="..."): a
    // header value whose quotes and backslashes become '_'.
    static std::string QuotedFileName(std::string_view name);
    // The shared body of Html and Xml.
    static std::string Markup(std::string_view text, const char* apostrophe, bool escapeCr);
};
