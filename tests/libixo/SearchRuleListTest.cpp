// Rule lists (AND/OR, nesting, cancel), the factory and full rule ids.
#include <gtest/gtest.h>
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Sync.h"
#include "formats/ZOR_XmlFile.h"
#include "formats/ZOR_XmlParser.h"
#include "harnesses/ReportCapture.h"
#include "rules/ZOR_SearchRuleFactory.h"
#include "rules/ZOR_SearchRuleList.h"
#include "scan/ZOR_FileTask.h"

namespace {

// A rule with a fixed answer that counts its evaluations and may signal an
// event while it is evaluated.
class ProbeRule : public ZOR_SearchRule {
public:
    // Returns 0 for a failure and 1 for an answer, which is then in result->match. The call is
    // counted and the event set first, so both happen even for a probe that is told to fail, and a
    // failing probe leaves the result untouched.
    int DoProcess(ZOR_FileTask*, ZOR_Event*, tagZOR_SEARCH_RESULT* result) override {
        ++calls;
        if (signal) signal->Set();
        if (fail) return 0;
        result->match = match ? ZOR_SEARCH_MATCH : ZOR_SEARCH_NO_MATCH;
        return 1;
    }
    // Adds its bit instead of assigning, so that bits set by other rules in the same list stay.
    void GetFileInfoFlags(uint32_t* flags) override { *flags |= 0x100; }

    bool match = true;
    bool fail = false;
    int calls = 0;
    ZOR_Event* signal = nullptr;
};

ZOR_SearchRule* CreateProbe(const char*) { return new ProbeRule(); }

// A list creates its rules by name through a factory, so registering PROBE is what lets AddRule
// make a ProbeRule.
struct ProbeFactory : ZOR_SearchRuleFactory {
    ProbeFactory() { RegisterRule("PROBE", 99, CreateProbe); }
};

// The returned pointer belongs to the list and is good while the list lives. The cast holds
// because PROBE is registered with CreateProbe. The check is an EXPECT because ASSERT macros
// cannot be used in a function that returns a value.
ProbeRule* AddProbe(ZOR_SearchRuleList& list, ProbeFactory& factory, bool match) {
    ZOR_SearchRule* rule = nullptr;
    EXPECT_TRUE(list.AddRule(&factory, "PROBE", &rule));
    auto* probe = static_cast<ProbeRule*>(rule);
    probe->match = match;
    return probe;
}

// The element comes out of file, so the caller keeps file alive for as long as it uses the root.
// Returns null if the text does not parse.
ZOR_XmlElement* ParseXml(ZOR_XmlFile& file, const std::string& xml) {
    ZOR_XmlParser parser(1, 1);
    if (!parser.LoadXmlData(xml.data(), xml.size(), &file)) return nullptr;
    ZOR_XmlElement* root = nullptr;
    return file.GetRootElement(&root) ? root : nullptr;
}

}  // namespace

// With no rules, AND is true and OR is false. SetMatchRequired turns the empty AND list into no
// match, and has to be reset before the OR check so that OR is tested by itself. Evaluate answers
// 1 or 0, unlike the 1 and 2 that DoProcess puts in a result.
TEST(SearchRuleList, EmptyListsFollowTheirLogic) {
    ZOR_FileTask task(1);
    ZOR_SearchRuleList list;
    EXPECT_EQ(list.Evaluate(&task, nullptr), 1);
    list.SetMatchRequired(1);
    EXPECT_EQ(list.Evaluate(&task, nullptr), 0);
    list.SetMatchRequired(0);
    list.SetRuleLogic(ZOR_RULE_LOGIC_OR);
    EXPECT_EQ(list.Evaluate(&task, nullptr), 0);
}

// In an AND list with true, false, true the second answer settles it, so the third probe is never
// asked. OR stops at the first true in the same way. The logic value 7 is neither: all three
// probes are asked and the list still gives no match.
TEST(SearchRuleList, StopsAtTheDecidingRule) {
    struct Case {
        uint32_t logic;
        bool answers[3];
        int expectedCalls[3];
        int match;
    } cases[] = {
        {ZOR_RULE_LOGIC_AND, {true, false, true}, {1, 1, 0}, 0},
        {ZOR_RULE_LOGIC_AND, {true, true, true}, {1, 1, 1}, 1},
        {ZOR_RULE_LOGIC_OR, {false, true, false}, {1, 1, 0}, 1},
        {ZOR_RULE_LOGIC_OR, {false, false, false}, {1, 1, 1}, 0},
        {7, {true, true, true}, {1, 1, 1}, 0},
    };
    ProbeFactory factory;
    ZOR_FileTask task(1);
    for (const Case& c : cases) {
        // A new list for each case, so the call counts start at 0.
        ZOR_SearchRuleList list;
        list.SetRuleLogic(c.logic);
        ProbeRule* probes[3];
        for (int i = 0; i < 3; ++i) probes[i] = AddProbe(list, factory, c.answers[i]);
        EXPECT_EQ(list.Evaluate(&task, nullptr), c.match) << c.logic;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(probes[i]->calls, c.expectedCalls[i]) << c.logic << " rule " << i;
    }
}

TEST(SearchRuleList, CancelDuringTheFirstRuleGivesNoMatch) {
    ProbeFactory factory;
    ZOR_FileTask task(1);
    ZOR_Event cancel;
    ZOR_SearchRuleList list;
    ProbeRule* first = AddProbe(list, factory, true);
    ProbeRule* second = AddProbe(list, factory, true);
    // The event is set while the first rule is being evaluated. That rule says match, so without
    // the cancel an AND list would go on to the second.
    first->signal = &cancel;
    tagZOR_SEARCH_RESULT result;
    // Set to 0 so that the no match below must have been written by DoProcess. Its return value
    // stays 1: a cancel is an answer, not a failure.
    result.match = 0;
    EXPECT_EQ(list.DoProcess(&task, &cancel, &result), 1);
    EXPECT_EQ(result.match, ZOR_SEARCH_NO_MATCH);
    EXPECT_EQ(second->calls, 0);
}

TEST(SearchRuleList, AFailingRuleFailsTheWholeTree) {
    ReportCapture reports;
    ProbeFactory factory;
    ZOR_FileTask task(1);
    ZOR_SearchRuleList root;
    ZOR_SearchRuleList* nested = nullptr;
    ASSERT_TRUE(root.AddRuleList(&nested));
    // The failing probe sits one level down, so its 0 has to pass through the nested list and then
    // the root.
    AddProbe(*nested, factory, true)->fail = true;
    tagZOR_SEARCH_RESULT result;
    EXPECT_EQ(root.DoProcess(&task, nullptr, &result), 0);
    EXPECT_TRUE(reports.Contains("Error processing rule PROBE"));
    // Evaluate turns the failure into a plain 0, the same as no match. A caller that has to tell
    // the two apart uses DoProcess.
    EXPECT_EQ(root.Evaluate(&task, nullptr), 0);
    uint32_t flags = 0;
    // The bit set by the probe reaches the root, so information wanted by a nested rule is asked
    // for at the top.
    root.GetFileInfoFlags(&flags);
    EXPECT_EQ(flags, 0x100u);
}

// Names must be given in their exact case: "name" creates nothing. The caller owns what CreateRule
// returns, hence the deletes. A type without a kind, such as 19, gives null.
TEST(SearchRuleFactory, CreatesKindsByExactNameAndById) {
    ZOR_SearchRuleFactory factory(0);
    ZOR_SearchRule* rule = factory.CreateRule("name");
    EXPECT_EQ(rule, nullptr);
    rule = factory.CreateRule("NAME");
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->GetRuleType(), 1u);
    EXPECT_STREQ(rule->GetRuleName(), "NAME");
    delete rule;
    rule = factory.CreateRule(2u);
    ASSERT_NE(rule, nullptr);
    EXPECT_STREQ(rule->GetRuleName(), "PATH");
    delete rule;
    EXPECT_EQ(factory.CreateRule(19u), nullptr);
    EXPECT_EQ(factory.GetRuleList().size(), 20u);
    rule = factory.CreateRule("RULES");
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->GetRuleType(), 0u);
    delete rule;
}

// In mode 2 the first group of names is unknown and gives null, so there is nothing to delete in
// that loop. RULES stays available, so lists can still be nested.
TEST(SearchRuleFactory, SimpleModeLacksTheContentAndDateKinds) {
    ZOR_SearchRuleFactory factory(2);
    for (const char* name :
         {"PATTERN", "TEXT", "EXIF", "USER", "ATTR", "ADATE", "CDATE", "MDATE", "ATIME", "CTIME", "MTIME"})
        EXPECT_EQ(factory.CreateRule(name), nullptr) << name;
    for (const char* name :
         {"EXTENSION", "NAME", "PATH", "FULLNAME", "DIRNAME", "NAMEONLY", "SIZE", "CATEGORY", "RULES"}) {
        ZOR_SearchRule* rule = factory.CreateRule(name);
        EXPECT_NE(rule, nullptr) << name;
        delete rule;
    }
}

TEST(SearchRuleFactory, RefusesBadAndDuplicateNames) {
    ReportCapture reports;
    ZOR_SearchRuleFactory factory(0);
    EXPECT_EQ(factory.RegisterRule("", 50, CreateProbe), 0);
    EXPECT_TRUE(reports.Contains("Invalid rule name"));
    // NAME is refused although type 50 is not its own type, which is 1: names have to be unique by
    // themselves.
    EXPECT_EQ(factory.RegisterRule("NAME", 50, CreateProbe), 0);
    EXPECT_TRUE(reports.Contains("Duplicate rule name - NAME"));
}

TEST(SearchRuleList, AddsByTypeAtAPositionAndDeletes) {
    ReportCapture reports;
    ZOR_SearchRuleFactory factory(0);
    ZOR_SearchRuleList list;
    ZOR_SearchRule* rule = nullptr;
    ASSERT_TRUE(list.AddRule(&factory, "NAME", &rule));
    ASSERT_TRUE(list.AddRule(&factory, "SIZE", &rule));
    // NAME and SIZE have taken the ids 0 and 1. The rule goes in at position 0, and 0xFFFFFFFF as
    // the id lets the list choose, which gives 2.
    ASSERT_TRUE(list.AddRule(&factory, 2u, &rule, 0, 0xFFFFFFFFu));
    EXPECT_EQ(rule->GetRuleId(), 2u);
    // Position 1 with a fixed id of 40. The order is now PATH, FULLNAME, NAME, SIZE, so ids do not
    // follow positions.
    ASSERT_TRUE(list.AddRule(&factory, 3u, &rule, 1, 40));
    EXPECT_EQ(list.GetRuleCount(), 4u);
    EXPECT_STREQ(list.GetRuleList()[0]->GetRuleName(), "PATH");
    EXPECT_STREQ(list.GetRuleList()[1]->GetRuleName(), "FULLNAME");
    EXPECT_EQ(list.GetRuleList()[1]->GetRuleId(), 40u);
    // Position 9 lies beyond the four rules, so the call fails and the count stays as it was.
    EXPECT_EQ(list.AddRule(&factory, 1u, &rule, 9, 0xFFFFFFFFu), 0);
    EXPECT_EQ(list.GetRuleCount(), 4u);
    EXPECT_EQ(list.AddRule(&factory, 19u, &rule, 0xFFFFFFFFu, 0xFFFFFFFFu), 0);
    EXPECT_TRUE(reports.Contains("Cannot create search rule"));
    EXPECT_EQ(list.AddRule(&factory, "BOGUS", &rule), 0);
    EXPECT_TRUE(reports.Contains("Invalid rule name - BOGUS"));
    // Deletes by id, not by position; the second call finds no rule with id 40.
    EXPECT_EQ(list.DeleteRule(40), 1);
    EXPECT_EQ(list.DeleteRule(40), 0);
    ASSERT_TRUE(list.AddRule(&factory, "NAME", &rule));
    // The ids 0, 1 and 2 are left, and the new rule gets 3: the deleted 40 does not push the
    // numbering up. After ClearAll it starts again at 0.
    EXPECT_EQ(rule->GetRuleId(), 3u);
    list.ClearAll();
    ASSERT_TRUE(list.AddRule(&factory, "NAME", &rule));
    EXPECT_EQ(rule->GetRuleId(), 0u);
}

TEST(SearchRuleList, FullIdsAndLookUp) {
    ZOR_SearchRuleFactory factory(0);
    ZOR_SearchRuleList root;
    ZOR_SearchRule* rule = nullptr;
    ZOR_SearchRuleList* nested = nullptr;
    root.AddRule(&factory, "NAME", &rule);
    root.AddRule(&factory, "SIZE", &rule);
    ASSERT_TRUE(root.AddRuleList(&nested));
    EXPECT_EQ(nested->GetRuleId(), 2u);
    ZOR_SearchRule* target = nullptr;
    // Each pass overwrites target, which ends up as the sixth rule, with id 5.
    for (int i = 0; i < 6; ++i) nested->AddRule(&factory, "NAME", &target);
    ASSERT_EQ(target->GetRuleId(), 5u);
    char id[64];
    uint32_t len = 0;
    ASSERT_TRUE(target->BuildFullId(id, sizeof id, &len));
    // The path is made of ids from the root down: root 0, nested list 2, rule 5. The length of 6
    // leaves out the terminator.
    EXPECT_STREQ(id, "/0/2/5");
    EXPECT_EQ(len, 6u);

    ZOR_SearchRule* found = nullptr;
    EXPECT_EQ(root.GetRuleById("/0/2/5", 0, &found), 1);
    EXPECT_EQ(found, target);
    EXPECT_EQ(root.GetRuleById("/0", 0, &found), 1);
    EXPECT_EQ(found, &root);
    // An id that does not exist gives 0 and also clears found, so the pointer from the earlier
    // call is not left behind.
    EXPECT_EQ(root.GetRuleById("/0/9", 0, &found), 0);
    EXPECT_EQ(found, nullptr);
    // A path that goes on below a plain rule ends at that rule; the extra "/7" is ignored and the
    // call succeeds.
    EXPECT_EQ(root.GetRuleById("/0/2/5/7", 0, &found), 1);
    EXPECT_EQ(found, target);
}

// The text depends on the count, with the singular for one rule. A list uses AND unless told
// otherwise.
TEST(SearchRuleList, Descriptions) {
    ZOR_SearchRuleFactory factory(0);
    ZOR_SearchRuleList list;
    ZOR_SearchRule* rule = nullptr;
    char text[128];
    list.AddRule(&factory, "SIZE", &rule);
    list.BuildDescription(nullptr, text, sizeof text);
    EXPECT_STREQ(text, "1 - Nested File Matching Rule");
    list.AddRule(&factory, "SIZE", &rule);
    list.AddRule(&factory, "SIZE", &rule);
    list.BuildDescription(nullptr, text, sizeof text);
    EXPECT_STREQ(text, "3 - Nested File Matching Rules");
    EXPECT_STREQ(list.GetRuleLogicDescr(), "AND");
}

// The logic word is read without regard to case, and a missing one means AND. An unknown word
// fails the import and leaves the list at AND.
TEST(SearchRuleList, XmlLogicWords) {
    ReportCapture reports;
    ZOR_SearchRuleFactory factory(0);
    struct Case {
        const char* xml;
        int ok;
        uint32_t logic;
    } cases[] = {
        {"<rules logic='or'><name>a</name></rules>", 1, ZOR_RULE_LOGIC_OR},
        {"<rules><name>a</name></rules>", 1, ZOR_RULE_LOGIC_AND},
        {"<rules logic='And'/>", 1, ZOR_RULE_LOGIC_AND},
        {"<rules logic='XOR'/>", 0, ZOR_RULE_LOGIC_AND},
    };
    for (const Case& c : cases) {
        ZOR_XmlFile file;
        ZOR_XmlElement* root = ParseXml(file, c.xml);
        ASSERT_NE(root, nullptr) << c.xml;
        ZOR_SearchRuleList list;
        EXPECT_EQ(list.ImportXml(root, &factory), c.ok) << c.xml;
        EXPECT_EQ(list.GetRuleLogic(), c.logic) << c.xml;
    }
    EXPECT_TRUE(reports.Contains("Unsupported rules logic - XOR"));
}

TEST(SearchRuleList, StoredTreesAreBounded) {
    ReportCapture reports;
    ZOR_SearchRuleFactory factory(0);
    std::string deep;
    // 40 levels against a limit of 32. The parser accepts the document, so the refusal comes from
    // ImportXml.
    for (int i = 0; i < 40; ++i) deep += "<rules>";
    for (int i = 0; i < 40; ++i) deep += "</rules>";
    ZOR_XmlFile file;
    ZOR_XmlElement* root = ParseXml(file, deep);
    ASSERT_NE(root, nullptr);
    ZOR_SearchRuleList list;
    EXPECT_EQ(list.ImportXml(root, &factory), 0);
    EXPECT_TRUE(reports.Contains("nested deeper than 32"));

    std::string wide = "<rules>";
    for (int i = 0; i < 5000; ++i) wide += "<size>Bytes(1)</size>";
    wide += "</rules>";
    ZOR_XmlFile wideFile;
    root = ParseXml(wideFile, wide);
    ASSERT_NE(root, nullptr);
    ZOR_SearchRuleList wideList;
    EXPECT_EQ(wideList.ImportXml(root, &factory), 0);
    // The import fails at the limit, but the rules added up to then stay in the list. A caller
    // should look at the return value, not at the count.
    EXPECT_EQ(wideList.GetRuleCount(), ZOR_RULE_MAX_RULES);

    // The configuration-object form is bounded the same way.
    ZOR_ConfigObj obj("Rules");
    ZOR_ConfigObj* level = &obj;
    for (int i = 0; i < 40; ++i) {
        // Type 0 is a rule list. Each level holds a "Rules" object whose child "0" is the next
        // list.
        level->AddField("RuleType", uint32_t(0));
        level = level->AddConfigObj("Rules")->AddConfigObj("0");
    }
    // The innermost list is completed too, so that depth is the one thing wrong with the tree.
    level->AddField("RuleType", uint32_t(0));
    level->AddConfigObj("Rules");
    ZOR_SearchRuleList fromObj;
    // The XML import above has already produced the same message, so without this the last check
    // would pass whatever Deserialize reports.
    reports.Clear();
    EXPECT_EQ(fromObj.Deserialize(&obj, &factory), 0);
    EXPECT_TRUE(reports.Contains("nested deeper than 32"));
}
