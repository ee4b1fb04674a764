// Name, path, extension and owner rules: tables of cases.
#include <gtest/gtest.h>
#include <string>
#include "RuleTestKit.h"
#include "config/ZOR_ConfigObj.h"
#include "harnesses/ReportCapture.h"
#include "rules/ZOR_SearchRuleExt.h"
#include "rules/ZOR_SearchRuleName.h"
#include "rules/ZOR_SearchRuleUser.h"
#include "xml/ZOR_XmlExporter.h"

// Checks the rules that look at a file's name, folder, extension and owner. Nearly every case
// takes the same path: RuleFromXml turns a line of XML into a rule held by a list, a ZOR_FileTask
// is given a path or owner, and RunRule applies the rule and returns 1 for a match or 2 for none.
// Rules that XML could not produce, such as empty ones, come from MakeRule instead. Failures are
// checked twice, by the return value and by the message that ReportCapture collects, so the
// capture must exist before the failing call.
TEST(SearchRuleName, MatchesByKindAndOperator) {
    // The rows fix what each element compares. With nameonly the name ends at its first dot, so
    // archive.tar.gz gives ARCHIVE and .hidden gives an empty text. With dirname just the last
    // folder counts, so /data/Reports/x.txt is Reports and not data, while path takes the whole
    // folder. Plain and WILDCARD values ignore case, REGEX does not: ^[a-z]+ refuses the capital
    // in Notes.txt. A ? stands for exactly one character, so *.t?t takes .TXT but not .text.
    struct Case {
        const char* xml;
        const char* path;
        uint32_t expected;
    } cases[] = {
        {"<name>readme.txt</name>", "/d/README.TXT", 1},
        {"<name>readme.txt</name>", "/d/ReadMe.Txt", 1},
        {"<name op='NE'>A.TXT</name>", "/d/b.txt", 1},
        {"<name op='NE'>A.TXT</name>", "/d/a.txt", 2},
        {"<fullname op='EW'>.log</fullname>", "/logs/app.LOG", 1},
        {"<fullname op='NS'>.log</fullname>", "/logs/app.LOG", 2},
        {"<nameonly>ARCHIVE</nameonly>", "/d/archive.tar.gz", 1},
        {"<nameonly>HIDDEN</nameonly>", "/d/.hidden", 2},
        {"<dirname>reports</dirname>", "/data/Reports/x.txt", 1},
        {"<dirname>data</dirname>", "/data/Reports/x.txt", 2},
        {"<path>/DATA/reports</path>", "/data/Reports/x.txt", 1},
        {"<path op='BW'>/data</path>", "/data/Reports/x.txt", 1},
        {"<path op='NB'>/data</path>", "/data/Reports/x.txt", 2},
        {"<name op='CS'>port</name>", "/d/Report.pdf", 1},
        {"<name op='NC'>port</name>", "/d/Report.pdf", 2},
        {"<name op='REGEX'>^[a-z]+\\.txt$</name>", "/d/notes.txt", 1},
        {"<name op='REGEX'>^[a-z]+\\.txt$</name>", "/d/Notes.txt", 2},
        {"<name op='WILDCARD'>*.t?t</name>", "/d/Notes.TXT", 1},
        {"<name op='WILDCARD'>*.t?t</name>", "/d/Notes.text", 2},
    };
    for (const Case& c : cases) {
        ImportedRule imported = RuleFromXml(c.xml);
        ASSERT_TRUE(imported) << c.xml;
        // Regular expressions are checked here and not during import, so Init has to come before
        // the REGEX rows are run.
        ASSERT_TRUE(imported.list->Init(nullptr, nullptr, nullptr)) << c.xml;
        ZOR_FileTask task = NamedTask(c.path);
        EXPECT_EQ(RunRule(imported.rule, &task), c.expected) << c.xml << " on " << c.path;
    }
}

TEST(SearchRuleName, DirNameOfAFolderEndingInASlashIsEmpty) {
    ImportedRule imported = RuleFromXml("<dirname op='EQ'>x</dirname>");
    ASSERT_TRUE(imported);
    ZOR_FileTask task(1);
    // Folder and name are set separately so that the folder keeps its final slash. The text after
    // that slash is empty and cannot equal X, which gives 2 for EQ and 1 for NE.
    task.SetDirName("/data/");
    task.SetFileName("f");
    EXPECT_EQ(RunRule(imported.rule, &task), 2u);
    auto* rule = static_cast<ZOR_SearchRuleName*>(imported.rule);
    rule->SetOperator(ZOR_OP_NE);
    EXPECT_EQ(RunRule(imported.rule, &task), 1u);
}

// Plain values are stored in upper case, which suits a comparison without case. An expression must
// stay as typed, since upper-casing ^Ab$ to ^AB$ would make it match other names.
TEST(SearchRuleName, ImportKeepsCaseOnlyForRegularExpressions) {
    ImportedRule path = RuleFromXml("<path>c:/temp</path>");
    ASSERT_TRUE(path);
    auto* rule = static_cast<ZOR_SearchRuleName*>(path.rule);
    EXPECT_EQ(rule->GetOperator(), ZOR_OP_EQ);
    EXPECT_STREQ(rule->GetValue(), "C:/TEMP");

    ImportedRule regex = RuleFromXml("<name op='REGEX'>^Ab$</name>");
    ASSERT_TRUE(regex);
    EXPECT_STREQ(static_cast<ZOR_SearchRuleName*>(regex.rule)->GetValue(), "^Ab$");
    // The same holds for the stored form: writing the rule to a configuration object and reading
    // it back must change neither the letters nor the operator.
    ZOR_ConfigObj obj("Rule");
    ASSERT_TRUE(regex.rule->Serialize(&obj));
    auto copy = MakeRule<ZOR_SearchRuleName>("NAME");
    ASSERT_TRUE(copy->Deserialize(&obj));
    EXPECT_STREQ(copy->GetValue(), "^Ab$");
    EXPECT_EQ(copy->GetOperator(), ZOR_OP_REGEX);
}

TEST(SearchRuleName, RefusedImportsAndInits) {
    ReportCapture reports;
    EXPECT_FALSE(RuleFromXml("<name op='LT'>a</name>"));
    EXPECT_TRUE(reports.Contains("Unsupported operator type - LT"));
    // Operator names are matched with their case, so eq is refused although EQ is valid.
    EXPECT_FALSE(RuleFromXml("<name op='eq'>a</name>"));
    EXPECT_TRUE(reports.Contains("Unsupported operator type - eq"));
    EXPECT_FALSE(RuleFromXml("<name></name>"));
    EXPECT_TRUE(reports.Contains("Rule NAME: rule value is missing."));
    EXPECT_FALSE(RuleFromXml("<name>" + std::string(5000, 'a') + "</name>"));

    // An unclosed bracket is acceptable text for the import and fails when Init compiles it. Two
    // messages follow, one with the pattern and one with the rule's name.
    ImportedRule bad = RuleFromXml("<name op='REGEX'>(</name>");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad.list->Init(nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(reports.Contains("Invalid RegEx Pattern: ("));
    EXPECT_TRUE(reports.Contains("Unable to init rule NAME"));

    // The import refuses an empty value, so the rule is made directly to let Init meet one.
    auto empty = MakeRule<ZOR_SearchRuleName>("NAME");
    EXPECT_EQ(empty->Init(nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(reports.Contains("File name pattern is empty."));
}

// A run of n letters can be split into a and aa in a Fibonacci number of ways, more than 10^41 for
// 200 letters, and the final ! makes each split fail. The matcher has to give up early, and the
// result must be 2, an ordinary no match, with the expression named in the report.
TEST(SearchRuleName, HostileExpressionHitsTheLimitAndIsNoMatch) {
    ReportCapture reports;
    ImportedRule rule = RuleFromXml("<name op='REGEX'>^(a|aa)+$</name>");
    ASSERT_TRUE(rule);
    ASSERT_TRUE(rule.list->Init(nullptr, nullptr, nullptr));
    ZOR_FileTask task = NamedTask("/d/" + std::string(200, 'a') + "!");
    EXPECT_EQ(RunRule(rule.rule, &task), 2u);
    EXPECT_TRUE(reports.Contains("Cannot Evaluate RegEx: ^(a|aa)+$"));
    EXPECT_TRUE(reports.Contains("RegEx Error Value: "));
}

TEST(SearchRuleName, AnEmptyRuleIsNotExported) {
    ReportCapture reports;
    auto empty = MakeRule<ZOR_SearchRuleName>("NAME");
    ZOR_XmlExporter xml(200);
    EXPECT_EQ(empty->ExportXml(0, &xml), 0);
    EXPECT_TRUE(reports.Contains("ZOR_SearchRuleName::ExportXml: invalid rule value"));
}

// A positive operator matches when one extension of the list fits: JPGX begins with JPG, so BW
// accepts it where EQ does not. A file without an extension passes NE, as README does against TMP.
TEST(SearchRuleExt, MatchesTheListOfExtensions) {
    struct Case {
        const char* xml;
        const char* path;
        uint32_t expected;
    } cases[] = {
        {"<extension>jpg jpeg png</extension>", "/p/PHOTO.JPG", 1},
        {"<extension>jpg jpeg png</extension>", "/p/PHOTO.JPGX", 2},
        {"<extension op='BW'>jpg jpeg png</extension>", "/p/PHOTO.JPGX", 1},
        {"<extension op='EW'>PG</extension>", "/p/a.jpg", 1},
        {"<extension op='CS'>P</extension>", "/p/a.jpg", 1},
        {"<extension op='NE'>TMP</extension>", "/p/README", 1},
        {"<extension op='NE'>TMP</extension>", "/p/a.doc", 1},
        {"<extension op='NE'>TMP</extension>", "/p/a.tmp", 2},
        {"<extension op='NB'>T</extension>", "/p/a.tmp", 2},
    };
    for (const Case& c : cases) {
        ImportedRule imported = RuleFromXml(c.xml);
        ASSERT_TRUE(imported) << c.xml;
        ZOR_FileTask task = NamedTask(c.path);
        EXPECT_EQ(RunRule(imported.rule, &task), c.expected) << c.xml << " on " << c.path;
    }
    // With an empty list EQ matches just the files that have no extension, while NE matches both
    // files. README therefore gets 1 under either operator.
    auto none = MakeRule<ZOR_SearchRuleExt>("EXTENSION");
    ZOR_FileTask readme = NamedTask("/p/README");
    ZOR_FileTask text = NamedTask("/p/README.TXT");
    EXPECT_EQ(RunRule(none.get(), &readme), 1u);
    EXPECT_EQ(RunRule(none.get(), &text), 2u);
    none->SetOperator(ZOR_OP_NE);
    EXPECT_EQ(RunRule(none.get(), &readme), 1u);
    EXPECT_EQ(RunRule(none.get(), &text), 1u);
}

TEST(SearchRuleExt, KeepsEightExtensions) {
    // Nine extensions are given. The ninth is dropped and the import still succeeds; the stored
    // text is the first eight in upper case, separated by spaces.
    ImportedRule imported = RuleFromXml("<extension>a b c d e f g h i</extension>");
    ASSERT_TRUE(imported);
    auto* rule = static_cast<ZOR_SearchRuleExt*>(imported.rule);
    EXPECT_EQ(rule->GetExtCount(), 8u);
    ZOR_ConfigObj obj("Rule");
    ASSERT_TRUE(rule->Serialize(&obj));
    EXPECT_STREQ(obj.GetField("ExtData"), "A B C D E F G H");
}

TEST(SearchRuleUser, ComparesTheOwnerWithoutCase) {
    struct Case {
        const char* xml;
        const char* owner;
        uint32_t expected;
    } cases[] = {
        {"<user op='CS'>user</user>", "PowerUser", 1}, {"<user op='CS'>user</user>", "USERS", 1},
        {"<user op='CS'>user</user>", "root", 2},      {"<user>ROOT</user>", "root", 1},
        {"<user op='NE'>ROOT</user>", "root", 2},      {"<user op='EW'>admin</user>", "sysadmin", 1},
    };
    for (const Case& c : cases) {
        ImportedRule imported = RuleFromXml(c.xml);
        ASSERT_TRUE(imported) << c.xml;
        ZOR_FileTask task = NamedTask("/x/f");
        // Setting the owner keeps the table independent of the accounts on the machine.
        task.SetUserName(c.owner);
        EXPECT_EQ(RunRule(imported.rule, &task), c.expected) << c.xml << " on " << c.owner;
    }
    // The owner is read from the file when the task has none; "Unknown" when it cannot be.
    ImportedRule unknown = RuleFromXml("<user>Unknown</user>");
    ASSERT_TRUE(unknown);
    ZOR_FileTask missing = NamedTask("/no/such/file");
    EXPECT_EQ(RunRule(unknown.rule, &missing), 1u);
    ImportedRule root = RuleFromXml("<user>root</user>");
    ASSERT_TRUE(root);
    // This case relies on the root folder belonging to root on the test machine. The full name is
    // set again because the path is nothing but a slash.
    ZOR_FileTask slash = NamedTask("/");
    slash.SetFullName("/");
    EXPECT_EQ(RunRule(root.rule, &slash), 1u);
}

TEST(SearchRuleUser, StoredFormIsTheNameRules) {
    ImportedRule imported = RuleFromXml("<user op='BW'>adm</user>");
    ASSERT_TRUE(imported);
    ZOR_ConfigObj obj("Rule");
    ASSERT_TRUE(imported.rule->Serialize(&obj));
    // The operator is stored as its number, not as the text BW, so changing the value of an
    // operator constant would change the meaning of stored rules.
    uint32_t op = 0;
    ASSERT_TRUE(obj.GetField("Op", &op));
    EXPECT_EQ(op, ZOR_OP_BW);
    EXPECT_STREQ(obj.GetField("Value"), "ADM");
    ReportCapture reports;
    auto empty = MakeRule<ZOR_SearchRuleUser>("USER");
    char text[128];
    // Describing a rule without a value has to fail with 0 and a report, even though the buffer is
    // large enough.
    EXPECT_EQ(empty->BuildDescription(nullptr, text, sizeof text), 0);
    EXPECT_TRUE(reports.Contains("ZOR_SearchRuleUser::BuildDescription: invalid rule value"));
}
