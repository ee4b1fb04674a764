#include <gtest/gtest.h>
#include <set>
#include <string>
#include "text/ZOR_OneLine.h"

TEST(OneLine, EscapesWhatWouldBreakALineOrReadAlike) {
    const struct {
        std::string text, oneLine, visible;
    } cases[] = {
        {"plain /etc/x.conf", "plain /etc/x.conf", "plain /etc/x.conf"},
        {"a\nb\r\tc", "a\\nb\\r\\tc", "a\nb\r\tc"},
        {"a\\nb", "a\\\\nb", "a\\\\nb"},  // a backslash that would start an escape
        {"HKLM\\SOFTWARE\\Keys", "HKLM\\SOFTWARE\\Keys", "HKLM\\SOFTWARE\\Keys"},
        {"end\\", "end\\", "end\\"},
        {"two\\\\", "two\\\\\\", "two\\\\\\"},
        {"\\\n", "\\\\\\n", "\\\n"},
        {"\\x41 \\t", "\\\\x41 \\\\t", "\\\\x41 \\\\t"},
        {std::string("nul\0bell\x07"
                     "del\x7F",
                     13),
         "nul\\x00bell\\x07del\\x7F", "nul\\x00bell\\x07del\\x7F"},
        {"esc\x1B[2J", "esc\\x1B[2J", "esc\\x1B[2J"},
        {"caf\xE9", "caf\\xE9", "caf\\xE9"},  // not UTF-8
        {"\xC0\xAF overlong", "\\xC0\\xAF overlong", "\\xC0\\xAF overlong"},
        {"\xED\xA0\x80 surrogate", "\\xED\\xA0\\x80 surrogate", "\\xED\\xA0\\x80 surrogate"},
        {"cut \xE2\x82", "cut \\xE2\\x82", "cut \\xE2\\x82"},
        {"Grüße Ελληνικά ☃", "Grüße Ελληνικά ☃", "Grüße Ελληνικά ☃"},
        {"next\xC2\x85line", "next\\xC2\\x85line", "next\\xC2\\x85line"},                         // C1 NEL
        {"line\xE2\x80\xA8sep", "line\\xE2\\x80\\xA8sep", "line\\xE2\\x80\\xA8sep"},              // U+2028
        {"zero\xE2\x80\x8Bwidth", "zero\\xE2\\x80\\x8Bwidth", "zero\\xE2\\x80\\x8Bwidth"},        // U+200B
        {"bidi\xE2\x80\xAEtxt.exe", "bidi\\xE2\\x80\\xAEtxt.exe", "bidi\\xE2\\x80\\xAEtxt.exe"},  // U+202E
        {"\\\xE9", "\\\\\\xE9", "\\\\\\xE9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oneLine);
        EXPECT_EQ(c.oneLine, ZOR_OneLine(c.text));
        EXPECT_EQ(c.visible, ZOR_VisibleText(c.text));
        EXPECT_EQ(std::string::npos, ZOR_OneLine(c.text).find_first_of("\r\n"));
    }
}

// Texts that read alike under a careless escape read apart here.
TEST(OneLine, DifferentTextsNeverReadAlike) {
    const std::string texts[] = {"a\nb",    "a\\nb",   "a\\\nb", "a\\\\nb",  "a\\x0Ab",   "a\\\\x0Ab",
                                 "bad\xFE", "bad\xFF", "bad",    "bad\\xFF", "b\\",       "b\\\\",
                                 "b",       "\\",      "\\\\",   "\\\\\\",   "x\xC2\x85", "x\\xC2\\x85"};
    std::set<std::string> oneLine, visible;
    for (const std::string& t : texts) {
        EXPECT_TRUE(oneLine.insert(ZOR_OneLine(t)).second) << ZOR_OneLine(t);
        EXPECT_TRUE(visible.insert(ZOR_VisibleText(t)).second) << ZOR_VisibleText(t);
    }
}

// A sink's last guard: what is one line already stays as written, anything else is escaped whole.
TEST(OneLine, LineSafeEscapesOnlyWhatWouldBreakTheLine) {
    const struct {
        std::string text, safe;
    } cases[] = {
        {"quill@h\\nFAKE - Connected", "quill@h\\nFAKE - Connected"},  // escaped before: kept
        {"HKLM\\SOFTWARE", "HKLM\\SOFTWARE"},
        {"raw\nERR forged", "raw\\nERR forged"},
        {"a\\n and \n", "a\\\\n and \\n"},
        {"caf\xE9", "caf\\xE9"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.safe, ZOR_LineSafe(c.text)) << c.safe;
}
