// Texts of any bytes in an XML document of our own: a byte XML 1.0 cannot
// hold (a control character other than TAB, LF and CR, a byte that is not
// UTF-8, U+FFFE, U+FFFF) is written "\xHH", and a backslash that would read
// as the start of such an escape (one before "\", "x" or an escape) is
// written "\\". A document that holds the processing instruction
// <?escaped-bytes?> reads back to the very bytes; one without it (written
// before) reads as it stands.
#pragma once
#include <string>
#include <string_view>

class ZOR_XmlBytes {
public:
    // The target of the instruction that marks such a document.
    static constexpr const char* kInstruction = "escaped-bytes";

    // The length of the character at text[at] that XML holds as it is (a
    // UTF-8 sequence, or TAB, LF, CR and printable ASCII); 0 when none.
    static size_t CharacterAt(std::string_view text, size_t at);
    // text with its unholdable bytes and backslashes written as above.
    static std::string Escape(std::string_view text);
    // The bytes of an escaped text.
    static std::string Unescape(std::string_view text);
};
