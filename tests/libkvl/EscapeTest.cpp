/*
 * Runs the HTML and XML escaping over the same texts and compares both results, covering markup,
 * line ends, control characters and broken UTF-8.
 */
#include <gtest/gtest.h>
#include <string>
#include "report/ZOR_KvlEscape.h"

TEST(Escape, HtmlAndXmlMarkupKeepTextWellFormed) {
    // U+FFFD in UTF-8, put in once per refused byte: 01, 7F and 00 give three.
    const std::string bad = "\xEF\xBF\xBD";
    struct Case {
        std::string text, html, xml;
    } cases[] = {
        {"<a href=\"x\">&'</a>", "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;",
         "&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt;"},
        {"l1\r\nl2\tt", "l1\r\nl2\tt", "l1&#13;\nl2\tt"},
        {std::string("a\x01\x7F\0z", 5), "a" + bad + bad + bad + "z", "a" + bad + bad + bad + "z"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"x\xC3<", "x" + bad + "&lt;", "x" + bad + "&lt;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZOR_KvlEscape::Html(c.text), c.html) << c.text;
        EXPECT_EQ(ZOR_KvlEscape::Xml(c.text), c.xml) << c.text;
    }
}
