/*
 * Converts byte strings to text that XML can carry and back, without any state. CharacterAt alone
 * judges what may stand as it is: Escape copies what it accepts and hands the rest to PutHex byte
 * by byte. Unescape needs no knowledge of UTF-8 and only undoes the backslash forms.
 */
#include "formats/ZOR_XmlBytes.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void PutHex(std::string* out, unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    *out += "\\x";
    *out += kHex[c >> 4];
    *out += kHex[c & 15];
}

}  // namespace

// The caller keeps at below text.size(), as s[at] is read unchecked. cont checks the bounds for
// the later bytes, so a sequence cut off by the end gives 0.
size_t ZOR_XmlBytes::CharacterAt(std::string_view text, size_t at) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    const unsigned char c = s[at];
    if (c < 0x80) return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
    auto cont = [&](size_t k, unsigned char lo, unsigned char hi) {
        return at + k < n && s[at + k] >= lo && s[at + k] <= hi;
    };
    if (c >= 0xC2 && c <= 0xDF) return cont(1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // The range of the second byte bars overlong forms (after E0) and surrogates (after ED):
        // ED A0 80 would be U+D800 and gives 0.
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
        if (!cont(1, lo, hi) || !cont(2, 0x80, 0xBF)) return 0;
        if (c == 0xEF && s[at + 1] == 0xBF && s[at + 2] >= 0xBE) return 0;  // U+FFFE, U+FFFF
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

std::string ZOR_XmlBytes::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = CharacterAt(text, at);
        if (!length) {
            PutHex(&out, static_cast<unsigned char>(text[at++]));
            continue;
        }
        // A backslash before an unholdable byte is doubled because that byte's own escape begins
        // with a backslash. One before any other character, or at the very end, stays single,
        // since Unescape leaves it alone.
        if (text[at] == '\\' && at + 1 < text.size()) {
            const char next = text[at + 1];
            if (next == '\\' || next == 'x' || !CharacterAt(text, at + 1)) out += '\\';
        }
        out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

std::string ZOR_XmlBytes::Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c != '\\' || at + 1 == text.size()) {
            out += c;
            continue;
        }
        if (text[at + 1] == '\\') {
            out += '\\';
            ++at;
            continue;
        }
        // high stays -1 unless the four characters are there, which also keeps the read of text[at
        // + 3] in range. "\x1B" gives 1 * 16 + 11 = 27; "\xZZ" is kept as it stands.
        const int high = at + 3 < text.size() && text[at + 1] == 'x' ? HexValue(text[at + 2]) : -1;
        const int low = high < 0 ? -1 : HexValue(text[at + 3]);
        if (low < 0) {
            out += c;
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        at += 3;
    }
    return out;
}
