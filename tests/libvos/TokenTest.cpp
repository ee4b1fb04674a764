/*
 * Splits texts with the overloads of ZOR_GetToken, which take a set of separators, a single
 * character or blanks by default. The caller's position carries the progress from call to call,
 * and a return of 0 ends the walk.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "text/ZOR_Token.h"

namespace {
// Collects until no token is left; one longer than 255 characters would be cut.
std::vector<std::string> AllTokens(const char* text, const char* seps) {
    std::vector<std::string> out;
    uint32_t pos = 0;
    char buf[256];
    while (ZOR_GetToken(text, &pos, seps, buf, sizeof buf)) out.push_back(buf);
    return out;
}
}  // namespace

TEST(Token, SetFormSkipsLeadingAndRepeatedSeparators) {
    struct Case {
        const char* text;
        const char* seps;
        std::vector<std::string> want;
    } cases[] = {
        {"  a bb  ccc ", " ", {"a", "bb", "ccc"}},
        {"x;y,,z", ";,", {"x", "y", "z"}},
        {"", " ", {}},
        {"   ", " ", {}},
        {"whole", "", {"whole"}},
    };
    for (const Case& c : cases) EXPECT_EQ(AllTokens(c.text, c.seps), c.want) << c.text;
}

TEST(Token, BlankAndCharacterForms) {
    const char* text = "0 2\t'name'";
    uint32_t pos = 0;
    char buf[256];
    ASSERT_EQ(ZOR_GetToken(text, &pos, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "0");
    ASSERT_EQ(ZOR_GetToken(text, &pos, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "2");
    // The 2 sits at index 2 and the tab at 3.
    EXPECT_EQ(pos, 3u);  // on the separator behind the token

    const char* header = "multipart/form-data; boundary=XyZ";
    pos = 0;
    ASSERT_EQ(ZOR_GetToken(header, &pos, ';', buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "multipart/form-data");
    // Still at the semicolon, this call splits at "=" and yields "; boundary"; the next skips the
    // "=" and yields the value.
    ASSERT_EQ(ZOR_GetToken(header, &pos, '=', buf, sizeof buf), 1);
    ASSERT_EQ(ZOR_GetToken(header, &pos, '=', buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "XyZ");
    EXPECT_EQ(ZOR_GetToken(header, &pos, '=', buf, sizeof buf), 0);
}

TEST(Token, LongTokenIsCutToTheBufferAndPositionPassesIt) {
    uint32_t pos = 0;
    char buf[4];
    ASSERT_EQ(ZOR_GetToken("abcdef gh", &pos, buf, sizeof buf), 1);
    // Four bytes hold "abc" and the NUL. The position still moves past "def", so the next call
    // starts at the blank.
    EXPECT_STREQ(buf, "abc");
    ASSERT_EQ(ZOR_GetToken("abcdef gh", &pos, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "gh");
}

TEST(Token, StringForms) {
    std::string text = "/1/22//333", tok;
    size_t pos = 0;
    std::vector<std::string> got;
    while (ZOR_GetToken(text, &pos, '/', tok)) got.push_back(tok);
    // The leading slash and the doubled one produce no empty tokens.
    EXPECT_EQ(got, (std::vector<std::string>{"1", "22", "333"}));
    pos = 0;
    ASSERT_EQ(ZOR_GetToken(std::string("a b"), &pos, " ", tok), 1);
    EXPECT_EQ(tok, "a");
}
