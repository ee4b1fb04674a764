// Escaping of report texts for the output they go into: HTML text and
// attributes, XML content, CSV fields. Names and values go through Shown
// first, in every form.
#pragma once
#include <string>
#include <string_view>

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
    // A field that holds a comma, a quote, a line break or a TAB is put in
    // quotes with every quote doubled; any other field is written as it stands.
    static std::string Csv(const std::string& text);
    static std::string Csv(const char* text) { return Csv(std::string(text ? text : "")); }

    // A name or value as every report form shows it: one line, and unlike the
    // text of any other name (ZOR_OneLine).
    static std::string Shown(std::string_view text);
    static std::string Shown(const char* text) { return Shown(std::string_view(text ? text : "")); }
    // The same for HTML, where a name keeps every blank visible: a blank
    // that ends it as its escape ("\x20"), a run of blanks as written also
    // where the line wraps (ZOR_HttpEscape::KeepBlanks).
    static std::string HtmlShown(std::string_view text);
    static std::string HtmlShown(const char* text) { return HtmlShown(std::string_view(text ? text : "")); }
    static std::string XmlShown(const char* text) { return Xml(Shown(text)); }
    // A CSV field quotes line breaks itself: they are kept, as what its
    // reader takes back byte for byte; the rest as Shown writes it.
    static std::string CsvShown(std::string_view text);
    static std::string CsvShown(const char* text) { return CsvShown(std::string_view(text ? text : "")); }

private:
    static std::string Markup(const std::string& text, const char* apostrophe, bool escapeCr);
};
