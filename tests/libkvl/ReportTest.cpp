// The report model: changes, merging, summary, and the native and
// configuration-object forms.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include "data/KvlSampleReport.h"
#include "harnesses/LeveledReportCapture.h"
#include "hostroot/ScopedTempDir.h"
#include "report/ZOR_KvlReport.h"
#include "report/ZOR_KvlValueCut.h"
#include "text/ZOR_StringStor.h"

namespace {

// Reads the file in the order it is laid out: first the state object, then one string per record.
// The state has to be deserialized even though it is not used, since that moves the read position
// to the first record. A file that cannot be read gives an empty list, which the callers' size
// checks catch.
std::vector<std::string> ReadRecords(const std::string& path) {
    std::vector<std::string> records;
    ZOR_StringStor stor;
    if (!stor.Open(path.c_str())) return records;
    ZOR_ConfigObj state("SigState");
    if (!state.Deserialize(&stor)) return records;
    std::string line;
    while (stor.GetNextString(line)) records.push_back(line);
    return records;
}

// Writes a native file whose state object says the given file type.
void WriteNativeFile(const std::string& path, uint32_t fileType, const std::vector<std::string>& records) {
    // Writes the same layout that ReadRecords reads, but with records the test chooses, so broken
    // counts and records can be made that Save would not produce. An ASSERT here leaves only this
    // helper, and the calling test goes on after marking the failure.
    ZOR_StringStor stor;
    ASSERT_TRUE(stor.Create(path.c_str()));
    ZOR_ConfigObj state("SigState");
    state.AddField("FileType", fileType);
    state.AddField("Version", "1.0");
    state.AddField("ReportTitle", "Hand made");
    ASSERT_TRUE(state.Serialize(&stor));
    for (const std::string& r : records) ASSERT_TRUE(stor.WriteString(r));
    ASSERT_TRUE(stor.Close());
}

// The order of a directory iterator is unspecified and is not sorted here, so compare the result
// only with lists of at most one name.
std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

TEST(KvlReport, NewReportIsEmpty) {
    ZOR_KvlReport report;
    EXPECT_TRUE(report.IsValid());
    EXPECT_STREQ(report.GetReportTitle(), "Korvell Report");
    EXPECT_STREQ(report.GetDate(), "");
    EXPECT_STREQ(report.GetHostName(), "");
    EXPECT_EQ(report.GetChangeCount(), 0u);
    EXPECT_EQ(report.GetChangeList()->first, nullptr);
    // The four flags are added up so that one line checks that none of them is set.
    EXPECT_EQ(report.IsSaved() + report.IsLoaded() + report.IsChanged() + report.IsPersistent(), 0);
}

TEST(KvlReport, EmptyTextsAreStoredAsNone) {
    ZOR_KvlReport report;
    // Passes an empty string for the description and a null pointer for the expected value. Both
    // must end up as null pointers in the change, so code that reads a change has to test these
    // texts for null first.
    ASSERT_TRUE(report.AddChange(0, "Mon", 1, "", nullptr, "actual", "/x"));
    tagKVL_CHANGE* c = report.GetChangeList()->first;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Description, nullptr);
    EXPECT_EQ(c->ExpectedValue, nullptr);
    EXPECT_STREQ(c->ActualValue, "actual");
    EXPECT_EQ(c->MonitorType, 0u);
    EXPECT_EQ(c->ChangeType, 1u);
}

TEST(KvlReport, UpdateResultsStampsHeaderAndSummary) {
    ZOR_KvlReport report;
    report.AddChange(0, "A", 1, "d", "", "", "o");
    report.AddChange(0, "B", 2, "d", "e", "a", "o");
    ASSERT_TRUE(report.UpdateResults("T", "N"));
    EXPECT_STREQ(report.GetReportTitle(), "T");
    EXPECT_STREQ(report.GetTestName(), "N");
    EXPECT_STREQ(report.GetLabel(), "N");
    // The lengths and the two separators fix the form of the date: ten characters with slashes at
    // positions 4 and 7.
    EXPECT_EQ(strlen(report.GetDate()), 10u);  // yyyy/mm/dd
    EXPECT_EQ(report.GetDate()[4], '/');
    EXPECT_EQ(report.GetDate()[7], '/');
    EXPECT_TRUE(report.IsCurrent());
    EXPECT_TRUE(report.IsLocal());
    EXPECT_STRNE(report.GetUserName(), "");

    ZOR_FieldList* fields = report.GetResults()->GetFieldList();
    // The order of the summary fields matters as well as their names, since they are compared by
    // position. There are five of them because this report has no failed task, which would add a
    // "Failed Tasks" field.
    const char* names[] = {"Test Name", "Test Date", "Test Time", "Host Name", "Changes"};
    ASSERT_EQ(fields->Count(), 5u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_STREQ(fields->GetNameByPos(i), names[i]);
    uint32_t changes = 0;
    EXPECT_TRUE(report.GetResults()->GetField("Changes", &changes));
    EXPECT_EQ(changes, 2u);
    EXPECT_STREQ(report.GetResults()->GetField("Test Date"), report.GetDate());
}

TEST(KvlReport, AddChangesAppendsInOrderAndClearKeepsHeader) {
    ZOR_KvlReport job, task;
    job.AddChange(0, "first", 1, "d", "", "", "a");
    task.AddChange(1, "second", 2, "d", "e", "v", "b");
    task.AddChange(2, "third", 1024, "d", "", "", "c");
    // Appends the task's changes behind the job's own and leaves the task as it was: the job grows
    // from one change to three, while the task still has its two.
    ASSERT_TRUE(job.AddChanges(&task));
    ASSERT_EQ(job.GetChangeCount(), 3u);
    EXPECT_STREQ(job.GetChangeList()->first->next->MonitorName, "second");
    EXPECT_STREQ(job.GetChangeList()->last->MonitorName, "third");
    EXPECT_EQ(task.GetChangeCount(), 2u);

    job.UpdateResults("Title", "Name");
    job.SetSaved(1);
    job.SetLoaded(1);
    // ClearAll removes the changes and the summary fields and resets the loaded flag, but the
    // title and the saved flag stay. Both list ends must be null afterwards, or a later append
    // would link to a change that is gone.
    ASSERT_TRUE(job.ClearAll());
    EXPECT_EQ(job.GetChangeCount(), 0u);
    EXPECT_EQ(job.GetChangeList()->first, nullptr);
    EXPECT_EQ(job.GetChangeList()->last, nullptr);
    EXPECT_STREQ(job.GetReportTitle(), "Title");
    EXPECT_EQ(job.IsSaved(), 1);
    EXPECT_EQ(job.IsLoaded(), 0);
    EXPECT_EQ(job.GetResults()->GetFieldCount(), 0u);
}

TEST(KvlReport, HeaderTextsAreCutOnCharacterBoundaries) {
    ZOR_KvlReport report;
    // The title is 254 + 2 + 1 = 257 bytes long and at most 255 fit. Byte 255 is the first half of
    // the two-byte character, so the cut moves back to 254 bytes rather than leave half a
    // character.
    std::string longTitle(254, 'a');
    longTitle += "ü!";  // "ü" takes bytes 255 and 256
    report.SetReportTitle(longTitle.c_str());
    EXPECT_EQ(std::string(report.GetReportTitle()), std::string(254, 'a'));
    // The date holds at most 63 bytes, so 100 digits are cut to 63.
    report.SetDate(std::string(100, '1').c_str());
    EXPECT_EQ(strlen(report.GetDate()), 63u);
}

TEST(KvlReport, CopyChangeDataReplacesApostrophes) {
    char out[32];
    ZOR_KvlReport::CopyChangeData(out, "O'Brien's");
    EXPECT_STREQ(out, "O^Brien^s");
}

TEST(KvlReport, FailedTasksAreCountedApartFromChangesInEveryForm) {
    ScopedTempDir dir;
    ZOR_KvlReport report;
    report.AddChange(0, "Files", 2, "File Contents Changed", "a", "b", "/etc/a");
    // A failed task is an entry of its own kind. The three entries added here count as two changes
    // and one failed task, and the change of type 0 below belongs to the changes.
    report.AddFailedTask(1, "Drivers");
    report.AddChange(0, "Files", 0, "Other Text", "", "", "/etc/b");  // type 0 alone is no failure
    report.UpdateResults("Korvell Report", "Manual System Test");
    std::string path = dir.File("report_000002.qzr");
    ASSERT_TRUE(report.Save(path.c_str(), nullptr));
    ZOR_KvlReport loaded, copied;
    ASSERT_TRUE(loaded.Load(path.c_str()));
    ASSERT_TRUE(copied.SetContents(&report));
    // The same counts must hold for the report as built, as read back from its file and as copied
    // by SetContents. The entry's kind therefore has to survive both ways of carrying it over.
    for (ZOR_KvlReport* r : {&report, &loaded, &copied}) {
        EXPECT_EQ(r->GetEntryCount(), 3u);
        EXPECT_EQ(r->GetChangeCount(), 2u);
        EXPECT_EQ(r->GetFailedTaskCount(), 1u);
        uint32_t changes = 0, failed = 0;
        EXPECT_TRUE(r->GetResults()->GetField("Changes", &changes));
        EXPECT_TRUE(r->GetResults()->GetField("Failed Tasks", &failed));
        EXPECT_EQ(changes, 2u);
        EXPECT_EQ(failed, 1u);
        EXPECT_EQ(r->BuildSummaryText(), "1 Task Failed, 2 Changes Detected");
    }
    ASSERT_TRUE(report.ClearData());
    EXPECT_EQ(report.GetFailedTaskCount(), 0u);
}

TEST(KvlReport, SummaryTextNeverReadsNoChangeWithAFailedTask) {
    struct Case {
        uint32_t changes, failed;
        const char* text;
    } cases[] = {
        {0, 0, "No Changes Detected"},
        {1, 0, "1 Change Detected"},
        {3, 0, "3 Changes Detected"},
        {0, 1, "1 Task Failed, 0 Changes Detected"},
        {1, 2, "2 Tasks Failed, 1 Change Detected"},
    };
    // With a failed task the text begins with the failures and still gives the number of changes,
    // even when it is 0. One is written in the singular: one change and two failures give "2 Tasks
    // Failed, 1 Change Detected".
    for (const Case& c : cases) {
        ZOR_KvlReport report;
        for (uint32_t i = 0; i < c.changes; ++i) report.AddChange(0, "Files", 1, "New", "", "", "/x");
        for (uint32_t i = 0; i < c.failed; ++i) report.AddFailedTask(0, "Files");
        EXPECT_EQ(report.BuildSummaryText(), c.text);
        report.UpdateResults("T", "N");
        // The "Failed Tasks" field exists only when a task failed, so a reader of the summary must
        // not count on finding it.
        EXPECT_EQ(report.GetResults()->IsFieldExists("Failed Tasks"), c.failed ? 1 : 0);
    }
}

TEST(KvlReport, NativeFileReadsBackEqual) {
    ScopedTempDir dir;
    ZOR_KvlReport report;
    KvlFillSampleReport(&report);
    std::string path = dir.File("report_000001.qzr");
    ASSERT_TRUE(report.Save(path.c_str(), nullptr));
    EXPECT_EQ(report.IsSaved(), 1);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"report_000001.qzr"});  // no temporary left

    std::vector<std::string> records = ReadRecords(path);
    // The first record is the number of changes and one record per change follows, hence the one
    // extra.
    ASSERT_EQ(records.size(), KvlSampleChanges().size() + 1);
    EXPECT_EQ(records[0], std::to_string(KvlSampleChanges().size()));
    // A change's record starts with its monitor type and change type as plain numbers, followed by
    // the monitor name in single quotes.
    EXPECT_EQ(records[1].rfind("0 1 'System", 0), 0u) << records[1];

    ZOR_KvlReport loaded;
    ASSERT_TRUE(loaded.Load(path.c_str()));
    EXPECT_EQ(loaded.IsLoaded(), 1);
    KvlExpectSameReport(&report, &loaded);
    // The summary fields are checked on the loaded report, so the number here shows that the
    // results come back as well as the change list.
    uint32_t changes = 0;
    loaded.GetResults()->GetField("Changes", &changes);
    EXPECT_EQ(changes, KvlSampleChanges().size());
}

TEST(KvlReport, NativeFileMarksAbsentValues) {
    ScopedTempDir dir;
    ZOR_KvlReport report;
    report.AddChange(3, "Mon", 1, "", "", "", "/a b/c d");
    std::string path = dir.File("r.qzr");
    ASSERT_TRUE(report.Save(path.c_str(), nullptr));
    std::vector<std::string> records = ReadRecords(path);
    ASSERT_EQ(records.size(), 2u);
    // Each absent text has the marker -KVL-NV- in its place, so the record keeps its number of
    // tokens. The object name comes last without quotes, and its blanks are written as %20: "/a
    // b/c d" becomes /a%20b/c%20d.
    EXPECT_EQ(records[1], "3 1 'Mon' '-KVL-NV-' '-KVL-NV-' '-KVL-NV-' /a%20b/c%20d");

    ZOR_KvlReport loaded;
    ASSERT_TRUE(loaded.Load(path.c_str()));
    tagKVL_CHANGE* c = loaded.GetChangeList()->first;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Description, nullptr);
    EXPECT_EQ(c->ExpectedValue, nullptr);
    EXPECT_EQ(c->ActualValue, nullptr);
    EXPECT_STREQ(c->ObjectName, "/a b/c d");
}

TEST(KvlReport, NativeFileReadsPlainRecords) {
    ScopedTempDir dir;
    std::string path = dir.File("plain.qzr");
    // The object name here has a blank that is not written as %20. It must still be read whole, so
    // the reader takes the rest of the record as the name instead of stopping at the first blank.
    // The backslash must come through unchanged too.
    WriteNativeFile(path, 210, {"1", "0 8 'Files' 'Modified' 'a' '-KVL-NV-' C:\\Program Files\\x.exe"});
    ZOR_KvlReport report;
    ASSERT_TRUE(report.Load(path.c_str()));
    EXPECT_STREQ(report.GetReportTitle(), "Hand made");
    tagKVL_CHANGE* c = report.GetChangeList()->first;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ChangeType, 8u);
    EXPECT_STREQ(c->Description, "Modified");
    EXPECT_STREQ(c->ExpectedValue, "a");
    EXPECT_EQ(c->ActualValue, nullptr);
    EXPECT_STREQ(c->ObjectName, "C:\\Program Files\\x.exe");
}

TEST(KvlReport, NativeFileErrors) {
    ScopedTempDir dir;
    // Each case breaks one rule of the file: the type in the state object, a first record that is
    // a number, as many records as that number says, and complete records that start with numbers.
    // "missing record", for example, announces 2 changes and holds 1.
    struct Case {
        const char* name;
        uint32_t fileType;
        std::vector<std::string> records;
        const char* message;
    } cases[] = {
        {"other type", 2001, {"0"}, "5:Unable to load results file (Invalid File Type)."},
        {"missing count", 210, {}, "5:Error loading results file - "},
        {"bad count", 210, {"two"}, "5:Error loading results file - "},
        {"missing record", 210, {"2", "0 1 'a' 'b' 'c' 'd' e"}, "5:Error loading results file - "},
        {"missing token", 210, {"1", "0 1 'a' 'b'"}, "5:Error loading results file - "},
        {"bad number", 210, {"1", "x 1 'a' 'b' 'c' 'd' e"}, "5:Error loading results file - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.File(std::string(c.name) + ".qzr");
        WriteNativeFile(path, c.fileType, c.records);
        // The capture must exist before Load runs, because the message is reported during that
        // call. A new capture for each case keeps an earlier case's message from satisfying a
        // later one.
        LeveledReportCapture capture;
        ZOR_KvlReport report;
        EXPECT_FALSE(report.Load(path.c_str()));
        EXPECT_EQ(report.IsLoaded(), 0);
        std::string expected = c.message;
        // A message that ends in a blank is a prefix, and the path of the file completes it. The
        // invalid file type message names no path and is compared as it stands.
        if (expected.back() == ' ') expected += path;
        EXPECT_TRUE(capture.Has(expected)) << expected;
    }
    LeveledReportCapture capture;
    ZOR_KvlReport report;
    std::string missing = dir.File("missing.qzr");
    EXPECT_FALSE(report.Load(missing.c_str()));
    EXPECT_TRUE(capture.Has("5:Error loading results file - " + missing));
}

TEST(KvlReport, NativeSaveReplacesWholeOrNothing) {
    ScopedTempDir dir;
    std::string path = dir.File("r.qzr");
    ZOR_KvlReport first;
    first.AddChange(0, "old", 1, "d", "", "", "o");
    ASSERT_TRUE(first.Save(path.c_str(), nullptr));
    ZOR_KvlReport second;
    KvlFillSampleReport(&second);
    // Saves over a file that exists. The load afterwards must give the second report alone, with
    // nothing left of the first report's "old" change.
    ASSERT_TRUE(second.Save(path.c_str(), nullptr));
    ZOR_KvlReport loaded;
    ASSERT_TRUE(loaded.Load(path.c_str()));
    KvlExpectSameReport(&second, &loaded);

    // Save does not create folders. It has to fail here and leave neither a part of the path nor a
    // temporary file beside r.qzr.
    std::string missingFolder = dir.File("no/such/folder/r.qzr");
    EXPECT_FALSE(second.Save(missingFolder.c_str(), nullptr));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"r.qzr"});
}

TEST(KvlReport, ConfigObjectFormRoundTrip) {
    ZOR_KvlReport report;
    KvlFillSampleReport(&report);
    ZOR_ConfigObj obj("ReportObj");
    ASSERT_TRUE(report.Serialize(&obj, nullptr));

    ZOR_ConfigObj* state = nullptr;
    ZOR_ConfigObj* list = nullptr;
    // The object form has two parts, the state with the header fields and the list with the
    // changes. Deserialize needs both of them.
    ASSERT_TRUE(obj.GetField("State", &state));
    ASSERT_TRUE(obj.GetField("ChangeList", &list));
    uint32_t fileType = 0;
    EXPECT_TRUE(state->GetField("FileType", &fileType));
    EXPECT_EQ(fileType, 210u);
    EXPECT_STREQ(state->GetField("Version"), "1.0");
    // The exact number of state fields is checked, so a field added to the state or dropped from
    // it has to be reflected here.
    EXPECT_EQ(state->GetFieldCount(), 11u);  // with the report key
    ASSERT_EQ(list->GetFieldCount(), KvlSampleChanges().size());
    // The changes are stored under their positions as names, "0", "1" and so on, and in that
    // order. This is why the last one is looked up below by the number of changes minus 1.
    for (uint32_t i = 0; i < list->GetFieldCount(); ++i)
        EXPECT_STREQ(list->GetFieldList()->GetNameByPos(i), std::to_string(i).c_str());
    ZOR_ConfigObj* last = nullptr;
    ASSERT_TRUE(list->GetField(std::to_string(KvlSampleChanges().size() - 1).c_str(), &last));
    // The last sample change has no actual value. A config object holds that as an empty string,
    // and the comparison after Deserialize expects it to equal the original again.
    EXPECT_STREQ(last->GetField("ActualValue"), "");  // absent text as an empty string

    ZOR_KvlReport copy;
    ASSERT_TRUE(copy.Deserialize(&obj, nullptr));
    EXPECT_EQ(copy.IsLoaded(), 1);
    KvlExpectSameReport(&report, &copy);

    ZOR_KvlReport contents;
    ASSERT_TRUE(contents.SetContents(&report));
    KvlExpectSameReport(&report, &contents);
}

TEST(KvlReport, ConfigObjectFormNeedsStateAndChangeList) {
    for (const char* child : {"State", "ChangeList"}) {
        SCOPED_TRACE(child);
        ZOR_KvlReport report;
        KvlFillSampleReport(&report);
        ZOR_ConfigObj obj("ReportObj");
        ASSERT_TRUE(report.Serialize(&obj, nullptr));
        // Removes one of the two required parts from an otherwise complete object. The message is
        // the same for both, so it does not tell which part was missing.
        obj.DeleteField(child);
        LeveledReportCapture capture;
        ZOR_KvlReport copy;
        EXPECT_FALSE(copy.Deserialize(&obj, nullptr));
        EXPECT_TRUE(capture.Has("5:ZOR_KvlReport::Deserialize: error loading report state"));
    }
}

// Values and names past byte 255 (and 4095) read back whole from the native
// file and the object form, so two that differ late stay apart.
TEST(KvlReport, LongValuesAndNamesReadBackWholeInTheFileAndObjectForms) {
    // Both values are 5 + 295 + 1 = 301 bytes long and differ only in the last byte, so a cut at
    // 255 would make them equal. The name, at 5 + 5000 bytes, is also longer than a 4095-byte
    // buffer could hold.
    const std::string learned = "/opt/" + std::string(295, 'a') + "1", now = "/opt/" + std::string(295, 'a') + "2";
    const std::string name = "/srv/" + std::string(5000, 'n');
    ZOR_KvlReport report;
    report.AddChange(1, "Tree", 2, "File Contents Changed", learned.c_str(), now.c_str(), name.c_str());
    // The strings are compared whole, not only by length, so a value that is cut and one that is
    // mixed up with its partner both fail.
    auto expectWhole = [&](ZOR_KvlReport* read) {
        const tagKVL_CHANGE* c = read->GetChangeList()->first;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(std::string(c->ExpectedValue), learned);
        EXPECT_EQ(std::string(c->ActualValue), now);
        EXPECT_EQ(std::string(c->ObjectName), name);
    };
    ScopedTempDir dir;
    const std::string path = dir.File("long.qzr");
    ASSERT_TRUE(report.Save(path.c_str(), nullptr));
    ZOR_KvlReport loaded;
    ASSERT_TRUE(loaded.Load(path.c_str()));
    expectWhole(&loaded);
    ZOR_KvlReport contents;
    ASSERT_TRUE(contents.SetContents(&report));
    expectWhole(&contents);
}

// A column too short for a value keeps the part where the two values differ,
// and marks what it leaves out.
TEST(KvlValueCut, AValueThatMustBeShortenedKeepsWhereItDiffers) {
    // In the second case the values are 301 bytes and differ at offset 300. The 32 bytes before
    // the difference are kept with the differing byte, which makes 33, and the marker counts the
    // other 268. Where the values differ at the start, 235 bytes are kept and 66 left out, so with
    // its 19-byte marker the text takes 254 bytes.
    const std::string a295(295, 'a');
    const struct {
        // In the last case the difference is at offset 300 again, and 32 bytes back is offset 268,
        // the second byte of the two-byte character at 267. The cut moves back to 267, so the
        // marker says 267 and the character stays whole.
        const char* what;
        std::string expected, actual, shortExpected, shortActual;
    } cases[] = {
        {"both fit", "short", "shorter", "short", "shorter"},
        {"differ at the end", "/opt/" + a295 + "1", "/opt/" + a295 + "2",
         "[268 bytes left out]" + std::string(32, 'a') + "1", "[268 bytes left out]" + std::string(32, 'a') + "2"},
        {"differ at the start", "1" + std::string(300, 'b'), "2" + std::string(300, 'b'),
         "1" + std::string(234, 'b') + "[66 bytes left out]", "2" + std::string(234, 'b') + "[66 bytes left out]"},
        {"one fits", "x", std::string(300, 'c'), "x", std::string(235, 'c') + "[65 bytes left out]"},
        {"a character is never split", std::string(267, 'e') + "\xC3\xA9" + std::string(31, 'f') + "1",
         std::string(267, 'e') + "\xC3\xA9" + std::string(31, 'f') + "2",
         "[267 bytes left out]\xC3\xA9" + std::string(31, 'f') + "1",
         "[267 bytes left out]\xC3\xA9" + std::string(31, 'f') + "2"},
    };
    for (const auto& c : cases) {
        std::string expected = c.expected, actual = c.actual;
        // Shortens both strings in place and takes them together, because the part worth keeping
        // depends on where the two differ. A value that already fits stays as it is, even when its
        // partner is cut.
        ZOR_KvlValueCut::Shorten(&expected, &actual, 255);
        EXPECT_EQ(expected, c.shortExpected) << c.what;
        EXPECT_EQ(actual, c.shortActual) << c.what;
        EXPECT_LE(expected.size(), 255u) << c.what;
        EXPECT_LE(actual.size(), 255u) << c.what;
    }
}
