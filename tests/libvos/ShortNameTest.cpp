/*
 * Checks that a shortened name keeps its start and end around three dots, fits the limit in bytes
 * and stays valid UTF-8.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "text/ZOR_ShortName.h"
#include "text/ZOR_Utf8.h"

namespace {
bool IsValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        size_t len = ZOR_Utf8SequenceLength(s, i);
        if (!len) return false;
        i += len;
    }
    return true;
}
}  // namespace

TEST(ShortName, KeepsShortNamesAndShortensLongOnes) {
    struct Case {
        std::string name;
        uint32_t max;
        std::string expected;
    } cases[] = {
        {"short", 30, "short"},
        {"exactly10!", 10, "exactly10!"},
        {"0123456789abcdefghij", 10, "0123...hij"},
        {"0123456789abcdefghij", 11, "0123...ghij"},
        {"abcdef", 3, "abc"},
        {"", 5, ""},
    };
    // With a limit of 10 the dots leave 7 bytes, 4 in front and 3 behind; 11 gives 4 and 4. A
    // limit of 3 has no room for text beside the dots, so the name is simply cut.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string shortName = ZOR_BuildShortName(c.name, c.max);
        EXPECT_EQ(shortName, c.expected);
        EXPECT_LE(shortName.size(), c.max);
    }
}

TEST(ShortName, NeverSplitsACharacter) {
    std::string name;
    for (int i = 0; i < 20; ++i) name += "ü";  // two bytes each
    // The name has 40 bytes, so every limit here shortens it, odd and even ones alike.
    for (uint32_t max = 4; max < 40; ++max) {
        std::string shortName = ZOR_BuildShortName(name, max);
        EXPECT_LE(shortName.size(), max);
        EXPECT_TRUE(IsValidUtf8(shortName)) << max;
    }
}

TEST(ShortName, BufferFormIsCutToItsSize) {
    char out[8];
    EXPECT_TRUE(ZOR_BuildShortName("0123456789abcdefghij", 30, out, sizeof out));
    // Twenty characters fit the limit of 30; only the buffer cuts them, to 7 and the terminator.
    EXPECT_STREQ(out, "0123456");
    EXPECT_FALSE(ZOR_BuildShortName(nullptr, 30, out, sizeof out));
    EXPECT_FALSE(ZOR_BuildShortName("x", 30, nullptr, 4));
}
