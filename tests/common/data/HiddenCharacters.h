// The classes of characters that show nothing or look like a blank, as the
// escaper must write them: each White_Space character but the plain space,
// each Default_Ignorable range of the Unicode data, the noncharacters (U+FFFE
// and U+FFFF are no XML character), the C1 and the interlinear annotation
// controls; and the UTF-8 and escaped forms of a
// character.
#pragma once
#include <cstdio>
#include <string>

// Supplies code point ranges and the two conversions needed to turn them into test input and
// expected output. A caller can walk the rows, pass a code point to Utf8Of for its raw bytes, and
// pass those bytes to HexEscaped for the escaped text. Both ends belong to a range, so a single
// character fills both fields, as 0x00AD does for SOFT HYPHEN. Nothing here keeps state between
// calls.
struct HiddenClass {
    char32_t first, last;
    const char* what;
};

// Rows are grouped by reason and not sorted by code point, so a binary search would not work.
// U+0085 lies in two rows, its own and the C1 range 0x0080..0x009F, so a walk over the table meets
// it twice.
inline const HiddenClass kHiddenClasses[] = {
    {0x0085, 0x0085, "White_Space NEXT LINE"},
    {0x00A0, 0x00A0, "White_Space NO-BREAK SPACE"},
    {0x1680, 0x1680, "White_Space OGHAM SPACE MARK"},
    {0x2000, 0x200A, "White_Space EN QUAD..HAIR SPACE"},
    {0x2028, 0x2028, "White_Space LINE SEPARATOR"},
    {0x2029, 0x2029, "White_Space PARAGRAPH SEPARATOR"},
    {0x202F, 0x202F, "White_Space NARROW NO-BREAK SPACE"},
    {0x205F, 0x205F, "White_Space MEDIUM MATHEMATICAL SPACE"},
    {0x3000, 0x3000, "White_Space IDEOGRAPHIC SPACE"},
    {0x00AD, 0x00AD, "Default_Ignorable SOFT HYPHEN"},
    {0x034F, 0x034F, "Default_Ignorable COMBINING GRAPHEME JOINER"},
    {0x061C, 0x061C, "Default_Ignorable ARABIC LETTER MARK"},
    {0x115F, 0x1160, "Default_Ignorable HANGUL CHOSEONG..JUNGSEONG FILLER"},
    {0x17B4, 0x17B5, "Default_Ignorable KHMER VOWEL INHERENT AQ..AA"},
    {0x180B, 0x180D, "Default_Ignorable MONGOLIAN FREE VARIATION SELECTOR ONE..THREE"},
    {0x180E, 0x180E, "Default_Ignorable MONGOLIAN VOWEL SEPARATOR"},
    {0x180F, 0x180F, "Default_Ignorable MONGOLIAN FREE VARIATION SELECTOR FOUR"},
    {0x200B, 0x200F, "Default_Ignorable ZERO WIDTH SPACE..RIGHT-TO-LEFT MARK"},
    {0x202A, 0x202E, "Default_Ignorable LEFT-TO-RIGHT EMBEDDING..RIGHT-TO-LEFT OVERRIDE"},
    {0x2060, 0x2064, "Default_Ignorable WORD JOINER..INVISIBLE PLUS"},
    {0x2065, 0x2065, "Default_Ignorable reserved 2065"},
    {0x2066, 0x206F, "Default_Ignorable LEFT-TO-RIGHT ISOLATE..NOMINAL DIGIT SHAPES"},
    {0x3164, 0x3164, "Default_Ignorable HANGUL FILLER"},
    {0xFE00, 0xFE0F, "Default_Ignorable VARIATION SELECTOR-1..16"},
    {0xFEFF, 0xFEFF, "Default_Ignorable ZERO WIDTH NO-BREAK SPACE"},
    {0xFFA0, 0xFFA0, "Default_Ignorable HALFWIDTH HANGUL FILLER"},
    {0xFFF0, 0xFFF8, "Default_Ignorable reserved FFF0..FFF8"},
    {0x1BCA0, 0x1BCA3, "Default_Ignorable SHORTHAND FORMAT LETTER OVERLAP..UP STEP"},
    {0x1D173, 0x1D17A, "Default_Ignorable MUSICAL SYMBOL BEGIN BEAM..END PHRASE"},
    {0xE0000, 0xE0000, "Default_Ignorable reserved E0000"},
    {0xE0001, 0xE0001, "Default_Ignorable LANGUAGE TAG"},
    {0xE0002, 0xE001F, "Default_Ignorable reserved E0002..E001F"},
    {0xE0020, 0xE007F, "Default_Ignorable TAG SPACE..CANCEL TAG"},
    {0xE0080, 0xE00FF, "Default_Ignorable reserved E0080..E00FF"},
    {0xE0100, 0xE01EF, "Default_Ignorable VARIATION SELECTOR-17..256"},
    {0xE01F0, 0xE0FFF, "Default_Ignorable reserved E01F0..E0FFF"},
    {0xFDD0, 0xFDEF, "Noncharacter FDD0..FDEF"},
    {0xFFFE, 0xFFFF, "Noncharacter FFFE..FFFF"},
    {0x1FFFE, 0x1FFFF, "Noncharacter 1FFFE..1FFFF"},
    {0x10FFFE, 0x10FFFF, "Noncharacter 10FFFE..10FFFF"},
    {0x0080, 0x009F, "C1 controls"},
    {0xFFF9, 0xFFFB, "INTERLINEAR ANNOTATION ANCHOR..TERMINATOR"},
};

// The branches pick the shortest form, which UTF-8 requires. The value is not checked: for valid
// UTF-8 the caller must pass no surrogate and nothing above 0x10FFFF.
inline std::string Utf8Of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+200B gives E2 80 8B: the top four bits go into the lead byte, then six bits into each
        // following byte.
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // U+E0001 gives F3 A0 80 81.
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// "\xHH" for each byte.
inline std::string HexEscaped(const std::string& bytes) {
    std::string out;
    // Holds the backslash, the x, two digits and the closing zero.
    char two[5];
    // The bytes are read as unsigned because a signed char such as C2 would widen to a negative
    // int and print as FFFFFFC2. The bytes C2 AD become the eight characters \xC2\xAD.
    for (unsigned char b : bytes) {
        snprintf(two, sizeof two, "\\x%02X", b);
        out += two;
    }
    return out;
}
