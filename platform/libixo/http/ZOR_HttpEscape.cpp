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
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) out += ZOR_UTF8_REPLACEMENT;
            else out += c;
        }
    });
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
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return out;
}

std::string ZOR_HttpEscape::QuotedFileName(std::string_view name) {
    std::string out = HeaderValue(name);
    for (char& c : out)
        if (c == '"' || c == '\\') c = '_';
    return out;
}
