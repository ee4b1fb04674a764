/*
 * Collects text pieces in a ZOR_StringList and checks their order, total length and the copies
 * made of them.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "text/ZOR_StringList.h"

TEST(StringList, LinesAndPiecesJoinInOrder) {
    ZOR_StringList list;
    EXPECT_EQ(list.AddStringEx("a"), 1);
    EXPECT_EQ(list.AddString("b"), 1);
    EXPECT_EQ(list.AddFormatString("%d-%s", 7, "x"), 1);
    EXPECT_EQ(list.AddString(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(list.GetCount(), 3u);
    // AddStringEx adds "a" bare, while the other two calls append CR LF: 1 + 3 + 5 = 9 characters.
    EXPECT_EQ(list.CopyStrings(), "ab\r\n7-x\r\n");
    EXPECT_EQ(list.GetTotalLength(), 9u);
    EXPECT_STREQ(list.GetString(1), "b\r\n");
    EXPECT_EQ(list.GetString(3), nullptr);
}

TEST(StringList, CopyIntoBufferNeedsRoomForTheEnd) {
    ZOR_StringList list;
    list.AddStringEx("abc");
    std::vector<char> buf(4, 'x');
    // Three characters need four bytes with the closing NUL, so a size of 3 copies nothing.
    EXPECT_EQ(list.CopyStrings(buf.data(), 3), 0u);
    EXPECT_EQ(list.CopyStrings(buf.data(), buf.size()), 3u);
    EXPECT_STREQ(buf.data(), "abc");
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetTotalLength(), 0u);
}

TEST(StringList, LongFormattedLineIsKeptWhole) {
    ZOR_StringList list;
    std::string big(20000, 'q');
    list.AddFormatString("%s", big.c_str());
    EXPECT_EQ(list.GetTotalLength(), 20002u);
}
