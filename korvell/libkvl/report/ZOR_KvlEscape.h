// Escaping of report texts for the output they go into: HTML text and
// attributes, XML content, CSV fields.
#pragma once
#include <string>

class ZOR_KvlEscape {
public:
    // & < > " ' as entities; invalid UTF-8 and control characters other than
    // TAB, CR and LF become U+FFFD, so that the page stays well formed.
    static std::string Html(const std::string& text);
    static std::string Html(const char* text) { return Html(std::string(text ? text : "")); }
    // The same for XML 1.0; CR is written as a character reference so that it
    // survives line-end normalisation.
    static std::string Xml(const std::string& text);
    static std::string Xml(const char* text) { return Xml(std::string(text ? text : "")); }
    // A field that holds a comma, a quote or a line break is put in quotes with
    // every quote doubled; any other field is written as it stands.
    static std::string Csv(const std::string& text);
    static std::string Csv(const char* text) { return Csv(std::string(text ? text : "")); }

private:
    static std::string Markup(const std::string& text, const char* apostrophe, bool escapeCr);
};
