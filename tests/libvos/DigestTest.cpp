#include <gtest/gtest.h>
#include <cstring>
#include "crypto/ZOR_Digest.h"
#include "crypto/ZOR_DigestText.h"

// One object restarted for each digest in turn, as a thread's file reader
// uses it: each digest is that of its own data alone.
TEST(Digest, ARestartedObjectMakesEachDigestOfItsOwnData) {
    struct Case {
        uint32_t type;
        const char* data;
        const char* hex;
    } cases[] = {
        {ZOR_DIGEST_SHA256, "abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {ZOR_DIGEST_SHA1, "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {ZOR_DIGEST_MD5, "abc", "900150983CD24FB0D6963F7D28E17F72"},
        {ZOR_DIGEST_SHA1, "", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {ZOR_DIGEST_MD5, "left over", "7D1982C9915584EC0BB9734ED3EA7EB3"},
    };
    ZOR_Digest digest(ZOR_DIGEST_SHA256);
    digest.Update("dropped", 7);  // by the first restart
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        ASSERT_TRUE(digest.Restart(c.type));
        ASSERT_TRUE(digest.Update(c.data, strlen(c.data)));
        ZOR_DigestText text;
        EXPECT_TRUE(digest.FinalHex(&text));
        EXPECT_EQ(c.hex, text);
        // Finished: no second digest until the next restart.
        EXPECT_FALSE(digest.FinalHex(&text));
        EXPECT_TRUE(text.empty());
    }
    EXPECT_FALSE(digest.Restart(3));
    EXPECT_FALSE(digest.IsValid());
    EXPECT_FALSE(digest.Update("x", 1));
}
