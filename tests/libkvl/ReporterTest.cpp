// The report exporter and its writers, checked with the real tools: xmllint
// for HTML and XML, gzip for compressed files, pdftotext for PDF.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include "data/KvlSampleReport.h"
#include "formats/ZOR_XmlFile.h"
#include "formats/ZOR_XmlParser.h"
#include "harnesses/LeveledReportCapture.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "programs/FolderSwapper.h"
#include "report/ZOR_KvlEscape.h"
#include "report/ZOR_KvlReport.h"
#include "report/ZOR_KvlReportFormats.h"
#include "report/ZOR_KvlReporter.h"
#include "report/ZOR_KvlReporterCsv.h"
#include "report/ZOR_KvlReporterHtml.h"
#include "report/ZOR_KvlReporterPdf.h"
#include "report/ZOR_KvlReporterText.h"
#include "report/ZOR_KvlReporterXml.h"
#include "settings/ZOR_IxoConfig.h"
#include "settings/ZOR_IxoConfigUser.h"
#include "text/ZOR_OneLine.h"
#include "text/ZOR_ShownName.h"
#include "text/ZOR_StringList.h"
#include "waits/WaitUntil.h"

namespace {

// Wraps a path or expression in single quotes for the shell, so blanks, $ and double quotes reach
// the tool unchanged. The text itself must hold no single quote, as that would end the quoting.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Runs a command; its standard output (and error, when asked) and exit status.
int RunTool(const std::string& cmd, std::string* out, bool withErrors = false) {
    // Errors are either merged into the output or thrown away. Checks that expect a silent tool
    // ask for the merge, while checks that read the output leave errors out so they cannot mix
    // with the data.
    std::string full = cmd + (withErrors ? " 2>&1" : " 2>/dev/null");
    FILE* p = popen(full.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    // pclose waits for the command and returns its wait status, which has to be unpacked before it
    // can be compared with an exit code. A command ended by a signal gives -1, the same as one
    // that could not be started.
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted and tests can compare the
    // result with a sorted list.
    std::sort(names.begin(), names.end());
    return names;
}

// The expression is passed in single quotes, so strings inside it need double quotes. The tool's
// exit status is not looked at: an expression that fails gives an empty string, which then differs
// from the expected text. One line feed at the end is dropped, as the tool adds it itself.
std::string XPath(const std::string& file, const std::string& expr, bool html) {
    std::string out;
    RunTool(std::string("xmllint ") + (html ? "--html " : "") + "--xpath " + Quote(expr) + " " + Quote(file), &out);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Removes blanks and control characters so that text can be found even where a PDF cell wraps it.
// The cast to unsigned matters: with a signed char the bytes of UTF-8 characters would be negative
// and would be dropped too.
std::string NoBlanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (static_cast<unsigned char>(c) > ' ') out += c;
    return out;
}

// The lines of a list without their CR LF ends.
std::vector<std::string> Lines(const ZOR_StringList& list) {
    std::vector<std::string> lines;
    for (std::string line : list.Items()) {
        // Takes off one CR LF at the end of the item and nothing else, so a line break inside a
        // quoted CSV field stays part of the line.
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) line.resize(line.size() - 2);
        lines.push_back(line);
    }
    return lines;
}

// The list as a file holds it: one line each, ended by LF.
std::string Joined(const ZOR_StringList& list) {
    std::string text;
    for (const std::string& line : Lines(list)) text += line + "\n";
    return text;
}

// CSV records separated by a comma alone: quoted fields may hold commas, quotes and line breaks.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    // Set while the loop is inside a quoted field, where commas and line feeds are data. The
    // record "a,b",c therefore gives the two fields a,b and c.
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // Two quotes in a row inside a quoted field stand for one. The second is skipped here,
            // or it would be taken for the end of the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
            else if (c == '"') quoted = false;
            else field += c;
            continue;
        }
        // A quote opens a quoted field only as the first character of the field. Later in a plain
        // field it is kept as data.
        if (c == '"' && field.empty()) quoted = true;
        else if (c == ',') {
            record.push_back(field);
            field.clear();
        } else if (c == '\n') {
            record.push_back(field);
            records.push_back(record);
            record.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    // A record is stored when its line feed is read, so text after the last line feed is not
    // returned. CsvCheck compares the rewritten records with the whole file and would notice such
    // a rest.
    return records;
}

class ReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.Ok());
        KvlFillSampleReport(&m_report);
        // The PDF writer prints this address in its document, and PdfHoldsEveryChange looks for it
        // there.
        m_config.SetProductPageUrl("https://example.invalid/korvell");
    }

    // Exports on the reporter's thread and waits for the end; the final status.
    uint32_t Export(ZOR_KvlReporter* reporter, ZOR_KvlReport* report, uint32_t type, const std::string& path) {
        // A reporter that has already run must be set back to status 10 before it is used again.
        // Otherwise StartExport refuses and the status returned is the one left by the earlier
        // run.
        if (!reporter->StartExport(report, type, path.c_str())) return reporter->GetProcessStatus();
        return WaitDone(reporter);
    }
    uint32_t Export(ZOR_KvlReport* report, uint32_t type, const std::string& path, int compress = 0) {
        // Uses a new reporter for each export, so the status starts as idle and no state carries
        // over from one call to the next. The wait inside the other Export lets the run end before
        // this reporter is destroyed.
        ZOR_KvlReporter reporter(&m_config, &m_userConfig);
        reporter.SetCompress(compress);
        return Export(&reporter, report, type, path);
    }
    // Returns the status as it is when the wait ends. If the time runs out, that is still the
    // running status, which differs from both the completed and the failed status the tests
    // compare with.
    static uint32_t WaitDone(ZOR_KvlReporter* reporter) {
        WaitUntil([&] { return reporter->GetProcessStatus() != ZOR_PROCESS_RUNNING; }, 15000, 5);
        return reporter->GetProcessStatus();
    }

    ScopedTempDir m_dir;
    ZOR_IxoConfig m_config{200};
    // Takes the address of m_config, so it is declared after it: members are built in the order of
    // declaration and destroyed in reverse.
    ZOR_IxoConfigUser m_userConfig{&m_config};
    ZOR_KvlReport m_report;
};

const std::vector<KvlSampleChange>& Changes() { return KvlSampleChanges(); }

// A name or value as every report form shows it.
std::string Shown(const std::string& text) { return ZOR_OneLine(text); }
// The same in HTML, where a blank that ends it shows as its escape.
std::string HtmlShown(const std::string& text) { return ZOR_ShownName(text); }
// The same in a CSV field, which quotes line breaks itself.
std::string CsvShown(const std::string& text) { return ZOR_VisibleText(text); }

}  // namespace

TEST_F(ReporterTest, NewReporterIsIdle) {
    ZOR_KvlReporter reporter(&m_config, &m_userConfig);
    EXPECT_TRUE(reporter.IsValid());
    EXPECT_EQ(reporter.GetProcessStatus(), 10u);
    EXPECT_EQ(reporter.GetProgress(), 0u);
    EXPECT_EQ(reporter.GetOperationName(), "");
    // The display state is derived from the process status. The tests pin four pairs: status 10
    // shows as 3, 11 as 4, 0 as 5, and a completed export with status 1 shows as 1.
    EXPECT_EQ(reporter.GetDisplayState(), 3u);
    EXPECT_EQ(reporter.GetConfig(), &m_config);
    // The largest 32-bit value is the default, so a new reporter does not limit the number of
    // changes written.
    EXPECT_EQ(reporter.GetMaxChange(), 0xFFFFFFFFu);
    EXPECT_EQ(reporter.GetCompress(), 0);
    reporter.SetProcessStatus(11);
    EXPECT_EQ(reporter.GetDisplayState(), 4u);
    reporter.SetProcessStatus(0);
    EXPECT_EQ(reporter.GetDisplayState(), 5u);
}

TEST_F(ReporterTest, CompletedExportAndOneExportAtATime) {
    ZOR_KvlReporter reporter(&m_config, &m_userConfig);
    std::string path = m_dir.File("r.txt");
    ASSERT_EQ(Export(&reporter, &m_report, KVL_REPORT_TEXT, path), 1u);
    EXPECT_EQ(reporter.GetProgress(), 100u);
    EXPECT_EQ(reporter.GetStatusString(), "Operation Successfully Completed");
    EXPECT_EQ(reporter.GetOperationName(), "Export");
    EXPECT_EQ(reporter.GetDisplayState(), 1u);

    LeveledReportCapture capture;
    // The first export has ended, yet its status is still completed and not idle, so the reporter
    // refuses to start another. Setting the status back to 10 below is what makes it usable again.
    EXPECT_FALSE(reporter.StartExport(&m_report, KVL_REPORT_TEXT, path.c_str()));
    EXPECT_TRUE(capture.Has("5:ZOR_KvlReporter::StartExport: export manager is already running."));
    reporter.SetProcessStatus(10);
    EXPECT_EQ(Export(&reporter, &m_report, KVL_REPORT_CSV, m_dir.File("r.csv")), 1u);
}

TEST_F(ReporterTest, HtmlIsEscapedAndValid) {
    std::string path = m_dir.File("r.html");
    ASSERT_EQ(Export(&m_report, KVL_REPORT_HTML, path), 1u);
    std::string errors;
    // The exit status and the output are both checked, so a complaint that the tool prints while
    // still returning 0 fails the test as well.
    EXPECT_EQ(RunTool("xmllint --html --noout " + Quote(path), &errors, true), 0);
    EXPECT_EQ(errors, "");
    std::string html = ReadFile(path);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"), std::string::npos);
    EXPECT_EQ(XPath(path, "string(//title)", true), m_report.GetReportTitle());
    for (size_t i = 0; i < Changes().size(); ++i) {
        SCOPED_TRACE("change " + std::to_string(i));
        // XPath counts from 1 and two rows come before the first change in the table, so change 0
        // is in tr[3].
        std::string row = "//table[@class=\"changes\"]//tr[" + std::to_string(i + 3) + "]";
        // The cell's class is the letter c followed by the change type, for example c1024. The
        // style sheet uses that class to give the type its colour.
        EXPECT_EQ(XPath(path, "string(" + row + "/td[1]/@class)", true), "c" + std::to_string(Changes()[i].changeType));
        EXPECT_EQ(XPath(path, "string(" + row + "/td[2])", true), HtmlShown(Changes()[i].monitorName));
        EXPECT_EQ(XPath(path, "string(" + row + "/td[4])", true), HtmlShown(Changes()[i].objectName));
    }
}

TEST_F(ReporterTest, XmlIsEscapedAndValid) {
    std::string path = m_dir.File("r.xml");
    ASSERT_EQ(Export(&m_report, KVL_REPORT_XML, path), 1u);
    std::string errors;
    EXPECT_EQ(RunTool("xmllint --noout " + Quote(path), &errors, true), 0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(XPath(path, "string(/report/summary/test-name)", false), m_report.GetTestName());
    for (size_t i = 0; i < Changes().size(); ++i) {
        SCOPED_TRACE("change " + std::to_string(i));
        const KvlSampleChange& c = Changes()[i];
        // XPath positions start at 1, so change 0 is change[1].
        std::string change = "/report/changes/change[" + std::to_string(i + 1) + "]";
        EXPECT_EQ(XPath(path, "string(" + change + "/@type)", false), std::to_string(c.changeType));
        EXPECT_EQ(XPath(path, "string(" + change + "/monitor)", false), Shown(c.monitorName));
        EXPECT_EQ(XPath(path, "string(" + change + "/description)", false), Shown(c.description));
        EXPECT_EQ(XPath(path, "string(" + change + "/reference)", false), Shown(c.expected));
        EXPECT_EQ(XPath(path, "string(" + change + "/value)", false), Shown(c.actual));
        EXPECT_EQ(XPath(path, "string(" + change + "/name)", false), Shown(c.objectName));
    }
}

TEST_F(ReporterTest, XmlSummaryElementsInOrder) {
    ZOR_KvlReport empty;
    empty.UpdateResults("T", "N");
    ZOR_StringList list;
    // A writer accepts a null reporter. The list is then written without progress, stop event or
    // limit from a reporter, which lets the tests call a writer directly.
    ASSERT_TRUE(ZOR_KvlReporterXml(nullptr).ExportList(&empty, &list));
    std::string xml = Joined(list);
    // Each search starts just behind the previous match, so the tags must appear in the given
    // order. This also tells the two uses of the changes tag apart: the first holds the count
    // inside the summary, the second opens the list after it.
    size_t last = 0;
    for (const char* tag : {"<test-name>N</test-name>", "<test-date>", "<test-time>", "<host-name>",
                            "<changes>0</changes>", "</summary>", "<changes>", "</changes>", "</report>"}) {
        size_t at = xml.find(tag, last);
        ASSERT_NE(at, std::string::npos) << tag;
        last = at + 1;
    }
    EXPECT_EQ(Lines(list)[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    EXPECT_EQ(Lines(list)[1], "<!-- Korvell v1.7.18 -->");
}

TEST_F(ReporterTest, CsvFieldsAreQuoted) {
    std::string path = m_dir.File("r.csv");
    ASSERT_EQ(Export(&m_report, KVL_REPORT_CSV, path), 1u);
    auto records = ParseCsv(ReadFile(path));
    // The number of summary lines is not assumed. The search looks for the record whose only field
    // is the caption and takes what follows as the changes.
    size_t start = 0;
    while (start < records.size() && !(records[start].size() == 1 && records[start][0] == "System Changes:")) ++start;
    ASSERT_LT(start + 1, records.size());
    // The title, an empty line, the "Summary:" caption and another empty line come first, so the
    // first summary field is record 4.
    EXPECT_EQ(records[4], (std::vector<std::string>{"Test Name", m_report.GetTestName()}));
    start += 2;  // the caption and the empty line
    ASSERT_EQ(records.size(), start + Changes().size());
    for (size_t i = 0; i < Changes().size(); ++i) {
        SCOPED_TRACE("change " + std::to_string(i));
        const KvlSampleChange& c = Changes()[i];
        std::vector<std::string> expected = {CsvShown(c.monitorName), CsvShown(c.description), CsvShown(c.objectName)};
        // The reference and the value are written only if both are present. A record therefore has
        // either three or five fields, and a change with just one of the two values shows neither.
        if (!c.expected.empty() && !c.actual.empty()) {
            expected.push_back(CsvShown(c.expected));
            expected.push_back(CsvShown(c.actual));
        }
        EXPECT_EQ(records[start + i], expected);
    }
}

// A field that a reader would split or break is quoted: a comma, a quote, a
// line break and a TAB (which many readers take for a separator).
TEST(KvlEscape, CsvQuotesEveryFieldAReaderWouldSplit) {
    // A quote inside a field is doubled in addition to the quotes around it: say "hi" becomes "say
    // ""hi""". The plain name with a blank must stay unquoted, since a blank separates nothing in
    // CSV.
    const struct {
        std::string field, written;
    } cases[] = {
        {"plain name", "plain name"},     {"a,b", "\"a,b\""},         {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""}, {"cr\rend", "\"cr\rend\""}, {"tab\there", "\"tab\there\""},
    };
    for (const auto& c : cases) EXPECT_EQ(ZOR_KvlEscape::Csv(c.field), c.written) << c.field;
}

TEST_F(ReporterTest, TextAndCsvOfAReportWithoutChanges) {
    ZOR_KvlReport empty;
    empty.UpdateResults("T", "N");
    ZOR_StringList text, csv;
    ASSERT_TRUE(ZOR_KvlReporterText(nullptr).ExportList(&empty, &text));
    ASSERT_TRUE(ZOR_KvlReporterCsv(nullptr).ExportList(&empty, &csv));
    std::vector<std::string> expected = {"T",
                                         "",
                                         "Summary:",
                                         "",
                                         "Test Name:\tN",
                                         std::string("Test Date:\t") + empty.GetDate(),
                                         std::string("Test Time:\t") + empty.GetTime(),
                                         std::string("Host Name:\t") + empty.GetHostName(),
                                         "Changes:\t0",
                                         ""};
    EXPECT_EQ(Lines(text), expected);
    for (size_t i = 4; i < 9; ++i) expected[i].replace(expected[i].find(":\t"), 2, ",");
    // Without changes the CSV form still writes the caption and its empty line, while the text
    // form stops after the summary.
    expected.push_back("System Changes:");
    expected.push_back("");
    EXPECT_EQ(Lines(csv), expected);
}

// The summary line ends with its value: a blank that ends a job's name shows
// as its escape, so "trail" and "trail " read apart.
TEST_F(ReporterTest, ATextSummaryValueEndsVisibly) {
    // The two names differ only in the blank at the end. Each report is compared with its own
    // escaped name, so a writer that trimmed the name or let the blank stand would fail for the
    // second.
    for (const char* name : {"trail", "trail "}) {
        ZOR_KvlReport report;
        report.UpdateResults("T", name);
        ZOR_StringList text;
        ASSERT_TRUE(ZOR_KvlReporterText(nullptr).ExportList(&report, &text));
        EXPECT_EQ(Lines(text).at(4), std::string("Test Name:\t") + ZOR_ShownName(name));
    }
    EXPECT_EQ(ZOR_ShownName("trail "), "trail\\x20");
}

TEST_F(ReporterTest, TextChangeLines) {
    ZOR_KvlReport report;
    report.AddChange(0, "Mon", 2, "Changed", "old", "new", "/a");
    report.AddChange(0, "Mon", 2, "Only expected", "old", "", "/b");
    ZOR_StringList list;
    ASSERT_TRUE(ZOR_KvlReporterText(nullptr).ExportList(&report, &list));
    std::vector<std::string> lines = Lines(list);
    ASSERT_GE(lines.size(), 4u);
    // Counted from the end, the last four lines are the caption, an empty line and the two
    // changes, whatever the summary above them holds.
    size_t n = lines.size();
    EXPECT_EQ(lines[n - 4], "System Changes:");
    EXPECT_EQ(lines[n - 2], "Mon\tChanged\t/a\tREF: old\tVAL: new");
    // The second change has an expected value but no actual one, so its line ends after the object
    // name without a REF part.
    EXPECT_EQ(lines[n - 1], "Mon\tOnly expected\t/b");
}

TEST_F(ReporterTest, MaxChangeLimitsTextCsvAndHtml) {
    ZOR_KvlReport report;
    for (int i = 0; i < 5; ++i) report.AddChange(0, "Mon", 1, "New", "", "", ("/f" + std::to_string(i)).c_str());
    report.UpdateResults("T", "N");
    ZOR_KvlReporter reporter(&m_config, &m_userConfig);
    // The limit reaches the writers through the reporter each of them is given. Five changes with
    // a limit of 2 must leave two rows in the text, CSV and HTML forms.
    reporter.SetMaxChange(2);
    ZOR_StringList text, csv, html, xml;
    ASSERT_TRUE(ZOR_KvlReporterText(&reporter).ExportList(&report, &text));
    ASSERT_TRUE(ZOR_KvlReporterCsv(&reporter).ExportList(&report, &csv));
    ASSERT_TRUE(ZOR_KvlReporterHtml(&reporter).ExportList(&report, &html));
    ASSERT_TRUE(ZOR_KvlReporterXml(&reporter).ExportList(&report, &xml));
    // Counts lines and not occurrences, which is enough here because each change takes up one line
    // in these forms.
    auto count = [](const ZOR_StringList& l, const std::string& part) {
        std::vector<std::string> lines = Lines(l);
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& s) { return s.find(part) != std::string::npos; });
    };
    EXPECT_EQ(count(text, "Mon\tNew\t/f"), 2);
    EXPECT_EQ(count(csv, "Mon,New,/f"), 2);
    EXPECT_EQ(count(html, "<tr><td class='c1'>"), 2);
    EXPECT_EQ(count(xml, "<change type='1'>"), 5);  // no limit for XML
}

TEST_F(ReporterTest, HtmlCaptionColoursAndWholeValues) {
    ZOR_KvlReport none;
    none.UpdateResults("T", "N");
    ZOR_StringList noneList;
    ASSERT_TRUE(ZOR_KvlReporterHtml(nullptr).ExportList(&none, &noneList));
    std::string noneHtml = Joined(noneList);
    // A report without changes gets a caption that says so, its own border and background colours
    // and no table of changes at all.
    EXPECT_NE(noneHtml.find("<div class='caption'>T - No Changes Detected</div>"), std::string::npos);
    EXPECT_NE(noneHtml.find("border: 1px solid #B0D0B0; background: #F0FFF0;"), std::string::npos);
    EXPECT_EQ(noneHtml.find("table class='changes'"), std::string::npos);

    // The text END marks the tail of a 43-character value, so a writer that shortened long values
    // would lose it and the row below would not match.
    std::string longValue(40, 'x');
    longValue += "END";
    ZOR_KvlReport one;
    one.AddChange(0, "Mon", 1024, "Missing", longValue.c_str(), "short", "/gone");
    one.UpdateResults("T", "N");
    ZOR_StringList oneList;
    ASSERT_TRUE(ZOR_KvlReporterHtml(nullptr).ExportList(&one, &oneList));
    std::string oneHtml = Joined(oneList);
    EXPECT_NE(oneHtml.find("T - 1 Change Detected"), std::string::npos);
    EXPECT_NE(oneHtml.find("border: 1px solid #D0C0A0; background: #FFFFE0;"), std::string::npos);
    EXPECT_NE(
        oneHtml.find("td.c1024 div { background: #FFD0B0; border: 1px solid #A06020; width: 12px; height: 12px; }"),
        std::string::npos);
    EXPECT_NE(oneHtml.find("<tr><td class='c1024'><center><div></div></center></td><td>Mon</td><td>Missing<br>REF: " +
                           longValue + "<br>VAL: short</td><td>/gone</td></tr>"),
              std::string::npos);

    // With a second change the caption must switch from the singular "1 Change" to the plural "2
    // Changes".
    one.AddChange(0, "Mon", 1, "New", "", "", "/new");
    one.UpdateResults("T", "N");
    ZOR_StringList twoList;
    ASSERT_TRUE(ZOR_KvlReporterHtml(nullptr).ExportList(&one, &twoList));
    EXPECT_NE(Joined(twoList).find("T - 2 Changes Detected"), std::string::npos);
}

TEST_F(ReporterTest, PdfHoldsEveryChange) {
    std::string path = m_dir.File("r.pdf");
    ASSERT_EQ(Export(&m_report, KVL_REPORT_PDF, path), 1u);
    std::string text;
    // The dash sends the text to standard output, and -raw keeps it in the order in which the
    // document draws it, so a cell's text stays together.
    ASSERT_EQ(RunTool("pdftotext -raw " + Quote(path) + " -", &text), 0);
    // Cells may wrap their text at any point, so the document's text and the texts looked for are
    // both compared without blanks.
    std::string flat = NoBlanks(text);
    EXPECT_NE(flat.find("DetectedSystemChanges"), std::string::npos);
    EXPECT_NE(flat.find(NoBlanks(m_report.GetTestName())), std::string::npos);
    EXPECT_NE(flat.find("KorvellServer-https://example.invalid/korvell"), std::string::npos);
    for (const KvlSampleChange& c : Changes()) {
        SCOPED_TRACE(c.objectName);
        EXPECT_NE(flat.find(NoBlanks(Shown(c.monitorName))), std::string::npos);
        EXPECT_NE(flat.find(NoBlanks(Shown(c.description))), std::string::npos);
        EXPECT_NE(flat.find(NoBlanks(Shown(c.objectName))), std::string::npos);
        // As in the other forms, the two values are in the document only when both are present, so
        // they are looked for under the same condition.
        if (!c.expected.empty() && !c.actual.empty()) {
            EXPECT_NE(flat.find(NoBlanks(Shown(c.expected))), std::string::npos);
            EXPECT_NE(flat.find(NoBlanks(Shown(c.actual))), std::string::npos);
        }
    }
}

TEST_F(ReporterTest, PdfWithoutChangesAndWithLongValues) {
    ZOR_KvlReport none;
    none.UpdateResults("Nothing", "N");
    std::string nonePath = m_dir.File("none.pdf");
    ASSERT_EQ(Export(&none, KVL_REPORT_PDF, nonePath), 1u);
    std::string text;
    ASSERT_EQ(RunTool("pdftotext -raw " + Quote(nonePath) + " -", &text), 0);
    EXPECT_NE(text.find("Property"), std::string::npos);
    // Without changes the document has its summary table but must not have the heading of the
    // table of changes.
    EXPECT_EQ(text.find("Detected System Changes"), std::string::npos);

    // Forty characters without a blank give the cell no natural place to break, so the value shows
    // whether wrapping loses any part of it.
    std::string longValue = "0123456789012345678901234567890123456789";
    ZOR_KvlReport one;
    one.AddChange(0, "Mon", 2, "Changed", longValue.c_str(), "new", "/x");
    one.UpdateResults("T", "N");
    std::string path = m_dir.File("long.pdf");
    ASSERT_EQ(Export(&one, KVL_REPORT_PDF, path), 1u);
    ASSERT_EQ(RunTool("pdftotext -raw " + Quote(path) + " -", &text), 0);
    // Whole, wrapped in its cell.
    EXPECT_NE(NoBlanks(text).find(longValue), std::string::npos);
}

namespace {

// The last n items, or all of them when there are fewer.
std::vector<std::string> Tail(const std::vector<std::string>& items, size_t n) {
    // The minimum keeps the start of the range inside the vector. When there are fewer than n
    // items the result is simply shorter, and the comparison with the expected lines fails without
    // reading out of bounds.
    return {items.end() - std::min(n, items.size()), items.end()};
}

std::vector<std::string> FileLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    // getline takes the line feed off, and a line feed at the end of the file adds no empty line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A CSV record written back: a field that holds a comma, a quote or a line
// break in quotes with its quotes doubled, any other as it stands.
std::string CsvRecord(const std::vector<std::string>& fields) {
    // The reverse of ParseCsv for one record, without the line feed. A TAB also asks for quotes,
    // as in the field rules tested above. The field a,b is written as "a,b" and a field that is
    // one quote as four quotes.
    std::string record;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) record += ',';
        if (fields[i].find_first_of(",\"\r\n\t") == std::string::npos) {
            record += fields[i];
            continue;
        }
        record += '"';
        for (char c : fields[i]) record += c == '"' ? std::string("\"\"") : std::string(1, c);
        record += '"';
    }
    return record;
}

// The check of its own form that a writer of a format passes on the sample
// report, whose names need escaping in every form; path holds what it wrote.
using WriterCheck = void (*)(const std::string& path, ZOR_KvlReport* report);

// Well formed to xmllint, no markup of a name let through, and each change's
// monitor and name in its row.
void HtmlCheck(const std::string& path, ZOR_KvlReport* report) {
    std::string errors;
    EXPECT_EQ(RunTool("xmllint --html --noout " + Quote(path), &errors, true), 0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(ReadFile(path).find("<script>"), std::string::npos);
    EXPECT_EQ(XPath(path, "string(//title)", true), report->GetReportTitle());
    for (size_t i = 0; i < Changes().size(); ++i) {
        // Two rows precede the changes and XPath counts from 1, so change i is in row i + 3.
        std::string row = "//table[@class=\"changes\"]//tr[" + std::to_string(i + 3) + "]";
        EXPECT_EQ(XPath(path, "string(" + row + "/td[2])", true), HtmlShown(Changes()[i].monitorName))
            << "change " << i;
        EXPECT_EQ(XPath(path, "string(" + row + "/td[4])", true), HtmlShown(Changes()[i].objectName)) << "change " << i;
    }
}

// After its caption each change on one line, whose names no tab or line break
// of theirs splits.
void TextCheck(const std::string& path, ZOR_KvlReport*) {
    // Starts with the caption and its empty line, so that the tail compared below covers them and
    // a stray line between the caption and the changes is noticed. The summary above is not part
    // of this check.
    std::vector<std::string> expected = {"System Changes:", ""};
    for (const KvlSampleChange& c : Changes()) {
        std::string line = ZOR_ShownName(c.monitorName) + "\t" + Shown(c.description) + "\t" +
                           ZOR_ShownName(c.objectName);
        if (!c.expected.empty() && !c.actual.empty())
            line += "\tREF: " + ZOR_ShownName(c.expected) + "\tVAL: " + ZOR_ShownName(c.actual);
        expected.push_back(line);
    }
    EXPECT_EQ(Tail(FileLines(path), expected.size()), expected);
}

// Every field quoted as its commas, quotes and line breaks ask and no other,
// and after the caption each change as one record.
void CsvCheck(const std::string& path, ZOR_KvlReport*) {
    std::string text = ReadFile(path);
    std::vector<std::string> records, expected = {"System Changes:", ""};
    std::string rewritten;
    // Parsing the file and writing it again must give the same bytes. A field that lacks its
    // quotes fails this, and so does one that has quotes it does not need, which a parser alone
    // would accept.
    for (const std::vector<std::string>& fields : ParseCsv(text)) {
        records.push_back(CsvRecord(fields));
        rewritten += records.back() + "\n";
    }
    EXPECT_EQ(rewritten, text);
    for (const KvlSampleChange& c : Changes()) {
        std::vector<std::string> fields = {CsvShown(c.monitorName), CsvShown(c.description), CsvShown(c.objectName)};
        if (!c.expected.empty() && !c.actual.empty()) {
            fields.push_back(CsvShown(c.expected));
            fields.push_back(CsvShown(c.actual));
        }
        expected.push_back(CsvRecord(fields));
    }
    EXPECT_EQ(Tail(records, expected.size()), expected);
}

// Parses (pugixml) and holds each change: its type, monitor and name.
void XmlCheck(const std::string& path, ZOR_KvlReport* report) {
    std::string text = ReadFile(path);
    ZOR_XmlParser parser(0, 0);
    ZOR_XmlFile file;
    ZOR_XmlElement* root = nullptr;
    ZOR_XmlElement* changes = nullptr;
    // The test stops here when the text does not parse, because the root element read below would
    // not exist. The parser's own error text is added to the failure.
    ASSERT_TRUE(parser.LoadXmlData(text.data(), text.size(), &file)) << parser.GetErrorText();
    ASSERT_TRUE(file.GetRootElement(&root));
    EXPECT_STREQ(root->GetName(), "report");
    EXPECT_EQ(KvlText(root->GetPathValue("summary.test-name")), report->GetTestName());
    ASSERT_TRUE(root->GetElement("changes", &changes));
    // The count has to agree before the loop reads elements by position, so a missing change ends
    // the check here with a clear failure.
    ASSERT_EQ(changes->GetElementCount(), Changes().size());
    for (uint32_t i = 0; i < Changes().size(); ++i) {
        const KvlSampleChange& c = Changes()[i];
        ZOR_XmlElement* change = nullptr;
        ASSERT_TRUE(changes->GetElementByPos(i, &change));
        EXPECT_EQ(KvlText(change->GetAttribute("type")), std::to_string(c.changeType)) << "change " << i;
        EXPECT_EQ(KvlText(change->GetPathValue("monitor")), Shown(c.monitorName)) << "change " << i;
        EXPECT_EQ(KvlText(change->GetPathValue("name")), Shown(c.objectName)) << "change " << i;
    }
}

// A PDF document whose text holds each change's monitor, description and name.
void PdfCheck(const std::string& path, ZOR_KvlReport*) {
    // A prefix test for the signature that PDF files begin with. It tells a document apart from
    // other output before the text is extracted.
    EXPECT_EQ(ReadFile(path).rfind("%PDF-", 0), 0u);
    std::string text;
    ASSERT_EQ(RunTool("pdftotext -raw " + Quote(path) + " -", &text), 0);
    std::string flat = NoBlanks(text);
    for (const KvlSampleChange& c : Changes())
        for (const std::string& part : {c.monitorName, c.description, c.objectName})
            EXPECT_NE(flat.find(NoBlanks(Shown(part))), std::string::npos) << Shown(part);
}

// One case for each report format row, by the row's extension. A row added
// without its case here fails the test below.
struct WriterCase {
    // Used as the key to find the format's row and as the ending of the files the test writes, so
    // it has to be spelled as in the row.
    const char* extension;
    WriterCheck check;
};
const WriterCase kWriterCases[] = {
    {"html", HtmlCheck}, {"txt", TextCheck}, {"csv", CsvCheck}, {"xml", XmlCheck}, {"pdf", PdfCheck},
};

}  // namespace

TEST_F(ReporterTest, EveryFormatOfTheRowsHasItsWritersCase) {
    // The two sets are compared in both directions. A row without a case fails in the first loop,
    // and a case whose extension belongs to no row fails in the last one. The next test can
    // therefore skip an extension that has no row.
    std::set<std::string> cased;
    for (const WriterCase& c : kWriterCases)
        EXPECT_TRUE(cased.insert(c.extension).second) << "two writer cases of ." << c.extension;
    std::set<std::string> rows;
    for (const tagKVL_REPORT_FORMAT& format : ZOR_KvlReportFormats::All()) {
        rows.insert(format.extension);
        EXPECT_TRUE(cased.count(format.extension))
            << format.name << " (." << format.extension << ") has no writer case in kWriterCases";
    }
    for (const std::string& extension : cased)
        EXPECT_TRUE(rows.count(extension)) << "the writer case of ." << extension << " is no format row's";
}

// Each row's own writer passes its case, in a file and, where it writes them, in lines.
TEST_F(ReporterTest, EachFormatRowsWriterPassesItsCase) {
    // One reporter serves all formats because the rows' writers are called directly. StartExport
    // is not involved, so the process status does not need to be set back between them.
    ZOR_KvlReporter reporter(&m_config, &m_userConfig);
    for (const WriterCase& c : kWriterCases) {
        SCOPED_TRACE(c.extension);
        const tagKVL_REPORT_FORMAT* row = ZOR_KvlReportFormats::FindByExtension(c.extension);
        if (!row) continue;  // named by the test above
        std::string file = m_dir.File(std::string("file.") + c.extension);
        ASSERT_EQ(row->exportFile(&reporter, &m_report, file.c_str()), 1);
        {
            SCOPED_TRACE("exportFile");
            c.check(file, &m_report);
        }
        // A format that writes files only, such as PDF, has a null exportList and is done at this
        // point.
        if (!row->exportList) continue;
        ZOR_StringList list;
        ASSERT_EQ(row->exportList(&reporter, &m_report, &list), 1);
        std::string lines = m_dir.File(std::string("list.") + c.extension);
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the check below reads the complete file.
        std::ofstream(lines) << Joined(list);
        SCOPED_TRACE("exportList");
        c.check(lines, &m_report);
    }
}

TEST_F(ReporterTest, NativeReportFileOutput) {
    std::string path = m_dir.File("r.qzr");
    ZOR_KvlReporter reporter(&m_config, &m_userConfig);
    // The native form has no row among the formats but goes through the same exporter, and the
    // file it writes must load as an equal report.
    ASSERT_EQ(Export(&reporter, &m_report, KVL_REPORT_FILE, path), 1u);
    ZOR_KvlReport loaded;
    ASSERT_TRUE(loaded.Load(path.c_str()));
    KvlExpectSameReport(&m_report, &loaded);
}

TEST_F(ReporterTest, CompressedFilesHoldTheSameLines) {
    // Every format that writes lines as well as files.
    for (const tagKVL_REPORT_FORMAT& c : ZOR_KvlReportFormats::All()) {
        if (!c.exportList) continue;
        SCOPED_TRACE(c.extension);
        std::string plain = m_dir.File(std::string("plain.") + c.extension);
        std::string packed = m_dir.File(std::string("packed.") + c.extension + ".gz");
        // The report is written three ways: as a plain file, as a compressed file and as lines.
        // The unpacked file is the common text that the other two must equal byte for byte.
        ASSERT_EQ(Export(&m_report, c.outputType, plain), 1u);
        ASSERT_EQ(Export(&m_report, c.outputType, packed, 1), 1u);
        std::string unpacked;
        ASSERT_EQ(RunTool("gzip -dc " + Quote(packed), &unpacked), 0);
        EXPECT_EQ(unpacked, ReadFile(plain));

        ZOR_KvlReporter reporter(&m_config, &m_userConfig);
        ZOR_StringList list;
        ASSERT_TRUE(reporter.StartExport(&m_report, c.outputType, &list));
        ASSERT_EQ(WaitDone(&reporter), 1u);
        EXPECT_EQ(Joined(list), unpacked);
    }
}

TEST_F(ReporterTest, InvalidTypesFailAndLeaveNoFile) {
    LeveledReportCapture capture;
    std::string path = m_dir.File("r.sql");
    // The database is no file output, so the export ends with status 0, the failed status, and the
    // message gives the type's number, 4.
    EXPECT_EQ(Export(&m_report, KVL_REPORT_SQL, path), 0u);
    EXPECT_TRUE(capture.Has("5:ZOR_KvlReporter: invalid report type - 4"));
    for (uint32_t type : {KVL_REPORT_PDF, KVL_REPORT_FILE}) {
        ZOR_KvlReporter reporter(&m_config, &m_userConfig);
        ZOR_StringList list;
        // Starting succeeds for a type that cannot be written as lines. The type is rejected
        // during the run, so the failure shows in the final status and not in the return value of
        // StartExport.
        ASSERT_TRUE(reporter.StartExport(&m_report, type, &list));
        EXPECT_EQ(WaitDone(&reporter), 0u);
        EXPECT_EQ(reporter.GetStatusString(), "Operation Failed");
        EXPECT_TRUE(capture.Has("5:ZOR_KvlReporter: invalid report type - " + std::to_string(type)));
    }
    EXPECT_TRUE(Entries(m_dir.Path()).empty());
}

TEST_F(ReporterTest, MissingFolderFails) {
    LeveledReportCapture capture;
    // The native report file is not among the format rows, so it is added by hand to cover it too.
    std::vector<uint32_t> types = {KVL_REPORT_FILE};
    for (const tagKVL_REPORT_FORMAT& f : ZOR_KvlReportFormats::All()) types.push_back(f.outputType);
    for (uint32_t type : types) {
        SCOPED_TRACE(type);
        std::string path = m_dir.File("missing/r.out");
        ZOR_KvlReporter reporter(&m_config, &m_userConfig);
        EXPECT_EQ(Export(&reporter, &m_report, type, path), 0u);
        // Progress goes back to 0 after a failure, so a failed export cannot be taken for one that
        // got part of the way.
        EXPECT_EQ(reporter.GetProgress(), 0u);
    }
    // The system's reason follows the file's name.
    EXPECT_TRUE(
        capture.Has("5:Cannot create output file - " + m_dir.File("missing/r.out") + " (No such file or directory)"));
    // The PDF writer reports a file it cannot create with its own message, so it is checked apart
    // from the message above.
    EXPECT_TRUE(capture.Has("5:Cannot save PDF document - " + m_dir.File("missing/r.out")));
    EXPECT_TRUE(Entries(m_dir.Path()).empty());
}

// A stop asked for during a write leaves no output at all.
TEST_F(ReporterTest, StoppedWritersLeaveNoFile) {
    ZOR_KvlReporter reporter(&m_config, &m_userConfig);
    // The event is set before a writer starts, and the writers are called directly and not through
    // StartExport. Each one has to look at the event itself and return failure.
    reporter.GetStopEvent()->Set();
    EXPECT_FALSE(ZOR_KvlReporterHtml(&reporter).ExportFile(&m_report, m_dir.File("r.html").c_str()));
    EXPECT_FALSE(ZOR_KvlReporterText(&reporter).ExportFile(&m_report, m_dir.File("r.txt").c_str()));
    EXPECT_FALSE(ZOR_KvlReporterCsv(&reporter).ExportFile(&m_report, m_dir.File("r.csv").c_str()));
    EXPECT_FALSE(ZOR_KvlReporterXml(&reporter).ExportFile(&m_report, m_dir.File("r.xml").c_str()));
    EXPECT_FALSE(ZOR_KvlReporterPdf(&reporter).ExportFile(&m_report, m_dir.File("r.pdf").c_str()));
    EXPECT_FALSE(m_report.Save(m_dir.File("r.qzr").c_str(), &reporter));
    // The compressed output is checked separately, since the stop has to clean up that file as
    // well.
    reporter.SetCompress(1);
    EXPECT_FALSE(ZOR_KvlReporterHtml(&reporter).ExportFile(&m_report, m_dir.File("r.html.gz").c_str()));
    ZOR_StringList list;
    EXPECT_FALSE(ZOR_KvlReporterText(&reporter).ExportList(&m_report, &list));
    EXPECT_TRUE(Entries(m_dir.Path()).empty());
}

TEST_F(ReporterTest, StopAllDuringExportLeavesNothingIncomplete) {
    // So many changes make it likely that the stop arrives while the file is being written. The
    // timing is not certain, so the test accepts both ends and checks what each must leave behind.
    ZOR_KvlReport big;
    for (int i = 0; i < 100000; ++i)
        big.AddChange(0, "Mon", 2, "Changed", "a", "b", ("/f" + std::to_string(i)).c_str());
    big.UpdateResults("Big", "N");
    std::string path = m_dir.File("big.html");
    ZOR_KvlReporter reporter(&m_config, &m_userConfig);
    ASSERT_TRUE(reporter.StartExport(&big, KVL_REPORT_HTML, path.c_str()));
    EXPECT_TRUE(reporter.StopAll());
    uint32_t status = WaitDone(&reporter);
    // A stopped export must leave the folder empty. An export that completed first must have
    // written the whole file, which the row of the last change, /f99999, shows.
    if (status == ZOR_PROCESS_FAILED) {
        EXPECT_TRUE(Entries(m_dir.Path()).empty());
    } else {
        ASSERT_EQ(status, ZOR_PROCESS_COMPLETED);  // it ended before the stop
        std::string html = ReadFile(path);
        EXPECT_NE(html.find("/f99999</td>"), std::string::npos);
        EXPECT_EQ(Entries(m_dir.Path()), std::vector<std::string>{"big.html"});
    }
}

// Writes that fail half-way (file size limit) leave no output and keep the file
// that was there before.
TEST_F(ReporterTest, FailingExportDeletesItsFile) {
    // Each change carries at least 55 bytes of text, so 20000 of them come to over a million
    // bytes, far above the 16 KiB limit set below.
    ZOR_KvlReport big;
    for (int i = 0; i < 20000; ++i)
        big.AddChange(0, "Monitor", 2, "Changed contents", "expected value", "actual value",
                      ("/file" + std::to_string(i)).c_str());
    big.UpdateResults("Big", "N");
    struct Case {
        uint32_t type;
        int compress;
        const char* name;
    } cases[] = {{KVL_REPORT_HTML, 0, "r.html"}, {KVL_REPORT_TEXT, 0, "r.txt"},   {KVL_REPORT_CSV, 0, "r.csv"},
                 {KVL_REPORT_XML, 0, "r.xml"},   {KVL_REPORT_XML, 1, "r.xml.gz"}, {KVL_REPORT_FILE, 0, "r.qzr"},
                 {KVL_REPORT_PDF, 0, "r.pdf"}};
    for (const Case& c : cases) {
        // Puts a file in place of each output first. After the failed exports these must still
        // hold "previous", so a writer may not truncate the target before its new content is
        // complete.
        std::ofstream(m_dir.File(c.name)) << "previous";
    }
    // The file size limit applies to a whole process and a lowered hard limit cannot be raised
    // again without privilege. The exports therefore run in a child, and the test process itself
    // stays without the limit.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process when a write goes past the limit. Ignored, the
        // write fails with an error instead, which is the case the writers have to handle.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {16 * 1024, 16 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        int failures = 0;
        for (const Case& c : cases) {
            ZOR_KvlReporter reporter(&m_config, &m_userConfig);
            reporter.SetCompress(c.compress);
            // Counts the exports that did not fail and hands the number to the parent as the exit
            // status. Seven cases fit easily into the eight bits of that status.
            if (Export(&reporter, &big, c.type, m_dir.File(c.name)) != ZOR_PROCESS_FAILED) ++failures;
        }
        // _exit leaves without running destructors or exit handlers and without flushing copied
        // stdio buffers. A normal end would let the child remove the folder that the parent still
        // checks.
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "exports that did not fail";
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        expected.push_back(c.name);
        EXPECT_TRUE(ReadFile(m_dir.File(c.name)) == "previous") << c.name;
    }
    std::sort(expected.begin(), expected.end());
    // Exactly the seven names may be there, so a temporary file left by a failed export would show
    // up as an extra entry.
    EXPECT_EQ(Entries(m_dir.Path()), expected);
}

TEST_F(ReporterTest, ManageReportsKeepsTheNewestProductFiles) {
    // Creates a file that looks ageSeconds old by setting both its access and modification times
    // back, so the test need not wait to get files of different ages.
    auto makeOld = [&](const std::string& name, int ageSeconds) {
        std::string path = m_dir.File(name);
        std::ofstream(path) << name;
        struct timespec times[2];
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= ageSeconds;
        times[1] = times[0];
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    };
    makeOld("Korvell Report 1.html", 300);
    makeOld("Korvell Report 2.html", 200);
    makeOld("Korvell Report 3.html", 100);
    makeOld("Korvell Report 0.txt", 400);
    makeOld("notes.html", 500);
    m_userConfig.SetMaxReportFile(3);
    ZOR_KvlReporter reporter(&m_config, &m_userConfig);
    reporter.SetManageReports(1);
    // With this export there are four HTML reports of the product's name and three may stay, so
    // the oldest, number 1 at 300 seconds, goes. The text report and notes.html are older still,
    // but one has another extension and the other another name, so neither is counted or deleted.
    ASSERT_EQ(Export(&reporter, &m_report, KVL_REPORT_HTML, m_dir.File("Korvell Report 4.html")), 1u);
    EXPECT_EQ(Entries(m_dir.Path()),
              (std::vector<std::string>{"Korvell Report 0.txt", "Korvell Report 2.html", "Korvell Report 3.html",
                                        "Korvell Report 4.html", "notes.html"}));

    // The largest 32-bit value stands for no limit. Nothing is deleted, and the five files from
    // before plus the new one make six.
    m_userConfig.SetMaxReportFile(0xFFFFFFFFu);
    ZOR_KvlReporter keepAll(&m_config, &m_userConfig);
    keepAll.SetManageReports(1);
    ASSERT_EQ(Export(&keepAll, &m_report, KVL_REPORT_HTML, m_dir.File("Korvell Report 5.html")), 1u);
    EXPECT_EQ(Entries(m_dir.Path()).size(), 6u);
}

// A failed task's entry gives its reason in every format, beside "Operation Failed".
TEST_F(ReporterTest, AFailedTaskGivesItsReasonInEveryFormat) {
    ZOR_KvlReport report;
    report.AddChange(0, "Web Root", 1, "Unexpected File Detected", nullptr, nullptr, "/srv/www/new.html");
    // The third argument is the reason. The writers must show it beside the entry's "Operation
    // Failed", and the reason's path must not be lost in any form.
    report.AddFailedTask(0, "Etc", "Monitored Directory Does Not Exist - /srv/etc");
    report.UpdateResults("Korvell Report", "Manual System Test");
    for (const tagKVL_REPORT_FORMAT& f : ZOR_KvlReportFormats::All()) {
        SCOPED_TRACE(f.extension);
        std::string path = m_dir.File(std::string("failed.") + f.extension);
        ASSERT_EQ(Export(&report, f.outputType, path), 1u);
        std::string text;
        if (f.outputType == KVL_REPORT_PDF) {
            ASSERT_EQ(RunTool("pdftotext -raw " + Quote(path) + " -", &text), 0);
        } else {
            text = ReadFile(path);
        }
        // HTML text as a reader sees it, without its markup.
        if (f.outputType == KVL_REPORT_HTML) text = std::regex_replace(text, std::regex("<[^>]*>"), "");
        // Wrapping in a PDF cell and the separators of the other forms may fall between the words,
        // so both texts are looked for without blanks.
        std::string flat = NoBlanks(text);
        EXPECT_NE(flat.find("OperationFailed"), std::string::npos) << text;
        EXPECT_NE(flat.find("MonitoredDirectoryDoesNotExist-/srv/etc"), std::string::npos) << text;
    }
}

// Every form of report file, written while another user swaps a folder of
// theirs for a link of theirs to root's private folder: each export lands in
// that user's folder or fails, never elsewhere, and leaves no temporary file.
TEST_F(ReporterTest, ReportFilesWrittenWhileTheirFolderIsSwappedForALinkLandNowhereElse) {
    // Acting as another user needs root, so the test is skipped for anyone else.
    if (geteuid() != 0) GTEST_SKIP() << "runs as root only: another user swaps the folder";
    // Lets the other user pass through the temporary folder to reach pub. The private folder stays
    // closed to them with its mode 0700.
    ASSERT_EQ(chmod(m_dir.Path().c_str(), 0755), 0);
    const std::string priv = m_dir.File("private"), pub = m_dir.File("pub");
    ASSERT_EQ(mkdir(priv.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(pub.c_str(), 0755), 0);
    // The mode is set again with chmod because the umask can take bits away from the mode given to
    // mkdir. It makes pub writable for everyone, with the sticky bit that restricts renaming and
    // deleting an entry to its owner or the folder's.
    ASSERT_EQ(chmod(pub.c_str(), 01777), 0);
    // Has the same name as one of the exported files, so an export that followed the link would
    // replace it and the content check at the end would fail.
    const std::string secret = priv + "/r.pdf";
    std::ofstream(secret) << "keep me";
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const std::string mine = pub + "/mine";
    EXPECT_EQ(PlantFolderAndLink(pub, "mine", "link", priv), "");
    // Opened before the swapping starts, this descriptor keeps pointing at the other user's real
    // folder, whatever the name "mine" leads to later. The folder can then be listed at the end
    // without using its path.
    const int real = open(mine.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(real, 0);
    struct Case {
        uint32_t type;
        int compress;
        const char* name;
    } cases[] = {{KVL_REPORT_HTML, 0, "r.html"},
                 {KVL_REPORT_TEXT, 1, "r.txt.gz"},
                 {KVL_REPORT_FILE, 0, "r.qzr"},
                 {KVL_REPORT_PDF, 0, "r.pdf"},
                 {KVL_REPORT_PDF, 1, "r.pdf.gz"}};
    FolderSwapper swapper;
    ASSERT_TRUE(swapper.Start(pub, "mine", "link", std::chrono::milliseconds(2500)));
    int written = 0, failed = 0;
    // Ends when the swapper stops or after 2000 exports, whichever comes first. The remainder
    // picks the five cases in turn, so each form meets the swap at many different moments.
    for (size_t n = 0; n < 2000 && swapper.Running(); ++n) {
        const Case& c = cases[n % std::size(cases)];
        (Export(&m_report, c.type, mine + "/" + c.name, c.compress) == 1 ? written : failed)++;
    }
    EXPECT_GT(swapper.Stop(), 0);
    // Both results must occur. If no export succeeded or none failed, the swap and the writes did
    // not overlap as intended and the checks below would show little.
    EXPECT_GT(written, 0);
    EXPECT_GT(failed, 0);
    EXPECT_EQ(ReadFile(secret), "keep me");
    // Nothing may have been added to the private folder, including files under a case's name or
    // temporary ones.
    EXPECT_EQ(Entries(priv), std::vector<std::string>{"r.pdf"});
    std::vector<std::string> strays;
    // Lists the real folder through the open descriptor. Finished exports under the cases' names
    // may be there, and another name is a file that an export left behind.
    for (const std::string& name : Entries("/proc/self/fd/" + std::to_string(real)))
        if (std::none_of(std::begin(cases), std::end(cases), [&](const Case& c) { return name == c.name; }))
            strays.push_back(name);
    close(real);
    EXPECT_EQ(strays, std::vector<std::string>{});
}

// An export that cannot write its file names the path escaped, in every format.
TEST_F(ReporterTest, AFailedExportNamesItsPathEscaped) {
    // The name holds a blank, a backslash with x41 that already looks like an escape, the
    // right-to-left override character U+202E and a line feed. The folder is never created, so
    // each export into it fails.
    const std::string folder = m_dir.File("gone a\\x41\xE2\x80\xAE\nb");
    for (const tagKVL_REPORT_FORMAT& format : ZOR_KvlReportFormats::All()) {
        if (!format.extension) continue;
        SCOPED_TRACE(format.extension);
        const std::string path = folder + "/r." + format.extension;
        // Created anew for each format and before the export, so the messages looked through below
        // belong to this format alone.
        LeveledReportCapture capture;
        EXPECT_NE(Export(&m_report, format.outputType, path), 1u);
        bool named = false;
        for (const std::string& message : capture.Messages()) {
            // No message may hold the folder's name as it stands, since its line feed would split
            // the message. At least one must hold the whole path in its escaped form, so leaving
            // the path out does not pass either.
            EXPECT_EQ(message.find(folder), std::string::npos) << message;
            named = named || message.find(ZOR_ShownName(path)) != std::string::npos;
        }
        EXPECT_TRUE(named) << testing::PrintToString(capture.Messages());
    }
}
