// Actions: defaults, triggering by change count, descriptions, copies, the
// configuration-object form, the XML form and the action list.
#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "formats/ZOR_XmlFile.h"
#include "formats/ZOR_XmlParser.h"
#include "harnesses/LeveledReportCapture.h"
#include "hostroot/ScopedTempDir.h"
#include "model/ZOR_KvlAction.h"
#include "model/ZOR_KvlActionList.h"
#include "product/ZOR_KvlTypes.h"
#include "report/ZOR_KvlReport.h"
#include "xml/ZOR_XmlExporter.h"

namespace {

// Each entry gets its own path, /srv/f0, /srv/f1 and so on, so no two of them are the same change.
void AddChanges(ZOR_KvlReport* report, int count) {
    for (int i = 0; i < count; ++i)
        report->AddChange(0, "Files", 2, "Changed", "old", "new", ("/srv/f" + std::to_string(i)).c_str());
}

// Parses an XML text and hands over its root element.
class ParsedXml {
public:
    // The root is asked for only if the text was parsed, so callers check Ok() before they use
    // Root(). The file is a member because it must outlive the parser, which is gone when the
    // constructor returns.
    explicit ParsedXml(const std::string& text) {
        ZOR_XmlParser parser(1, 1);
        m_ok = parser.LoadXmlData(text.data(), text.size(), &m_file) && m_file.GetRootElement(&m_root);
    }
    bool Ok() const { return m_ok; }
    ZOR_XmlElement* Root() { return m_root; }

private:
    ZOR_XmlFile m_file;
    ZOR_XmlElement* m_root = nullptr;
    bool m_ok = false;
};

// Compares the five fields that the form carries. The value goes through std::string so that the
// texts are compared and not their addresses.
bool SameAction(ZOR_KvlAction* a, ZOR_KvlAction* b) {
    return a->GetActionId() == b->GetActionId() && a->IsEnabled() == b->IsEnabled() &&
           a->GetActionTrigger() == b->GetActionTrigger() && a->GetActionType() == b->GetActionType() &&
           std::string(a->GetActionValue()) == b->GetActionValue();
}

}  // namespace

TEST(KvlAction, Defaults) {
    ZOR_KvlAction action;
    EXPECT_EQ(action.IsValid(), 1);
    // An action has this id until it gets another one, for instance from a list that numbers its
    // entries.
    EXPECT_EQ(action.GetActionId(), 0xFFFFFFFFu);
    EXPECT_EQ(action.IsEnabled(), 1);
    EXPECT_EQ(action.GetActionTrigger(), 1u);
    EXPECT_EQ(action.GetActionType(), 0u);
    EXPECT_STREQ(action.GetActionValue(), "");
    EXPECT_EQ(action.Validate(), 1);
    // A value that is too long is cut to 4095 characters and not refused.
    action.SetActionValue(std::string(5000, 'v').c_str());
    EXPECT_EQ(std::string(action.GetActionValue()).size(), 4095u);
}

TEST(KvlAction, TriggerComparesChangesAndAFailedTaskAlwaysFires) {
    struct Case {
        uint32_t changes, failed, trigger;
        int fires;
    } cases[] = {
        {1, 1, 2, 1},  // two entries, one change: the failure fires it, not the count
        {2, 0, 2, 1}, {1, 0, 2, 0}, {0, 1, 5, 1}, {0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.changes << " changes, " << c.failed << " failed, trigger " << c.trigger);
        // A fresh report for each case keeps the changes and failures of one case out of the next.
        ZOR_KvlReport report;
        AddChanges(&report, c.changes);
        // A failed task fires the action whatever the trigger: with no change, one failure and
        // trigger 5 it still fires.
        for (uint32_t i = 0; i < c.failed; ++i) report.AddFailedTask(0, "Broken");
        ZOR_KvlAction action;
        action.SetActionTrigger(c.trigger);
        EXPECT_EQ(action.IsTriggered(&report), c.fires);
        // Switching the action off wins over both the change count and a failed task.
        action.SetEnabled(0);
        EXPECT_EQ(action.IsTriggered(&report), 0);
    }
}

TEST(KvlAction, FiresByChangeCount) {
    ZOR_KvlReport none, two, three;
    AddChanges(&two, 2);
    AddChanges(&three, 3);
    ZOR_KvlAction action;
    // The trigger is a minimum that counts itself: three changes fire at trigger 3, two do not.
    action.SetActionTrigger(3);
    EXPECT_EQ(action.IsTriggered(&three), 1);
    EXPECT_EQ(action.IsTriggered(&two), 0);
    action.SetActionTrigger(0);
    EXPECT_EQ(action.IsTriggered(&none), 1);  // trigger 0: every report
    action.SetActionTrigger(1);
    EXPECT_EQ(action.IsTriggered(&none), 0);
    EXPECT_EQ(action.IsTriggered(&two), 1);
    action.SetEnabled(0);
    EXPECT_EQ(action.IsTriggered(&three), 0);
    // Even trigger 0, which fires for an empty report, does nothing while the action is off.
    action.SetActionTrigger(0);
    EXPECT_EQ(action.IsTriggered(&none), 0);
    EXPECT_EQ(action.IsTriggered(static_cast<ZOR_KvlReport*>(nullptr)), 0);
}

TEST(KvlAction, Descriptions) {
    // The position in this array is the action type number, so the order matters. The last text
    // takes no value.
    const char* texts[] = {
        "Send HTML Notification To: ops@example.com",
        "Send Text Notification To: ops@example.com",
        "Send Error to System Event Log: ops@example.com",
        "Send Warning to System Event Log: ops@example.com",
        "Send Message to System Event Log: ops@example.com",
        "Save HTML Report To: ops@example.com",
        "Save Text Report To: ops@example.com",
        "Save CSV Report To: ops@example.com",
        "Save XML Report To: ops@example.com",
        "Save PDF Report To: ops@example.com",
        "Save Report to SQL Database",
    };
    ZOR_KvlAction action;
    action.SetActionValue("ops@example.com");
    // Large enough for the longest value: 34 characters of leading text, 4095 of value and the
    // closing zero make 4130.
    char buf[4200];
    // A new action type stops the build here until its text is added above.
    static_assert(std::size(texts) == KVL_ACTION_COUNT);
    for (uint32_t type = 0; type < KVL_ACTION_COUNT; ++type) {
        action.SetActionType(type);
        ASSERT_EQ(action.BuildDescription(buf, sizeof(buf)), 1);
        EXPECT_STREQ(buf, texts[type]);
    }
    LeveledReportCapture log;
    action.SetActionValue("%s %n");  // a value is text, never a format
    action.SetActionType(5);
    ASSERT_EQ(action.BuildDescription(buf, sizeof(buf)), 1);
    EXPECT_STREQ(buf, "Save HTML Report To: %s %n");
    // The first number past the valid types. The call fails, logs the number and empties the
    // buffer, so the text of the previous call does not stay in it.
    action.SetActionType(KVL_ACTION_COUNT);
    EXPECT_EQ(action.BuildDescription(buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_TRUE(log.Has("5:Invalid action type - " + std::to_string(KVL_ACTION_COUNT)));
}

TEST(KvlAction, FormAndCopies) {
    ZOR_KvlAction action;
    action.SetActionId(6);
    action.SetEnabled(0);
    action.SetActionTrigger(4);
    action.SetActionType(8);
    action.SetActionValue("/srv/reports");
    ZOR_ConfigObj form("Action");
    // Serialize must clear the form first: with this field left in, the count below would be 6 and
    // not 5.
    form.AddField("Stale", 1u);
    ASSERT_EQ(action.Serialize(&form), 1);
    const char* order[] = {"ActionId", "Enabled", "Trigger", "Type", "Value"};
    ASSERT_EQ(form.GetFieldCount(), 5u);
    // The order of the fields is part of the form, so it is checked by position.
    for (uint32_t i = 0; i < 5; ++i) EXPECT_STREQ(form.GetFieldList()->GetNameByPos(i), order[i]);

    ZOR_KvlAction read;
    ASSERT_EQ(read.Deserialize(&form), 1);
    EXPECT_TRUE(SameAction(&read, &action));
    std::unique_ptr<ZOR_KvlAction> copy(action.Clone());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(SameAction(copy.get(), &action));
    ZOR_KvlAction target;
    ASSERT_EQ(target.SetContents(&action), 1);
    EXPECT_TRUE(SameAction(&target, &action));

    // A field missing from the form leaves the action as it was: the trigger goes from 4 to 9 and
    // the value stays.
    ZOR_ConfigObj partial("Action");
    partial.AddField("Trigger", 9u);
    ASSERT_EQ(target.Deserialize(&partial), 1);
    EXPECT_EQ(target.GetActionTrigger(), 9u);
    EXPECT_STREQ(target.GetActionValue(), "/srv/reports");
}

TEST(KvlAction, XmlLine) {
    ZOR_XmlExporter exporter(200);
    ZOR_KvlAction action;
    action.SetActionTrigger(5);
    action.SetActionType(3);
    action.SetActionValue("Disk changed");
    // The first argument is the depth, written as one tab. The type number 3 goes out as its name,
    // and the action's id is not written.
    ASSERT_EQ(action.ExportXml(1, &exporter), 1);
    EXPECT_STREQ(exporter.GetLine(exporter.GetLineCount() - 1),
                 "\t<action enable='1' trigger='5' type='EVENT-LOG-WARNING'>Disk changed</action>\r\n");
}

TEST(KvlAction, XmlImportFailures) {
    LeveledReportCapture log;
    ZOR_KvlAction action;
    ParsedXml noType("<action enable='1' trigger='2'>x</action>");
    ASSERT_TRUE(noType.Ok());
    // The type is required, so the import fails without it although the other attributes are
    // there.
    EXPECT_EQ(action.ImportXml(noType.Root()), 0);
    EXPECT_TRUE(log.Has("5:ZOR_XmlImporter::GetEnumProperty: ACTION.TYPE property value is missing"));
    // Type names are matched with their case, so the lower-case form of a valid name is refused.
    ParsedXml lower("<action enable='1' trigger='2' type='report-pdf'>x</action>");
    ASSERT_TRUE(lower.Ok());
    EXPECT_EQ(action.ImportXml(lower.Root()), 0);
    EXPECT_TRUE(log.Has("5:ZOR_XmlImporter::GetEnumProperty: Invalid ACTION value - report-pdf"));
    // Neither failed import has changed the type.
    EXPECT_EQ(action.GetActionType(), 0u);

    // With only a type given, a missing enable attribute reads as off, unlike a newly made action,
    // which is on. A missing trigger reads as 1 and a missing text as an empty value.
    ParsedXml bare("<action type='REPORT-SQL'/>");
    ASSERT_TRUE(bare.Ok());
    ASSERT_EQ(action.ImportXml(bare.Root()), 1);
    EXPECT_EQ(action.IsEnabled(), 0);
    EXPECT_EQ(action.GetActionTrigger(), 1u);
    EXPECT_EQ(action.GetActionType(), 10u);
    EXPECT_STREQ(action.GetActionValue(), "");
}

TEST(KvlActionList, IdsAndDelete) {
    LeveledReportCapture log;
    ZOR_KvlActionList list;
    ZOR_KvlAction* a = nullptr;
    ZOR_KvlAction* b = nullptr;
    // This form of AddAction makes the action itself and hands back a pointer to it. Ids count up
    // from 0.
    ASSERT_EQ(list.AddAction(&a), 1);
    ASSERT_EQ(list.AddAction(&b), 1);
    EXPECT_EQ(a->GetActionId(), 0u);
    EXPECT_EQ(b->GetActionId(), 1u);
    // An action made by the caller is numbered in the same way. The test does not delete it, as it
    // is handed over to the list.
    auto* own = new ZOR_KvlAction();
    ASSERT_EQ(list.AddAction(own), 1);
    EXPECT_EQ(own->GetActionId(), 2u);
    b->SetEnabled(0);
    EXPECT_EQ(list.GetEnabledActions(), 2u);
    EXPECT_EQ(list.Validate(), 1);
    ZOR_KvlAction* found = nullptr;
    ASSERT_EQ(list.GetAction(2u, &found), 1);
    EXPECT_EQ(found, own);
    EXPECT_EQ(list.DeleteAction(1u), 1);
    // The id is gone after the first delete, so the second call fails and logs it.
    EXPECT_EQ(list.DeleteAction(1u), 0);
    EXPECT_TRUE(log.Has("5:Invalid action id - 1"));
    EXPECT_EQ(list.GetAction(1u, &found), 0);
    list.SetActionsMode(3);
    // ClearAll keeps the actions mode but starts the ids again, so the next action gets id 0.
    EXPECT_EQ(list.ClearAll(), 1);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.GetActionsMode(), 3u);
    ASSERT_EQ(list.AddAction(&a), 1);
    EXPECT_EQ(a->GetActionId(), 0u);
}

TEST(KvlActionList, FormAndNextId) {
    ZOR_KvlActionList list;
    list.SetActionsMode(7);
    ZOR_KvlAction* action = nullptr;
    for (int i = 0; i < 7; ++i) ASSERT_EQ(list.AddAction(&action), 1);
    // Of the ids 0 to 6 this leaves 2 and 6, a gap that the form has to keep.
    for (uint32_t id : {0u, 1u, 3u, 4u, 5u}) ASSERT_EQ(list.DeleteAction(id), 1);
    ZOR_ConfigObj form("ActionList");
    ASSERT_EQ(list.Serialize(&form), 1);
    EXPECT_STREQ(form.GetFieldList()->GetNameByPos(0), "ActionsMode");
    ZOR_ConfigObj* inner = nullptr;
    // The actions sit in an inner object in which each field is named by the action's id.
    ASSERT_EQ(form.GetField("ActionList", &inner), 1);
    ASSERT_EQ(inner->GetFieldCount(), 2u);
    EXPECT_STREQ(inner->GetFieldList()->GetNameByPos(0), "2");
    EXPECT_STREQ(inner->GetFieldList()->GetNameByPos(1), "6");

    ZOR_KvlActionList read;
    ASSERT_EQ(read.Deserialize(&form), 1);
    EXPECT_EQ(read.GetActionsMode(), 7u);
    EXPECT_EQ(read.Count(), 2u);
    // The next id is one past the highest id read, 6 + 1, and not the count of 2.
    EXPECT_EQ(read.GetNextActionId(), 7u);
    // Deleting the highest action does not free its id: the next one gets 7, not 6 again.
    ASSERT_EQ(read.DeleteAction(6u), 1);
    ASSERT_EQ(read.AddAction(&action), 1);
    EXPECT_EQ(action->GetActionId(), 7u);

    LeveledReportCapture log;
    // The form without its inner list is refused, with a single message.
    ZOR_ConfigObj noList("ActionList");
    noList.AddField("ActionsMode", 1u);
    EXPECT_EQ(read.Deserialize(&noList), 0);
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST(KvlActionList, XmlExportImportRoundTrip) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.Ok());
    ZOR_KvlActionList list;
    ZOR_KvlAction* action = nullptr;
    // The values hold the characters that XML reserves, so the round trip fails if they are not
    // escaped on the way out and restored on the way in.
    const char* values[] = {"ops@example.com", "Tom & Jerry <alerts> 'quoted' \"double\"", "/srv/rep&orts/<x>"};
    uint32_t types[] = {0, 4, 9};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(list.AddAction(&action), 1);
        action->SetActionType(types[i]);
        action->SetActionValue(values[i]);
        // The triggers become 0, 2 and 4, and the middle action is switched off, so that the three
        // differ in more than type and value.
        action->SetActionTrigger(uint32_t(i * 2));
        action->SetEnabled(i != 1);
    }
    ZOR_XmlExporter exporter(200);
    ASSERT_EQ(list.ExportXml(0, &exporter), 1);
    std::string path = dir.File("actions.xml");
    ASSERT_EQ(exporter.SaveFile(path.c_str()), 1);
    // An outside check that the file is well-formed. It needs xmllint on the machine, since a
    // missing program gives a non-zero result as well.
    EXPECT_EQ(system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()), 0);

    std::string text;
    ASSERT_EQ(exporter.ExportData(&text), 1);
    ParsedXml parsed(text);
    ASSERT_TRUE(parsed.Ok());
    ZOR_KvlActionList read;
    ASSERT_EQ(read.ImportXml(parsed.Root()), 1);
    // Equal counts must be certain before the loop below, which steps through both lists but tests
    // only one for its end.
    ASSERT_EQ(read.Count(), 3u);
    auto* mine = list.head;
    // Ids are compared too although the XML holds none: the import numbers the actions from 0 in
    // their order, as the first list did.
    for (auto* it = read.head; it; it = it->next, mine = mine->next) EXPECT_TRUE(SameAction(it->item, mine->item));
}

TEST(KvlActionList, XmlImportRefusesOtherElements) {
    LeveledReportCapture log;
    ParsedXml parsed("<actions><action type='EMAIL-TEXT'>a</action><rule/><action type='EMAIL-HTML'/></actions>");
    ASSERT_TRUE(parsed.Ok());
    ZOR_KvlActionList list;
    ZOR_KvlAction* old = nullptr;
    // Two stale entries, to show that the import clears the list before it reads.
    ASSERT_EQ(list.AddAction(&old), 1);
    ASSERT_EQ(list.AddAction(&old), 1);
    // The import stops at the rule element, so the action after it is not read.
    EXPECT_EQ(list.ImportXml(parsed.Root()), 0);
    EXPECT_EQ(list.Count(), 1u);  // the stale ones are gone, the first read stays
    EXPECT_EQ(list.head->item->GetActionType(), 1u);
    EXPECT_EQ(log.Messages().size(), 1u);

    ParsedXml badType("<actions><action type='EMAIL-TEXT'/><action type='nope'/></actions>");
    ASSERT_TRUE(badType.Ok());
    EXPECT_EQ(list.ImportXml(badType.Root()), 0);
    // The entry is added before its content is read, so the action with the bad type stays beside
    // the good one. The entry from the import before is gone.
    EXPECT_EQ(list.Count(), 2u);  // the failing one included
}
