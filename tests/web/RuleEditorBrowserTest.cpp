// The rule-editor pages in chromium, served by the test console: a rule of
// each kind edited through the forms and the selection pages, and the tree
// holding exactly what was posted; hostile names stay text.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include "browser/BrowserScript.h"
#include "hostroot/ScopedTempDir.h"
#include "peers/RuleEditorServer.h"
#include "rules/ZOR_SearchRuleAttr.h"
#include "rules/ZOR_SearchRuleClass.h"
#include "rules/ZOR_SearchRuleDate.h"
#include "rules/ZOR_SearchRuleExif.h"
#include "rules/ZOR_SearchRuleExt.h"
#include "rules/ZOR_SearchRuleList.h"
#include "rules/ZOR_SearchRuleName.h"
#include "rules/ZOR_SearchRulePattern.h"
#include "rules/ZOR_SearchRuleSize.h"
#include "rules/ZOR_SearchRuleText.h"
#include "rules/ZOR_SearchRuleTime.h"
#include "rules/ZOR_SearchRuleUser.h"

namespace {

// Builds a rule tree in memory, serves it with RuleEditorServer, lets rule_editor_scenario.js edit
// it in the browser, and then reads the same tree to compare each rule with what the script
// entered. Rules are found by id, so the order in which they are added fixes which expectation
// belongs to which kind. This markup text is planted in a text rule and a nested rule, and is also
// handed to the script.
const char* kHostile = "<img src=x onerror=alert(1)>";

// Finds a root rule by id and casts it to the kind the caller expects. A rule of another kind
// gives null, as does a pointer left at its initial null, so T has to match the kind added under
// that id.
template <typename T>
T* Rule(RuleEditorServer& server, uint32_t id) {
    ZOR_SearchRule* rule = nullptr;
    server.Root()->GetRule(id, &rule);
    return dynamic_cast<T*>(rule);
}

TEST(RuleEditorBrowserTest, EachKindThroughTheFormsAndHostileNamesAsText) {
    RuleEditorServer server;
    ScopedTempDir dir;
    std::string module = dir.File("hostile.xml");
    // The names are escaped for XML, so a parser turns them back into names that hold markup
    // characters. The group refers to its class by the same escaped name. The stream closes with
    // this statement, so the file is complete before AddModule gets its path.
    std::ofstream(module) << "<?xml version='1.0' encoding='UTF-8'?>\n<plugin name='Hostile Module'>"
                             "<version>1.0.0</version><quortk>1.7.18</quortk>"
                             "<class name='&lt;b&gt;bold&lt;/b&gt;'><rules logic='and'><extension>x</extension>"
                             "</rules></class><group name='&lt;img src=x onerror=alert(1)&gt;'>"
                             "<class>&lt;b&gt;bold&lt;/b&gt;</class></group></plugin>\n";
    uint32_t hostileModule = server.AddModule(module);
    ASSERT_NE(hostileModule, ZOR_INVALID_ID);
    // One rule of each kind, ids 0 to 16 in this order; 17 is changed to
    // another kind and then deleted.
    const uint32_t kinds[] = {
        ZOR_RULE_NAME,  ZOR_RULE_EXTENSION, ZOR_RULE_FULLNAME, ZOR_RULE_CATEGORY, ZOR_RULE_SIZE,  ZOR_RULE_ATTR,
        ZOR_RULE_USER,  ZOR_RULE_CTIME,     ZOR_RULE_MTIME,    ZOR_RULE_ATIME,    ZOR_RULE_CDATE, ZOR_RULE_MDATE,
        ZOR_RULE_ADATE, ZOR_RULE_TEXT,      ZOR_RULE_PATTERN,  ZOR_RULE_EXIF,     ZOR_RULE_RULES, ZOR_RULE_NAME};
    // These go straight under the root, the nested rule added further down does not.
    for (uint32_t kind : kinds) ASSERT_TRUE(server.Add(kind));
    dynamic_cast<ZOR_SearchRuleName*>(server.Root()->GetRuleList()[0].get())->SetValue("a.txt");
    Rule<ZOR_SearchRuleText>(server, 13)->SetText(kHostile);
    auto* nested = Rule<ZOR_SearchRuleList>(server, 16);
    // The pointer is kept and read again after the script has run, so the test relies on the
    // nested rule being edited in place.
    auto* inner = dynamic_cast<ZOR_SearchRuleName*>(server.Add(ZOR_RULE_NAME, nested));
    inner->SetOperator(ZOR_OP_REGEX);
    inner->SetValue(kHostile);
    ASSERT_NE(server.Start(), 0);

    std::string shots = std::string(KORVELL_BINARY_DIR) + "/web-tests/screenshots";
    std::filesystem::create_directories(shots);
    auto result = RunBrowserScript(
        "rule_editor_scenario.js",
        {{"KORVELL_WEB_URL", server.Url("").substr(0, server.Url("").size() - 1)},
         {"KORVELL_SID", RuleEditorServer::kSid},
         {"KORVELL_DEFAULT_MODULE", std::to_string(server.ModuleId("Default File Classification Plugin"))},
         {"KORVELL_HOSTILE_MODULE", std::to_string(hostileModule)},
         {"KORVELL_HOSTILE", kHostile},
         {"KORVELL_SCREENSHOTS", shots}});
    // Stops here on a failed script, since the values below are reached only once its edits are
    // done.
    ASSERT_EQ(result.exitCode, 0) << result.output;

    // Kept in a variable so that the hold lasts to the end of the test, over all the reads below.
    auto hold = server.HoldTree();
    // 18 rules were added to the root and the last one is deleted by the script, which leaves ids
    // 0 to 16. The rule inside the nested list is not counted.
    ASSERT_EQ(server.Root()->GetRuleCount(), 17u);
    auto* name = Rule<ZOR_SearchRuleName>(server, 0);
    EXPECT_EQ(name->GetOperator(), ZOR_OP_CS);
    EXPECT_STREQ(name->GetValue(), "REPORT");
    EXPECT_EQ(Rule<ZOR_SearchRuleExt>(server, 1)->GetExtData(), "JPG GIF PNG");
    auto* full = Rule<ZOR_SearchRuleName>(server, 2);
    EXPECT_EQ(full->GetOperator(), ZOR_OP_REGEX);
    EXPECT_STREQ(full->GetValue(), "^/Srv/.*");
    auto* cls = Rule<ZOR_SearchRuleClass>(server, 3);
    EXPECT_STREQ(cls->GetModuleName(), "Default File Classification Plugin");
    // A byte of value 4 stands before each level of the group path, here Media and then Pictures.
    // A hex escape takes in every hex digit that follows, so a level starting with 0-9 or A-F
    // would need its literal split after \x04.
    EXPECT_STREQ(cls->GetGroupName(), "\x04Media\x04Pictures");
    EXPECT_STREQ(cls->GetClassName(), "Pictures");
    EXPECT_EQ(cls->GetOperator(), ZOR_OP_NE);
    auto* size = Rule<ZOR_SearchRuleSize>(server, 4);
    EXPECT_EQ(size->GetOperator(), ZOR_OP_IN);
    EXPECT_EQ(size->GetSize1(), 10u);
    EXPECT_EQ(size->GetSize2(), 20u);
    EXPECT_EQ(size->GetUnits(), 1u);
    auto* attr = Rule<ZOR_SearchRuleAttr>(server, 5);
    EXPECT_EQ(attr->GetOperator(), ZOR_OP_NE);
    // 3 is 1 + 2, the two lowest bits of the mask.
    EXPECT_EQ(attr->GetMask(), 3u);
    auto* user = Rule<ZOR_SearchRuleUser>(server, 6);
    EXPECT_EQ(user->GetOperator(), ZOR_OP_BW);
    EXPECT_STREQ(user->GetValue(), "WWW");
    EXPECT_EQ(Rule<ZOR_SearchRuleTime>(server, 7)->GetOperator(), ZOR_OP_WEEK);
    auto* mtime = Rule<ZOR_SearchRuleTime>(server, 8);
    EXPECT_EQ(mtime->GetOperator(), ZOR_OP_GT);
    EXPECT_EQ(mtime->GetCount1(), 30u);
    EXPECT_EQ(mtime->GetUnits(), 0u);
    auto* atime = Rule<ZOR_SearchRuleTime>(server, 9);
    EXPECT_EQ(atime->GetOperator(), ZOR_OP_NI);
    EXPECT_EQ(atime->GetCount1(), 1u);
    EXPECT_EQ(atime->GetCount2(), 2u);
    EXPECT_EQ(atime->GetUnits(), 1u);
    EXPECT_STREQ(Rule<ZOR_SearchRuleDate>(server, 10)->GetDateText1(), "2024-05-01");
    auto* mdate = Rule<ZOR_SearchRuleDate>(server, 11);
    EXPECT_EQ(mdate->GetOperator(), ZOR_OP_IN);
    EXPECT_STREQ(mdate->GetDateText1(), "2024-01-01");
    EXPECT_STREQ(mdate->GetDateText2(), "2024-12-31");
    auto* adate = Rule<ZOR_SearchRuleDate>(server, 12);
    EXPECT_EQ(adate->GetOperator(), ZOR_OP_LT);
    EXPECT_STREQ(adate->GetDateText1(), "2023-03-01");
    auto* text = Rule<ZOR_SearchRuleText>(server, 13);
    EXPECT_EQ(text->GetOperator(), ZOR_OP_NC);
    EXPECT_STREQ(text->GetText(), "Hello World");
    auto* pattern = Rule<ZOR_SearchRulePattern>(server, 14);
    EXPECT_EQ(pattern->GetHexPattern(), "4D 5A");
    EXPECT_EQ(pattern->GetPosition(), 2u);
    auto* exif = Rule<ZOR_SearchRuleExif>(server, 15);
    EXPECT_EQ(exif->GetTag(), 272u);
    EXPECT_EQ(exif->GetOperator(), ZOR_OP_CS);
    EXPECT_STREQ(exif->GetValue(), "Canon");
    // Setup gave this rule the regex operator and the markup text, so both values here show that
    // an edit reached the rule inside the list.
    EXPECT_EQ(inner->GetOperator(), ZOR_OP_EQ);
    EXPECT_STREQ(inner->GetValue(), "INNER");
}

}  // namespace
