// The escapes of an HTTP answer's places where a text may break the page.
#include <gtest/gtest.h>
#include <string>
#include "http/ZOR_HttpEscape.h"

// A document stays well formed whatever a text holds: U+FFFE and U+FFFF are
// no XML character and read as U+FFFD, as a control character does.
TEST(HttpEscape, MarkupHoldsOnlyXmlCharacters) {
    const struct {
        std::string text, written;
    } cases[] = {
        {"NC\xEF\xBF\xBFz", "NC\xEF\xBF\xBDz"},
        {"NC\xEF\xBF\xBEz", "NC\xEF\xBF\xBDz"},
        {"keep \xEF\xBF\xBD\xEF\xBF\xBC", "keep \xEF\xBF\xBD\xEF\xBF\xBC"},
        {"bell\x07", "bell\xEF\xBF\xBD"},
        {"a<b>&'\"", "a&lt;b&gt;&amp;&apos;&quot;"},
    };
    for (const auto& c : cases) EXPECT_EQ(ZOR_HttpEscape::Xml(c.text), c.written) << c.text;
    EXPECT_EQ(ZOR_HttpEscape::Html("NC\xEF\xBF\xBFz"), "NC\xEF\xBF\xBDz");
}

// Blanks stay as written in any container and where a line wraps: each run
// of two or more, and a blank that begins or ends the text, goes with the
// character after it (a whole entity or UTF-8 sequence) into a span that
// keeps it, after a place to break; one blank between words stays as it is.
TEST(HttpEscape, KeepBlanksHoldsEachRunWithTheCharacterAfterIt) {
    const std::string br = "<span style='display: inline-block'></span><span style='white-space: pre'>";
    const struct {
        std::string html, kept;
    } cases[] = {
        {"plain", "plain"},
        {"one blank", "one blank"},
        {"two  blanks", "two" + br + "  b</span>lanks"},
        {"a  &amp;b", "a" + br + "  &amp;</span>b"},
        {"a   \xC3\xA9t\xC3\xA9", "a" + br + "   \xC3\xA9</span>t\xC3\xA9"},
        {" lead x", br + " l</span>ead x"},
        {"end ", "end" + br + " </span>"},
    };
    for (const auto& c : cases) EXPECT_EQ(ZOR_HttpEscape::KeepBlanks(c.html), c.kept) << c.html;
}
