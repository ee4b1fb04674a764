/*
 * Decodes one sequence at a time to tell valid UTF-8 from broken bytes; repair applies that check
 * through ZOR_Utf8Map, while the cut looks only at continuation bits.
 */
#include "text/ZOR_Utf8.h"

size_t ZOR_Utf8SequenceLength(const std::string& text, size_t pos) {
    if (pos >= text.size()) return 0;
    unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) return 1;
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07u;
    } else return 0;
    if (pos + len > text.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(text[pos + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3Fu);
    }
    // Rejects overlong forms and values past the last code point; E2 82 AC gives 0x20AC and
    // passes.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return len;
}

std::string ZOR_Utf8Cut(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[len] is the first byte dropped; while it is a continuation byte, the cut would split a
    // character. "a" plus E2 82 AC, cut at 3, steps back to 1.
    size_t len = maxBytes;
    while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80) --len;
    return text.substr(0, len);
}

std::string ZOR_Utf8Repair(const std::string& text) {
    return ZOR_Utf8Map(text, text.size(),
                       [&](std::string& out, size_t pos, size_t len) { out.append(text, pos, len); });
}
