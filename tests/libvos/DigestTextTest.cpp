/*
 * Checks the fixed-capacity digest text: assigning, refusing what is too long, and comparing. Text
 * comes in by assign, by C string and by string view, and the three ways must leave the same
 * state. Text beyond the capacity is refused as a whole and leaves the object empty.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include "crypto/ZOR_DigestText.h"

// A member such as std::string, or a hand-written copy constructor, would stop the build here.
static_assert(std::is_trivially_copyable_v<ZOR_DigestText>);

TEST(DigestText, AssignKeepsWhatFitsAndRefusesTheRest) {
    const std::string sha1(40, 'A');
    // 64 characters still fit; the final 0 differs from the F's, so a lost last character would
    // show.
    const std::string sha256 = std::string(63, 'F') + "0";
    struct Case {
        std::string in;
        bool fits;
    } cases[] = {
        {"", true}, {"ABC", true}, {sha1, true}, {sha256, true}, {sha256 + "1", false}, {std::string(1000, 'E'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.size());
        // Nothing is cut to size: 65 characters give an empty text, not the first 64.
        const std::string expected = c.fits ? c.in : "";
        ZOR_DigestText byCall;
        // Starting from other text shows that a refused assignment also clears what was there.
        byCall = "PREVIOUS";
        EXPECT_EQ(c.fits, byCall.assign(c.in.data(), c.in.size()));
        ZOR_DigestText byPointer;
        byPointer = "PREVIOUS";
        byPointer = c.in.c_str();
        ZOR_DigestText byView;
        byView = "PREVIOUS";
        byView = std::string_view(c.in);
        for (const ZOR_DigestText* t : {&byCall, &byPointer, &byView}) {
            EXPECT_EQ(expected.size(), t->size());
            EXPECT_EQ(expected.empty(), t->empty());
            EXPECT_STREQ(expected.c_str(), t->c_str());
            EXPECT_EQ(expected, std::string_view(*t));
            // Printed by gtest as the bare text, without the quotes it puts round a std::string.
            EXPECT_EQ(expected, testing::PrintToString(*t));
        }
    }
}

TEST(DigestText, OverlongTextIsReadNoFurtherThanOneBeyondTheRoom) {
    // No NUL within the block: reading past it is caught by the address sanitizer.
    const size_t len = ZOR_DigestText::kCapacity + 1;
    // The block ends right after the one character that proves the text too long, so the
    // assignment has to stop there.
    std::unique_ptr<char[]> block(new char[len]);
    for (size_t i = 0; i < len; ++i) block[i] = 'A';
    ZOR_DigestText t;
    t = "ABC";
    t = block.get();
    EXPECT_TRUE(t.empty());
}

TEST(DigestText, Comparisons) {
    ZOR_DigestText t;
    t = "ABCD";
    ZOR_DigestText same;
    same = std::string("ABCD");
    ZOR_DigestText empty;
    // "ABC" and "ABCDE" catch a comparison that looks at the common prefix alone; "abcd" shows
    // that case counts.
    struct Case {
        const char* other;
        bool equal;
    } cases[] = {
        {"ABCD", true}, {"ABC", false}, {"ABCDE", false}, {"abcd", false}, {"ABCE", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other);
        EXPECT_EQ(c.equal, t == c.other);
        EXPECT_EQ(c.equal, t == std::string(c.other));
        EXPECT_EQ(c.equal, t == std::string_view(c.other));
        // With the string on the left, the reversed operand order is covered too.
        EXPECT_EQ(c.equal, std::string(c.other) == t);
        EXPECT_EQ(!c.equal, t != c.other);
        EXPECT_EQ(!c.equal, std::string(c.other) != t);
    }
    EXPECT_TRUE(t == same);
    EXPECT_TRUE(t != empty);
    EXPECT_TRUE(empty == "");
    // A null pointer equals the empty text; the cast picks the C string overload.
    EXPECT_TRUE(empty == static_cast<const char*>(nullptr));
    t.clear();
    EXPECT_TRUE(t == empty);
    EXPECT_STREQ("", t.c_str());
}
