#include "text/ZOR_OneLine.h"
#include <algorithm>
#include "text/ZOR_HiddenRanges.h"
#include "text/ZOR_Utf8.h"

namespace {

void PutHex(std::string* out, unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    *out += "\\x";
    *out += kHex[c >> 4];
    *out += kHex[c & 15];
}

// The length of the valid UTF-8 sequence of a character above U+007F at
// text[at] and its code point; 0 when the bytes there are not one.
size_t SequenceAt(std::string_view text, size_t at, char32_t* code) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    char32_t value = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[at + i]);
        if ((c & 0xC0) != 0x80) return 0;
        value = (value << 6) | (c & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *code = value;
    return length;
}

// Characters that show nothing, look like a blank or break a line (the
// generated table, ranges sorted and apart).
bool IsHidden(char32_t c) {
    const tagZOR_CODE_RANGE* end = kZOR_HiddenRanges + kZOR_HiddenRangeCount;
    const tagZOR_CODE_RANGE* r = std::upper_bound(kZOR_HiddenRanges, end, c,
                                                  [](char32_t v, const tagZOR_CODE_RANGE& x) { return v < x.first; });
    return r != kZOR_HiddenRanges && c <= (r - 1)->last;
}

// What stands for the character at text[at] (one byte, or a whole UTF-8
// sequence), appended to out; its length in text.
size_t PutCharacter(std::string_view text, size_t at, bool keepBreaks, std::string* out) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
        char32_t code = 0;
        const size_t length = SequenceAt(text, at, &code);
        if (length && !IsHidden(code)) {
            out->append(text.substr(at, length));
            return length;
        }
        for (size_t i = 0; i < (length ? length : 1); ++i) PutHex(out, static_cast<unsigned char>(text[at + i]));
        return length ? length : 1;
    }
    if (c >= 0x20 && c != 0x7F) *out += static_cast<char>(c);
    else if (keepBreaks && (c == '\n' || c == '\r' || c == '\t')) *out += static_cast<char>(c);
    else if (c == '\n') *out += "\\n";
    else if (c == '\r') *out += "\\r";
    else if (c == '\t') *out += "\\t";
    else PutHex(out, c);
    return 1;
}

// A printable ASCII character other than the backslash: written as it is.
bool IsPlain(char c) { return c >= 0x20 && c < 0x7F && c != '\\'; }

// What the escaper changes besides a backslash: a control, a byte that is not
// valid UTF-8, a hidden character.
bool NeedsEscape(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) return true;
            ++at;
            continue;
        }
        char32_t code = 0;
        const size_t length = SequenceAt(text, at, &code);
        if (!length || IsHidden(code)) return true;
        at += length;
    }
    return false;
}

// The escaped text, at most limit bytes: it ends before a character or an
// escape that would not fit whole.
// A guard (ZOR_LineSafe) keeps every backslash of the text as written but the
// one right before an escape it adds.
std::string Escape(std::string_view text, bool keepBreaks, size_t limit = std::string::npos, bool guard = false) {
    std::string out;
    out.reserve(std::min(text.size(), limit));
    std::string piece;
    bool afterBackslash = false;
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (IsPlain(c)) {
            // A run of plain ASCII at once.
            size_t end = at + 1;
            while (end < text.size() && IsPlain(text[end])) ++end;
            if (!guard && afterBackslash && std::string_view("nrtx").find(c) != std::string_view::npos) {
                if (out.size() + 2 > limit) break;
                out += '\\';
            }
            const size_t room = limit - out.size();
            out.append(text.substr(at, std::min(end - at, room)));
            if (end - at > room) break;
            at = end;
            afterBackslash = false;
            continue;
        }
        piece.clear();
        at += PutCharacter(text, at, keepBreaks, &piece);
        // The backslash before this piece would start an escape: it is doubled.
        const bool added = piece[0] == '\\' && c != '\\';
        const bool doubled = afterBackslash &&
                             (guard ? added : std::string_view("\\nrtx").find(piece[0]) != std::string_view::npos);
        if (out.size() + doubled + piece.size() > limit) break;
        if (doubled) out += '\\';
        out += piece;
        afterBackslash = c == '\\';
    }
    return out;
}

}  // namespace

std::string ZOR_OneLine(std::string_view text) { return Escape(text, false); }

std::string ZOR_VisibleText(std::string_view text) { return Escape(text, true); }

std::string ZOR_LineSafe(std::string_view text, size_t maxBytes) {
    // Names were escaped where they entered the line: only what would still
    // break it is escaped here, and no backslash of theirs is doubled again.
    if (NeedsEscape(text)) return Escape(text, false, maxBytes, true);
    if (text.size() <= maxBytes) return std::string(text);
    return ZOR_Utf8Cut(std::string(text), maxBytes);
}

std::string ZOR_WithReason(const std::string& text, const std::string& reason) {
    if (reason.empty()) return text;
    size_t end = text.find_last_not_of('\n');
    std::string head = end == std::string::npos ? "" : text.substr(0, end + 1);
    std::string tail = text.substr(head.size());
    std::string separator = head.empty() ? "" : head.back() == '.' ? " " : ": ";
    return head + separator + ZOR_LineSafe(reason) + tail;
}
