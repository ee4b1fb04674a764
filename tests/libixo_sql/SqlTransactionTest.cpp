// Transactions of the report store and the normal form of its input paths.
#include <gtest/gtest.h>
#include <string>
#include "harnesses/ReportCapture.h"
#include "peers/SqlReportStoreFixture.h"
#include "sql/ZOR_SqlStatementScope.h"
#include "sql/ZOR_SqlTransactionScope.h"

namespace {

// Adds a small table to the report store's fixture, so that commits and rollbacks can be counted
// by row.
class SqlTransactionTest : public SqlReportStoreTest {
protected:
    void SetUp() override {
        SqlReportStoreTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // tested here before m_store is used.
        if (HasFatalFailure()) return;
        // InnoDB is named because a table engine without transactions, such as MyISAM, would keep
        // rows after a rollback.
        ASSERT_TRUE(m_store->ExecuteQuery("CREATE TABLE t (id INT NOT NULL PRIMARY KEY) ENGINE=InnoDB;"));
    }

    void Insert(ZOR_SqlManager* store, uint32_t id) {
        ASSERT_TRUE(store->ExecuteQuery("INSERT INTO t (id) VALUES (%u);", id));
    }

    // Rows of t as another connection sees them (committed rows only).
    uint32_t CommittedRows() {
        // A second connection is needed, since the first one would see its own uncommitted rows.
        ZOR_SqlManager other(nullptr, m_user.get());
        char err[1024] = {0};
        // 999 marks a failure and cannot pass for a real count, as these tests insert four rows at
        // most.
        if (!other.Connect(ConnString().c_str(), User().c_str(), Password().c_str(), err, sizeof(err))) return 999;
        ZOR_SqlStatementScope stmt(&other);
        uint32_t count = 999;
        if (!stmt.IsValid() || !other.ExecuteSqlStatement(stmt.GetId(), "SELECT COUNT(*) FROM t;") ||
            !other.BindResultColumn(stmt.GetId(), 1, &count) || !other.GetNextRowData(stmt.GetId()))
            return 999;
        return count;
    }
};

TEST_F(SqlTransactionTest, CommitKeepsAndRollbackTakesBack) {
    ASSERT_TRUE(m_store->BeginTransaction());
    EXPECT_TRUE(m_store->IsInTransaction());
    Insert(m_store.get(), 1);
    Insert(m_store.get(), 2);
    EXPECT_EQ(CommittedRows(), 0u) << "nothing counts before the commit";
    ASSERT_TRUE(m_store->CommitTransaction());
    EXPECT_FALSE(m_store->IsInTransaction());
    EXPECT_EQ(CommittedRows(), 2u);

    // Row 3 is taken back, so rows 1 and 2 remain. Row 4 then counts at once without a commit,
    // which makes three.
    ASSERT_TRUE(m_store->BeginTransaction());
    Insert(m_store.get(), 3);
    ASSERT_TRUE(m_store->RollbackTransaction());
    EXPECT_EQ(CommittedRows(), 2u);
    // Back to one commit per statement.
    Insert(m_store.get(), 4);
    EXPECT_EQ(CommittedRows(), 3u);
}

TEST_F(SqlTransactionTest, MisuseIsRefusedWithAMessage) {
    ReportCapture capture;
    EXPECT_FALSE(m_store->CommitTransaction());
    EXPECT_FALSE(m_store->RollbackTransaction());
    EXPECT_TRUE(capture.Contains("no transaction to commit"));
    ASSERT_TRUE(m_store->BeginTransaction());
    // The refused second begin leaves the first transaction open, so the rollback below still
    // succeeds.
    EXPECT_FALSE(m_store->BeginTransaction());
    EXPECT_TRUE(capture.Contains("a transaction is already open"));
    EXPECT_TRUE(m_store->RollbackTransaction());

    // This manager never connects, so beginning a transaction must fail.
    ZOR_SqlManager unconnected(nullptr, m_user.get());
    EXPECT_FALSE(unconnected.BeginTransaction());
    EXPECT_TRUE(capture.Contains("not connected"));
}

TEST_F(SqlTransactionTest, ScopeAndDisconnectRollBackWhatWasNotCommitted) {
    {
        // The scope ends without Commit, so its destructor rolls row 1 back.
        ZOR_SqlTransactionScope scope(m_store.get());
        ASSERT_TRUE(scope.IsOpen());
        Insert(m_store.get(), 1);
    }
    EXPECT_FALSE(m_store->IsInTransaction());
    EXPECT_EQ(CommittedRows(), 0u);
    {
        // After Commit the scope is no longer open, and leaving the block must not undo row 2.
        ZOR_SqlTransactionScope scope(m_store.get());
        Insert(m_store.get(), 2);
        EXPECT_TRUE(scope.Commit());
        EXPECT_FALSE(scope.IsOpen());
    }
    EXPECT_EQ(CommittedRows(), 1u);

    // Disconnect drops the open transaction and row 3 with it. CommittedRows still works
    // afterwards because it connects for itself.
    ASSERT_TRUE(m_store->BeginTransaction());
    Insert(m_store.get(), 3);
    EXPECT_TRUE(m_store->Disconnect());
    EXPECT_FALSE(m_store->IsInTransaction());
    EXPECT_EQ(CommittedRows(), 1u);
}

TEST_F(SqlTransactionTest, InputPathsOfAReportStateComeBackNormalised) {
    ZOR_ConfigObj state("State");
    // The doubled slash, the dot step and the closing slash go, and daily is cancelled by the two
    // dots after it, which leaves /data/reports/weekly.
    state.AddField("InputDir", "/data//reports/./daily/../weekly/");
    state.AddField("InputFile", "/srv/www/../www/index.html");
    state.AddField("InputDescription", "/data//reports/../x");  // not a path to normalise
    state.AddField("Other", "/a/../b");
    state.AddField("Empty", "");
    ASSERT_TRUE(m_store->SaveReportState(&state, 91));
    ZOR_ConfigObj back("State");
    ASSERT_TRUE(m_store->LoadReportState(&back, 91));
    struct Case {
        const char* name;
        const char* value;
    };
    // Of the five fields only InputDir and InputFile change. The others must come back exactly as
    // saved, the empty one included.
    for (const Case& c :
         {Case{"InputDir", "/data/reports/weekly"}, Case{"InputFile", "/srv/www/index.html"},
          Case{"InputDescription", "/data//reports/../x"}, Case{"Other", "/a/../b"}, Case{"Empty", ""}}) {
        std::string value;
        ASSERT_TRUE(back.GetField(c.name, &value)) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

}  // namespace
