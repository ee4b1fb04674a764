// XML writing (ZOR_XmlExporter), reading (ZOR_XmlParser) and typed readers (ZOR_XmlImporter).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "formats/ZOR_XmlElement.h"
#include "formats/ZOR_XmlFile.h"
#include "formats/ZOR_XmlParser.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/ScopedTempDir.h"
#include "xml/ZOR_XmlExporter.h"
#include "xml/ZOR_XmlImporter.h"

namespace {

// A failed export is recorded without ending the test, so the caller still gets whatever was
// filled in and its own comparison runs too.
std::string Text(ZOR_XmlExporter& xml) {
    std::string text;
    EXPECT_TRUE(xml.ExportData(&text));
    return text;
}

// Success means exit status 0. A malformed document and a missing xmllint both give false, and
// with stderr discarded the log does not tell the two apart.
bool XmlLintAccepts(const std::string& path) {
    std::string cmd = "xmllint --noout '" + path + "' 2>/dev/null";
    return system(cmd.c_str()) == 0;
}

// The caller supplies the file because the root is reached through it and used after the parser is
// gone, so the file must outlive the returned pointer. A refused document gives null. With upper
// at 1, element and attribute names are stored in upper case, so lookups on the result must use
// upper case as well.
ZOR_XmlElement* Parse(ZOR_XmlFile& file, const std::string& xml, int upper = 1) {
    ZOR_XmlParser parser(upper, 1);
    if (!parser.LoadXmlData(xml.data(), xml.size(), &file)) return nullptr;
    ZOR_XmlElement* root = nullptr;
    return file.GetRootElement(&root) ? root : nullptr;
}

// Holds markup characters, an entity already spelled out, the CDATA end mark, outer blanks, and
// two- and three-byte UTF-8. The tab and line breaks matter because a standard XML reader turns
// raw ones in an attribute into spaces, and CRLF in text into a single LF, so the writer has to
// protect them.
const std::string kNasty = "  a&b <c> 'd' \"e\" &amp; ]]> tab\there\nline\r\nend \xC3\xA9\xE2\x82\xAC  ";

}  // namespace

TEST(XmlExporter, NewDocumentHoldsTheHeader) {
    ZOR_XmlExporter xml(200);
    ASSERT_TRUE(xml.IsValid());
    EXPECT_EQ(Text(xml),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><?escaped-bytes?>\r\n<!-- Korvell Server v1.7.18 -->\r\n\r\n");
    EXPECT_EQ(xml.GetLineCount(), 3u);
    // Each of the three lines adds its text plus 3 bytes: CR, LF and one more, as a terminator
    // would take. The sum is 95, while the exported text above has 92 characters, so the two must
    // not be used for each other.
    EXPECT_EQ(xml.GetByteCount(), uint32_t(38 + 17 + 3 + 31 + 3 + 0 + 3));
}

TEST(XmlExporter, IndentsAndInsertsLines) {
    ZOR_XmlExporter xml(200);
    ASSERT_TRUE(xml.AddString(2, "<n>%d</n>", 7));
    EXPECT_STREQ(xml.GetLine(3), "\t\t<n>7</n>\r\n");
    // Inserting at 0 shifts the whole header down by one, even though that puts an element ahead
    // of the XML declaration. The position is not checked against the header.
    ASSERT_TRUE(xml.InsertString(0, 0, "<first/>"));
    EXPECT_STREQ(xml.GetLine(0), "<first/>\r\n");
    EXPECT_STREQ(xml.GetLine(1), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><?escaped-bytes?>\r\n");
    ASSERT_TRUE(xml.InsertString(2, 1, "<second/>"));
    EXPECT_STREQ(xml.GetLine(2), "\t<second/>\r\n");
    // A position past the end appends the line instead of failing.
    ASSERT_TRUE(xml.InsertString(99, 0, "<last/>"));
    EXPECT_STREQ(xml.GetLine(xml.GetLineCount() - 1), "<last/>\r\n");
}

TEST(XmlExporter, EscapesEveryTextArgument) {
    ZOR_XmlExporter xml(200);
    xml.AddString(0, "<v a='%s'>%s</v>", "'\"<&>", "x<y & z>\"q\" 'p'");
    // Only the arguments are escaped. The tags and quotes in the format string are written as they
    // stand, so text of unknown content must come in through %s and not be built into the format.
    EXPECT_STREQ(xml.GetLine(3),
                 "<v a='&apos;&quot;&lt;&amp;&gt;'>x&lt;y &amp; z&gt;&quot;q&quot; &apos;p&apos;</v>\r\n");
    // bytes XML cannot hold are written "\xHH" (and a backslash before one
    // doubled), as the header's instruction says; valid UTF-8 passes through
    xml.AddString(0, "<v>%s</v>",
                  "a\x04"
                  "b\xFF"
                  "c\xC3\xA9\\\xEF\xBF\xBF\\x");
    // The bytes EF BF BF are well-formed UTF-8 for U+FFFF, which XML does not allow, so each of
    // the three is written out. The backslash before them is doubled, and so is the one in the
    // plain text \x at the end, since a reader would otherwise take it for an escape. The input
    // literal is split after \x04 and \xFF because a hex escape in C++ would swallow a following b
    // or c.
    EXPECT_STREQ(xml.GetLine(4), "<v>a\\x04b\\xFFc\xC3\xA9\\\\\\xEF\\xBF\\xBF\\\\x</v>\r\n");
    // numbers, widths and precision still format
    xml.AddString(0, "<v>%05u %-3s| %.2s %lu %c</v>", 42u, "ab", "xyz", 7ul, '<');
    // 42 becomes 00042, "ab" is padded to three places and "xyz" is cut to "xy". The %c argument
    // is escaped like a string.
    EXPECT_STREQ(xml.GetLine(5), "<v>00042 ab | xy 7 &lt;</v>\r\n");
}

TEST(XmlExporter, SaveFileAfterClearAllFailsAndCreatesNothing) {
    ScopedTempDir dir;
    ReportCapture reports;
    ZOR_XmlExporter xml(200);
    // Clearing drops the header too, so the exporter is left with nothing to write.
    xml.ClearAll();
    EXPECT_EQ(xml.GetLineCount(), 0u);
    EXPECT_FALSE(xml.SaveFile(dir.File("x.xml").c_str()));
    EXPECT_TRUE(reports.Contains("ZOR_XmlExporter::SaveFile: no data to save."));
    // The refusal must come before the file is created, or an empty file would be left behind.
    EXPECT_NE(access(dir.File("x.xml").c_str(), F_OK), 0);
}

TEST(XmlExporter, ExportDataCountsTheTerminator) {
    ZOR_XmlExporter xml(200);
    char* text = nullptr;
    uint32_t size = 0;
    // This overload hands back a buffer that the caller releases with free. The size includes the
    // terminating NUL, so one must be subtracted to get the text length.
    ASSERT_TRUE(xml.ExportData(&text, &size));
    EXPECT_EQ(size, strlen(text) + 1);
    free(text);
}

TEST(XmlExporter, ReportDataTypes) {
    ReportCapture reports;
    ZOR_XmlExporter xml(200);
    // Type 5 is written as the word XML. The empty title produces no element: the closing tag
    // follows directly after save-to.
    EXPECT_TRUE(xml.AddReportData(1, 5, "/tmp/a b", ""));
    EXPECT_STREQ(xml.GetLine(3), "\t<report type='XML'>\r\n");
    EXPECT_STREQ(xml.GetLine(4), "\t\t<save-to>/tmp/a b</save-to>\r\n");
    EXPECT_STREQ(xml.GetLine(5), "\t</report>\r\n");
    uint32_t lines = xml.GetLineCount();
    // An unsupported type must leave no half-written report element, so the line count has to be
    // the same as before the call.
    EXPECT_FALSE(xml.AddReportData(0, 3, "x", "y"));
    EXPECT_EQ(xml.GetLineCount(), lines);
    EXPECT_TRUE(reports.Contains("ZOR_XmlExporter::AddReportData: unsupported report type - 3"));
}

// Writes the same difficult text as attribute, element, input and exclude entry, then checks the
// file twice: xmllint for well-formedness, and the project's own parser and importer for equality.
TEST(XmlRoundTrip, NastyTextsPassXmllintAndReadBackEqual) {
    ScopedTempDir dir;
    ZOR_XmlExporter xml(200);
    ZOR_List<uint32_t> inputs;
    // The number with each input selects the element name: 1 comes back as INPUTS.DIR and 0 as
    // INPUTS.FILE.
    inputs.AddItemToTail(1u, kNasty.c_str());
    inputs.AddItemToTail(0u, "/etc/pass<wd>");
    ZOR_ConfigObj excludes("Exclude");
    // An excluded directory is held as the field name and the value stays empty, which is why the
    // check after reading asks whether the field exists.
    excludes.AddField("/data & 'more'", "");
    xml.AddString(0, "<fim name=\"%s\">", kNasty.c_str());
    xml.AddString(1, "<name>%s</name>", kNasty.c_str());
    xml.AddCommandInputs(1, &inputs);
    xml.AddExcludeDirs(1, &excludes);
    xml.AddReportData(1, 0, "/r/<x>", "T&T");
    xml.AddString(0, "</fim>");
    std::string path = dir.File("nasty.xml");
    ASSERT_TRUE(xml.SaveFile(path.c_str()));
    EXPECT_TRUE(XmlLintAccepts(path));

    ZOR_XmlParser parser(1, 1);
    ZOR_XmlFile file;
    ASSERT_TRUE(parser.LoadXmlFile(path.c_str(), &file)) << parser.GetErrorText();
    ZOR_XmlElement* root = nullptr;
    ASSERT_TRUE(file.GetRootElement(&root));
    EXPECT_STREQ(root->GetName(), "FIM");
    EXPECT_EQ(std::string(root->GetAttribute("NAME")), kNasty);
    EXPECT_EQ(std::string(root->GetPathValue("NAME")), kNasty);
    EXPECT_EQ(std::string(root->GetPathValue("INPUTS.DIR")), kNasty);
    EXPECT_STREQ(root->GetPathValue("INPUTS.FILE"), "/etc/pass<wd>");

    ZOR_XmlImporter importer;
    ZOR_XmlElement* exclude = nullptr;
    ASSERT_TRUE(root->GetElement("EXCLUDE", &exclude));
    ZOR_ConfigObj dirs("Dirs");
    ASSERT_TRUE(importer.GetExcludes(exclude, &dirs));
    EXPECT_TRUE(dirs.IsFieldExists("/data & 'more'"));

    ZOR_XmlElement* report = nullptr;
    ASSERT_TRUE(root->GetElement("REPORT", &report));
    // Starts at 9 because the expected type is 0: a reader that left the variable alone would
    // otherwise pass.
    uint32_t type = 9;
    char saveTo[4096], title[256];
    ASSERT_TRUE(importer.GetReportData(report, &type, saveTo, title));
    EXPECT_EQ(type, 0u);
    EXPECT_STREQ(saveTo, "/r/<x>");
    EXPECT_STREQ(title, "T&T");
}

TEST(XmlRoundTrip, ExportedXmlReportTypeReadsBack) {
    ZOR_XmlExporter xml(200);
    xml.AddReportData(0, 5, "", "");
    std::string text;
    ASSERT_TRUE(xml.ExportData(&text));
    ZOR_XmlFile file;
    ZOR_XmlElement* report = Parse(file, text);
    ASSERT_NE(report, nullptr);
    uint32_t type = 0;
    // Null may be passed for outputs that are not wanted, and empty save-to and title texts do not
    // make the read fail.
    EXPECT_TRUE(ZOR_XmlImporter().GetReportData(report, &type, nullptr, nullptr));
    EXPECT_EQ(type, 5u);
}

TEST(XmlParser, UpperCasesNamesAndKeepsValues) {
    ZOR_XmlFile file;
    ZOR_XmlElement* root = Parse(
        file, "<Plugin Ver='1'>\n  <name>  Mixed Case  </name>\n  <x><![CDATA[<raw>]]></x></Plugin>");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "PLUGIN");
    EXPECT_STREQ(root->GetAttribute("VER"), "1");
    // Lookup is case-sensitive and does not convert the name it is given, so the spelling used in
    // the document no longer matches after upper-casing.
    EXPECT_EQ(root->GetAttribute("Ver"), nullptr);
    EXPECT_STREQ(root->GetValue(), "");  // blank text between children is no value
    // Blanks around real text are kept, unlike text that is nothing but blanks between children.
    EXPECT_STREQ(root->GetPathValue("NAME"), "  Mixed Case  ");
    EXPECT_STREQ(root->GetPathValue("X"), "<raw>");

    ZOR_XmlFile same;
    ZOR_XmlElement* kept = Parse(same, "<Plugin/>", 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept->GetName(), "Plugin");
}

TEST(XmlParser, RefusesBadAndHostileDocuments) {
    // These 300 levels are properly closed, so nesting depth is the reason left for refusing them.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<a>";
    for (int i = 0; i < 300; ++i) deep += "</a>";
    const std::string cases[] = {
        "",
        "<a>",
        "<a></b>",
        "just text",
        "<?xml version='1.0'?><!DOCTYPE a [<!ENTITY e 'boom'>]><a>&e;</a>",
        "<!DOCTYPE a SYSTEM 'file:///etc/passwd'><a/>",
        deep,
    };
    for (const auto& xml : cases) {
        ZOR_XmlParser parser(1, 1);
        ZOR_XmlFile file;
        // The message shows just the first 60 characters, as the nested case is 2100 characters
        // long.
        EXPECT_FALSE(parser.LoadXmlData(xml.data(), xml.size(), &file)) << xml.substr(0, 60);
        EXPECT_STRNE(parser.GetErrorText(), "");
        // A failed load must leave no partial tree, even where elements were opened before the
        // error, as in "<a></b>".
        EXPECT_EQ(file.GetElementCount(), 0u);
    }
}

TEST(XmlParser, LeavesUnknownEntitiesUnexpanded) {
    ZOR_XmlFile file;
    ZOR_XmlElement* root = Parse(file, "<a>&amp;&lt;&#65;&other;</a>");
    ASSERT_NE(root, nullptr);
    // The predefined entities and the numeric reference are decoded, 65 being "A". An unknown name
    // stays in the text as written and does not fail the load.
    EXPECT_STREQ(root->GetValue(), "&<A&other;");
}

TEST(XmlParser, FileReadingIsBoundedAndNeverBlocks) {
    ScopedTempDir dir;
    ZOR_XmlParser parser(1, 1);
    ZOR_XmlFile file;
    EXPECT_FALSE(parser.LoadXmlFile(dir.File("missing.xml").c_str(), &file));
    std::string fifo = dir.File("fifo.xml");
    // Opening a FIFO for reading normally waits for a writer. There is none here, so a reader that
    // waited would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(parser.LoadXmlFile(fifo.c_str(), &file));
    std::string big = dir.File("big.xml");
    {
        std::ofstream out(big);
        out << "<a>";
        // Seeking past the limit before writing the end tag makes the file ZOR_XML_MAX_BYTES + 14
        // bytes long without writing that much data. The enclosing block closes the stream, so
        // everything is on disk before the load.
        out.seekp(ZOR_XML_MAX_BYTES + 10);
        out << "</a>";
    }
    EXPECT_FALSE(parser.LoadXmlFile(big.c_str(), &file));
}

TEST(XmlElement, SetNameEmptyClearsAndPathLookupFails) {
    ZOR_XmlElement elem("Name");
    EXPECT_TRUE(elem.SetName(""));
    EXPECT_STREQ(elem.GetName(), "");
    ZOR_XmlElement* out = nullptr;
    EXPECT_FALSE(elem.FindElement("A.B", &out));
    // AddElement returns the new child, which lets the calls chain. A path starts below the
    // element it is asked on, so that element's own name is not part of it.
    elem.AddElement("A")->AddElement("B")->SetValue("v");
    EXPECT_STREQ(elem.GetPathValue("A.B"), "v");
    // An empty step in a path matches nothing and is not skipped.
    EXPECT_EQ(elem.GetPathValue("A..B"), nullptr);
}

// ---- typed readers

class XmlImporterTest : public ::testing::Test {
protected:
    // Builds one document that serves the reader tests below. A failed ASSERT here keeps the test
    // body from running, so the tests may use root without checking it.
    void SetUp() override {
        root = Parse(file,
                     "<r flag='1' word='yes' hex='1aF' num='12' d='2.5' mode='B'>"
                     "<y>YES</y><l>yes</l><o>Yes</o><e></e><n>42</n><big>18446744073709551615</big>"
                     "<s>text</s><m>PARALLEL</m><lm>parallel</lm><p size='9'/>"
                     "<ex><dir>/a</dir><file>/b</file><dir>/c</dir></ex>"
                     "<dup><dir>/a</dir><dir>/a</dir></dup></r>");
        ASSERT_NE(root, nullptr);
    }
    // Returns null after recording the failure, since ASSERT cannot be used in a function that
    // returns a value.
    ZOR_XmlElement* Child(const char* name) {
        ZOR_XmlElement* child = nullptr;
        EXPECT_TRUE(root->GetElement(name, &child)) << name;
        return child;
    }
    ZOR_XmlFile file;
    ZOR_XmlElement* root = nullptr;
    ZOR_XmlImporter in;
};

TEST_F(XmlImporterTest, BoolValues) {
    struct Case {
        const char* name;
        int ok;
        int value;
    };
    // "YES" and "yes" are true, while the mixed-case "Yes" is read successfully as false. An
    // absent child gives the default unchanged, here 7 and not 1. An empty child is an error
    // despite the default and leaves the output at -1.
    const Case cases[] = {{"Y", 1, 1}, {"L", 1, 1}, {"O", 1, 0}, {"ABSENT", 1, 7}, {"E", 0, -1}};
    for (const auto& c : cases) {
        int out = -1;
        EXPECT_EQ(in.GetBoolValue(root, c.name, 7, &out), c.ok) << c.name;
        EXPECT_EQ(out, c.value) << c.name;
    }
    int out = -1;
    EXPECT_FALSE(in.GetBoolValue(root, "ABSENT", &out));
    EXPECT_EQ(out, -1);
}

TEST_F(XmlImporterTest, EmptyChildIsReported) {
    ReportCapture reports;
    uint32_t n = 5;
    // The default covers an absent child, not an empty one, so n must stay 5 and not become 1.
    EXPECT_FALSE(in.GetNumValue(root, "E", 1u, &n));
    EXPECT_EQ(n, 5u);
    EXPECT_TRUE(reports.Contains("E value is missing"));
}

TEST_F(XmlImporterTest, NumbersStringsAndProperties) {
    uint32_t n = 0;
    EXPECT_TRUE(in.GetNumValue(root, "N", 1u, &n));
    EXPECT_EQ(n, 42u);
    EXPECT_TRUE(in.GetNumValue(root, "ABSENT", 3u, &n));
    EXPECT_EQ(n, 3u);
    uint64_t big = 0;
    EXPECT_TRUE(in.GetNumValue(root, "BIG", uint64_t(0), &big));
    EXPECT_EQ(big, 18446744073709551615ull);
    uint32_t own = 0;
    // This overload reads the element itself instead of a named child. ZOR_INVALID_ID in the
    // default's place means there is no default, so the empty E below fails.
    EXPECT_TRUE(in.GetNumValue(Child("N"), ZOR_INVALID_ID, &own));
    EXPECT_EQ(own, 42u);
    EXPECT_FALSE(in.GetNumValue(Child("E"), ZOR_INVALID_ID, &own));

    char small[3];
    // Truncation counts as success: three bytes hold "te" and the terminator.
    EXPECT_TRUE(in.GetStringValue(root, "S", nullptr, small, sizeof small));
    EXPECT_STREQ(small, "te");  // cut to the buffer
    char buf[16] = "old";
    // A null default makes the child required, and the failure leaves the old buffer content in
    // place.
    EXPECT_FALSE(in.GetStringValue(root, "ABSENT", nullptr, buf, sizeof buf));
    EXPECT_STREQ(buf, "old");
    EXPECT_TRUE(in.GetStringValue(root, "ABSENT", "def", buf, sizeof buf));
    EXPECT_STREQ(buf, "def");
    // Unlike GetStringValue, the Ex form accepts an empty element and returns an empty string.
    EXPECT_TRUE(in.GetStringValueEx(root, "E", buf, sizeof buf));
    EXPECT_STREQ(buf, "");

    uint32_t size = 0;
    EXPECT_TRUE(in.GetNumProperty(root, "P", "SIZE", 1u, &size));
    EXPECT_EQ(size, 9u);
    // The 1 passed here does not stand in for a missing property of the child: the read fails.
    EXPECT_FALSE(in.GetNumProperty(root, "P", "OTHER", 1u, &size));

    int flag = 0;
    EXPECT_TRUE(in.GetBoolProperty(root, "FLAG", 0, &flag));
    EXPECT_EQ(flag, 1);
    // GetBoolProperty goes by number, so "yes" gives 0 with success, although GetBoolValue reads
    // the same word as true.
    EXPECT_TRUE(in.GetBoolProperty(root, "WORD", 1, &flag));
    EXPECT_EQ(flag, 0);  // a word is no number
    uint32_t hex = 0;
    EXPECT_TRUE(in.GetHexProperty(root, "HEX", ZOR_INVALID_ID, &hex));
    // Hex digits are taken in either case and without a prefix: 1aF is 256 + 160 + 15 = 431.
    EXPECT_EQ(hex, 0x1AFu);
    EXPECT_FALSE(in.GetHexProperty(root, "NONE", ZOR_INVALID_ID, &hex));
    double d = 0;
    EXPECT_TRUE(in.GetNumProperty(root, "D", -1.0, &d));
    EXPECT_DOUBLE_EQ(d, 2.5);
}

TEST_F(XmlImporterTest, EnumsAndScanningMode) {
    // The entry with a null name ends the table, so a table without it has no end for the search.
    const tagZOR_XML_ENUM table[] = {{1, "A"}, {2, "B"}, {0, nullptr}};
    uint32_t v = 0;
    EXPECT_TRUE(in.GetEnumProperty(root, "MODE", table, ZOR_INVALID_ID, &v, 1));
    EXPECT_EQ(v, 2u);
    ReportCapture reports;
    // The last argument decides whether a missing property is reported. The read fails either way.
    EXPECT_FALSE(in.GetEnumProperty(root, "NONE", table, ZOR_INVALID_ID, &v, 0));
    EXPECT_TRUE(reports.Texts().empty());
    EXPECT_FALSE(in.GetEnumProperty(root, "NONE", table, ZOR_INVALID_ID, &v, 1));
    EXPECT_TRUE(reports.Contains("R.NONE property value is missing"));

    EXPECT_TRUE(in.GetScanningMode(Child("M"), &v));
    EXPECT_EQ(v, 1u);
    // An empty mode element is valid and gives 0, whereas the lower-case word is refused because
    // matching is case-sensitive.
    EXPECT_TRUE(in.GetScanningMode(Child("E"), &v));
    EXPECT_EQ(v, 0u);
    EXPECT_FALSE(in.GetScanningMode(Child("LM"), &v));
    EXPECT_TRUE(reports.Contains("Invalid LM value - parallel"));
    int iv = 5;
    EXPECT_FALSE(in.GetEnumValue(Child("E"), table, -1, &iv));
    EXPECT_EQ(iv, 5);
}

TEST_F(XmlImporterTest, FailuresNameTheReader) {
    // The table knows only "A", so the "text" in S and the "B" in MODE are both invalid values for
    // it.
    const tagZOR_XML_ENUM table[] = {{1, "A"}, {0, nullptr}};
    uint32_t n = 0;
    uint64_t big = 0;
    int i = 0;
    double d = 0;
    char buf[8];
    struct Case {
        // The lambdas capture the locals above by reference and run later in the loop, so those
        // variables must stay in scope until it ends.
        std::function<int()> read;
        const char* message;
    } cases[] = {
        {[&] { return in.GetBoolValue(root, "E", 0, &i); }, "ZOR_XmlImporter::GetBoolValue: E value is missing"},
        {[&] { return in.GetNumValue(root, "E", 0u, &n); }, "ZOR_XmlImporter::GetNumValue: E value is missing"},
        {[&] { return in.GetStringValue(root, "ABSENT", nullptr, buf, sizeof buf); },
         "ZOR_XmlImporter::GetStringValue: ABSENT value is missing"},
        {[&] { return in.GetEnumValue(root, "S", table, 0u, &n); },
         "ZOR_XmlImporter::GetEnumValue: Invalid S value - text"},
        {[&] { return in.GetNumValue(Child("E"), uint64_t(ZOR_INVALID_ID), &big); },
         "ZOR_XmlImporter::GetNumValue: E value is missing"},
        {[&] { return in.GetStringValue(Child("E"), nullptr, buf, sizeof buf); },
         "ZOR_XmlImporter::GetStringValue: E value is missing"},
        {[&] { return in.GetEnumValue(Child("S"), table, -1, &i); },
         "ZOR_XmlImporter::GetEnumValue: Invalid S value - text"},
        {[&] { return in.GetEnumProperty(root, "MODE", table, 0u, &n, 1); },
         "ZOR_XmlImporter::GetEnumProperty: Invalid R value - B"},
        {[&] { return in.GetNumProperty(root, "NONE", ZOR_INVALID_ID, &n); },
         "ZOR_XmlImporter::GetNumProperty: R.NONE property value is missing"},
        {[&] { return in.GetNumProperty(root, "NONE", -1.0, &d); },
         "ZOR_XmlImporter::GetNumProperty: R.NONE property value is missing"},
        {[&] { return in.GetHexProperty(root, "NONE", ZOR_INVALID_ID, &n); },
         "ZOR_XmlImporter::GetHexProperty: R.NONE property value is missing"},
        {[&] { return in.GetStringProperty(root, "NONE", nullptr, buf, sizeof buf); },
         "ZOR_XmlImporter::GetStringProperty: R.NONE property value is missing"},
    };
    for (const auto& c : cases) {
        ReportCapture reports;
        EXPECT_EQ(c.read(), 0) << c.message;
        // Comparing the whole list requires exactly one message, so a reader that calls another
        // one must not let both report.
        EXPECT_EQ(reports.Texts(), std::vector<std::string>{c.message});
    }
}

TEST_F(XmlImporterTest, ExcludesStopAtAForeignChildOrADuplicate) {
    ReportCapture reports;
    ZOR_ConfigObj dirs("Dirs");
    // Children are taken in order: /a is added, the file element stops the read, and /c is not
    // reached. What was added before the failure stays.
    EXPECT_FALSE(in.GetExcludes(Child("EX"), &dirs));
    EXPECT_TRUE(reports.Contains("Invalid exclude element - FILE"));
    EXPECT_EQ(dirs.GetFieldCount(), 1u);
    EXPECT_TRUE(dirs.IsFieldExists("/a"));
    // The object still holds /a from the previous read, so the first entry of DUP is already a
    // duplicate and the count stays at 1.
    EXPECT_FALSE(in.GetExcludes(Child("DUP"), &dirs));
    EXPECT_EQ(dirs.GetFieldCount(), 1u);
}

TEST(XmlImporterNumbers, AWholeDecimalOfTheValuesWidthOrRefused) {
    struct Case {
        const char* text;
        int ok32;
        uint32_t value32;
        int ok64;
    };
    // Blanks around the digits are allowed, but signs, prefixes and trailing letters are not.
    // 4294967296 is 2^32 and fits only the 64-bit reader, while 18446744073709551616 is 2^64 and
    // fits neither.
    const Case cases[] = {
        {"42", 1, 42, 1},
        {" 7\n", 1, 7, 1},
        {"4294967295", 1, 4294967295u, 1},
        {"4294967296", 0, 0, 1},
        {"abc", 0, 0, 0},
        {"12abc", 0, 0, 0},
        {"-1", 0, 0, 0},
        {"+1", 0, 0, 0},
        {"0x10", 0, 0, 0},
        {"18446744073709551616", 0, 0, 0},
    };
    ZOR_XmlImporter in;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ZOR_XmlFile file;
        ZOR_XmlElement* root = Parse(file, std::string("<r n='") + c.text + "'><n>" + c.text + "</n></r>");
        ASSERT_NE(root, nullptr);
        ReportCapture reports;
        // 5 differs from the default 1 and from the values in the table, so finding it afterwards
        // shows that a refused text wrote neither the default nor a partial number.
        uint32_t n = 5;
        EXPECT_EQ(in.GetNumValue(root, "N", 1u, &n), c.ok32);
        EXPECT_EQ(n, c.ok32 ? c.value32 : 5u);
        uint32_t p = 5;
        EXPECT_EQ(in.GetNumProperty(root, "N", 1u, &p), c.ok32);
        uint64_t big = 5;
        EXPECT_EQ(in.GetNumValue(root, "N", uint64_t(1), &big), c.ok64);
        if (!c.ok32) {
            EXPECT_TRUE(reports.Contains(std::string("ZOR_XmlImporter::GetNumValue: Invalid N value - ") + c.text));
            EXPECT_TRUE(
                reports.Contains(std::string("ZOR_XmlImporter::GetNumProperty: Invalid R.N value - ") + c.text));
        }
    }
}
