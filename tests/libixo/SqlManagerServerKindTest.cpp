#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include "harnesses/ReportCapture.h"
#include "hostroot/ScopedEnv.h"
#include "hostroot/ScopedTempDir.h"
#include "store/ZOR_SqlManager.h"

namespace {

// The driver that the configure found (libsqliteodbc); none when the test
// was turned off there.
#ifdef KORVELL_SQLITE_ODBC_DRIVER
const std::string kSqliteDriver = KORVELL_SQLITE_ODBC_DRIVER;
#else
const std::string kSqliteDriver;
#endif

// SQLite is neither of the two server kinds the store knows.
TEST(SqlManagerServerKind, ThirdKindOfServerFailsWithoutSchemasOrTables) {
    if (kSqliteDriver.empty()) GTEST_SKIP() << "turned off by the configure option KORVELL_SQLITE_ODBC_TEST=OFF";
    const std::string& driver = kSqliteDriver;
    ScopedTempDir dir;
    std::ofstream(dir.File("odbcinst.ini")) << "[SQLite3]\nDriver = " << driver << "\n";
    std::ofstream(dir.File("odbc.ini")) << "";
    ScopedEnv sys("ODBCSYSINI", dir.Path().c_str());
    ScopedEnv ini("ODBCINI", dir.File("odbc.ini").c_str());
    const std::string source = "DRIVER={SQLite3};Database=" + dir.File("store.db");

    ReportCapture capture;
    ZOR_SqlManager store(nullptr, nullptr);
    char err[512] = {0};
    EXPECT_FALSE(store.Connect(source.c_str(), "", "", err, sizeof(err)));
    EXPECT_TRUE(capture.Contains("Unsupported SQL server type - 2"));
    EXPECT_FALSE(store.IsConnected());
    EXPECT_STREQ(store.GetTableSchema("Reports"), "");

    ZOR_SqlInterface sql;
    ASSERT_TRUE(sql.Connect(source.c_str(), "", "", err, sizeof(err))) << err;
    EXPECT_EQ(sql.GetServerType(), ZOR_SQL_SERVER_OTHER);
    // Nothing was written: SQLite leaves a database without tables empty.
    std::error_code ec;
    EXPECT_EQ(std::filesystem::file_size(dir.File("store.db"), ec), 0u);
}

}  // namespace
