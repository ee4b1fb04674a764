// Every rule kind read from its XML: the XML it writes back and its description.
#include <gtest/gtest.h>
#include <string>
#include "RuleTestKit.h"

// One row pins three results at once: that the XML imports, what it exports and how it is
// described. The export is a normalised form and not an echo. Name, path and user values come back
// in upper case, while REGEX and EXIF values keep theirs. An absent op stays absent, and a missing
// pos is described as position 0 without being written.
TEST(SearchRuleTexts, ImportedRulesWriteTheirLineAndDescription) {
    // Some rows hold a limit or an ordering. Nine extensions "a" to "i" come back as eight, so the
    // ninth is dropped. "system hidden" and "HIDDEN SYSTEM" both give HIDDEN SYSTEM, so the
    // written order does not depend on the input. An EQ date given as a range keeps its first
    // date.
    struct Case {
        const char* xml;   // imported
        // Level 1 means one leading tab, the children of category get two, and lines end in CRLF.
        const char* line;  // exported at level 1
        // Plain text, with the entities decoded: a&lt;b in the XML reads a<b here. The blank after
        // "Files Modified Today " is part of the expected text.
        const char* description;
    } cases[] = {
        {"<name>a.txt</name>", "\t<name>A.TXT</name>\r\n", "File Name Equals: 'A.TXT'"},
        {"<path op='BW'>/x</path>", "\t<path op='BW'>/X</path>\r\n", "File Path Begins With: '/X'"},
        {"<fullname op='NC'>50%</fullname>", "\t<fullname op='NC'>50%</fullname>\r\n", "Full Name Not Contain: '50%'"},
        {"<dirname op='REGEX'>a&lt;b</dirname>", "\t<dirname op='REGEX'>a&lt;b</dirname>\r\n",
         "Directory Name RegEx: 'a<b'"},
        {"<nameonly op='WILDCARD'>x*</nameonly>", "\t<nameonly op='WILDCARD'>X*</nameonly>\r\n",
         "Name Only Wildcard: 'X*'"},
        {"<extension>a b c d e f g h i</extension>", "\t<extension>A B C D E F G H</extension>\r\n",
         "File Extension Equals: A B C D E F G H"},
        {"<user op='BW'>adm</user>", "\t<user op='BW'>ADM</user>\r\n", "User Name Begins With: 'ADM'"},
        {"<pattern>4D 5A</pattern>", "\t<pattern>4D 5A</pattern>\r\n", "Containing HEX Pattern: 4D 5A at position 0"},
        {"<pattern op='NE' pos='12'>00</pattern>", "\t<pattern op='NE' pos='12'>00</pattern>\r\n",
         "Not Containing HEX Pattern: 00 at position 12"},
        {"<text op='NC'>a 'b' &amp; c</text>", "\t<text op='NC'>a &apos;b&apos; &amp; c</text>\r\n",
         "Not Containing Text: a 'b' & c"},
        {"<attr op='NE'>system hidden</attr>", "\t<attr op='NE'>HIDDEN SYSTEM</attr>\r\n",
         "Not Having Attributes: HIDDEN SYSTEM"},
        {"<attr op='NE'>HIDDEN SYSTEM</attr>", "\t<attr op='NE'>HIDDEN SYSTEM</attr>\r\n",
         "Not Having Attributes: HIDDEN SYSTEM"},
        {"<exif tag='110' op='CS'>EOS</exif>", "\t<exif tag='110' op='CS'>EOS</exif>\r\n",
         "EXIF Tag 110 (Unknown) Contains EOS"},
        {"<exif tag='110'>EOS</exif>", "\t<exif tag='110'>EOS</exif>\r\n", "EXIF Tag 110 (Unknown) Equals EOS"},
        {"<size op='GT'>MBytes(10)</size>", "\t<size op='GT'>MBytes(10)</size>\r\n",
         "Files With Size More Than 10 MBytes"},
        {"<size op='NI'>Bytes(5...9)</size>", "\t<size op='NI'>Bytes(5...9)</size>\r\n",
         "Files With Size Out Of Range 5 To 9 Bytes"},
        {"<mdate op='IN'>2013-01-01...2013-12-31</mdate>", "\t<mdate op='IN'>2013-01-01...2013-12-31</mdate>\r\n",
         "Files Modified In Range 01-Jan-2013 To 31-Dec-2013"},
        {"<cdate op='EQ'>2013-01-01...2013-12-31</cdate>", "\t<cdate op='EQ'>2013-01-01</cdate>\r\n",
         "Files Created On 01-Jan-2013"},
        {"<mtime op='LE'>days(3)</mtime>", "\t<mtime op='LE'>Days(3)</mtime>\r\n",
         "Files Modified Less or Equal 3 Days"},
        {"<mtime>TODAY</mtime>", "\t<mtime>TODAY</mtime>\r\n", "Files Modified Today "},
        {"<atime op='NE'>Weeks(1)</atime>", "\t<atime op='NE'>Weeks(1)</atime>\r\n",
         "Files Accessed Not Equal 1 Week Ago"},
        {"<category op='NE'><plugin>Media</plugin><group>Images/Photos</group><display>My &amp; Photos</display>"
         "</category>",
         "\t<category op='NE'>\r\n\t\t<plugin>Media</plugin>\r\n\t\t<group>Images/Photos</group>\r\n"
         "\t\t<display>My &amp; Photos</display>\r\n\t</category>\r\n",
         "Not Categorized As - My & Photos"},
    };
    for (const Case& c : cases) {
        ImportedRule imported = RuleFromXml(c.xml);
        // Stops the test on a failed import, because the lines below use imported.rule.
        ASSERT_TRUE(imported) << c.xml;
        EXPECT_EQ(ExportedText(imported.rule, 1), c.line) << c.xml;
        char text[256];
        // The buffer is uninitialised in each pass, so the result is checked before the text is
        // compared.
        ASSERT_TRUE(imported.rule->BuildDescription(nullptr, text, sizeof text)) << c.xml;
        EXPECT_STREQ(text, c.description) << c.xml;
    }
}
