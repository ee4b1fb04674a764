// A MariaDB server for the SQL tests. Under ctest the fixture "mariadb"
// (tests/mariadb.cmake) starts one server per run and writes its connection
// info; outside ctest the first use starts a private server that stops at exit.
// Every test gets a database of its own ("kt_<pid>_<n>"), dropped afterwards.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include "sql/ZOR_SqlInterface.h"

class MariaDbServer {
public:
    static MariaDbServer& Instance() {
        static MariaDbServer server;
        return server;
    }
    MariaDbServer(const MariaDbServer&) = delete;
    MariaDbServer& operator=(const MariaDbServer&) = delete;

    bool IsReady() const { return !m_values.empty(); }
    const std::string& GetError() const { return m_error; }
    std::string Value(const std::string& key) const {
        auto it = m_values.find(key);
        return it == m_values.end() ? std::string() : it->second;
    }
    // A connection string for one database (without user and password).
    std::string ConnectionString(const std::string& database) const {
        return "DRIVER={MariaDB};SERVER=127.0.0.1;PORT=" + Value("PORT") + ";DATABASE=" + database + ";CHARSET=utf8mb4";
    }

private:
    MariaDbServer() {
        std::string info = InfoFile();
        if (!ReadInfo(info)) StartOwn();
        if (!IsReady()) return;
        // unixODBC reads the driver and DSN files named here.
        setenv("ODBCSYSINI", Value("ODBCSYSINI").c_str(), 1);
        setenv("ODBCINI", Value("ODBCINI").c_str(), 1);
    }
    ~MariaDbServer() {
        if (m_ownDir.empty()) return;
        std::string cmd = Script() + " stop '" + m_ownDir + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot stop the test MariaDB server\n");
        rmdir(m_ownDir.substr(0, m_ownDir.rfind('/')).c_str());
    }

    static std::string Script() { return std::string(KORVELL_SOURCE_DIR) + "/tools/mariadb-test-server.sh"; }
    static std::string InfoFile() {
        if (const char* file = getenv("KORVELL_MARIADB_INFO")) return file;
        return std::string(KORVELL_BINARY_DIR) + "/mariadb-test/connection.env";
    }

    bool ReadInfo(const std::string& path) {
        std::ifstream in(path);
        if (!in) return false;
        std::string line;
        while (std::getline(in, line)) {
            auto eq = line.find('=');
            if (eq != std::string::npos) m_values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        if (Value("PORT").empty()) m_values.clear();
        return IsReady();
    }

    void StartOwn() {
        char tmpl[] = "/tmp/korvell-mariadb-XXXXXX";
        if (!mkdtemp(tmpl)) {
            m_error = "cannot make a temporary folder";
            return;
        }
        m_ownDir = std::string(tmpl) + "/server";
        std::string cmd = Script() + " start '" + m_ownDir + "'";
        if (std::system(cmd.c_str()) != 0 || !ReadInfo(m_ownDir + "/connection.env"))
            m_error = "cannot start the test MariaDB server (" + cmd + ")";
    }

    std::map<std::string, std::string> m_values;
    std::string m_ownDir;
    std::string m_error;
};

// Base of the SQL tests: a fresh database per test.
class MariaDbTest : public ::testing::Test {
protected:
    // The ODBC files are named before any member allocates an ODBC environment.
    MariaDbTest() { MariaDbServer::Instance(); }

    void SetUp() override {
        MariaDbServer& server = MariaDbServer::Instance();
        ASSERT_TRUE(server.IsReady()) << server.GetError();
        static int counter = 0;
        m_database = "kt_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        ASSERT_TRUE(AdminExecute("CREATE DATABASE `" + m_database + "`")) << m_adminError;
    }
    void TearDown() override {
        if (!m_database.empty()) AdminExecute("DROP DATABASE IF EXISTS `" + m_database + "`");
    }

    std::string ConnString() const { return MariaDbServer::Instance().ConnectionString(m_database); }
    std::string User() const { return MariaDbServer::Instance().Value("USER"); }
    std::string Password() const { return MariaDbServer::Instance().Value("PASSWORD"); }
    const std::string& Database() const { return m_database; }

    // Runs one statement as the test user on the test database.
    bool AdminExecute(const std::string& text) {
        MariaDbServer& server = MariaDbServer::Instance();
        ZOR_SqlInterface sql;
        char err[1024] = {0};
        if (!sql.Connect(server.ConnectionString(server.Value("DATABASE")).c_str(), User().c_str(), Password().c_str(),
                         err, sizeof(err))) {
            m_adminError = err;
            return false;
        }
        uint32_t id = 0;
        if (!sql.CreateSqlStatement(&id)) return false;
        if (sql.ExecuteSqlStatement(id, text.c_str())) return true;
        m_adminError = sql.GetSqlErrors(id);
        return false;
    }

    std::string m_database;
    std::string m_adminError;
};
