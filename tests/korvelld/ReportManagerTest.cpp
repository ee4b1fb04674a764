/*
 * Exercises the report manager on a temporary folder: saving, loading, caching and deleting
 * reports, and the index file that lists them. A saved report gets an id, a file named after that
 * id and an index entry, and a report that is asked for is loaded from its file into a cache. A
 * restart is played by making a second manager on the same folder, which knows only what the first
 * one left on disk. Tests hold the lock of LockReports around most reads of index entries. The
 * last test covers reports that cannot be written and live in memory only.
 */
#include <gtest/gtest.h>
#include <fstream>
#include <memory>
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "model/ZOR_KvlConfigUser.h"
#include "os/ZOR_Path.h"
#include "report/ZOR_KvlReport.h"
#include "reportstore/ZOR_KvlReportManager.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

class ReportManagerTest : public ::testing::Test {
protected:
    // The product must be built before the user configuration, which takes its address. The folder
    // comes before both, because the constructor body derives the paths from it.
    ReportManagerTest() : product(200), user(&product) {
        product.SetRootDir(dir.Path().c_str());
        user.SetReportsDir(dir.File("reports").c_str());
    }

    // A second call gives a manager with an empty cache that has to read the index from disk. Both
    // managers share the user configuration, so a reports folder changed by one is seen by the
    // next.
    std::unique_ptr<ZOR_KvlReportManager> NewManager() {
        auto manager = std::make_unique<ZOR_KvlReportManager>(&product, &user);
        EXPECT_TRUE(manager->Init());
        return manager;
    }
    // Adds changes with paths of their own, /x0, /x1 and so on. The results are updated after
    // that, so the totals take in the added changes, and the two texts come back as title and
    // label in the index.
    static void Fill(ZOR_KvlReport* report, uint32_t changes, const char* test) {
        for (uint32_t i = 0; i < changes; ++i)
            report->AddChange(0, "Files", 2, "File Contents Changed", "a", "b", ("/x" + std::to_string(i)).c_str());
        report->UpdateResults("Korvell Report", test);
    }
    // Gives the id of the stored report, or ZOR_INVALID_ID when the save set none. The report
    // itself ends with this call, so later reads depend on what the manager kept.
    uint32_t Store(ZOR_KvlReportManager* manager, uint32_t changes, uint32_t jobId = 0) {
        ZOR_KvlReport report;
        Fill(&report, changes, "Manual System Test");
        uint32_t id = ZOR_INVALID_ID;
        EXPECT_TRUE(manager->SaveReport(&report, jobId, &id));
        return id;
    }
    // The id is padded to six digits, so 7 gives report_000007.qzr. This has to match the
    // manager's own naming.
    std::string ReportFile(uint32_t id) {
        char name[32];
        snprintf(name, sizeof name, "report_%.6u.qzr", id);
        return dir.File("reports/") + name;
    }

    // Stands first, so that it catches log lines from the making of the other members and is the
    // last to go.
    ReportCapture log;
    ScopedTempDir dir;
    ZOR_IxoConfig product;
    ZOR_KvlConfigUser user;
};

TEST_F(ReportManagerTest, FirstReportGetsIdZeroAndTheIndexIsWritten) {
    auto manager = NewManager();
    EXPECT_EQ(Store(manager.get(), 2, 7), 0u);
    EXPECT_TRUE(ZOR_IsFileExists(ReportFile(0).c_str()));
    EXPECT_TRUE(ZOR_IsFileExists(dir.File("reports/report_index.qzv").c_str()));

    // The entry survives a restart with every field.
    manager->ClearCache();
    auto again = NewManager();
    // Held until the end of the test, because info points into the index that the lock guards.
    auto lock = again->LockReports();
    ZOR_KvlReportInfo* info = again->GetReportIndex()->GetInfo(0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->JobId, 7u);
    EXPECT_EQ(info->ReportStatus, 1u);
    EXPECT_EQ(info->TotalChanges, 2u);
    EXPECT_EQ(info->FileName, ReportFile(0));
    EXPECT_EQ(info->ReportTitle, "Korvell Report");
    EXPECT_EQ(info->Label, "Manual System Test");
    EXPECT_FALSE(info->Date.empty());
    // The next id comes from the loaded index: after report 0 it is 1.
    EXPECT_EQ(again->GetReportIndex()->GetNextReportId(), 1u);
}

TEST_F(ReportManagerTest, AReportInAFolderWithALongPathLoadsAfterARestart) {
    // Adds folders of 41 characters, slash included, until the path has at least 300. The single
    // names stay short enough for the file system, and only the whole path is long.
    std::string deep = dir.File("reports");
    while (deep.size() < 300) deep += "/" + std::string(40, 'r');
    user.SetReportsDir(deep.c_str());
    auto manager = NewManager();
    uint32_t id = Store(manager.get(), 3);
    manager->ClearCache();

    auto again = NewManager();
    {
        auto lock = again->LockReports();
        ZOR_KvlReportInfo* info = again->GetReportIndex()->GetInfo(id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->FileName, deep + "/report_000000.qzr");  // kept whole
    }
    ZOR_KvlReport* loaded = nullptr;
    ASSERT_TRUE(again->GetReport(id, &loaded));
    EXPECT_EQ(loaded->GetChangeCount(), 3u);
}

TEST_F(ReportManagerTest, AReportLoadsByTheFileOfItsIdWhateverNameTheIndexHolds) {
    auto manager = NewManager();
    uint32_t id = Store(manager.get(), 2);
    {
        auto lock = manager->LockReports();
        // No file has this name. The wrong entry is saved, so the new manager reads it and can
        // load the report only by building the name from the id.
        manager->GetReportIndex()->GetInfo(id)->FileName = dir.File("elsewhere.qzr");
        EXPECT_TRUE(manager->GetReportIndex()->Save());
    }
    manager->ClearCache();
    auto again = NewManager();
    ZOR_KvlReport* loaded = nullptr;
    ASSERT_TRUE(again->GetReport(id, &loaded));
    EXPECT_EQ(loaded->GetChangeCount(), 2u);
}

TEST_F(ReportManagerTest, TheThirtyFirstReportPushesOutTheOldest) {
    auto manager = NewManager();
    // Fills the index to its limit with the ids 0 to 29.
    for (int i = 0; i < 30; ++i) Store(manager.get(), 1);
    ZOR_KvlReport* cached = nullptr;
    // Loads the oldest report into the cache, so that its removal there can be checked too.
    ASSERT_TRUE(manager->GetReport(0, &cached));
    EXPECT_EQ(manager->GetCacheCount(), 1u);

    // The new report gets id 30 and report 0 goes. The index stays at 30 entries and now starts
    // with id 1.
    EXPECT_EQ(Store(manager.get(), 1), 30u);
    EXPECT_EQ(manager->GetReportIndex()->Count(), 30u);
    EXPECT_EQ(manager->GetReportIndex()->head->item->ReportId, 1u);
    EXPECT_FALSE(ZOR_IsFileExists(ReportFile(0).c_str()));
    // The cached copy went with its report, so the pointer got above must not be read again.
    EXPECT_EQ(manager->GetCacheCount(), 0u);
    EXPECT_FALSE(manager->GetReport(0, &cached));
    EXPECT_TRUE(log.Contains("ZOR_KvlReportManager::GetReport: Invalid report ID - 0"));

    auto again = NewManager();
    EXPECT_EQ(again->GetReportIndex()->Count(), 30u);
}

TEST_F(ReportManagerTest, LoadedIndexContinuesAfterTheHighestId) {
    // No manager has run yet, so the folder for the handmade index has to be created here.
    ASSERT_TRUE(ZOR_CreateDirectoryTree(dir.File("reports"), 0700));
    ZOR_ConfigObj index("KvlReportIndex");
    // The ids are out of order on purpose. The next one must be the highest plus one, 10, and
    // neither the last plus one, 5, nor the count, 3.
    for (uint32_t id : {3u, 9u, 4u}) {
        ZOR_KvlReportInfo info;
        info.ReportId = id;
        info.Serialize(index.AddConfigObj(std::to_string(id).c_str()));
    }
    ASSERT_TRUE(index.Save(dir.File("reports/report_index.qzv").c_str(), ZOR_GetDck()));
    auto manager = NewManager();
    EXPECT_EQ(manager->GetReportIndex()->Count(), 3u);
    EXPECT_EQ(Store(manager.get(), 1), 10u);
}

// One damaged index must not stop the reports: it is kept beside any file
// kept before, and the index is made again from the report files.
TEST_F(ReportManagerTest, UnreadableIndexIsKeptAndMadeAgainFromTheReportFiles) {
    {
        // Leaves reports 0, 1 and 2 with 1, 2 and 3 changes. The block ends this manager before
        // its files are damaged.
        auto manager = NewManager();
        for (uint32_t changes : {1u, 2u, 3u}) Store(manager.get(), changes);
    }
    std::string index = dir.File("reports/report_index.qzv");
    // With .bak already taken, the damaged index has to go to .bak.1. The nameless stream is
    // closed at the end of the line, so the text is on disk before the manager starts.
    std::ofstream(index + ".bak") << "kept before";
    std::ofstream(index, std::ios::trunc) << "not an index";
    // Named like a report but not readable as one. It must neither join the rebuilt index nor push
    // the next id to 8.
    std::ofstream(dir.File("reports/report_000007.qzr")) << "no report either";

    auto manager = NewManager();
    ASSERT_EQ(manager->GetReportIndex()->Count(), 3u);
    // Id 2 was stored third, with 3 changes, so the totals were read back from the report files.
    EXPECT_EQ(manager->GetReportIndex()->GetInfo(2)->TotalChanges, 3u);
    ZOR_KvlReport* report = nullptr;
    ASSERT_TRUE(manager->GetReport(1, &report));
    EXPECT_EQ(report->GetChangeCount(), 2u);
    // The next id follows the highest readable report, 2, and passes over the damaged file named
    // for 7.
    EXPECT_EQ(Store(manager.get(), 1), 3u);
    EXPECT_EQ(ReadFile(index + ".bak"), "kept before");
    EXPECT_EQ(ReadFile(index + ".bak.1"), "not an index");
    EXPECT_TRUE(log.Contains("unreadable report index kept as " + index + ".bak.1"));
    EXPECT_TRUE(log.Contains("report index made again from 3 report files of " + dir.File("reports")));

    // The index made again is saved: the next start reads it.
    auto again = NewManager();
    EXPECT_EQ(again->GetReportIndex()->Count(), 4u);
}

TEST_F(ReportManagerTest, UnusableReportsFolderFallsBackToTheRootFolder) {
    // A plain file where a folder is needed makes creating plain/reports fail, for root as well.
    std::ofstream(dir.File("plain")) << "x";
    user.SetReportsDir(dir.File("plain/reports").c_str());
    auto manager = NewManager();
    // The fallback is also written to the user configuration, so later readers of the setting get
    // the folder really in use.
    EXPECT_EQ(std::string(user.GetReportsDir()), dir.File("reports"));
    EXPECT_TRUE(ZOR_IsPathExists(dir.File("reports").c_str()));

    // Now the root itself is the plain file, so the default folder fails like the chosen one and
    // Init has nowhere left to go.
    product.SetRootDir(dir.File("plain").c_str());
    user.SetReportsDir(dir.File("plain/other").c_str());
    // Made directly, because NewManager expects Init to succeed.
    ZOR_KvlReportManager failing(&product, &user);
    EXPECT_FALSE(failing.Init());
    EXPECT_TRUE(log.Contains("Cannot create default reports directory - " + dir.File("plain/reports")));
}

TEST_F(ReportManagerTest, GetReportLoadsOnceAndDeleteRemovesEverything) {
    auto manager = NewManager();
    uint32_t id = Store(manager.get(), 3);
    ZOR_KvlReport* first = nullptr;
    ZOR_KvlReport* second = nullptr;
    ASSERT_TRUE(manager->GetReport(id, &first));
    EXPECT_EQ(first->GetChangeCount(), 3u);
    // With the file gone, only the cache can answer. The equal pointers show that the report was
    // not loaded twice.
    ASSERT_EQ(unlink(ReportFile(id).c_str()), 0);  // the cached copy is served
    ASSERT_TRUE(manager->GetReport(id, &second));
    EXPECT_EQ(first, second);

    uint32_t other = Store(manager.get(), 1);
    // The file was already removed above, and the delete still succeeds and takes the entry and
    // the cached copy away.
    EXPECT_TRUE(manager->DeleteReport(id, 1));
    EXPECT_FALSE(manager->GetReport(id, &first));
    EXPECT_TRUE(manager->DeleteReport(id, 1));  // already gone: not an error
    auto again = NewManager();
    EXPECT_EQ(again->GetReportIndex()->Count(), 1u);
    ASSERT_TRUE(again->GetReport(other, &first));

    // A file that vanished behind the index fails to load and keeps its entry.
    ASSERT_EQ(unlink(ReportFile(other).c_str()), 0);
    again->ClearCache();
    // A new manager has nothing cached, so it must go to the missing file.
    auto third = NewManager();
    EXPECT_FALSE(third->GetReport(other, &first));
    EXPECT_TRUE(log.Contains("ZOR_KvlReportManager::GetReport: Cannot load report file - " + ReportFile(other)));
    EXPECT_NE(third->GetReportIndex()->GetInfo(other), nullptr);
}

TEST_F(ReportManagerTest, DeleteAllReportsStartsTheIdsAgain) {
    auto manager = NewManager();
    for (int i = 0; i < 3; ++i) Store(manager.get(), 1);
    ZOR_KvlReport* report = nullptr;
    ASSERT_TRUE(manager->GetReport(1, &report));
    EXPECT_TRUE(manager->DeleteAllReports());
    for (uint32_t id = 0; id < 3; ++id) EXPECT_FALSE(ZOR_IsFileExists(ReportFile(id).c_str()));
    EXPECT_EQ(manager->GetCacheCount(), 0u);
    // With the index empty the count starts over, so the id is 0 and not 3.
    EXPECT_EQ(Store(manager.get(), 1), 0u);
    auto again = NewManager();
    EXPECT_EQ(again->GetReportIndex()->Count(), 1u);
}

}  // namespace

// A report never takes the file of another: an id whose file is there (a
// file or a folder the index does not list) is passed over.
TEST_F(ReportManagerTest, AReportFileThatIsThereIsPassedOverForTheNextFreeId) {
    auto manager = NewManager();
    EXPECT_EQ(Store(manager.get(), 1), 0u);
    // Id 1 is blocked by a file and id 2 by a folder, so the next report gets 3 and both stay as
    // they are.
    std::ofstream(ReportFile(1)) << "not listed";
    ASSERT_TRUE(ZOR_CreateDirectoryTree(ReportFile(2), 0700));
    EXPECT_EQ(Store(manager.get(), 2), 3u);
    EXPECT_EQ(ReadFile(ReportFile(1)), "not listed");
    EXPECT_TRUE(ZOR_IsPathExists(ReportFile(2).c_str()));
    EXPECT_TRUE(log.Contains("2 report ids passed over: their report files are there"));
}

// A report whose file cannot be written is logged with the reason and kept in
// memory for its job: listed and readable, never written to the index file.
TEST(ReportManagerKeepTest, AnUnsavedReportIsKeptUntilItsJobGoes) {
    ReportCapture log;
    ScopedTempDir dir;
    ZOR_IxoConfig product(200);
    product.SetRootDir(dir.Path().c_str());
    ZOR_KvlConfigUser user(&product);
    user.SetReportsDir(dir.File("reports").c_str());
    ZOR_KvlReportManager manager(&product, &user);
    ASSERT_TRUE(manager.Init());
    // Makes a report with one change. The callers pass get() of the temporary, which lives only to
    // the end of the SaveReport statement, so the manager cannot rely on the caller's object
    // afterwards.
    auto report = [](const char* test) {
        auto r = std::make_unique<ZOR_KvlReport>();
        r->AddChange(0, "Files", 1, "Unexpected File Detected", nullptr, nullptr, "/x/new");
        r->UpdateResults("Korvell Report", test);
        return r;
    };
    uint32_t id = ZOR_INVALID_ID;
    ASSERT_TRUE(manager.SaveReport(report("First").get(), 10, &id));
    // A file in the place of the reports folder: the report cannot be written.
    const std::string reports = dir.File("reports");
    // The folder is moved away and not deleted, so report 0 and the index can be put back later.
    ASSERT_EQ(rename(reports.c_str(), (reports + ".away").c_str()), 0);
    std::ofstream(reports) << "no folder";
    uint32_t kept = ZOR_INVALID_ID;
    // The save reports failure but still hands out an id, 1, under which the kept report can be
    // read.
    EXPECT_FALSE(manager.SaveReport(report("Second").get(), 11, &kept));
    EXPECT_EQ(kept, 1u);
    EXPECT_TRUE(log.Contains("Cannot save the report of job 11 - " + dir.File("reports/report_000001.qzr") +
                             " (cannot create the file: Not a directory): it is kept in memory while the job "
                             "lasts"));
    ASSERT_EQ(unlink(reports.c_str()), 0);
    ASSERT_EQ(rename((reports + ".away").c_str(), reports.c_str()), 0);
    ASSERT_TRUE(manager.SaveReport(report("Third").get(), 12, &id));
    // Id 1 stays taken by the report in memory, although no file has that number.
    EXPECT_EQ(id, 2u);
    {
        auto lock = manager.LockReports();
        // Two saved reports and the kept one. The added "(not saved)" in the label is what tells
        // it apart in the list.
        ASSERT_EQ(manager.GetReportIndex()->Count(), 3u);
        ZOR_KvlReportInfo* info = manager.GetReportIndex()->GetInfo(1);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->Label, "Second (not saved)");
        ZOR_KvlReport* shown = nullptr;
        ASSERT_TRUE(manager.GetReport(1, &shown));
        // The report given to SaveReport is long gone, so this name comes from what the manager
        // itself kept.
        EXPECT_STREQ(shown->GetChangeList()->first->ObjectName, "/x/new");
    }
    // The index file lists the saved reports only.
    ZOR_KvlReportManager reloaded(&product, &user);
    ASSERT_TRUE(reloaded.Init());
    {
        auto lock = reloaded.LockReports();
        // Report 2 was saved after the failure, and the index written with it must still leave out
        // report 1.
        EXPECT_EQ(reloaded.GetReportIndex()->Count(), 2u);
        EXPECT_FALSE(reloaded.GetReportIndex()->GetInfo(1));
    }
    // Its job is gone: so is the report.
    EXPECT_TRUE(manager.ForgetJob(11));
    auto lock = manager.LockReports();
    EXPECT_EQ(manager.GetReportIndex()->Count(), 2u);
    ZOR_KvlReport* gone = nullptr;
    EXPECT_FALSE(manager.GetReport(1, &gone));
}
