/*
 * Tests ZOR_SqlManager on a real database: the reports table that connecting sets up, one row per
 * report in it, and further tables per report named after its id. A report is created in the
 * loading state, may get its state and data tables, and becomes ready when it is closed. Other
 * tests remove reports by deletion, by cleanup of unfinished ones and by the limit on stored
 * reports. Many of them check both the row and the tables, since the two can be removed
 * separately.
 */
#include <gtest/gtest.h>
#include <string>
#include "harnesses/ReportCapture.h"
#include "peers/SqlReportStoreFixture.h"
#include "sql/ZOR_SqlStatementScope.h"
#include "store/ZOR_SqlReportInfo.h"

namespace {

// Mixes both quote kinds, backslashes, an already escaped quote, non-ASCII text and a tail that
// would drop the reports table if the text were ever run as SQL.
const std::string kTricky = "O'Brien \"q\" C:\\dir\\f'x.txt \\' ünï 日本 '); DROP TABLE reports; --";

using SqlManagerTest = SqlReportStoreTest;

TEST_F(SqlManagerTest, ConnectCreatesReportsOnceAndKeepsItsRows) {
    ASSERT_TRUE(m_store->IsTableExists("reports"));
    uint32_t id = AddReport(LocalHost(), 1);
    // A second manager connects to the same database while the first is still open. It must find
    // the existing reports table and leave its rows in place.
    ZOR_SqlManager again(nullptr, m_user.get());
    char err[1024] = {0};
    ASSERT_TRUE(again.Connect(ConnString().c_str(), User().c_str(), Password().c_str(), err, sizeof(err))) << err;
    ZOR_SqlReportInfo info;
    EXPECT_TRUE(again.GetReportInfo(id, &info));
    EXPECT_STREQ(again.GetAutoNumberClause(), "AUTO_INCREMENT");
}

TEST_F(SqlManagerTest, FailedProbeFailsTheConnectAndDropsNothing) {
    uint32_t id = AddReport(LocalHost(), 1);
    // This user may create and drop tables but not read them: the probe fails.
    MariaDbServer& server = MariaDbServer::Instance();
    ZOR_SqlManager limited(nullptr, m_user.get());
    char err[1024] = {0};
    ReportCapture capture;
    // A probe that fails is not the same as a missing table. Taking it for one would lead to
    // creating the table anew, so the connect has to stop here.
    EXPECT_FALSE(limited.Connect(ConnString().c_str(), server.Value("LIMITED_USER").c_str(),
                                 server.Value("LIMITED_PASSWORD").c_str(), err, sizeof(err)));
    EXPECT_TRUE(capture.Contains("Cannot read the SQL table - reports"));
    ZOR_SqlReportInfo info;
    // Checked through the first connection, since the limited user cannot read the table.
    EXPECT_TRUE(m_store->GetReportInfo(id, &info));
}

TEST_F(SqlManagerTest, ReportRowKeepsEveryTextExactly) {
    uint32_t id = ZOR_INVALID_ID;
    // Each text gets its own first letter, so two swapped columns would be noticed. The space
    // value needs more than 32 bits, which shows any narrowing.
    ASSERT_TRUE(m_store->CreateReport(ZOR_SQL_REPORT_KORVELL, "2024/03/05", "14:03:07", ("h" + kTricky).c_str(),
                                      ("u" + kTricky).c_str(), ("t" + kTricky).c_str(), ("l" + kTricky).c_str(), 42,
                                      0x1234567890ULL, ("d" + kTricky).c_str(), ("s" + kTricky).c_str(), &id));
    ASSERT_NE(id, ZOR_INVALID_ID);
    ZOR_SqlReportInfo info;
    ASSERT_TRUE(m_store->GetReportInfo(id, &info));
    EXPECT_EQ(info.GetReportId(), id);
    EXPECT_EQ(info.GetReportType(), ZOR_SQL_REPORT_KORVELL);
    // A new report stays in the loading state until CloseReport marks it ready, so an interrupted
    // one can be told from a finished one.
    EXPECT_EQ(info.GetReportStatus(), ZOR_SQL_REPORT_STATUS_LOADING);
    EXPECT_EQ(info.GetHostName(), "h" + kTricky);
    EXPECT_EQ(info.GetUserName(), "u" + kTricky);
    EXPECT_EQ(info.GetReportTitle(), "t" + kTricky);
    EXPECT_EQ(info.GetLabel(), "l" + kTricky);
    EXPECT_EQ(info.GetInputDescription(), "d" + kTricky);
    EXPECT_EQ(info.GetInputSignature(), "s" + kTricky);
    EXPECT_EQ(info.GetTotalFiles(), 42u);
    EXPECT_EQ(info.GetTotalSpace(), 0x1234567890ULL);
    EXPECT_EQ(info.GetDate()->year, 2024);
    EXPECT_EQ(info.GetDate()->month, 3);
    EXPECT_EQ(info.GetDate()->day, 5);
    EXPECT_EQ(info.GetTime()->hour, 14);
    EXPECT_EQ(info.GetTime()->minute, 3);
    EXPECT_EQ(info.GetTime()->second, 7);

    ASSERT_TRUE(m_store->CloseReport(id));
    ASSERT_TRUE(m_store->GetReportInfo(id, &info));
    EXPECT_EQ(info.GetReportStatus(), ZOR_SQL_REPORT_STATUS_READY);
    EXPECT_TRUE(m_store->IsTableExists("reports"));
}

TEST_F(SqlManagerTest, SecondReportOfTheSameMomentAndHostIsRefused) {
    uint32_t first = AddReport("HOSTA", 1);
    uint32_t found = ZOR_INVALID_ID;
    // Type, date, time and host together identify a report. Changing only the host, as in the next
    // lookup, finds nothing.
    EXPECT_TRUE(m_store->IsReportExists(ZOR_SQL_REPORT_KORVELL, "2024/03/05", "10:00:01", "HOSTA", &found));
    EXPECT_EQ(found, first);
    EXPECT_FALSE(m_store->IsReportExists(ZOR_SQL_REPORT_KORVELL, "2024/03/05", "10:00:01", "HOSTB", &found));

    ReportCapture capture;
    // Starts at 7 to show that a refused creation overwrites the id with ZOR_INVALID_ID and does
    // not leave an old value that looks usable.
    uint32_t id = 7;
    EXPECT_FALSE(m_store->CreateReport(ZOR_SQL_REPORT_KORVELL, "2024/03/05", "10:00:01", "HOSTA", "u", "t", "l", 0, 0,
                                       "", "", &id));
    EXPECT_EQ(id, ZOR_INVALID_ID);
    EXPECT_TRUE(capture.Contains("Cannot add SQL report, the report is already in the database."));
    // True for 1 and false for 2 shows that the refused call added no row.
    EXPECT_TRUE(m_store->VerifyReportCount(ZOR_SQL_REPORT_KORVELL, 1));
    EXPECT_FALSE(m_store->VerifyReportCount(ZOR_SQL_REPORT_KORVELL, 2));
}

TEST_F(SqlManagerTest, ReportStateRoundTripsAsStrings) {
    ZOR_ConfigObj state("State");
    state.AddField("FileType", uint32_t(210));
    state.AddField("Version", "1.0");
    state.AddField("ReportTitle", kTricky.c_str());
    state.AddField("InputDescription", "C:\\data/sub");
    state.AddField("Empty", "");
    // No report with id 77 is created first: the state can be stored without a row in reports.
    ASSERT_TRUE(m_store->SaveReportState(&state, 77));

    ZOR_ConfigObj back("State");
    // Loading replaces the content of the target object, so this field must be gone afterwards and
    // the count must be 5, not 6.
    back.AddField("Stale", "x");
    ASSERT_TRUE(m_store->LoadReportState(&back, 77));
    EXPECT_EQ(back.GetFieldCount(), 5u);
    EXPECT_FALSE(back.IsFieldExists("Stale"));
    std::string value;
    ASSERT_TRUE(back.GetField("FileType", &value));
    // The number comes back as text, so callers that need a number must convert it.
    EXPECT_EQ(value, "210");
    ASSERT_TRUE(back.GetField("ReportTitle", &value));
    EXPECT_EQ(value, kTricky);
    ASSERT_TRUE(back.GetField("InputDescription", &value));
    EXPECT_EQ(value, "C:\\data/sub");
    ASSERT_TRUE(back.GetField("Empty", &value));
    EXPECT_EQ(value, "");
    // The order of the fields is kept along with their values.
    EXPECT_STREQ(back.GetFieldList()->GetNameByPos(0), "FileType");
    EXPECT_STREQ(back.GetFieldList()->GetNameByPos(4), "Empty");
}

TEST_F(SqlManagerTest, ChildObjectsInTheStateAreRefused) {
    ZOR_ConfigObj state("State");
    state.AddConfigObj("Child");
    ReportCapture capture;
    // The state is stored as flat name and value pairs, so a nested object fails the save and is
    // not dropped silently.
    EXPECT_FALSE(m_store->SaveReportState(&state, 5));
    EXPECT_TRUE(capture.Contains("Cannot store a child object - Child"));
}

TEST_F(SqlManagerTest, DeleteReportRemovesRowAndTables) {
    uint32_t keep = AddReport(LocalHost(), 1);
    uint32_t gone = AddReport(LocalHost(), 2);
    ASSERT_TRUE(HasTables(gone));
    EXPECT_TRUE(m_store->DeleteReport(gone));
    ZOR_SqlReportInfo info;
    ReportCapture capture;
    EXPECT_FALSE(m_store->GetReportInfo(gone, &info));
    EXPECT_TRUE(capture.Contains("Cannot get report data"));
    EXPECT_TRUE(HasNoTables(gone));
    EXPECT_TRUE(HasTables(keep));
    // The row is already gone, so a second delete fails and does not count as done.
    EXPECT_FALSE(m_store->DeleteReport(gone));
}

TEST_F(SqlManagerTest, DeleteOfAnUnknownTypeDropsNoTable) {
    uint32_t id = AddReport("H", 1, "", 555);
    ReportCapture capture;
    // The tables belonging to a report depend on its type. For an unknown type the row is removed
    // and the call succeeds, but the tables stay and a message is reported.
    EXPECT_TRUE(m_store->DeleteReport(id));
    EXPECT_TRUE(capture.Contains("ZOR_SqlManager::DeleteReport: Unsupported report type - 555"));
    EXPECT_TRUE(HasTables(id));
    ZOR_SqlReportInfo info;
    EXPECT_FALSE(m_store->GetReportInfo(id, &info));
}

TEST_F(SqlManagerTest, CleanupRemovesAHalfWrittenReport) {
    uint32_t id = ZOR_INVALID_ID;
    // The report is not closed and gets only some of its tables, so cleanup must cope with the
    // ones that do not exist.
    ASSERT_TRUE(
        m_store->CreateReport(ZOR_SQL_REPORT_KORVELL, "2024/03/05", "10:00:00", "H", "u", "t", "l", 0, 0, "", "", &id));
    ZOR_ConfigObj state("State");
    ASSERT_TRUE(m_store->SaveReportState(&state, id));
    ASSERT_TRUE(m_store->CreateTable(ZOR_SqlManager::GetReportTableName(id, "_dirs").c_str(), "SizeDirs"));
    EXPECT_TRUE(m_store->CleanupReport(id));
    EXPECT_FALSE(m_store->IsTableExists(ZOR_SqlManager::GetReportTableName(id, "_props").c_str()));
    EXPECT_FALSE(m_store->IsTableExists(ZOR_SqlManager::GetReportTableName(id, "_dirs").c_str()));
    // ZOR_INVALID_ID as the type counts reports of all types, so this shows that the row is gone
    // too.
    EXPECT_FALSE(m_store->VerifyReportCount(ZOR_INVALID_ID, 1));
}

TEST_F(SqlManagerTest, ManageReportsKeepsTheNewestOfThisHostTypeAndSignature) {
    const std::string host = LocalHost();
    uint32_t mine[5];
    for (int i = 0; i < 5; ++i) mine[i] = AddReport(host, 10 + i, "SIG");
    // The four reports that differ in host, signature or type have lower time numbers than the
    // five above. If the selection ignored one of these properties, they would count as the oldest
    // and be removed first.
    uint32_t otherHost = AddReport("elsewhere-" + host + "x", 1, "SIG");
    uint32_t otherSig = AddReport(host, 2, "OTHER");
    uint32_t otherType = AddReport(host, 3, "SIG", ZOR_SQL_REPORT_FILE_SEARCH);
    uint32_t foreign = AddReport("FOREIGN", 4, "SIG");

    // ZOR_INVALID_ID as the limit means no limit, so the first call keeps all nine reports.
    ASSERT_EQ(m_user->GetMaxDatabaseReport(), ZOR_INVALID_ID);
    EXPECT_TRUE(m_store->ManageReports(ZOR_SQL_REPORT_KORVELL, "SIG"));
    EXPECT_TRUE(m_store->VerifyReportCount(ZOR_INVALID_ID, 9));

    // With a limit of 3, five reports match and the two oldest go, mine[0] and mine[1]. That
    // leaves 9 - 2 = 7 rows in total.
    m_user->SetMaxDatabaseReport(3);
    EXPECT_TRUE(m_store->ManageReports(ZOR_SQL_REPORT_KORVELL, "SIG"));
    ZOR_SqlReportInfo info;
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(m_store->GetReportInfo(mine[i], &info)) << i;
        EXPECT_TRUE(HasNoTables(mine[i])) << i;
    }
    for (int i = 2; i < 5; ++i) {
        EXPECT_TRUE(m_store->GetReportInfo(mine[i], &info)) << i;
        EXPECT_TRUE(HasTables(mine[i])) << i;
    }
    // A host whose name merely contains this one is another host.
    for (uint32_t id : {otherHost, otherSig, otherType, foreign}) EXPECT_TRUE(m_store->GetReportInfo(id, &info)) << id;
    EXPECT_TRUE(m_store->VerifyReportCount(ZOR_INVALID_ID, 7));
    EXPECT_FALSE(m_store->VerifyReportCount(ZOR_INVALID_ID, 8));
}

TEST_F(SqlManagerTest, SchemasAndTableNamesAreChecked) {
    ReportCapture capture;
    EXPECT_FALSE(m_store->CreateTable("rp_1_x", "NoSuchSchema"));
    EXPECT_TRUE(capture.Contains("Invalid table schema name - NoSuchSchema"));
    // Asking for a schema is a probe: found or not, it says nothing.
    capture.Clear();
    EXPECT_STREQ(m_store->GetTableSchema("NoSuchSchema"), "");
    EXPECT_STRNE(m_store->GetTableSchema("Properties"), "");
    EXPECT_TRUE(capture.Texts().empty());
    // The schema name is valid here, so it is the table name that gets refused.
    EXPECT_FALSE(m_store->CreateTable("x; DROP TABLE reports", "Properties"));
    EXPECT_TRUE(m_store->IsTableExists("reports"));

    EXPECT_FALSE(m_store->AddTableSchema("Properties", "id INT"));
    EXPECT_TRUE(capture.Contains("Duplicate SQL table schema - Properties"));
    // The refused duplicate must not have replaced the first definition: "id INT" has no
    // AUTO_INCREMENT in it.
    EXPECT_NE(std::string(m_store->GetTableSchema("Properties")).find("AUTO_INCREMENT"), std::string::npos);
    // The schema text is a format string. The auto-number clause is passed in as an argument and
    // so follows the connected server.
    ASSERT_TRUE(m_store->AddTableSchema("MyChanges", "id INT NOT NULL %s PRIMARY KEY, v VARCHAR(16)",
                                        m_store->GetAutoNumberClause()));
    EXPECT_TRUE(m_store->CreateTable("rp_9_changes", "MyChanges"));
    EXPECT_TRUE(m_store->IsTableExists("rp_9_changes"));
    // DeleteTable formats its name as well: 9 gives rp_9_changes.
    EXPECT_TRUE(m_store->DeleteTable("rp_%u_changes", 9u));
    EXPECT_FALSE(m_store->IsTableExists("rp_9_changes"));
}

TEST_F(SqlManagerTest, OverlongStatementsAreRefused) {
    ReportCapture capture;
    std::string column(9000, 'a');
    // A statement that is too long is refused as a whole, because a cut one could mean something
    // else. The short query afterwards shows that the connection still works.
    EXPECT_FALSE(m_store->ExecuteQuery("SELECT '%s';", column.c_str()));
    EXPECT_TRUE(capture.Contains("Cannot execute SQL statement"));
    EXPECT_TRUE(m_store->ExecuteQuery("SELECT %d;", 1));
    // The length limit applies to the formatted table name too, even though its characters are all
    // allowed.
    EXPECT_FALSE(m_store->DeleteTable("%s", std::string(300, 'a').c_str()));
}

TEST_F(SqlManagerTest, ResetStateClearsStatementsAndCounters) {
    // The counter returns its value before advancing, so the first id is 0.
    EXPECT_EQ(m_store->GetNextDirId(), 0u);
    EXPECT_EQ(m_store->GetNextDirId(), 1u);
    uint32_t id = 0;
    ASSERT_TRUE(m_store->CreateSqlStatement(&id));
    m_store->SetCurrentStatementId(id);
    // A reset drops the open statements, restarts the directory counter and clears the current
    // statement id, which would otherwise point to a statement that no longer exists.
    EXPECT_TRUE(m_store->ResetState());
    EXPECT_FALSE(m_store->IsStatementExists(id));
    EXPECT_EQ(m_store->GetNextDirId(), 0u);
    EXPECT_EQ(m_store->GetCurrentStatementId(), ZOR_INVALID_ID);
}

}  // namespace
