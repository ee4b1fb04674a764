/*
 * Escapes text for HTML, XML and CSV. Html and Xml share Markup and differ in the apostrophe and
 * in the carriage return, which XML gets as a character reference because a parser would otherwise
 * turn it into a line feed. Csv works alone.
 */
#include "ZOR_KvlEscape.h"
#include "ZOR_Utf8.h"

std::string ZOR_KvlEscape::Html(const std::string& text) { return Markup(text, "&#39;", false); }

std::string ZOR_KvlEscape::Xml(const std::string& text) { return Markup(text, "&apos;", true); }

std::string ZOR_KvlEscape::Markup(const std::string& text, const char* apostrophe, bool escapeCr) {
    return ZOR_Utf8Map(text, text.size() + text.size() / 8, [&](std::string& out, size_t pos, size_t len) {
        if (len > 1) {
            out.append(text, pos, len);
            return;
        }
        char c = text[pos];
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += apostrophe; break;
            case '\t':
            case '\n': out += c; break;
            case '\r': out += escapeCr ? "&#13;" : "\r"; break;
            default:
                // A character such as 0x01 is replaced, since XML 1.0 cannot hold it even as a
                // reference.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) out += ZOR_UTF8_REPLACEMENT;
                else out += c;
        }
    });
}

std::string ZOR_KvlEscape::Csv(const std::string& text) {
    // Only text with a comma, quote or line break is quoted: a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}
