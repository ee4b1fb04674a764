#include <gtest/gtest.h>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include "data/HiddenCharacters.h"
#include "text/ZOR_HiddenRanges.h"
#include "text/ZOR_OneLine.h"
#include "text/ZOR_ShownName.h"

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

// A sink's last guard: what is one line already stays as written; in any other
// line only what would break it is escaped, and a backslash of a name escaped
// before is never doubled again.
TEST(OneLine, LineSafeEscapesOnlyWhatWouldBreakTheLine) {
    const struct {
        std::string text, safe;
    } cases[] = {
        {"quill@h\\nFAKE - Connected", "quill@h\\nFAKE - Connected"},  // escaped before: kept
        {"HKLM\\SOFTWARE", "HKLM\\SOFTWARE"},
        {"raw\nERR forged", "raw\\nERR forged"},
        {"a\\n and \n", "a\\n and \\n"},
        {"name u\\\\nx, then\r\n", "name u\\\\nx, then\\r\\n"},  // built with its name escaped
        {"caf\xE9", "caf\\xE9"},
        {"caf\xC3\\\xA9", "caf\\xC3\\\\\\xA9"},  // a backslash between the bytes of no character
    };
    for (const auto& c : cases) EXPECT_EQ(c.safe, ZOR_LineSafe(c.text)) << c.safe;
}

// A name in a message: escaped as the escaper writes it, and a blank that
// ends it written as its escape; every name reads apart from every other.
TEST(OneLine, AShownNameEndsVisibly) {
    const struct {
        std::string name, shown;
    } cases[] = {
        {"end", "end"},
        {"end ", "end\\x20"},
        {"end  ", "end \\x20"},
        {" ", "\\x20"},
        {"a b", "a b"},
        {"end\\x20", "end\\\\x20"},
        {"end\\ ", "end\\\\\\x20"},
        {"u\nx", "u\\nx"},
        {"u\\nx", "u\\\\nx"},
        {"zero\xE2\x80\x8B ", "zero\\xE2\\x80\\x8B\\x20"},
    };
    std::set<std::string> shown;
    for (const auto& c : cases) {
        EXPECT_EQ(c.shown, ZOR_ShownName(c.name)) << c.shown;
        EXPECT_TRUE(shown.insert(ZOR_ShownName(c.name)).second) << c.shown;
        // The guard of a sink keeps it as written.
        EXPECT_EQ(ZOR_LineSafe("name " + ZOR_ShownName(c.name) + " - done"), "name " + c.shown + " - done");
    }
}

// A line that must fit a field ends before a character or an escape that would not fit whole.
TEST(OneLine, LineSafeCutsBeforeWhatWouldNotFitWhole) {
    const struct {
        std::string text;
        size_t max;
        std::string safe;
    } cases[] = {
        {"abc\ndef", 5, "abc\\n"},
        {"abc\ndef", 4, "abc"},
        {"a\x1B[2J", 4, "a"},
        {"caf\xC3\xA9!", 4, "caf"},
        {"caf\xC3\xA9!", 5, "caf\xC3\xA9"},
        {"plain text", 5, "plain"},
        {"a\\nb\x01", 3, "a\\n"},  // written before: kept as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.safe, ZOR_LineSafe(c.text, c.max)) << c.safe;
        EXPECT_LE(ZOR_LineSafe(c.text, c.max).size(), c.max) << c.safe;
    }
}

// One row per class of characters that show nothing or look like a blank:
// each White_Space character but the plain space, each Default_Ignorable
// range of the Unicode data, the C1 and interlinear annotation controls; its
// first and last code point are escaped, the plain space and a letter are not.
TEST(OneLine, EveryCharacterThatShowsNothingOrLooksBlankIsEscaped) {
    for (const HiddenClass& row : kHiddenClasses) {
        for (char32_t c : {row.first, row.last}) {
            SCOPED_TRACE(std::string(row.what) + " " + HexEscaped(Utf8Of(c)));
            const std::string name = "plain.txt" + Utf8Of(c);
            EXPECT_EQ(ZOR_OneLine(name), "plain.txt" + HexEscaped(Utf8Of(c)));
            EXPECT_EQ(ZOR_VisibleText(name), "plain.txt" + HexEscaped(Utf8Of(c)));
            EXPECT_EQ(ZOR_LineSafe(name), "plain.txt" + HexEscaped(Utf8Of(c)));
        }
    }
    for (const char* kept : {"plain .txt", "caf\xC3\xA9.txt"}) {
        EXPECT_EQ(ZOR_OneLine(kept), kept);
        EXPECT_EQ(ZOR_LineSafe(kept), kept);
    }
}

namespace {

// The code points of a property in a file of the Unicode data, and the
// version its first line names ("# PropList-15.0.0.txt").
bool ReadProperty(const std::string& path, const std::string& property, std::vector<bool>* points,
                  std::string* version) {
    std::ifstream in(path);
    if (!in) return false;
    static const std::regex kLine(R"(^([0-9A-F]{4,6})(\.\.([0-9A-F]{4,6}))?\s*;\s*(\w+)\b.*)");
    static const std::regex kVersion(R"(^#\s*\S+-(\d+\.\d+\.\d+)\.txt.*)");
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (version->empty() && std::regex_match(line, m, kVersion)) *version = m[1];
        if (!std::regex_match(line, m, kLine) || m[4] != property) continue;
        const unsigned long first = std::stoul(m[1], nullptr, 16);
        const unsigned long last = m[3].matched ? std::stoul(m[3], nullptr, 16) : first;
        for (unsigned long c = first; c <= last; ++c) (*points)[c] = true;
    }
    return true;
}

}  // namespace

// The generated table holds what the Unicode data on this host says, no more
// and no less, and names its version.
TEST(OneLine, TheHiddenTableIsTheUnicodeData) {
    const std::string folder = "/usr/share/unicode/";
    std::vector<bool> ignorable(0x110000), blank(0x110000), bidi(0x110000), nonchar(0x110000);
    std::string derivedVersion, listVersion;
    if (!ReadProperty(folder + "DerivedCoreProperties.txt", "Default_Ignorable_Code_Point", &ignorable,
                      &derivedVersion) ||
        !ReadProperty(folder + "PropList.txt", "White_Space", &blank, &listVersion) ||
        !ReadProperty(folder + "PropList.txt", "Bidi_Control", &bidi, &listVersion) ||
        !ReadProperty(folder + "PropList.txt", "Noncharacter_Code_Point", &nonchar, &listVersion))
        GTEST_SKIP() << "no Unicode data in " << folder << " (package unicode-data)";
    ASSERT_EQ(derivedVersion, kZOR_HiddenUnicodeVersion) << "run tools/make-hidden-ranges.py";
    ASSERT_EQ(listVersion, kZOR_HiddenUnicodeVersion) << "run tools/make-hidden-ranges.py";
    ASSERT_TRUE(ignorable[0x034F] && blank[0x3000] && bidi[0x202E] && nonchar[0xFFFF]);
    int wrong = 0;
    for (char32_t c = 0; c < 0x110000 && wrong < 10; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c == '\\') continue;
        const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
        const bool annotation = c >= 0xFFF9 && c <= 0xFFFB;
        const bool expected = control || annotation || ignorable[c] || bidi[c] || nonchar[c] || (blank[c] && c != ' ');
        const std::string name = "a" + Utf8Of(c);
        const bool escaped = ZOR_OneLine(name) != name;
        if (escaped != expected) {
            ++wrong;
            ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(c) << (expected ? " is" : " is not")
                          << " to be escaped";
        }
    }
}
