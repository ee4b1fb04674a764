// The client's report export into a real MariaDB data source.
#include <gtest/gtest.h>
#include <string>
#include "commands/ZOR_Korvell.h"
#include "data/KvlSampleReport.h"
#include "peers/MariaDbFixture.h"
#include "report/ZOR_KvlReport.h"
#include "store/ZOR_SqlManager.h"

namespace {

// Each test gets a client whose ODBC settings point at the fixture's MariaDB, and a filled sample
// report. The tests save through the client and read back through a store of their own, so the
// client's return value is not the sole evidence.
class ClientDatabaseTest : public MariaDbTest {
protected:
    void SetUp() override {
        MariaDbTest::SetUp();
        // A fatal failure in the base SetUp ends just that function, so without this check the
        // setup would go on with no database behind it.
        if (HasFatalFailure()) return;
        ZOR_KvlConfigUser* user = m_korvell.GetUserConfig();
        user->SetEnableOdbc(1);
        user->SetOdbcDataSource(ConnString().c_str());
        user->SetOdbcUser(User().c_str());
        user->SetOdbcPassword(Password().c_str());
        KvlFillSampleReport(&m_report);
    }

    // How many reports of the client's type the database holds (0, 1 or "more").
    int StoredReports() {
        // Gives -1 when it cannot connect, which no test takes for a count. Two and three stored
        // reports both give 2.
        ZOR_SqlManager store(nullptr, m_korvell.GetUserConfig());
        // Connects with the fixture's login, not the client's configured one, so the count still
        // works after a test has put a wrong password into the settings.
        if (!store.Connect(ConnString().c_str(), User().c_str(), Password().c_str(), nullptr, 0)) return -1;
        if (!store.VerifyReportCount(ZOR_SQL_REPORT_KORVELL, 1)) return 0;
        return store.VerifyReportCount(ZOR_SQL_REPORT_KORVELL, 2) ? 2 : 1;
    }

    ZOR_Korvell m_korvell;
    ZOR_KvlReport m_report;
};

}  // namespace

TEST_F(ClientDatabaseTest, StoresAReportOnce) {
    ASSERT_EQ(m_korvell.SaveReportToDatabase(&m_report), 1);
    EXPECT_EQ(StoredReports(), 1);
    ZOR_SqlManager store(nullptr, m_korvell.GetUserConfig());
    ASSERT_TRUE(store.Connect(ConnString().c_str(), User().c_str(), Password().c_str(), nullptr, 0));
    // Starts as the invalid id, and IsReportExists hands back the id that Load needs below.
    uint32_t id = ZOR_INVALID_ID;
    ASSERT_TRUE(store.IsReportExists(ZOR_SQL_REPORT_KORVELL, m_report.GetDate(), m_report.GetTime(),
                                     m_report.GetHostName(), &id));
    ZOR_KvlReport loaded;
    ASSERT_TRUE(loaded.Load(&store, nullptr, id));
    EXPECT_EQ(loaded.GetChangeCount(), m_report.GetChangeCount());

    // The same date, time and host again: found there, nothing written.
    EXPECT_EQ(m_korvell.SaveReportToDatabase(&m_report), 1);
    EXPECT_EQ(StoredReports(), 1);
}

TEST_F(ClientDatabaseTest, RefusesWhenDisabledOrUnreachable) {
    m_korvell.GetUserConfig()->SetEnableOdbc(0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_korvell.SaveReportToDatabase(&m_report), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ODBC Interface is disabled.\n");

    m_korvell.GetUserConfig()->SetEnableOdbc(1);
    // The data source stays right and just the login fails, so this reaches the connection attempt
    // that the disabled case stops short of.
    m_korvell.GetUserConfig()->SetOdbcPassword("wrong password");
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_korvell.SaveReportToDatabase(&m_report), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to connect to the specified ODBC data source.\n");
    EXPECT_EQ(StoredReports(), 0);
}

TEST_F(ClientDatabaseTest, AnEmptyReportIsNotStored) {
    ZOR_KvlReport empty;
    // The report gets its titles but no changes, and the save is refused with 0.
    empty.UpdateResults("Korvell Report", "Manual System Test");
    EXPECT_EQ(m_korvell.SaveReportToDatabase(&empty), 0);
    EXPECT_EQ(StoredReports(), 0);
}

TEST_F(ClientDatabaseTest, AnotherReportOfTheSameSecondIsARowOfItsOwn) {
    ASSERT_EQ(m_korvell.SaveReportToDatabase(&m_report), 1);
    ZOR_KvlReport other;
    ASSERT_TRUE(other.SetContents(&m_report));
    // Date, time and host equal those of the first report, so the key is what makes this a second
    // row and not the repeat that StoresAReportOnce sees.
    other.SetReportKey("another job's report");
    ASSERT_STREQ(other.GetDate(), m_report.GetDate());
    ASSERT_STREQ(other.GetTime(), m_report.GetTime());
    ASSERT_EQ(m_korvell.SaveReportToDatabase(&other), 1);
    EXPECT_EQ(StoredReports(), 2);
}
