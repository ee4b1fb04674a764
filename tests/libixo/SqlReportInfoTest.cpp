/*
 * Checks how reports are represented around the database, without connecting to one. A type number
 * is turned into a text, a row filled by hand is copied into a report object, a text is prepared
 * for an SQL literal, and a list built in memory is shortened from both ends.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "store/ZOR_SqlManager.h"
#include "store/ZOR_SqlReportInfo.h"
#include "store/ZOR_SqlReportList.h"

TEST(SqlReportInfo, TypeDescriptions) {
    struct Case {
        uint32_t type;
        const char* text;
    } cases[] = {
        {201, "Duplicate Files"},
        {202, "Disk Space Analysis"},
        {203, "File Classification"},
        {204, "Disk Change Monitor"},
        {208, "File Search"},
        {209, "Invalid Report Type"},
        {210, "Korvell"},
        {0, "Invalid Report Type"},
    };
    // Unknown numbers such as 0 and 209 give a text of their own and not a null pointer.
    for (const Case& c : cases) EXPECT_STREQ(ZOR_SqlReportInfo::GetTypeDescription(c.type), c.text) << c.type;
}

TEST(SqlReportInfo, RowCopyDropsTheFractionAndCutsTexts) {
    tagZOR_SQL_REPORT_DATA row{};
    row.id = 12;
    row.type = 210;
    row.status = 1;
    row.files = 3;
    row.space = 1ULL << 40;
    row.dt = {2013, 1, 5, 23, 59, 58, 999};
    std::strcpy(row.hostName, "HOST\\A");
    std::strcpy(row.inputDescr, "C:/x\\y");
    ZOR_SqlReportInfo info(&row);
    ASSERT_TRUE(info.IsValid());
    EXPECT_EQ(info.GetReportId(), 12u);
    EXPECT_EQ(info.GetTotalSpace(), 1ULL << 40);
    EXPECT_EQ(info.GetDate()->day, 5);
    EXPECT_EQ(info.GetTime()->second, 58);
    EXPECT_STREQ(info.GetHostName(), "HOST\\A");
    EXPECT_STREQ(info.GetInputDescription(), "C:/x\\y");
    info.SetReportTitle(std::string(300, 'x').c_str());
    // 300 characters are cut to 255, not refused.
    EXPECT_EQ(std::strlen(info.GetReportTitle()), 255u);
}

TEST(SqlReportInfo, CopyVarCharDoublesQuotesAndTurnsBackslashes) {
    char out[64];
    // The nine input characters become ten: the quote is doubled, and the backslash is exchanged
    // one for one.
    EXPECT_EQ(ZOR_SqlManager::CopyVarChar(out, "it's C:\\x"), 10u);
    EXPECT_STREQ(out, "it''s C:/x");
    EXPECT_EQ(ZOR_SqlManager::CopyVarChar(out, ""), 0u);
    EXPECT_STREQ(out, "");
}

TEST(SqlReportInfo, ListThinsFromBothEnds) {
    ZOR_SqlReportList list;
    for (uint32_t id = 1; id <= 3; ++id) {
        auto* info = new ZOR_SqlReportInfo();
        info->SetReportId(id);
        list.AddItemToTail(info, id);
    }
    EXPECT_TRUE(list.RemoveReportsFromHead(1));
    EXPECT_EQ(list.head->id, 2u);
    EXPECT_TRUE(list.RemoveReportsFromTail(1));
    EXPECT_EQ(list.Count(), 1u);
    // Ids 1 and 3 are gone by now, leaving 2. Asking for more than remain empties the list and
    // still succeeds, as does removing from an empty one.
    EXPECT_TRUE(list.RemoveReportsFromHead(10));
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_TRUE(list.RemoveReportsFromTail(1));
}
