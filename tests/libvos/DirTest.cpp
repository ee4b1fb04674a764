// A folder's own facts: permission bits and the size of its regular files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <string>
#include "core/ZOR_ErrorCodes.h"
#include "hostroot/ScopedTempDir.h"
#include "os/ZOR_Dir.h"

// The size is 5 + 3 = 8 bytes from "a" and "b". The file inside "sub" and the link add nothing:
// following the link would give 13.
TEST(Dir, SizeCountsTheRegularFilesDirectlyInTheFolder) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.Ok());
    std::ofstream(dir.File("a")) << "12345";
    std::ofstream(dir.File("b")) << "678";
    ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0755), 0);
    std::ofstream(dir.File("sub/deep")) << "not counted";
    ASSERT_EQ(symlink("a", dir.File("link").c_str()), 0);
    // The mode includes the sticky bit, so GetMode has to report more than the nine rwx bits.
    ASSERT_EQ(chmod(dir.Path().c_str(), 01750), 0);

    ZOR_Dir folder;
    uint32_t err = 0;
    ASSERT_TRUE(folder.Open(dir.Path().c_str(), &err)) << err;
    EXPECT_EQ(folder.GetSize(), 8u);
    EXPECT_EQ(folder.GetMode(), 01750u);
    EXPECT_STREQ(folder.GetPath(), dir.Path().c_str());
    folder.SetMode(0700);
    EXPECT_EQ(folder.GetMode(), 0700u);

    ZOR_Dir empty;
    ASSERT_TRUE(empty.Open(dir.File("sub").c_str(), &err));
    // The 11 bytes are the text "not counted", left out of the parent's size but counted when
    // "sub" itself is opened.
    EXPECT_EQ(empty.GetSize(), 11u);
}

TEST(Dir, OpenFailuresKeepTheFacts) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.Ok());
    std::ofstream(dir.File("file")) << "x";
    ASSERT_EQ(mkdir(dir.File("real").c_str(), 0700), 0);
    ASSERT_EQ(symlink("real", dir.File("link").c_str()), 0);
    struct Case {
        std::string path;
        uint32_t err;
    };
    // A link is refused even though it leads to a real directory, with the same error as a plain
    // file. The empty path has an error of its own.
    for (const Case& c :
         {Case{dir.File("missing"), ZOR_ERR_FILE_NOT_FOUND}, Case{dir.File("file"), ZOR_ERR_PATH_NOT_FOUND},
          Case{dir.File("link"), ZOR_ERR_PATH_NOT_FOUND}, Case{"", ZOR_ERR_INVALID_DIR_NAME}}) {
        ZOR_Dir folder;
        // An unusual mode set beforehand shows that a failed Open leaves the object's mode alone
        // and its size at 0.
        folder.SetMode(0123);
        uint32_t err = 0;
        EXPECT_FALSE(folder.Open(c.path.c_str(), &err)) << c.path;
        EXPECT_EQ(err, c.err) << c.path;
        EXPECT_EQ(folder.GetMode(), 0123u);
        EXPECT_EQ(folder.GetSize(), 0u);
    }
}
