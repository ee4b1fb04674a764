#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include "ReportCapture.h"
#include "ScopedEnv.h"
#include "ScopedTempDir.h"
#include "ZOR_SqlManager.h"

namespace {

std::string SqliteDriver() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so"})
        if (std::filesystem::exists(path)) return path;
    return std::string();
}

// SQLite is neither of the two server kinds the store knows.
TEST(SqlManagerServerKind, ThirdKindOfServerFailsWithoutSchemasOrTables) {
    const std::string driver = SqliteDriver();
    if (driver.empty()) GTEST_SKIP() << "SQLite ODBC driver (libsqliteodbc) not installed";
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
