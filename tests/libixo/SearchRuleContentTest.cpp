// Rules that open the file: byte pattern, text and attributes, over files the
// test makes (links, FIFOs and unreadable files included).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <string>
#include "RuleTestKit.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Sync.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/ScopedTempDir.h"
#include "rules/ZOR_SearchRuleAttr.h"
#include "rules/ZOR_SearchRulePattern.h"
#include "rules/ZOR_SearchRuleText.h"

namespace {

// Fills the task from a file that has to exist. A failed fill is recorded with its path and the
// test goes on; tests about missing files start from NamedTask instead.
ZOR_FileTask TaskFor(const std::string& path) {
    ZOR_FileTask task(1);
    EXPECT_TRUE(FillFileTask(task, path)) << path;
    return task;
}

}  // namespace

TEST(SearchRulePattern, ComparesBytesAtAPosition) {
    ScopedTempDir dir;
    WriteFile(dir.File("mz.exe"), "MZ\x90\x00rest");
    WriteFile(dir.File("empty"), "");
    // One byte too short on purpose: four bytes at position 1024 need 1028 bytes, and this file
    // has 1027.
    WriteFile(dir.File("short"), std::string(1027, 'x'));
    std::string at1024(1024, 'x');
    WriteFile(dir.File("long"), at1024 + "ABCD");
    struct Case {
        const char* xml;
        const char* file;
        uint32_t expected;
    } cases[] = {
        {"<pattern>4D 5A</pattern>", "mz.exe", 1},
        {"<pattern>4d 5a 90</pattern>", "mz.exe", 1},
        {"<pattern>4D 5A</pattern>", "empty", 2},
        {"<pattern op='NE'>4D 5A</pattern>", "empty", 1},
        {"<pattern op='NE'>4D 5A</pattern>", "mz.exe", 2},
        {"<pattern pos='1024'>41 42 43 44</pattern>", "long", 1},
        {"<pattern pos='1024'>41 42 43 44</pattern>", "short", 2},
        {"<pattern pos='1024' op='NE'>41 42 43 44</pattern>", "short", 1},
        {"<pattern pos='1'>1FF</pattern>", "mz.exe", 2},
        {"<pattern pos='2'>190</pattern>", "mz.exe", 1},
    };
    // A file too short for the pattern counts as different, so EQ gives 2 and NE gives 1 for
    // "empty" and "short". A value above FF keeps its low byte: 190 is compared as 90 and matches
    // at position 2, while 1FF becomes FF and does not match the 5A at position 1.
    for (const Case& c : cases) {
        ImportedRule imported = RuleFromXml(c.xml);
        ASSERT_TRUE(imported) << c.xml;
        ZOR_FileTask task = TaskFor(dir.File(c.file));
        EXPECT_EQ(RunRule(imported.rule, &task), c.expected) << c.xml << " on " << c.file;
    }
}

// The written form is normalised: upper case, two digits a byte, one space between. "1FF FF" comes
// back as "FF FF" because the low byte alone is stored.
TEST(SearchRulePattern, ReadsAndWritesTheHexForm) {
    ReportCapture reports;
    ImportedRule imported = RuleFromXml("<pattern>4d 5a 90</pattern>");
    ASSERT_TRUE(imported);
    auto* rule = static_cast<ZOR_SearchRulePattern*>(imported.rule);
    EXPECT_EQ(rule->GetLength(), 3u);
    EXPECT_EQ(rule->GetHexPattern(), "4D 5A 90");
    ImportedRule wide = RuleFromXml("<pattern>1FF FF</pattern>");
    ASSERT_TRUE(wide);
    EXPECT_EQ(static_cast<ZOR_SearchRulePattern*>(wide.rule)->GetHexPattern(), "FF FF");

    EXPECT_FALSE(RuleFromXml("<pattern></pattern>"));
    EXPECT_TRUE(reports.Contains("Rule PATTERN: rule value is missing."));
    EXPECT_FALSE(RuleFromXml("<pattern>4D ZZ</pattern>"));
    EXPECT_TRUE(reports.Contains("invalid hexadecimal byte - ZZ"));
    std::string many;
    // 257 bytes, one more than the limit of 256.
    for (int i = 0; i < 257; ++i) many += "00 ";
    EXPECT_FALSE(RuleFromXml("<pattern>" + many + "</pattern>"));
    EXPECT_TRUE(reports.Contains("pattern longer than 256 bytes"));
    EXPECT_FALSE(RuleFromXml("<pattern pos='-1'>00</pattern>"));

    ZOR_ConfigObj obj("Rule");
    obj.AddField("Name", "PATTERN");
    obj.AddField("RuleType", uint32_t(12));
    auto fromObj = MakeRule<ZOR_SearchRulePattern>("PATTERN");
    // The object has a type and a name but no Pattern field yet, so loading fails with a report.
    // The same rule object can be loaded again once the field is there.
    EXPECT_EQ(fromObj->Deserialize(&obj), 0);
    EXPECT_TRUE(reports.Contains("Error loading pattern rule"));
    obj.AddField("Pattern", "4d 5a");
    // The stored Length disagrees with the pattern on purpose. The length is taken from the two
    // bytes in "4d 5a", so a wrong stored number cannot stretch the pattern beyond its data.
    obj.AddField("Length", uint32_t(99));
    ASSERT_TRUE(fromObj->Deserialize(&obj));
    EXPECT_EQ(fromObj->GetLength(), 2u);
}

// The default operator looks for the text with its exact case, so "Error" is not found in "AN
// ERROR HERE". NC is the opposite answer, and a file that is empty or missing counts as not
// containing the text: 2 by default, 1 with NC.
TEST(SearchRuleText, FindsTheTextWithItsCase) {
    ScopedTempDir dir;
    WriteFile(dir.File("error.log"), "line one\nan Error here\n");
    WriteFile(dir.File("upper.log"), "AN ERROR HERE\n");
    WriteFile(dir.File("empty.log"), "");
    struct Case {
        const char* xml;
        const char* file;
        uint32_t expected;
    } cases[] = {
        {"<text>Error</text>", "error.log", 1},           {"<text>Error</text>", "upper.log", 2},
        {"<text op='NC'>Error</text>", "upper.log", 1},   {"<text op='NC'>Error</text>", "empty.log", 1},
        {"<text>Error</text>", "empty.log", 2},           {"<text>Error</text>", "missing.log", 2},
        {"<text op='NC'>Error</text>", "missing.log", 1},
    };
    for (const Case& c : cases) {
        ImportedRule imported = RuleFromXml(c.xml);
        ASSERT_TRUE(imported) << c.xml;
        ASSERT_TRUE(imported.list->Init(nullptr, nullptr, nullptr));
        ZOR_FileTask task = NamedTask(dir.File(c.file));
        // The result is ignored because missing.log cannot be filled. The task still has its path
        // from NamedTask, and the rule has to cope with the failed open.
        FillFileTask(task, dir.File(c.file));
        EXPECT_EQ(RunRule(imported.rule, &task), c.expected) << c.xml << " on " << c.file;
    }
}

// The file is read in blocks, so a text that starts in one block and ends in the next is found
// only if the search carries the end of a block over.
TEST(SearchRuleText, FindsATextAcrossTheBlockBoundary) {
    ScopedTempDir dir;
    const std::string needle = "NEEDLE-TEXT";
    // The needle has 11 bytes. The offsets put 5 bytes before the first boundary and 6 after it,
    // end the needle exactly at the boundary, leave a single byte before it, place the needle
    // wholly in the second block, and cross the second boundary.
    for (size_t offset :
         {size_t(ZOR_TEXT_BLOCK_SIZE) - 5, size_t(ZOR_TEXT_BLOCK_SIZE) - needle.size(), size_t(ZOR_TEXT_BLOCK_SIZE) - 1,
          size_t(ZOR_TEXT_BLOCK_SIZE) + 10, size_t(2 * ZOR_TEXT_BLOCK_SIZE) - 3}) {
        std::string content(3 * ZOR_TEXT_BLOCK_SIZE, 'x');
        // The replaced stretch is as long as the needle, so the file stays exactly three blocks
        // long.
        content.replace(offset, needle.size(), needle);
        WriteFile(dir.File("big"), content);
        ImportedRule imported = RuleFromXml("<text>" + needle + "</text>");
        ASSERT_TRUE(imported.list->Init(nullptr, nullptr, nullptr));
        ZOR_FileTask task = TaskFor(dir.File("big"));
        EXPECT_EQ(RunRule(imported.rule, &task), 1u) << "offset " << offset;
    }
}

TEST(SearchRuleText, ASignalledCancelStopsAfterTheFirstBlock) {
    ScopedTempDir dir;
    // "late" begins after two full blocks, so a search that ends after the first block cannot have
    // seen it.
    std::string content(2 * ZOR_TEXT_BLOCK_SIZE, 'x');
    content += "late";
    WriteFile(dir.File("big"), content);
    ZOR_Event cancel;
    cancel.Set();
    ImportedRule cs = RuleFromXml("<text>late</text>");
    ImportedRule nc = RuleFromXml("<text op='NC'>late</text>");
    ZOR_FileTask task = TaskFor(dir.File("big"));
    // A cancelled search answers as if the text were absent: 2 for the default operator, 1 for NC.
    // The last check, without the event, shows that the text is there to be found.
    EXPECT_EQ(RunRule(cs.rule, &task, &cancel), 2u);
    EXPECT_EQ(RunRule(nc.rule, &task, &cancel), 1u);
    EXPECT_EQ(RunRule(cs.rule, &task), 1u);
}

TEST(SearchRuleText, NeverFollowsALinkNorBlocksOnAFifo) {
    ScopedTempDir dir;
    WriteFile(dir.File("target"), "secret Error");
    ASSERT_EQ(symlink(dir.File("target").c_str(), dir.File("link").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    ImportedRule text = RuleFromXml("<text>Error</text>");
    // 73 is the letter "s", the first byte of the link's target. Following the link would
    // therefore make both rules match.
    ImportedRule pattern = RuleFromXml("<pattern>73</pattern>");
    for (const char* name : {"link", "fifo"}) {
        ZOR_FileTask task = NamedTask(dir.File(name), 100);
        // Opening a FIFO for reading normally waits until a writer appears, and there is none
        // here. The time limit catches a slow answer; an open that blocks would hang the test.
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(RunRule(text.rule, &task), 2u) << name;
        EXPECT_EQ(RunRule(pattern.rule, &task), 2u) << name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << name;
    }
}

// The XML entity is decoded on import, so the stored text has a plain "&". EQ is refused because
// this rule works with contains and does not contain.
TEST(SearchRuleText, StoredFormAndTexts) {
    ReportCapture reports;
    ImportedRule imported = RuleFromXml("<text op='NC'>a 'b' &amp; c</text>");
    ASSERT_TRUE(imported);
    auto* rule = static_cast<ZOR_SearchRuleText*>(imported.rule);
    EXPECT_STREQ(rule->GetText(), "a 'b' & c");
    EXPECT_FALSE(RuleFromXml("<text op='EQ'>a</text>"));
    // A rule made without a value reports that in Init rather than searching for nothing.
    auto empty = MakeRule<ZOR_SearchRuleText>("TEXT");
    EXPECT_EQ(empty->Init(nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(reports.Contains("ZOR_SearchRuleText::Init: invalid rule value"));
    // Starts at 0, so the comparison shows that size is the one piece of file information the rule
    // asks for.
    uint32_t flags = 0;
    empty->GetFileInfoFlags(&flags);
    EXPECT_EQ(flags, ZOR_FILE_INFO_SIZE);
}

// NE is not the reverse of EQ here. EQ needs all the named attributes, NE needs none of them, so
// ".hidden", which has one of the two, fails both. A missing file fails both as well. The link
// case shows that the link itself is examined, not the file "plain" behind it.
TEST(SearchRuleAttr, MatchesTheMaskOnTheFileItself) {
    ScopedTempDir dir;
    WriteFile(dir.File(".hidden-ro"), "x");
    // Done after the write, since the mode takes away write permission. The leading dot makes the
    // file hidden and the mode makes it read-only.
    chmod(dir.File(".hidden-ro").c_str(), 0444);
    WriteFile(dir.File(".hidden"), "x");
    WriteFile(dir.File("plain"), "x");
    ASSERT_EQ(symlink("plain", dir.File("link").c_str()), 0);
    struct Case {
        const char* xml;
        const char* file;
        uint32_t expected;
    } cases[] = {
        {"<attr>hidden readonly</attr>", ".hidden-ro", 1},
        {"<attr>hidden readonly</attr>", ".hidden", 2},
        {"<attr op='NE'>hidden readonly</attr>", "plain", 1},
        {"<attr op='NE'>hidden readonly</attr>", ".hidden", 2},
        {"<attr>NORMAL</attr>", "plain", 1},
        {"<attr>REPARSE-POINT</attr>", "link", 1},
        {"<attr>REPARSE-POINT</attr>", "plain", 2},
        {"<attr>hidden</attr>", "gone", 2},
        {"<attr op='NE'>hidden</attr>", "gone", 2},
    };
    for (const Case& c : cases) {
        ImportedRule imported = RuleFromXml(c.xml);
        ASSERT_TRUE(imported) << c.xml;
        ZOR_FileTask task = NamedTask(dir.File(c.file));
        EXPECT_EQ(RunRule(imported.rule, &task), c.expected) << c.xml << " on " << c.file;
    }
}

// An unknown word refuses the whole rule. Known words are joined into one mask: HIDDEN is 0x2 and
// SYSTEM is 0x4, which gives 0x6.
TEST(SearchRuleAttr, WordsAndStoredForm) {
    ReportCapture reports;
    EXPECT_FALSE(RuleFromXml("<attr>VOLUME</attr>"));
    EXPECT_TRUE(reports.Contains("Unsupported file attribute - VOLUME"));
    ImportedRule again = RuleFromXml("<attr op='NE'>HIDDEN SYSTEM</attr>");
    ASSERT_TRUE(again);
    EXPECT_EQ(static_cast<ZOR_SearchRuleAttr*>(again.rule)->GetOperator(), ZOR_OP_NE);
    EXPECT_EQ(static_cast<ZOR_SearchRuleAttr*>(again.rule)->GetMask(), 0x6u);
    ZOR_ConfigObj obj("Rule");
    // The operator has to reach the stored form, or an NE rule would turn into another one after
    // saving and loading.
    again.rule->Serialize(&obj);
    uint32_t op = 0;
    EXPECT_TRUE(obj.GetField("Operator", &op));
    EXPECT_EQ(op, ZOR_OP_NE);
}
