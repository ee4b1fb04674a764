// The action controller's export to the ODBC database, against a real MariaDB server.
#include <gtest/gtest.h>
#include <string>
#include "harnesses/ActionCtrlHarness.h"
#include "harnesses/ReportCapture.h"
#include "model/ZOR_KvlAction.h"
#include "peers/SqlReportStoreFixture.h"
#include "product/ZOR_KvlTypes.h"
#include "store/ZOR_SqlManager.h"
#include "store/ZOR_SqlReportInfo.h"
#include "waits/WaitUntil.h"

namespace {

// Runs the action controller's database export on made-up jobs and looks at the result through the
// fixture's own store, m_store. SetUp points the harness's user settings at the fixture's
// database, and a test that needs a limit, a disabled interface or a bad password changes those
// settings before its call. Three tests call the export directly and get its result at once; the
// last one goes through the controller's queue, so it has to start the controller first and then
// poll for the row.
class ActionCtrlSqlTest : public SqlReportStoreTest {
protected:
    void SetUp() override {
        SqlReportStoreTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the code would go on with a database that is not there.
        if (HasFatalFailure()) return;
        h.user.SetEnableOdbc(1);
        h.user.SetOdbcDataSource(ConnString().c_str());
        h.user.SetOdbcUser(User().c_str());
        h.user.SetOdbcPassword(Password().c_str());
        action.SetActionType(KVL_ACTION_REPORT_SQL);
    }

    ActionCtrlHarness h;
    ZOR_KvlAction action;
};

TEST_F(ActionCtrlSqlTest, JobReportIsStoredOnce) {
    // Three changes and one failed task, the numbers that the checks below expect back.
    auto job = ActionCtrlHarness::MakeJob(3, 1);
    ZOR_KvlReport* report = job->GetReport();
    ASSERT_TRUE(h.ctrl.DoExecuteActionDatabase(&action, report));
    uint32_t id = ZOR_INVALID_ID;
    // Finds the row by kind, date, time and host name, and fills in the id that the later reads
    // use.
    ASSERT_TRUE(m_store->IsReportExists(ZOR_SQL_REPORT_KORVELL, report->GetDate(), report->GetTime(),
                                        report->GetHostName(), &id));
    EXPECT_TRUE(HasTables(id));
    ZOR_SqlReportInfo info;
    ASSERT_TRUE(m_store->GetReportInfo(id, &info));
    EXPECT_EQ(info.GetTotalFiles(), 3u);  // the three changes; the failed task is no change
    EXPECT_EQ(info.GetReportStatus(), 1u);

    // The same report again: nothing more is stored, and that counts as done.
    EXPECT_TRUE(h.ctrl.DoExecuteActionDatabase(&action, report));
    EXPECT_TRUE(m_store->VerifyReportCount(ZOR_SQL_REPORT_KORVELL, 1));
    // With the line above this pins the number of rows at one: true for 1, false for 2.
    EXPECT_FALSE(m_store->VerifyReportCount(ZOR_SQL_REPORT_KORVELL, 2));

    // The stored report reads back with its changes.
    ZOR_KvlReport loaded;
    ASSERT_TRUE(loaded.Load(m_store.get(), nullptr, id));
    EXPECT_EQ(loaded.GetChangeCount(), 3u);
    EXPECT_EQ(loaded.GetFailedTaskCount(), 1u);
}

TEST_F(ActionCtrlSqlTest, OlderReportsArePrunedToTheLimit) {
    h.user.SetMaxDatabaseReport(1);
    auto first = ActionCtrlHarness::MakeJob(1);
    // Sets the first report apart in time from the second, which is the one that must survive.
    first->GetReport()->SetTime("00:00:01");
    ASSERT_TRUE(h.ctrl.DoExecuteActionDatabase(&action, first->GetReport()));
    auto second = ActionCtrlHarness::MakeJob(2);
    ASSERT_TRUE(h.ctrl.DoExecuteActionDatabase(&action, second->GetReport()));
    EXPECT_TRUE(m_store->VerifyReportCount(ZOR_SQL_REPORT_KORVELL, 1));
    EXPECT_FALSE(m_store->VerifyReportCount(ZOR_SQL_REPORT_KORVELL, 2));
    uint32_t id = ZOR_INVALID_ID;
    // The count alone would not tell which of the two reports was kept.
    EXPECT_TRUE(m_store->IsReportExists(ZOR_SQL_REPORT_KORVELL, second->GetReport()->GetDate(),
                                        second->GetReport()->GetTime(), second->GetReport()->GetHostName(), &id));
}

TEST_F(ActionCtrlSqlTest, DisabledOrUnreachableDatabaseFails) {
    auto job = ActionCtrlHarness::MakeJob(1);
    ReportCapture log;
    h.user.SetEnableOdbc(0);
    EXPECT_FALSE(h.ctrl.DoExecuteActionDatabase(&action, job->GetReport()));
    EXPECT_TRUE(log.Contains("ODBC Interface is disabled."));

    h.user.SetEnableOdbc(1);
    h.user.SetOdbcPassword("wrong password");
    // Drops the texts of the disabled case, so the next check sees this attempt's messages.
    log.Clear();
    EXPECT_FALSE(h.ctrl.DoExecuteActionDatabase(&action, job->GetReport()));
    EXPECT_TRUE(log.Contains("Unable to connect to the specified ODBC data source."));
    // The failure must be logged without giving away the password that was tried.
    for (const std::string& t : log.Texts()) EXPECT_EQ(t.find("wrong password"), std::string::npos) << t;
    // Neither failed call may leave a row behind.
    EXPECT_FALSE(m_store->VerifyReportCount(ZOR_SQL_REPORT_KORVELL, 1));
}

TEST_F(ActionCtrlSqlTest, QueuedJobLandsInTheDatabase) {
    h.AddAction(KVL_ACTION_REPORT_SQL, 1, "");
    ASSERT_TRUE(h.ctrl.StartProcess());
    auto job = ActionCtrlHarness::MakeJob(2);
    ASSERT_TRUE(h.ctrl.ExecuteActions(job.get()));
    // The call above may return before the row is written, so the store is polled instead of
    // checked once.
    EXPECT_TRUE(WaitUntil([&] { return m_store->VerifyReportCount(ZOR_SQL_REPORT_KORVELL, 1) != 0; }, 10000, 20));
}

}  // namespace
