// Process log: bound, masking, configuration-object, text and HTML forms.
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "log/ZOR_ProcessLog.h"
#include "text/ZOR_StringList.h"

namespace {

// Returns copies rather than pointers: the lock object is released when the function returns, and
// from then on another thread may trim the list.
std::vector<std::string> Descriptions(ZOR_ProcessLog& log) {
    std::vector<std::string> out;
    auto lock = log.LockOperations();
    for (auto* it = log.GetOperationList()->head; it; it = it->next) out.emplace_back(it->item->GetDescription());
    return out;
}

// Fixed date and time let the text and HTML tests compare whole lines. The tests hand the pointer
// to AddError and do not delete it themselves.
ZOR_ProcessOp* Op(uint32_t type, const char* name, const char* descr) {
    auto* op = new ZOR_ProcessOp(type);
    op->SetName(name);
    op->SetDescription(descr);
    op->SetDate("05-Apr-2013");
    op->SetTime("14:03:07");
    return op;
}

}  // namespace

TEST(ProcessLog, BoundOfBothEntryPoints) {
    // The two ways of adding an error trim differently at the same maximum. The formatted one ends
    // with two entries for a maximum of 3, the one taking a ready object with three.
    ZOR_ProcessLog variadic(3);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(variadic.AddError(1, "x", "error %d", i));
    EXPECT_EQ(Descriptions(variadic), (std::vector<std::string>{"error 2", "error 3"}));

    ZOR_ProcessLog direct(3);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(direct.AddError(Op(1, "x", std::to_string(i).c_str())));
    EXPECT_EQ(Descriptions(direct), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(direct.GetErrorCount(), 3u);

    // With a maximum of 1 the formatted path would be left with 1 - 1 = 0 entries by that rule,
    // yet the entry just added has to stay.
    ZOR_ProcessLog one(1);
    one.AddError(1, "x", "kept");
    EXPECT_EQ(Descriptions(one), (std::vector<std::string>{"kept"}));  // the newest error is never lost
}

TEST(ProcessLog, EmptyFormatAddsNothing) {
    ZOR_ProcessLog log(10);
    // A format that expands to empty text still adds an entry. Only the null format below leaves
    // the count at 1, and it reports success as well.
    EXPECT_TRUE(log.AddError(1, "x", "%s", ""));
    EXPECT_EQ(log.GetErrorCount(), 1u);
    EXPECT_TRUE(log.AddError(1, "x", nullptr));
    EXPECT_EQ(log.GetErrorCount(), 1u);
}

TEST(ProcessLog, MaskedNames) {
    ZOR_ProcessLog log(10);
    log.SetMaskNames(1);
    // Masking replaces letters with X but keeps digits, separators and the dot, so the shape and
    // length of the path survive: Data becomes XXXX and a1.txt becomes X1.XXX.
    log.AddError(1, "C:\\Data\\a1.txt", "e");
    auto lock = log.LockOperations();
    EXPECT_STREQ(log.GetOperationList()->head->item->GetName(), "X:\\XXXX\\X1.XXX");
}

TEST(ProcessLog, TypeTags) {
    // Types 0 to 4 have a tag of their own; 9 lies outside them and falls back to ERR.
    const std::pair<uint32_t, const char*> cases[] = {{0, "SCN"}, {1, "FIM"}, {2, "DRV"},
                                                      {3, "REG"}, {4, "SFT"}, {9, "ERR"}};
    for (const auto& [type, tag] : cases) EXPECT_STREQ(ZOR_ProcessOp(type).GetTypeDescr(), tag);
}

TEST(ProcessLog, ConfigObjectFormRoundTrip) {
    ZOR_ProcessLog log(10);
    // An empty name is left out of the stored entry altogether, which the missing Name field below
    // confirms.
    log.AddError(Op(2, "", "no name"));
    log.AddError(Op(3, "HKLM\\Soft 'x'", "line\nbreak"));
    ZOR_ConfigObj obj("ProcessLog");
    ASSERT_TRUE(log.Serialize(&obj));
    ZOR_ConfigObj* first = nullptr;
    // Entries are child objects named by their position, so the first error is found under "0".
    ASSERT_TRUE(obj.GetField("0", &first));
    EXPECT_FALSE(first->IsFieldExists("Name"));
    EXPECT_STREQ(first->GetField("Descr"), "no name");

    // The maximum of 1 is smaller than the two stored entries, to show that loading keeps them
    // both.
    ZOR_ProcessLog back(1);
    ASSERT_TRUE(back.Deserialize(&obj));
    EXPECT_EQ(back.GetErrorCount(), 2u);  // the maximum is not applied
    // Writing the loaded log out again and comparing the objects covers each stored field at once,
    // including the quotes, backslash and line break of the second entry.
    ZOR_ConfigObj again("ProcessLog");
    back.Serialize(&again);
    EXPECT_TRUE(obj.IsEqual(&again));

    // Clone returns an object the caller owns. It carries over the maximum as well as the entries.
    std::unique_ptr<ZOR_ProcessLog> clone(log.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetMaxOperation(), 10u);
    EXPECT_EQ(Descriptions(*clone), Descriptions(log));

    ZOR_ConfigObj broken("ProcessLog");
    // An entry that has a type but none of its other fields makes the whole load fail.
    broken.AddConfigObj("0")->AddField("Type", uint32_t(1));
    EXPECT_FALSE(back.Deserialize(&broken));
}

TEST(ProcessLog, TextForms) {
    ScopedTempDir dir;
    ZOR_ProcessLog log(10);
    log.AddError(Op(1, "/etc/a b", "Access Denied"));
    log.AddError(Op(9, "", "odd"));
    std::string path = dir.File("log.txt");
    ASSERT_TRUE(log.SaveTextReport(path.c_str()));
    std::vector<std::string> lines = ReadLines(path);
    // The order is tag, date, time, description, name, with one space between them. The second
    // line therefore ends in a space, because its name is empty.
    EXPECT_EQ(lines, (std::vector<std::string>{"FIM 05-Apr-2013 14:03:07 Access Denied /etc/a b",
                                               "ERR 05-Apr-2013 14:03:07 odd "}));

    uint32_t length = log.CalcDataLength();
    // Each entry counts its name, its description and 30 more: 51 + 33 = 84. Tag, date, time, four
    // spaces and the newline take 27 of those 30, so the result is an upper bound; the text below
    // needs 78 characters and a terminator.
    EXPECT_EQ(length, uint32_t(8 + 13 + 30 + 0 + 3 + 30));
    std::vector<char> buf(length);
    ReportCapture reports;
    // 83 bytes would hold the 79 really needed, but the check compares against the calculated
    // length and refuses.
    EXPECT_FALSE(log.FillBuffer(buf.data(), length - 1));
    EXPECT_TRUE(reports.Contains("Not enough space to copy operation log"));
    ASSERT_TRUE(log.FillBuffer(buf.data(), length));
    EXPECT_STREQ(buf.data(), "FIM 05-Apr-2013 14:03:07 Access Denied /etc/a b\nERR 05-Apr-2013 14:03:07 odd \n");

    char small[10];
    // The line is cut to fit: a buffer of 10 bytes yields a count of 9, not the full length of the
    // line.
    EXPECT_EQ(ZOR_ProcessOp(1).Serialize(small, sizeof small, 1), 9u);

    // A name with a line break stays on its line: it cannot forge an entry.
    ZOR_ProcessLog forged(10);
    forged.AddError(Op(1, "/w/x\nERR 05-Apr-2013 14:03:07 forged\r\x1B", "Access Denied"));
    ASSERT_TRUE(forged.SaveTextReport(path.c_str()));
    lines = ReadLines(path);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "FIM 05-Apr-2013 14:03:07 Access Denied /w/x\\nERR 05-Apr-2013 14:03:07 forged\\r\\x1B"}));
    // Escaping makes the name five characters longer (one each for \n and \r, three for \x1B).
    // That is more than the spare room in the fixed 30, so the calculated length has to count the
    // escaped form.
    std::vector<char> room(forged.CalcDataLength());
    ASSERT_TRUE(forged.FillBuffer(room.data(), uint32_t(room.size())));
    EXPECT_EQ(std::string(room.data()), lines[0] + "\n");
}

TEST(ProcessLog, HtmlPageEscapesEveryText) {
    ZOR_ProcessLog log(10);
    // At 209 characters the path is long enough to be shortened, so the full string must not turn
    // up in the page.
    std::string longName = "/" + std::string(200, 'n') + "/end.txt";
    log.AddError(Op(1, "<b>name</b>", "<script>alert('x')</script> & more"));
    log.AddError(Op(1, longName.c_str(), "long"));
    ZOR_ConfigObj summary("Summary");
    // Keys and values of the summary both carry markup characters, since both end up in table
    // cells. The first row gets the top padding and the last row the bottom padding, which the
    // checks below rely on.
    summary.AddField("Monitor <1>", "\"System\" & 'Files'");
    summary.AddField("Errors", "2");
    ZOR_StringList page;
    ASSERT_TRUE(log.ExportHtmlReport("Title <&>", "Errors 'list'", &summary, &page));
    std::string html = page.CopyStrings();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(
        std::string(page.GetString(0)).rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"", 0),
        0u);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_EQ(html.find("<b>name"), std::string::npos);
    EXPECT_NE(html.find("<title>Title &lt;&amp;&gt;</title>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; more"), std::string::npos);
    EXPECT_NE(html.find("<tr><td style='padding-top: 10px;'>Monitor &lt;1&gt;</td><td style='padding-top: 10px;'>"
                        "&quot;System&quot; &amp; &#39;Files&#39;</td></tr>"),
              std::string::npos);
    EXPECT_NE(html.find("<td style='padding-bottom: 10px;'>Errors</td>"), std::string::npos);
    EXPECT_EQ(html.find(longName), std::string::npos);  // shortened for display
    EXPECT_NE(html.find("<tr><td class='c1'><div></div></td><td>05-Apr-2013</td><td>14:03:07</td><td>long</td>"),
              std::string::npos);
    EXPECT_STREQ(page.GetString(page.GetCount() - 1), "</html>\r\n");

    ScopedTempDir dir;
    std::string path = dir.File("page.html");
    {
        // The inner scope closes the stream, so the page is fully on disk before xmllint opens it.
        std::ofstream out(path);
        out << html;
    }
    // Needs xmllint on the path: a shell that cannot find it returns a non-zero status and the
    // test fails.
    EXPECT_EQ(system(("xmllint --html --noout '" + path + "' 2>/dev/null").c_str()), 0);
}

TEST(ProcessLog, ConcurrentWritersAndReaders) {
    ZOR_ProcessLog log(100);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 300; ++i) log.AddError(1, "n", "e %d %d", t, i);
        });
    // Serializes and measures while the writers add and trim. The object is local to each round,
    // so the log is the only thing the threads share.
    threads.emplace_back([&log] {
        for (int i = 0; i < 100; ++i) {
            ZOR_ConfigObj obj("ProcessLog");
            log.Serialize(&obj);
            log.CalcDataLength();
        }
    });
    for (auto& th : threads) th.join();
    // 1200 errors were added through the formatted path, which settles at one below the maximum of
    // 100. The count is exact whatever order the threads ran in.
    EXPECT_EQ(log.GetErrorCount(), 99u);
}
