// PDF document and table over libharu, read back with poppler's tools.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include "formats/ZOR_PdfDocument.h"
#include "formats/ZOR_PdfTable.h"
#include "harnesses/LeveledReportCapture.h"
#include "hostroot/ScopedTempDir.h"

namespace {

std::string Command(const std::string& cmd) {
    std::string out;
    FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

int PageCount(const std::string& path) {
    std::string info = Command("pdfinfo '" + path + "'");
    size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::string NoBlanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (static_cast<unsigned char>(c) > ' ') out += c;
    return out;
}

// The words of a PDF as pdftotext places them: text, left edge and top.
struct PlacedWord {
    std::string text;
    double left = 0, top = 0;
};

std::vector<PlacedWord> Words(const std::string& path) {
    std::vector<PlacedWord> words;
    const std::string html = Command("pdftotext -bbox '" + path + "' -");
    for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
        const size_t open = html.find('>', at), close = html.find("</word>", at);
        if (open == std::string::npos || close == std::string::npos) break;
        PlacedWord word;
        word.text = html.substr(open + 1, close - open - 1);
        word.left = std::stod(html.substr(html.find("xMin=\"", at) + 6));
        word.top = std::stod(html.substr(html.find("yMin=\"", at) + 6));
        words.push_back(word);
    }
    return words;
}

int OpenTable(ZOR_PdfTable* table) {
    return table->OpenHeader(18) && table->AddColumn("Name", 120) && table->AddColumn("Text", 0) &&
           table->AddColumn("Value", 100) && table->CloseHeader();
}

}  // namespace

TEST(PdfDocument, MissingFontFailsInit) {
    ZOR_PdfDocument doc;
    doc.SetFontFiles("/nonexistent/font.ttf", "/nonexistent/bold.ttf");
    LeveledReportCapture capture;
    EXPECT_FALSE(doc.Init(ZOR_PDF_PORTRAIT));
    EXPECT_TRUE(capture.Has("5:ZOR_PdfDocument::Init: cannot load font - /nonexistent/font.ttf"));
    EXPECT_FALSE(doc.IsInitialized());
    EXPECT_FALSE(doc.Save("/tmp/never.pdf"));
    ZOR_PdfTable table(&doc, "T");
    EXPECT_FALSE(table.OpenHeader(18));
}

TEST(PdfDocument, TableCallsInOrder) {
    ZOR_PdfDocument doc;
    ASSERT_TRUE(doc.Init(ZOR_PDF_LANDSCAPE));
    ZOR_PdfTable table(&doc, "T");
    EXPECT_FALSE(table.OpenRow());  // header first
    EXPECT_FALSE(table.AddColumn("x", 10));
    ASSERT_TRUE(OpenTable(&table));
    EXPECT_FALSE(table.AddDataText("a"));  // no open row
    ASSERT_TRUE(table.OpenRow());
    EXPECT_TRUE(table.AddDataText("a"));
    EXPECT_TRUE(table.AddDataText("b"));
    EXPECT_TRUE(table.AddDataText("c"));
    EXPECT_FALSE(table.AddDataText("d"));  // more cells than columns
    EXPECT_TRUE(table.CloseRow());
    EXPECT_TRUE(table.Close());
    EXPECT_FALSE(table.OpenRow());
}

TEST(PdfDocument, TablesWrapAndBreakPages) {
    ScopedTempDir dir;
    std::string path = dir.File("t.pdf");
    std::string tall;
    for (int i = 0; i < 900; ++i) tall += "w" + std::to_string(i) + " ";
    const std::string unbroken(400, 'x');
    const std::string names = "Grüße Ωμέγα Привет ☃ <a&b> 'q' \"dq\" C:\\path";
    {
        ZOR_PdfDocument doc;
        doc.SetTitle("Title Ü");
        doc.SetDate("05-Apr-2013");
        doc.SetProductName("Korvell Server");
        doc.SetProductLink("https://example.invalid");
        ASSERT_TRUE(doc.Init(ZOR_PDF_PORTRAIT));
        ZOR_PdfTable table(&doc, "Rows");
        ASSERT_TRUE(OpenTable(&table));
        for (int i = 0; i < 120; ++i) {
            std::string name = "row" + std::to_string(i);
            ASSERT_TRUE(table.OpenRow() && table.AddDataText(name.c_str()) && table.AddDataText(names.c_str()) &&
                        table.AddDataText("line1\nline2") && table.CloseRow());
        }
        ASSERT_TRUE(table.OpenRow() && table.AddDataText("tall") && table.AddDataText(tall.c_str()) &&
                    table.AddDataText(unbroken.c_str()) && table.CloseRow());
        ASSERT_TRUE(table.Close());
        ASSERT_TRUE(doc.Save(path.c_str()));
    }
    int pages = PageCount(path);
    EXPECT_GE(pages, 5);
    std::string text = Command("pdftotext -raw '" + path + "' -");
    EXPECT_EQ(Occurrences(text, "Name Text Value"), static_cast<size_t>(pages));  // header row on every page
    EXPECT_EQ(Occurrences(text, "Title Ü"), static_cast<size_t>(pages));
    EXPECT_NE(text.find("Korvell Server - https://example.invalid"), std::string::npos);
    EXPECT_NE(text.find("Page " + std::to_string(pages)), std::string::npos);
    std::string flat = NoBlanks(text);
    for (int i = 0; i < 120; ++i)
        EXPECT_NE(flat.find("row" + std::to_string(i) + NoBlanks(names)), std::string::npos) << i;
    // A row taller than a page continues on the next ones: every word, in order.
    size_t at = 0;
    for (int i = 0; i < 900 && at != std::string::npos; ++i) {
        std::string word = "w" + std::to_string(i);
        at = text.find(word, at);
        while (at != std::string::npos && isdigit(static_cast<unsigned char>(text[at + word.size()])))
            at = text.find(word, at + 1);
        EXPECT_NE(at, std::string::npos) << word;
    }
    EXPECT_NE(flat.find(unbroken), std::string::npos);
}

// A character that the fonts cannot show (no glyph, or outside the Basic
// Multilingual Plane), U+FFFD and a byte that is not UTF-8 are drawn as their
// escape, so two texts that differ in them read apart on paper; a character
// with a glyph is drawn as it is.
TEST(PdfDocument, CharactersTheFontsCannotShowAreDrawnAsTheirEscape) {
    ScopedTempDir dir;
    const std::string path = dir.File("escapes.pdf");
    const struct {
        std::string text, drawn;
    } cases[] = {
        {"cjk-\xE4\xB8\xAD", "cjk-\\xE4\\xB8\\xAD"},
        {"cjk-\xE4\xB8\xAE", "cjk-\\xE4\\xB8\\xAE"},
        {"face-\xF0\x9F\x98\x80", "face-\\xF0\\x9F\\x98\\x80"},
        {"face-\xF0\x9F\x98\x81", "face-\\xF0\\x9F\\x98\\x81"},
        {"accent-\xC3\xA9", "accent-\xC3\xA9"},
        {"mark-\xEF\xBF\xBD", "mark-\\xEF\\xBF\\xBD"},
        {"byte-\xFF", "byte-\\xFF"},
    };
    {
        ZOR_PdfDocument doc;
        ASSERT_TRUE(doc.Init(ZOR_PDF_LANDSCAPE));
        ZOR_PdfTable table(&doc, "Names");
        ASSERT_TRUE(OpenTable(&table));
        for (const auto& c : cases) {
            EXPECT_EQ(doc.ShownText(c.text), c.drawn);
            ASSERT_TRUE(table.OpenRow() && table.AddDataText(c.text.c_str()) && table.AddDataText("") &&
                        table.AddDataText("") && table.CloseRow());
        }
        ASSERT_TRUE(table.Close());
        ASSERT_TRUE(doc.Save(path.c_str()));
    }
    const std::string text = Command("pdftotext -raw '" + path + "' -");
    for (const auto& c : cases) EXPECT_NE(text.find(c.drawn), std::string::npos) << c.drawn << "\n" << text;
    EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << text;
}

// Where a line wraps at a run of blanks, the run begins the next line: the
// word after it starts one blank further in for each blank, and a word cut
// where it holds no blank goes on at the column's edge. So texts that differ
// only in blanks read apart on paper.
TEST(PdfDocument, ARunOfBlanksWhereALineWrapsBeginsTheNextLine) {
    ScopedTempDir dir;
    const std::string path = dir.File("blanks.pdf");
    const std::string first(20, 'P');  // fills most of a 120 pt column: what follows wraps
    const int kRuns = 4;               // 0 to 3 blanks
    {
        ZOR_PdfDocument doc;
        ASSERT_TRUE(doc.Init(ZOR_PDF_PORTRAIT));
        ZOR_PdfTable table(&doc, "Blanks");
        ASSERT_TRUE(table.OpenHeader(18) && table.AddColumn("Text", 120) && table.CloseHeader());
        for (int blanks = 0; blanks < kRuns; ++blanks) {
            const std::string text = first + std::string(blanks, ' ') + std::string(9, 'Q') + std::to_string(blanks);
            ASSERT_TRUE(table.OpenRow() && table.AddDataText(text.c_str()) && table.CloseRow());
        }
        ASSERT_TRUE(table.Close());
        ASSERT_TRUE(doc.Save(path.c_str()));
    }
    const std::vector<PlacedWord> words = Words(path);
    double edge = -1;
    std::map<int, PlacedWord> heads, tails;  // per run: the word it begins with, the one on its next line
    for (const PlacedWord& w : words) {
        if (w.text.rfind(first, 0) == 0) {
            edge = w.left;
            heads[static_cast<int>(heads.size())] = w;
        }
        if (w.text[0] == 'Q' && isdigit(static_cast<unsigned char>(w.text.back()))) tails[w.text.back() - '0'] = w;
    }
    ASSERT_GE(edge, 0);
    ASSERT_EQ(heads.size(), static_cast<size_t>(kRuns));
    ASSERT_EQ(tails.size(), static_cast<size_t>(kRuns));
    const double blank = tails[1].left - edge;
    EXPECT_GT(blank, 1.0) << "the blank hangs at the end of the line above";
    for (int blanks = 0; blanks < kRuns; ++blanks) {
        SCOPED_TRACE(blanks);
        EXPECT_GT(tails[blanks].top, heads[blanks].top) << "the text does not wrap";
        EXPECT_NEAR(tails[blanks].left - edge, blanks * blank, 0.5);
    }
}

// A line that wraps inside a run of escapes ends after a whole one: the
// escapes of one character ("\xE4\xB8\xAD") stay on one line, whichever
// character begins the line.
TEST(PdfDocument, AWrappedLineNeverSplitsAnEscape) {
    ScopedTempDir dir;
    const std::string path = dir.File("cut.pdf");
    const std::string kEscape = "\\xE4\\xB8\\xAD";  // a character without a glyph
    std::vector<std::string> shown;
    {
        ZOR_PdfDocument doc;
        ASSERT_TRUE(doc.Init(ZOR_PDF_PORTRAIT));
        ZOR_PdfTable table(&doc, "Escapes");
        ASSERT_TRUE(table.OpenHeader(18) && table.AddColumn("Text", 100) && table.CloseHeader());
        for (size_t lead = 0; lead < 8; ++lead) {
            std::string text(lead, 'x');
            for (int i = 0; i < 24; ++i) text += "\xE4\xB8\xAD";
            shown.push_back(doc.ShownText(text));
            ASSERT_TRUE(table.OpenRow() && table.AddDataText(text.c_str()) && table.CloseRow());
        }
        ASSERT_TRUE(table.Close());
        ASSERT_TRUE(doc.Save(path.c_str()));
    }
    const std::string text = Command("pdftotext -raw '" + path + "' -");
    std::string cells;
    size_t lines = 0;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.find("\\x") == std::string::npos) continue;
        ++lines;
        cells += line;
        line.erase(0, line.find_first_not_of('x'));
        EXPECT_EQ(line.size() % kEscape.size(), 0u) << line;
        for (size_t i = 0; i < line.size(); i += kEscape.size()) EXPECT_EQ(line.substr(i, kEscape.size()), kEscape);
    }
    std::string all;
    for (const std::string& s : shown) all += s;
    EXPECT_GT(lines, shown.size()) << "no cell wraps\n" << text;
    EXPECT_EQ(cells, all) << text;
}
