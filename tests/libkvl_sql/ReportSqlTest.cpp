// The report's SQL form against a real MariaDB server.
#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include "data/KvlSampleReport.h"
#include "harnesses/LeveledReportCapture.h"
#include "peers/SqlReportStoreFixture.h"
#include "report/ZOR_KvlReport.h"
#include "report/ZOR_KvlReporter.h"
#include "settings/ZOR_IxoConfig.h"
#include "store/ZOR_SqlReportInfo.h"
#include "waits/WaitUntil.h"

namespace {

// Adds two helpers to the store fixture: one drives a save or load through a reporter, the other
// finds the id a stored report was given. Tests that call Save or Load directly pass the store
// themselves.
class ReportSqlTest : public SqlReportStoreTest {
protected:
    // Uses a fresh reporter per call, so no status carries over from an earlier run. If the export
    // can't start, the status is returned at once; otherwise it polls until the status leaves
    // ZOR_PROCESS_RUNNING. The tests expect 1 for success and 0 for failure.
    uint32_t RunSql(ZOR_KvlReport* report, uint32_t operation, uint32_t reportId = 0, int manage = 0) {
        ZOR_KvlReporter reporter(&m_config, m_user.get());
        reporter.SetManageReports(manage);
        if (!reporter.StartExport(m_store.get(), report, reportId, operation)) return reporter.GetProcessStatus();
        WaitUntil([&] { return reporter.GetProcessStatus() != ZOR_PROCESS_RUNNING; }, 10000, 5);
        return reporter.GetProcessStatus();
    }
    // The id of the only stored report of type 210.
    uint32_t StoredId(ZOR_KvlReport* report) {
        // Preset so that a lookup that finds nothing returns ZOR_INVALID_ID; the prune test relies
        // on that to see that the first report is gone.
        uint32_t id = ZOR_INVALID_ID;
        m_store->IsReportExists(210, report->GetDate(), report->GetTime(), report->GetHostName(), &id);
        return id;
    }

    ZOR_IxoConfig m_config{200};
};

}  // namespace

TEST_F(ReportSqlTest, EmptyReportIsRefused) {
    ZOR_KvlReport empty;
    // Sets results but adds no change, and the report still counts as empty.
    empty.UpdateResults("T", "N");
    LeveledReportCapture capture;
    EXPECT_FALSE(empty.Save(m_store.get(), nullptr));
    EXPECT_TRUE(capture.Has("5:ZOR_KvlReport::Save: unable to save an empty report"));
    EXPECT_FALSE(m_store->VerifyReportCount(210, 1));
    EXPECT_EQ(RunSql(&empty, KVL_SQL_SAVE_REPORT), 0u);
}

TEST_F(ReportSqlTest, SavedReportLoadsBackEqual) {
    ZOR_KvlReport report;
    KvlFillSampleReport(&report);
    // 300 bytes is more than the 255 that the description column holds. The quote and backslashes
    // in the object name would come back altered if they were not escaped properly in the SQL
    // text.
    std::string longText(300, 'd');
    report.AddChange(0, "Long", 2, longText.c_str(), "e", "a", "C:\\dir\\O'Brien's\\file.txt");
    ASSERT_TRUE(report.Save(m_store.get(), nullptr));
    EXPECT_EQ(report.IsSaved(), 1);
    uint32_t id = StoredId(&report);
    ASSERT_NE(id, ZOR_INVALID_ID);
    EXPECT_TRUE(HasTables(id));
    ZOR_SqlReportInfo info;
    ASSERT_TRUE(m_store->GetReportInfo(id, &info));
    EXPECT_EQ(info.GetReportStatus(), 1u);
    EXPECT_EQ(info.GetTotalFiles(), report.GetChangeCount());

    ZOR_KvlReport loaded;
    ASSERT_TRUE(loaded.Load(m_store.get(), nullptr, id));
    EXPECT_EQ(loaded.IsLoaded(), 1);
    ASSERT_EQ(loaded.GetChangeCount(), report.GetChangeCount());
    EXPECT_EQ(std::string(loaded.GetChangeList()->last->Description), longText.substr(0, 255));
    EXPECT_STREQ(loaded.GetChangeList()->last->ObjectName, "C:\\dir\\O'Brien's\\file.txt");
    // Apart from the cut description, everything reads back as written.
    ZOR_KvlReport expected;
    // Built anew because the saved report still holds all 300 bytes. Date and time are taken from
    // it, so two fills at different moments still compare equal.
    KvlFillSampleReport(&expected);
    expected.AddChange(0, "Long", 2, longText.substr(0, 255).c_str(), "e", "a", "C:\\dir\\O'Brien's\\file.txt");
    expected.SetDate(report.GetDate());
    expected.SetTime(report.GetTime());
    KvlExpectSameReport(&expected, &loaded);
}

// A column of 255 bytes keeps the part where a learned and a current value
// differ, so two link targets that differ past byte 255 read apart.
TEST_F(ReportSqlTest, LongValuesKeepWhereTheyDifferInTheDatabase) {
    // Each value is 5 + 295 + 1 = 301 bytes and they differ only in the last one, so a plain cut
    // at 255 would make them look the same.
    const std::string learned = "/opt/" + std::string(295, 'a') + "1", now = "/opt/" + std::string(295, 'a') + "2";
    ZOR_KvlReport report;
    KvlFillSampleReport(&report);
    report.AddChange(1, "Tree", 2, "File Contents Changed", learned.c_str(), now.c_str(), "/srv/current");
    ASSERT_TRUE(report.Save(m_store.get(), nullptr));
    ZOR_KvlReport loaded;
    ASSERT_TRUE(loaded.Load(m_store.get(), nullptr, StoredId(&report)));
    const tagKVL_CHANGE* c = loaded.GetChangeList()->last;
    ASSERT_NE(c, nullptr);
    // The last 32 common bytes and the differing one are kept, 33 in all, so 301 - 33 = 268 are
    // reported as left out.
    EXPECT_EQ(std::string(c->ExpectedValue), "[268 bytes left out]" + std::string(32, 'a') + "1");
    EXPECT_EQ(std::string(c->ActualValue), "[268 bytes left out]" + std::string(32, 'a') + "2");
}

TEST_F(ReportSqlTest, LoadRefusesAnotherReportType) {
    // Stored as type 204, while this report class works with type 210.
    uint32_t id = AddReport(LocalHost(), 1, "", 204);
    LeveledReportCapture capture;
    ZOR_KvlReport report;
    EXPECT_FALSE(report.Load(m_store.get(), nullptr, id));
    EXPECT_TRUE(capture.Has("5:ZOR_KvlReport::Load: invalid report type - 204"));
    EXPECT_EQ(RunSql(&report, KVL_SQL_LOAD_REPORT, id), 0u);
}

TEST_F(ReportSqlTest, ReporterSavesLoadsAndPrunes) {
    // With a limit of one report and manage set to 1, the second save has to push out the first.
    m_user->SetMaxDatabaseReport(1);
    ZOR_KvlReport first, second;
    KvlFillSampleReport(&first);
    // StoredId looks up by date, time and host name, so different times keep the two samples
    // apart.
    first.SetTime("01:00:00");
    KvlFillSampleReport(&second);
    second.SetTime("02:00:00");
    ASSERT_EQ(RunSql(&first, KVL_SQL_SAVE_REPORT, 0, 1), 1u);
    // Fetched before the second save, because the id can't be looked up once the report is pruned.
    uint32_t firstId = StoredId(&first);
    ASSERT_NE(firstId, ZOR_INVALID_ID);
    ASSERT_EQ(RunSql(&second, KVL_SQL_SAVE_REPORT, 0, 1), 1u);
    uint32_t secondId = StoredId(&second);
    ASSERT_NE(secondId, ZOR_INVALID_ID);
    EXPECT_EQ(StoredId(&first), ZOR_INVALID_ID);  // pruned, with its tables
    EXPECT_TRUE(HasNoTables(firstId));

    ZOR_KvlReport loaded;
    ASSERT_EQ(RunSql(&loaded, KVL_SQL_LOAD_REPORT, secondId), 1u);
    KvlExpectSameReport(&second, &loaded);
    // An operation code the reporter doesn't know ends with status 0.
    EXPECT_EQ(RunSql(&loaded, 99), 0u);
}

TEST_F(ReportSqlTest, StoppedSaveLeavesNoReport) {
    ZOR_KvlReport report;
    KvlFillSampleReport(&report);
    ZOR_KvlReporter reporter(&m_config, m_user.get());
    // Set before the save begins, so the outcome doesn't depend on timing.
    reporter.GetStopEvent()->Set();
    EXPECT_FALSE(report.Save(m_store.get(), &reporter));
    EXPECT_EQ(report.IsSaved(), 0);
    EXPECT_FALSE(m_store->VerifyReportCount(210, 1));
    // The names are fixed to id 1, so both checks count on a store whose first report gets that
    // id.
    EXPECT_FALSE(m_store->IsTableExists("rp_1_changes"));
    EXPECT_FALSE(m_store->IsTableExists("rp_1_props"));
}
