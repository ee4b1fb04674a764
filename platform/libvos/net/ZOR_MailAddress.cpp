/*
 * Takes apart one mail address, with or without a display name, and writes it back in a form fit
 * for a message header. The constructor trims the text and hands it to Parse, which splits off the
 * name, then checks the local part and the domain separately. The first failed check sets the
 * reason and ends the parsing, and the constructor then empties both strings so that no half-read
 * address remains. HeaderText relies on those checks and only chooses how to write the name.
 */
#include "net/ZOR_MailAddress.h"
#include <cstring>
#include "net/ZOR_EncodedWords.h"

namespace {

// These limits count bytes.
constexpr size_t kMaxAddress = 254;
constexpr size_t kMaxLocalPart = 64;
constexpr size_t kMaxLabel = 63;

// Plain ranges keep the result independent of the locale; bytes of a UTF-8 sequence never pass.
bool IsAlnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// atext of RFC 5322.
bool IsAtext(unsigned char c) { return IsAlnum(c) || (c && std::strchr("!#$%&'*+-/=?^_`{|}~", c)); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A tab counts as a control character, so callers that allow it test for it themselves.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A quoted string at text[0] ('"'): its length, its content in *content;
// 0 when it does not end or holds a control character.
size_t QuotedString(std::string_view text, std::string* content) {
    // For "a\"b" with its outer quotes, the backslash is dropped, the content becomes a"b and the
    // result is 6, the length including both quotes. Text after the closing quote is left to the
    // caller.
    content->clear();
    for (size_t at = 1; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (IsControl(c) && c != '\t') return 0;
        if (c == '"') return at + 1;
        if (c == '\\') {
            // The escaped character is taken as it is, so an escaped quote does not end the
            // string; a backslash at the very end leaves it unfinished.
            if (++at == text.size() || IsControl(static_cast<unsigned char>(text[at]))) return 0;
        }
        *content += text[at];
    }
    return 0;
}

bool IsDotAtom(std::string_view text) {
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    for (size_t at = 0; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        // The test above rules out a leading dot, so at - 1 is valid here. "a..b" is refused at
        // its second dot.
        if (c == '.' ? text[at - 1] == '.' : !IsAtext(c)) return false;
    }
    return true;
}

bool IsHostName(std::string_view text) {
    if (text.empty() || text.size() > 253) return false;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        const std::string_view label = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // A dot at either end or two in a row produce an empty label and are refused; a name of a
        // single label passes.
        if (label.empty() || label.size() > kMaxLabel || label.front() == '-' || label.back() == '-') return false;
        for (unsigned char c : label)
            if (!IsAlnum(c) && c != '-') return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// A display name of words (atext, dots, blanks and any UTF-8 beyond ASCII).
bool IsPhrase(std::string_view text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!IsAtext(c) && c != '.' && !IsBlank(static_cast<char>(c)) && c < 0x80) return false;
    return true;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        // C0, C1 and everything above F4 cannot begin a valid sequence, and neither can a
        // continuation byte.
        size_t length = c < 0x80                   ? 1
                        : (c >= 0xC2 && c <= 0xDF) ? 2
                        : (c >= 0xE0 && c <= 0xEF) ? 3
                        : (c >= 0xF0 && c <= 0xF4) ? 4
                                                   : 0;
        if (!length || at + length > text.size()) return false;
        // The mask keeps the data bits of the first byte: 0x1F for two bytes, 0x0F for three, 0x07
        // for four. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        char32_t code = length == 1 ? c : c & (0xFF >> (length + 1));
        for (size_t i = 1; i < length; ++i) {
            const unsigned char d = static_cast<unsigned char>(text[at + i]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // A code below the least for its length is an overlong form: E0 80 80 would be 0 written
        // in three bytes. Surrogates are no characters of their own and are refused as well.
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        at += length;
    }
    return true;
}

}  // namespace

ZOR_MailAddress::ZOR_MailAddress(std::string_view text) {
    // Parse may have stored a display name before a later check failed, hence the clearing.
    if (!Parse(Trimmed(text))) {
        m_address.clear();
        m_displayName.clear();
    }
}

// Returns 0 so that a check in Parse can record its reason and leave in one statement.
int ZOR_MailAddress::Refuse(const char* reason) {
    m_reason = reason;
    return 0;
}

int ZOR_MailAddress::Parse(std::string_view text) {
    if (text.empty()) return Refuse("no address");
    // Checked over the whole text first, so no line break can reach the strings that HeaderText
    // puts into a header.
    for (unsigned char c : text)
        if (IsControl(c) && c != '\t') return Refuse("a control character");
    std::string_view spec = text;
    if (text.back() == '>') {
        // Display name <address>: the last '<' outside a quoted name opens it.
        size_t open = std::string_view::npos;
        if (text.front() == '"') {
            const size_t end = QuotedString(text, &m_displayName);
            if (!end) return Refuse("a display name's quote does not end");
            open = Trimmed(text.substr(end)).empty() ? std::string_view::npos : text.find('<', end);
            if (open == std::string_view::npos || !Trimmed(text.substr(end, open - end)).empty())
                return Refuse("text after the quoted display name");
        } else {
            // The first '<' is taken, since an unquoted name cannot contain one while a quoted
            // local part behind it can.
            open = text.find('<');
            if (open == std::string_view::npos) return Refuse("'>' without '<'");
            const std::string_view phrase = Trimmed(text.substr(0, open));
            if (!phrase.empty() && !IsPhrase(phrase)) return Refuse("a display name must be words or quoted");
            m_displayName = phrase;
        }
        if (!IsValidUtf8(m_displayName)) return Refuse("a display name that is not UTF-8");
        spec = text.substr(open + 1, text.size() - open - 2);
    }
    if (spec.size() > kMaxAddress) return Refuse("an address longer than 254 characters");
    // The last '@' separates the parts, because a quoted local part may contain others, as in
    // "a@b"@c.org.
    const size_t at = spec.rfind('@');
    if (at == std::string_view::npos) return Refuse("no '@'");
    const std::string_view local = spec.substr(0, at), domain = spec.substr(at + 1);
    if (local.size() > kMaxLocalPart) return Refuse("a local part longer than 64 characters");
    std::string quoted;
    const bool quotedLocal = !local.empty() && local.front() == '"';
    // The quoted string must fill the whole local part; an empty one goes to IsDotAtom and is
    // refused there.
    if (quotedLocal ? QuotedString(local, &quoted) != local.size() : !IsDotAtom(local))
        return Refuse("a local part that is neither a dot-atom nor a quoted string");
    for (unsigned char c : local)
        if (c >= 0x80) return Refuse("a local part beyond ASCII");
    if (!IsHostName(domain)) return Refuse("a domain that is no host name");
    m_address = spec;
    return 1;
}

std::string ZOR_MailAddress::HeaderText() const {
    if (!IsValid()) return "";
    if (m_displayName.empty()) return m_address;
    // A dot is not in atext, so J. Doe counts as not plain and is written in quotes.
    bool plain = true, ascii = true;
    for (unsigned char c : m_displayName) {
        if (c >= 0x80) ascii = false;
        else if (!IsAtext(c) && c != ' ') plain = false;
    }
    std::string name;
    // Tested first, because a name beyond ASCII has to be encoded whatever else it contains.
    if (!ascii) {
        name = ZOR_EncodedWords(m_displayName);
    } else if (plain && m_displayName.front() != ' ' && m_displayName.back() != ' ' &&
               m_displayName.find("  ") == std::string::npos) {
        name = m_displayName;
    } else {
        name = "\"";
        for (char c : m_displayName) {
            // Puts back the backslashes that QuotedString removed, so a name with quotes survives
            // being parsed again.
            if (c == '"' || c == '\\') name += '\\';
            name += c;
        }
        name += '"';
    }
    return name + " <" + m_address + ">";
}
