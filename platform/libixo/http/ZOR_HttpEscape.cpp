/*
 * Rewrites text so that it can stand in HTML, XML, a JavaScript string, a URL or a header line
 * without ending the place it stands in. The functions keep no state and each returns a new
 * string. Html and Xml share Markup and differ only in the apostrophe and the CR, while
 * QuotedFileName builds on HeaderValue. KeepBlanks is a second step that works on text already
 * escaped, so it must come after Html.
 */
#include "http/ZOR_HttpEscape.h"
#include <cstdio>
#include "text/ZOR_Hex.h"
#include "text/ZOR_Utf8.h"

namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::string ZOR_HttpEscape::Html(std::string_view text) { return Markup(text, "&#39;", false); }

std::string ZOR_HttpEscape::Xml(std::string_view text) { return Markup(text, "&apos;", true); }

std::string ZOR_HttpEscape::Markup(std::string_view view, const char* apostrophe, bool escapeCr) {
    std::string text(view);
    return ZOR_Utf8Map(text, text.size() + text.size() / 8, [&](std::string& out, size_t pos, size_t len) {
        // U+FFFE is the bytes EF BF BE and U+FFFF is EF BF BF, so the third byte tells them from
        // U+FFFD (EF BF BD), which passes unchanged.
        if (len > 1) {
            // U+FFFE and U+FFFF are no XML character.
            const bool noXmlChar = len == 3 && text.compare(pos, 2, "\xEF\xBF") == 0 &&
                                   static_cast<unsigned char>(text[pos + 2]) >= 0xBE;
            if (noXmlChar) out += ZOR_UTF8_REPLACEMENT;
            else out.append(text, pos, len);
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
        // An XML parser turns a literal CR into a line feed when it reads the document; only the
        // character reference keeps it.
        case '\r': out += escapeCr ? "&#13;" : "\r"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) out += ZOR_UTF8_REPLACEMENT;
            else out += c;
        }
    });
}

std::string ZOR_HttpEscape::KeepBlanks(std::string_view html) {
    static const std::string_view kBreak = "<span style='display: inline-block'></span>";
    static const std::string_view kKept = "<span style='white-space: pre'>";
    if (html.find(' ') == std::string_view::npos) return std::string(html);
    std::string out;
    out.reserve(html.size() + 96);
    for (size_t at = 0; at < html.size();) {
        const size_t run = html.find(' ', at);
        if (run == std::string_view::npos) {
            out.append(html.substr(at));
            break;
        }
        out.append(html.substr(at, run - at));
        size_t end = html.find_first_not_of(' ', run);
        if (end == std::string_view::npos) end = html.size();
        // One blank between two characters neither collapses nor reads unlike itself at a wrap.
        if (end == run + 1 && run > 0 && end < html.size()) {
            out += ' ';
            at = end;
            continue;
        }
        // The character after the run: a whole entity or UTF-8 sequence.
        if (end < html.size() && html[end] == '&' && html.find(';', end) != std::string_view::npos) {
            // The entity is taken whole, since a span that ended inside it would tear it apart. In
            // "a", two blanks, "&amp;b" the run starts at 1 and the '&' stands at 3; the ';' at 7
            // makes end 8, so the span holds both blanks and "&amp;", and "b" is left for the next
            // round.
            end = html.find(';', end) + 1;
        } else if (end < html.size()) {
            ++end;
            while (end < html.size() && (static_cast<unsigned char>(html[end]) & 0xC0) == 0x80) ++end;
        }
        out.append(kBreak);
        out.append(kKept);
        out.append(html.substr(run, end - run));
        out.append("</span>");
        at = end;
    }
    return out;
}

std::string ZOR_HttpEscape::Js(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    char buf[8];
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                     c == '-' || c == '_' || c == '.' || c == ',' || c == '/' || c == '?' || c == '=' || c == '&' ||
                     c == ':' || c == '%' || c == '+' || c >= 0x80;
        if (plain) {
            out += static_cast<char>(c);
            continue;
        }
        // Quotes, backslash and line ends would end or change the string literal, and '<' could
        // begin a closing script tag; "'" becomes \x27 and '<' becomes \x3C. The four characters
        // and the NUL fit in buf.
        snprintf(buf, sizeof buf, "\\x%02X", c);
        out += buf;
    }
    return out;
}

std::string ZOR_HttpEscape::Url(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (IsUnreserved(c)) {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        // The high half of the byte comes first: 0xE9 gives index 14 and then 9, so "%E9".
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::string ZOR_HttpEscape::UrlDecode(std::string_view text, bool plusAsBlank) {
    return ZOR_PercentDecode(text, plusAsBlank);
}

std::string ZOR_HttpEscape::HeaderValue(std::string_view text) {
    std::string out(text);
    // A CR or LF left in place would end the header line, and what follows it would be read as a
    // header of its own.
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return out;
}

std::string ZOR_HttpEscape::QuotedFileName(std::string_view name) {
    std::string out = HeaderValue(name);
    // A quote would end the quoted parameter early and a backslash would escape the character
    // after it.
    for (char& c : out)
        if (c == '"' || c == '\\') c = '_';
    return out;
}
