/*
 * Exercises the parts of ZOR_SqlInterface that need no reachable database. Two tests cover the
 * static helpers that judge a name and map a DBMS name to a server type, together with quoting.
 * The last walks a failed connect and shows that the same object then refuses to create a
 * statement.
 */
#include <gtest/gtest.h>
#include <string>
#include "hostroot/ScopedEnv.h"
#include "hostroot/ScopedTempDir.h"
#include "sql/ZOR_SqlInterface.h"

TEST(SqlInterfaceBasics, IdentifiersAreCheckedAndQuoted) {
    struct Case {
        const char* name;
        int valid;
    } cases[] = {
        {"reports", 1}, {"rp_12_props", 1}, {"_x9", 1},  {"9abc", 0}, {"", 0},   {"a b", 0},
        {"a;b", 0},     {"a`b", 0},         {"a\"b", 0}, {"a-b", 0},  {"tä", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ZOR_SqlInterface::IsValidIdentifier(c.name), c.valid) << c.name;
    EXPECT_FALSE(ZOR_SqlInterface::IsValidIdentifier(nullptr));
    // The longest accepted name has 64 characters; 65 is one too many.
    EXPECT_TRUE(ZOR_SqlInterface::IsValidIdentifier(std::string(64, 'a').c_str()));
    EXPECT_FALSE(ZOR_SqlInterface::IsValidIdentifier(std::string(65, 'a').c_str()));
    ZOR_SqlInterface sql;
    EXPECT_EQ(sql.QuoteIdentifier("reports"), "\"reports\"");
    // A refused name comes back as an empty string, not quoted, so a caller must test for empty
    // before building SQL from it.
    EXPECT_EQ(sql.QuoteIdentifier("x; DROP TABLE reports"), "");
}

TEST(SqlInterfaceBasics, ServerTypeFollowsTheDbmsName) {
    EXPECT_EQ(ZOR_SqlInterface::GetServerTypeFromDbms("Microsoft SQL Server"), ZOR_SQL_SERVER_MSSQL);
    EXPECT_EQ(ZOR_SqlInterface::GetServerTypeFromDbms("MySQL"), ZOR_SQL_SERVER_MYSQL);
    EXPECT_EQ(ZOR_SqlInterface::GetServerTypeFromDbms("MariaDB"), ZOR_SQL_SERVER_MYSQL);
    EXPECT_EQ(ZOR_SqlInterface::GetServerTypeFromDbms("SQLite"), ZOR_SQL_SERVER_OTHER);
    EXPECT_EQ(ZOR_SqlInterface::GetServerTypeFromDbms(nullptr), ZOR_SQL_SERVER_OTHER);
}

TEST(SqlInterfaceBasics, UnknownDataSourceFailsWithText) {
    ScopedTempDir dir;
    // Both variables point into the empty folder before the interface exists, so data sources
    // configured on the host cannot be found.
    ScopedEnv sys("ODBCSYSINI", dir.Path().c_str());
    ScopedEnv ini("ODBCINI", (dir.Path() + "/odbc.ini").c_str());
    ZOR_SqlInterface sql;
    ASSERT_TRUE(sql.IsValid());
    char err[512] = {0};
    EXPECT_FALSE(sql.Connect("no_such_dsn", "user", "TopSecret", err, sizeof(err)));
    EXPECT_NE(std::string(err).find("no_such_dsn"), std::string::npos) << err;
    // The error text may name the data source but must not carry the password.
    EXPECT_EQ(std::string(err).find("TopSecret"), std::string::npos) << err;
    EXPECT_FALSE(sql.Connect("", "user", "pw", err, sizeof(err)));
    EXPECT_STRNE(err, "");
    uint32_t id = 0;
    EXPECT_FALSE(sql.CreateSqlStatement(&id));
}
