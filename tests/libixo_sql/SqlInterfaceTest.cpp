/*
 * Runs ZOR_SqlInterface against a MariaDB server: login, parameter binding, row fetching, table
 * probing and statement lifetime. The fixture connects m_sql before each test, and statements are
 * addressed by id, mostly through a ZOR_SqlStatementScope. Parameters are bound before the
 * statement runs; result columns are bound after the SELECT and before the first fetch, which then
 * fills the bound variables row by row. Two tests create a table named t, so each test depends on
 * starting without the tables of another.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "peers/MariaDbFixture.h"
#include "sql/ZOR_SqlInterface.h"
#include "sql/ZOR_SqlStatementScope.h"

namespace {

class SqlInterfaceTest : public MariaDbTest {
protected:
    void SetUp() override {
        MariaDbTest::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function, so without this
        // check the connect would still be tried.
        if (HasFatalFailure()) return;
        char err[1024] = {0};
        ASSERT_TRUE(m_sql.Connect(ConnString().c_str(), User().c_str(), Password().c_str(), err, sizeof(err))) << err;
    }
    ZOR_SqlInterface m_sql;
};

TEST_F(SqlInterfaceTest, ConnectsByDsnWithUserAndPassword) {
    ZOR_SqlInterface sql;
    char err[1024] = {0};
    ASSERT_TRUE(sql.Connect(MariaDbServer::Instance().Value("DSN").c_str(), User().c_str(), Password().c_str(), err,
                            sizeof(err)))
        << err;
    // A MariaDB server is reported as the MySQL type, and its identifiers are quoted with
    // backticks.
    EXPECT_EQ(sql.GetServerType(), ZOR_SQL_SERVER_MYSQL);
    EXPECT_STRNE(sql.GetDbmsName(), "");
    EXPECT_STRNE(sql.GetDriverName(), "");
    EXPECT_EQ(sql.QuoteIdentifier("reports"), "`reports`");
}

TEST_F(SqlInterfaceTest, FailedLoginGivesDiagnosticsButNeverThePassword) {
    const std::string secret = "Wrong-Secret-4711";
    // The wrong password travels three ways: beside a DSN, beside a connection string, and inside
    // the string as PWD with the separate argument empty.
    struct Case {
        std::string source;
        std::string password;
    } cases[] = {
        {MariaDbServer::Instance().Value("DSN"), secret},
        {ConnString(), secret},
        {ConnString() + ";PWD=" + secret, ""},
    };
    for (const Case& c : cases) {
        ZOR_SqlInterface sql;
        char err[1024] = {0};
        EXPECT_FALSE(sql.Connect(c.source.c_str(), User().c_str(), c.password.c_str(), err, sizeof(err)));
        EXPECT_FALSE(sql.IsConnected());
        // The server's own reason must still reach the caller, so dropping the whole message to
        // hide the password would fail here.
        EXPECT_NE(std::string(err).find("Access denied"), std::string::npos) << err;
        EXPECT_EQ(std::string(err).find(secret), std::string::npos) << err;
    }
}

TEST_F(SqlInterfaceTest, BoundParametersKeepEveryByte) {
    ZOR_SqlStatementScope stmt(&m_sql);
    ASSERT_TRUE(stmt.IsValid());
    ASSERT_TRUE(m_sql.ExecuteSqlStatement(
        stmt.GetId(),
        "CREATE TABLE t (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, txt VARCHAR(512), u INT UNSIGNED, "
        "b BIGINT UNSIGNED)"))
        << m_sql.GetSqlErrors(stmt.GetId());
    // Bound text must reach the column without being read as SQL. That includes the lone "?",
    // which is not a parameter marker here, and the empty string.
    const std::vector<std::string> texts = {
        "O'Brien",
        "say \"hi\"",
        "C:\\Windows\\System32\\drivers",
        "a\\'b\\\\'c",
        "'); DROP TABLE t; --",
        "ünïcødé 日本語 €",
        "line\nbreak\ttab",
        "",
        "?",
    };
    ASSERT_TRUE(m_sql.PrepareSqlStatement(stmt.GetId(), "INSERT INTO t (txt, u, b) VALUES (?, ?, ?)"));
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(m_sql.BindParamText(stmt.GetId(), 1, texts[i].c_str()));
        // Values counted down from the unsigned maximum lie above the signed range, so treating
        // them as signed anywhere on the way would show.
        ASSERT_TRUE(m_sql.BindParamUInt32(stmt.GetId(), 2, 0xFFFFFFFFu - uint32_t(i)));
        ASSERT_TRUE(m_sql.BindParamUInt64(stmt.GetId(), 3, UINT64_MAX - i));
        ASSERT_TRUE(m_sql.ExecutePrepared(stmt.GetId())) << m_sql.GetSqlErrors(stmt.GetId());
    }
    ASSERT_TRUE(m_sql.ExecuteSqlStatement(stmt.GetId(), "SELECT txt, u, b FROM t ORDER BY id"));
    char txt[1024];
    uint32_t u = 0;
    uint64_t b = 0;
    // Column numbers start at 1, as parameter numbers do. The variables are bound once and
    // overwritten by each fetch, so every row must be checked before the next one is fetched.
    ASSERT_TRUE(m_sql.BindResultColumn(stmt.GetId(), 1, txt, sizeof(txt)));
    ASSERT_TRUE(m_sql.BindResultColumn(stmt.GetId(), 2, &u));
    ASSERT_TRUE(m_sql.BindResultColumn(stmt.GetId(), 3, &b));
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(m_sql.GetNextRowData(stmt.GetId())) << i;
        EXPECT_EQ(std::string(txt), texts[i]);
        EXPECT_EQ(u, 0xFFFFFFFFu - uint32_t(i));
        EXPECT_EQ(b, UINT64_MAX - i);
    }
    EXPECT_FALSE(m_sql.GetNextRowData(stmt.GetId()));
}

TEST_F(SqlInterfaceTest, NullValuesReadAsEmptyAndLongTextsAreCut) {
    ZOR_SqlStatementScope stmt(&m_sql);
    ASSERT_TRUE(m_sql.ExecuteSqlStatement(stmt.GetId(), "CREATE TABLE t (txt VARCHAR(64), u INT UNSIGNED)"));
    // Binding also works without a prepare step: the parameter is picked up by the direct execute
    // that follows.
    ASSERT_TRUE(m_sql.BindParamText(stmt.GetId(), 1, nullptr));
    ASSERT_TRUE(m_sql.ExecuteSqlStatement(stmt.GetId(), "INSERT INTO t (txt, u) VALUES (?, NULL)"));
    // The next INSERT has no parameter marker, so the earlier binding is cleared first.
    ASSERT_TRUE(m_sql.ResetParameters(stmt.GetId()));
    ASSERT_TRUE(m_sql.ExecuteSqlStatement(stmt.GetId(), "INSERT INTO t (txt, u) VALUES ('abcdefghij', 7)"));
    // Both variables start with visible values, so the test can tell that a NULL column overwrites
    // them with "" and 0 and does not leave them alone.
    char txt[5] = "XXXX";
    uint32_t u = 99;
    // The sort key is 0 for the row whose u is NULL and 1 for the other, which puts the NULL row
    // first.
    ASSERT_TRUE(m_sql.ExecuteSqlStatement(stmt.GetId(), "SELECT txt, u FROM t ORDER BY u IS NOT NULL"));
    ASSERT_TRUE(m_sql.BindResultColumn(stmt.GetId(), 1, txt, sizeof(txt)));
    ASSERT_TRUE(m_sql.BindResultColumn(stmt.GetId(), 2, &u));
    ASSERT_TRUE(m_sql.GetNextRowData(stmt.GetId()));
    EXPECT_STREQ(txt, "");
    EXPECT_EQ(u, 0u);
    ASSERT_TRUE(m_sql.GetNextRowData(stmt.GetId()));
    // Five bytes hold four characters and the terminator. The cut does not make the fetch fail.
    EXPECT_STREQ(txt, "abcd");
    EXPECT_EQ(u, 7u);
}

TEST_F(SqlInterfaceTest, ProbeTellsMissingFromExistingAndRefusesBadNames) {
    int exists = -1;
    // The return value tells whether the question could be answered, and exists carries the
    // answer. A missing table is therefore a success with 0.
    EXPECT_TRUE(m_sql.ProbeTable("no_such_table", &exists));
    EXPECT_EQ(exists, 0);
    ZOR_SqlStatementScope stmt(&m_sql);
    ASSERT_TRUE(m_sql.ExecuteSqlStatement(stmt.GetId(), "CREATE TABLE present (id INT)"));
    EXPECT_TRUE(m_sql.ProbeTable("present", &exists));
    EXPECT_EQ(exists, 1);
    EXPECT_TRUE(m_sql.IsTableExists("present"));
    // A name that is not a plain identifier is refused, and the table it mentions must still be
    // there afterwards.
    EXPECT_FALSE(m_sql.ProbeTable("present; DROP TABLE present", &exists));
    EXPECT_TRUE(m_sql.IsTableExists("present"));
}

TEST_F(SqlInterfaceTest, DeletedStatementsAreGone) {
    uint32_t a = 0;
    uint32_t b = 0;
    ASSERT_TRUE(m_sql.CreateSqlStatement(&a));
    ASSERT_TRUE(m_sql.CreateSqlStatement(&b));
    EXPECT_NE(a, b);
    EXPECT_TRUE(m_sql.DeleteSqlStatement(a));
    EXPECT_FALSE(m_sql.IsStatementExists(a));
    // Using the id of a deleted statement fails cleanly instead of reaching another statement,
    // such as b, which still exists at this point.
    EXPECT_FALSE(m_sql.ExecuteSqlStatement(a, "SELECT 1"));
    EXPECT_TRUE(m_sql.ClearStatements());
    EXPECT_FALSE(m_sql.IsStatementExists(b));
}

}  // namespace
