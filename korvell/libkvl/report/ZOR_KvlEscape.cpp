/*
 * Passes report texts to the shared escapers, with only the CSV quoting done here; HtmlShown and
 * CsvShown first make a text visible and then escape the result.
 */
#include "report/ZOR_KvlEscape.h"
#include "http/ZOR_HttpEscape.h"
#include "text/ZOR_OneLine.h"
#include "text/ZOR_ShownName.h"

std::string ZOR_KvlEscape::Html(const std::string& text) { return Markup(text, "&#39;", false); }

std::string ZOR_KvlEscape::Xml(const std::string& text) { return Markup(text, "&apos;", true); }

std::string ZOR_KvlEscape::Markup(const std::string& text, const char* apostrophe, bool escapeCr) {
    return ZOR_HttpEscape::Markup(text, apostrophe, escapeCr);
}

std::string ZOR_KvlEscape::Csv(const std::string& text) {
    // A text with none of these characters goes out bare; a"b goes out as "a""b", its own quote
    // doubled inside the added pair.
    if (text.find_first_of(",\"\r\n\t") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string ZOR_KvlEscape::Shown(std::string_view text) { return ZOR_OneLine(text); }

std::string ZOR_KvlEscape::HtmlShown(std::string_view text) {
    return ZOR_HttpEscape::KeepBlanks(Html(ZOR_ShownName(text)));
}

std::string ZOR_KvlEscape::CsvShown(std::string_view text) { return Csv(ZOR_VisibleText(text)); }
