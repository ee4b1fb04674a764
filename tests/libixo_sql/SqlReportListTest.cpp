/*
 * Fills lists of reports from a SQL report store and checks which ids they hold and in what order.
 * The fixture writes the report rows, Load or LoadFilter reads them into a linked list, and Ids
 * turns that list into a vector to compare with the expected one. Expected vectors run from the
 * newest report to the oldest. Later steps thin out a loaded list while the store keeps its rows,
 * and a failing query must leave the list empty.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "harnesses/ReportCapture.h"
#include "peers/SqlReportStoreFixture.h"
#include "store/ZOR_SqlReportList.h"

namespace {

using SqlReportListTest = SqlReportStoreTest;

// Walks the nodes from head and also checks that each node's id agrees with the report it holds,
// so a wrong key fails the calling test too.
std::vector<uint32_t> Ids(const ZOR_SqlReportList& list) {
    std::vector<uint32_t> ids;
    for (auto* item = list.head; item; item = item->next) {
        EXPECT_EQ(item->id, item->item->GetReportId());
        ids.push_back(item->id);
    }
    return ids;
}

TEST_F(SqlReportListTest, LoadGivesNewestFirstAndFiltersByTypeAndStatus) {
    // The second argument sets the report's time, so the order follows 9, 7, 5 (b, c, a) and not
    // the order of creation.
    uint32_t a = AddReport("H", 5);
    uint32_t b = AddReport("H", 9);
    uint32_t c = AddReport("H", 7, "", ZOR_SQL_REPORT_FILE_SEARCH);
    uint32_t open = ZOR_INVALID_ID;
    // Dated a day after the others, this report comes first, and it is the one that the LOADING
    // filter finds.
    ASSERT_TRUE(m_store->CreateReport(ZOR_SQL_REPORT_KORVELL, "2024/03/06", "08:00:00", "H", "u", "t", "l", 0, 0, "",
                                      "", &open));

    struct Case {
        uint32_t type;
        uint32_t status;
        std::vector<uint32_t> ids;
    } cases[] = {
        {ZOR_INVALID_ID, ZOR_INVALID_ID, {open, b, c, a}},
        {ZOR_INVALID_ID, ZOR_SQL_REPORT_STATUS_READY, {b, c, a}},
        {ZOR_SQL_REPORT_KORVELL, ZOR_INVALID_ID, {open, b, a}},
        {ZOR_SQL_REPORT_KORVELL, ZOR_SQL_REPORT_STATUS_LOADING, {open}},
        {ZOR_SQL_REPORT_DUPLICATES, ZOR_INVALID_ID, {}},
    };
    // One list serves all cases, so each Load must replace what the previous one left. The last
    // case matches no report, and Load still succeeds with an empty list.
    ZOR_SqlReportList list;
    for (const Case& k : cases) {
        ASSERT_TRUE(list.Load(m_store.get(), k.type, k.status, 1));
        EXPECT_EQ(Ids(list), k.ids) << k.type << "/" << k.status;
    }
    EXPECT_EQ(m_store->GetReportErrors(), 1);
}

TEST_F(SqlReportListTest, LoadFilterMatchesCapitalPatternsInTheChosenColumn) {
    // The column text is compared in capitals and the pattern as given: HOST1 is found inside
    // myhost1, while host1 finds nothing.
    uint32_t h1 = AddReport("HOST1", 1, "", ZOR_SQL_REPORT_KORVELL, "Nightly Job");
    uint32_t my = AddReport("myhost1", 2, "", ZOR_SQL_REPORT_KORVELL, "Weekly");
    uint32_t h2 = AddReport("HOST2", 3);
    // Kept in a variable because the case table stores just the pointer from c_str().
    const std::string h2Text = std::to_string(h2);
    struct Case {
        uint32_t filterType;
        const char* pattern;
        std::vector<uint32_t> ids;
    } cases[] = {
        {ZOR_SQL_FILTER_HOST, "HOST1", {my, h1}}, {ZOR_SQL_FILTER_HOST, "host1", {}},
        {ZOR_SQL_FILTER_HOST, "", {h2, my, h1}},  {ZOR_SQL_FILTER_HOST, nullptr, {h2, my, h1}},
        {ZOR_SQL_FILTER_TITLE, "NIGHTLY", {h1}},  {ZOR_SQL_FILTER_STATUS, "READY", {h2, my, h1}},
        {ZOR_SQL_FILTER_STATUS, "LOADING", {}},   {ZOR_SQL_FILTER_DATE, "05-MAR-2024", {h2, my, h1}},
        {ZOR_SQL_FILTER_TIME, "10:00:02", {my}},  {ZOR_SQL_FILTER_ID, h2Text.c_str(), {h2}},
        {99, "ANYTHING", {h2, my, h1}},
    };
    ZOR_SqlReportList list;
    for (const Case& k : cases) {
        uint32_t rows = 0;
        ASSERT_TRUE(
            list.LoadFilter(m_store.get(), ZOR_SQL_REPORT_KORVELL, ZOR_INVALID_ID, k.filterType, k.pattern, &rows));
        // The count is of rows read before the pattern is applied, so it is 3 even where the list
        // ends up empty.
        EXPECT_EQ(rows, 3u);
        EXPECT_EQ(Ids(list), k.ids) << k.filterType << " " << (k.pattern ? k.pattern : "(null)");
    }
}

TEST_F(SqlReportListTest, LoadFilterKeepsAtMostTheCountButReadsEveryRow) {
    std::vector<uint32_t> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(AddReport("HOST", i));
    ZOR_SqlReportList list;
    uint32_t rows = 0;
    ASSERT_TRUE(list.LoadFilter(m_store.get(), ZOR_INVALID_ID, 2, ZOR_SQL_FILTER_HOST, "HOST", &rows));
    EXPECT_EQ(rows, 5u);
    // Five rows are read, but the limit of 2 keeps the two newest, added with times 4 and 3.
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{ids[4], ids[3]}));
}

TEST_F(SqlReportListTest, ThinningAndSignatureFilterWorkOnTheListOnly) {
    uint32_t a = AddReport("H", 1, "S1");
    uint32_t b = AddReport("H", 2, "s1");
    uint32_t c = AddReport("H", 3, "S1");
    uint32_t d = AddReport("H", 4, "S1");
    ZOR_SqlReportList list;
    ASSERT_TRUE(list.Load(m_store.get(), ZOR_INVALID_ID, ZOR_INVALID_ID, 1));
    // Signatures are compared with their case, so b with s1 drops out.
    EXPECT_TRUE(list.FilterInputSignature("S1"));
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{d, c, a}));
    // The tail holds the oldest report, here a.
    EXPECT_TRUE(list.RemoveReportsFromTail(1));
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{d, c}));
    EXPECT_TRUE(list.DeleteReport(c));
    EXPECT_FALSE(list.DeleteReport(c));
    // Asking for more than the one node left is no error and empties the list.
    EXPECT_TRUE(list.RemoveReportsFromHead(10));
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_TRUE(m_store->VerifyReportCount(ZOR_INVALID_ID, 4));
    (void)b;
}

TEST_F(SqlReportListTest, FailedQueryKeepsNothingAndReportsIt) {
    AddReport("H", 1);
    // Without its table the query cannot be prepared, which makes Load fail.
    ASSERT_TRUE(m_store->ExecuteQuery("DROP TABLE reports;"));
    ZOR_SqlReportList list;
    ReportCapture capture;
    EXPECT_FALSE(list.Load(m_store.get(), ZOR_INVALID_ID, ZOR_INVALID_ID, 1));
    EXPECT_TRUE(capture.Contains("Cannot allocate SQL statement"));
    EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
