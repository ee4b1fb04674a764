// A report store connected to a fresh test database, with helpers that add
// complete reports (row, properties table and change table).
#pragma once
#include <unistd.h>
#include <memory>
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "peers/MariaDbFixture.h"
#include "settings/ZOR_IxoConfigUser.h"
#include "store/ZOR_SqlManager.h"

// Every test gets a store object of its own, set up after the base fixture's database and
// destroyed before that base is torn down. AddReport takes the store through the whole life of a
// report, and the two table checks build their names with the same function it uses. Its checks
// are non-fatal, so a test runs on after one fails.
class SqlReportStoreTest : public MariaDbTest {
protected:
    void SetUp() override {
        MariaDbTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function; without this check
        // the store would still be built and connected.
        if (HasFatalFailure()) return;
        m_user = std::make_unique<ZOR_IxoConfigUser>(nullptr);
        m_store = std::make_unique<ZOR_SqlManager>(nullptr, m_user.get());
        char err[1024] = {0};
        ASSERT_TRUE(m_store->Connect(ConnString().c_str(), User().c_str(), Password().c_str(), err, sizeof(err)))
            << err;
    }
    void TearDown() override {
        // The store goes first because it was given a raw pointer to m_user and uses the base
        // fixture's database.
        m_store.reset();
        MariaDbTest::TearDown();
    }

    static std::string LocalHost() {
        char buf[256] = {0};
        gethostname(buf, sizeof(buf) - 1);
        return buf;
    }

    // A closed report of the given second on 2024/03/05 with its two tables.
    uint32_t AddReport(const std::string& host, int second, const std::string& sig = "",
                       uint32_t type = ZOR_SQL_REPORT_KORVELL, const std::string& title = "Job") {
        char time[32];
        // Second 125 gives "10:02:05"; values from 3600 on would give minute 60, so callers stay
        // below that.
        std::snprintf(time, sizeof(time), "10:%.2d:%.2d", second / 60, second % 60);
        uint32_t id = ZOR_INVALID_ID;
        EXPECT_TRUE(m_store->CreateReport(type, "2024/03/05", time, host.c_str(), "user", title.c_str(), "label", 1, 0,
                                          "", sig.c_str(), &id));
        ZOR_ConfigObj state("State");
        state.AddField("Title", title.c_str());
        EXPECT_TRUE(m_store->SaveReportState(&state, id));
        EXPECT_TRUE(m_store->CreateTable(ZOR_SqlManager::GetReportTableName(id, "_changes").c_str(), "FimChanges"));
        EXPECT_TRUE(m_store->CloseReport(id));
        return id;
    }

    bool HasTables(uint32_t id) {
        return m_store->IsTableExists(ZOR_SqlManager::GetReportTableName(id, "_props").c_str()) &&
               m_store->IsTableExists(ZOR_SqlManager::GetReportTableName(id, "_changes").c_str());
    }
    bool HasNoTables(uint32_t id) {
        // Not the negation of HasTables: when just one of the two tables exists, both checks
        // return false.
        return !m_store->IsTableExists(ZOR_SqlManager::GetReportTableName(id, "_props").c_str()) &&
               !m_store->IsTableExists(ZOR_SqlManager::GetReportTableName(id, "_changes").c_str());
    }

    std::unique_ptr<ZOR_IxoConfigUser> m_user;
    std::unique_ptr<ZOR_SqlManager> m_store;
};
