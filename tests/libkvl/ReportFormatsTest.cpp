// The table of report formats: the lookups find each row by each of its
// codes, the codes are unique, each row's writer writes its own kind of file
// under its own extension, and each row is its report-file action's kind.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "data/KvlSampleReport.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "model/ZOR_KvlAction.h"
#include "product/ZOR_KvlTypes.h"
#include "product/ZOR_ProgressObj.h"
#include "product/libkvl.h"
#include "report/ZOR_KvlReport.h"
#include "report/ZOR_KvlReportFile.h"
#include "report/ZOR_KvlReportFormats.h"
#include "report/ZOR_KvlReporter.h"
#include "text/ZOR_StringList.h"
#include "waits/WaitUntil.h"

namespace {

// Changes only the ASCII letters a to z and leaves other bytes as they are, so the result does not
// depend on the locale. The text is taken by value, so the caller's string stays unchanged: "html"
// gives "HTML".
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Turns the end of an export into the 1 or 0 that Save expects from its callback. A wait that runs
// out and an end in another status than completed both give 0, so a hung export fails the test
// instead of blocking it.
int WaitDone(ZOR_KvlReporter* reporter) {
    if (!WaitUntil([&] { return reporter->GetProcessStatus() != ZOR_PROCESS_RUNNING; }, 60000, 5)) return 0;
    return reporter->GetProcessStatus() == ZOR_PROCESS_COMPLETED ? 1 : 0;
}

}  // namespace

TEST(ReportFormatsTest, EveryRowIsFoundByEachCodeAndWritesItsOwnFile) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.Ok());
    ZOR_KvlReport report;
    KvlFillSampleReport(&report);
    // Each set collects one code over all rows. insert().second is false when the value is already
    // there, so a row that repeats an earlier row's code fails in its own trace.
    std::set<uint32_t> outputTypes, actionTypes;
    std::set<std::string> extensions, names, contents;
    ASSERT_FALSE(ZOR_KvlReportFormats::All().empty());
    for (const tagKVL_REPORT_FORMAT& f : ZOR_KvlReportFormats::All()) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(outputTypes.insert(f.outputType).second);
        EXPECT_TRUE(extensions.insert(Upper(f.extension)).second);
        EXPECT_TRUE(names.insert(f.name).second);
        // webOrder is a position among the rows, so it must be below their number. Together with
        // the WebOrder() count at the end of this test it shows that no row drops out of that
        // order.
        ASSERT_LT(f.webOrder, ZOR_KvlReportFormats::All().size());
        // Compares addresses, not contents: the lookups must return the row inside the table that
        // All() refers to. The loop variable has to stay a reference, since the address of a copy
        // would never match.
        EXPECT_EQ(ZOR_KvlReportFormats::FindByOutputType(f.outputType), &f);
        EXPECT_EQ(ZOR_KvlReportFormats::FindByExtension(f.extension), &f);
        EXPECT_EQ(ZOR_KvlReportFormats::FindByExtension(Upper(f.extension).c_str()), &f);
        // A row without a report-file action carries KVL_INVALID_TYPE here. That value is no code
        // to look up, so the uniqueness, range and lookup checks apply to the other rows only.
        if (f.actionType != KVL_INVALID_TYPE) {
            EXPECT_TRUE(actionTypes.insert(f.actionType).second);
            EXPECT_LT(f.actionType, KVL_ACTION_COUNT);
            EXPECT_EQ(ZOR_KvlReportFormats::FindByActionType(f.actionType), &f);
        }
        EXPECT_STREQ(ZOR_KvlReportFile::GetExtension(f.outputType), f.extension);
        ASSERT_NE(f.exportFile, nullptr);

        std::string error;
        std::string path = ZOR_KvlReportFile::BuildPath(f.outputType, dir.Path(), 0, &error);
        ASSERT_FALSE(path.empty()) << error;
        std::string suffix = std::string(".") + f.extension;
        ASSERT_GT(path.size(), suffix.size());
        EXPECT_EQ(path.substr(path.size() - suffix.size()), suffix);
        ASSERT_EQ(ZOR_KvlReportFile::Save(nullptr, nullptr, &report, f.outputType, path, 0, WaitDone, &error), 1)
            << error;
        std::string written = ReadFile(path);
        EXPECT_FALSE(written.empty());
        // A row that named another row's writer would write the same file twice.
        EXPECT_TRUE(contents.insert(written).second);

        ZOR_StringList list;
        ZOR_KvlReporter reporter(nullptr, nullptr);
        ASSERT_TRUE(reporter.StartExport(&report, f.outputType, &list));
        // StartExport accepts a list even for a format that has no exportList. The export then
        // ends without completing, so the expected result is 0 and the list stays empty.
        EXPECT_EQ(WaitDone(&reporter), f.exportList ? 1 : 0);
        EXPECT_EQ(list.GetCount() > 0, f.exportList != nullptr);
    }
    // The native report file and the database are outputs of their own.
    for (uint32_t type : {KVL_REPORT_FILE, KVL_REPORT_SQL}) {
        EXPECT_EQ(ZOR_KvlReportFormats::FindByOutputType(type), nullptr);
        EXPECT_EQ(ZOR_KvlReportFile::GetExtension(type), nullptr);
    }
    EXPECT_EQ(ZOR_KvlReportFormats::FindByActionType(KVL_ACTION_REPORT_SQL), nullptr);
    EXPECT_EQ(ZOR_KvlReportFormats::FindByActionType(KVL_INVALID_TYPE), nullptr);
    EXPECT_EQ(ZOR_KvlReportFormats::FindByExtension(nullptr), nullptr);
    std::set<const tagKVL_REPORT_FORMAT*> webRows;
    for (const tagKVL_REPORT_FORMAT* f : ZOR_KvlReportFormats::WebOrder()) webRows.insert(f);
    // A null entry in the web order is no row and must not count. The set also folds repeated
    // pointers into one, so the sizes agree only if each row is listed at least once.
    webRows.erase(nullptr);
    EXPECT_EQ(webRows.size(), ZOR_KvlReportFormats::All().size());
}

// A format's row is its report-file action: the action's name, value label and
// description are read from it, the description shows the action's value.
TEST(ReportFormatsTest, EveryRowIsTheActionKindOfItsCode) {
    for (const tagKVL_REPORT_FORMAT& f : ZOR_KvlReportFormats::All()) {
        SCOPED_TRACE(f.name);
        if (f.actionType == KVL_INVALID_TYPE) continue;
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(std::string(f.actionName).rfind("REPORT-", 0), 0u);
        EXPECT_STREQ(ZOR_KvlGetActionTypeName(f.actionType), f.actionName);
        EXPECT_EQ(ZOR_KvlGetActionType(f.actionName), f.actionType);
        EXPECT_STREQ(ZOR_KvlGetActionValueDescription(f.actionType), "Report File or Directory");
        ZOR_KvlAction action;
        action.SetActionType(f.actionType);
        action.SetActionValue("/srv/reports");
        char description[256] = {};
        ASSERT_EQ(action.BuildDescription(description, sizeof description), 1);
        std::string expected = f.actionDescription;
        size_t value = expected.find("%s");
        // The row's text must hold a "%s", because the expected description is built by putting
        // the action's value in place of those two characters.
        ASSERT_NE(value, std::string::npos);
        expected.replace(value, 2, "/srv/reports");
        EXPECT_EQ(description, expected);
    }
    // Every other action code saves no report file.
    for (uint32_t type = 0; type < KVL_ACTION_COUNT; ++type) {
        if (ZOR_KvlReportFormats::FindByActionType(type)) continue;
        EXPECT_STRNE(ZOR_KvlGetActionValueDescription(type), "Report File or Directory") << type;
    }
}
