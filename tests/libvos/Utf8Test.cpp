/*
 * Runs byte strings through the UTF-8 repair, the PDF text cleaner and the sequence mapper, and
 * compares what comes out for invalid bytes. One table feeds the first two, with a separate
 * expected text for each. Repair puts U+FFFD in place of a bad byte, while the PDF text spells the
 * byte out as a backslash escape.
 */
#include <gtest/gtest.h>
#include <string>
#include "formats/ZOR_PdfDocument.h"
#include "text/ZOR_Utf8.h"

namespace {

const std::string kBad = "\xEF\xBF\xBD";

struct Utf8Case {
    const char* what;
    std::string text, repaired, pdf;
};

// Replacement goes byte by byte, so the cut pair E2 82 gives two U+FFFD. The controls row passes
// its length, 6, because the NUL inside would otherwise end the string.
const Utf8Case kCases[] = {
    {"plain", "abc", "abc", "abc"},
    {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
    {"four bytes", "a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80", "a\\xF0\\x9F\\x98\\x80"},
    {"backslash before four bytes", "\\\xF0\x9F\x98\x80", "\\\xF0\x9F\x98\x80", "\\\\\\xF0\\x9F\\x98\\x80"},
    {"stray continuation", "a\x80z", "a" + kBad + "z", "a\\x80z"},
    {"cut sequence at the end", "a\xE2\x82", "a" + kBad + kBad, "a\\xE2\\x82"},
    {"overlong", "\xC0\xAF", kBad + kBad, "\\xC0\\xAF"},
    {"surrogate", "\xED\xA0\x80", kBad + kBad + kBad, "\\xED\\xA0\\x80"},
    {"U+FFFD itself", "a" + kBad, "a" + kBad, "a\\xEF\\xBF\\xBD"},
    {"backslash before a bad byte", "\\\xFF", "\\" + kBad, "\\\\\\xFF"},
    {"controls", std::string("a\tb\x7F\0c", 6), std::string("a\tb\x7F\0c", 6), "a b  c"},
    {"empty", "", "", ""},
};

}  // namespace

TEST(Utf8, RepairAndPdfTextReplaceEachInvalidByte) {
    for (const auto& c : kCases) {
        EXPECT_EQ(ZOR_Utf8Repair(c.text), c.repaired) << c.what;
        EXPECT_EQ(ZOR_PdfDocument::CleanText(c.text), c.pdf) << c.what;
    }
}

TEST(Utf8, MapHandsOverEachValidSequence) {
    std::string seen;
    // The literal is split because a b right after \xFF would be read as part of the hex escape.
    // FF at position 3 gets no callback, so the positions go from 1 to 4.
    std::string out = ZOR_Utf8Map(
        "a\xC3\xA9\xFF"
        "b",
        0, [&](std::string& o, size_t pos, size_t len) {
            seen += std::to_string(pos) + ":" + std::to_string(len) + " ";
            o += '[';
            o.append(std::to_string(len));
            o += ']';
        });
    EXPECT_EQ(seen, "0:1 1:2 4:1 ");
    EXPECT_EQ(out, "[1][2]" + kBad + "[1]");
}
