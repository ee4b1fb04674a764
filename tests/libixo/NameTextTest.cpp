/*
 * Runs three path helpers over tables of sample paths: one detects compressed files, the others
 * copy a part of the path into a caller's buffer and report success.
 */
#include <gtest/gtest.h>
#include <string>
#include "base/libixo.h"

// Only the last extension counts, in any letter case: "x.gz.txt" gives 0, and so does
// "dir.gz/file", whose dot belongs to the folder.
TEST(NameText, CompressedFileByExtension) {
    struct Case {
        const char* path;
        int compressed;
    } cases[] = {
        {"a.tar.gz", 1},    {"a.TgZ", 1},     {"/r/x.zip", 1}, {"x.rar", 1}, {"x.7z", 1},
        {"x.bz", 1},        {"x.Bz2", 1},     {"a.tar", 0},    {"noext", 0}, {"x.gz.txt", 0},
        {"dir.gz/file", 0}, {"trailing.", 0}, {"x.gzip", 0},   {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ZOR_IsCompressedFile(c.path), c.compressed) << c.path;
    EXPECT_EQ(ZOR_IsCompressedFile(nullptr), 0);
}

TEST(NameText, NameUpToTheFirstDot) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"/x/a.b.c", "a"}, {"a.b.c", "a"}, {"/x.d/plain", "plain"}, {"/x/.hidden", ""}, {"/x/", ""}, {"", ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so an empty expected name proves that the buffer was written.
        char buf[256] = "junk";
        // An empty name still counts as success here, unlike in ZOR_GetSubDirName.
        EXPECT_EQ(ZOR_ExtractName(c.path, buf, sizeof buf), 1);
        EXPECT_STREQ(buf, c.name) << c.path;
    }
}

TEST(NameText, SubFolderNameAfterTheLastSlash) {
    struct Case {
        const char* path;
        int ok;
        const char* name;
    } cases[] = {
        {"/x/y", 1, "y"}, {"/x/y z", 1, "y z"}, {"/top", 1, "top"}, {"/x/", 0, ""}, {"plain", 0, ""}, {"", 0, ""},
    };
    for (const Case& c : cases) {
        char buf[256] = "";
        EXPECT_EQ(ZOR_GetSubDirName(c.path, buf, sizeof buf), c.ok) << c.path;
        // After a failure the buffer's content is left unchecked.
        if (c.ok) {
            EXPECT_STREQ(buf, c.name) << c.path;
        }
    }
    char buf[8];
    EXPECT_EQ(ZOR_GetSubDirName(nullptr, buf, sizeof buf), 0);
}
