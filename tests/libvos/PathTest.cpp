/*
 * Checks the path helpers and the folder listing, mostly against real files in temporary folders.
 * Text functions split and join paths; others place system paths under a host root read from the
 * environment; the rest test, create, list and delete entries. Calls that can fail return false
 * and report the cause through an error pointer. Links are taken as entries of their own and not
 * followed, which keeps a deletion inside its tree.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include "core/ZOR_ErrorCodes.h"
#include "hostroot/ScopedEnv.h"
#include "hostroot/ScopedTempDir.h"
#include "os/ZOR_DirList.h"
#include "os/ZOR_Path.h"

namespace {
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// Keeps the permission, set-id and sticky bits and drops the file type. A failed stat is not
// reported: the struct starts zeroed, so the result is then 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}
}  // namespace

TEST(Path, NameParts) {
    struct Case {
        const char* path;
        const char* ext;
        const char* name;
        const char* dir;
    } cases[] = {
        {"/a/b/file.tar.gz", "gz", "file.tar.gz", "/a/b"},
        {"/a/b.d/file", "", "file", "/a/b.d"},
        {"/a/b/name.", "", "name.", "/a/b"},
        {"/a/.bashrc", "bashrc", ".bashrc", "/a"},
        {"/a/b/", "", "b", "/a"},
        {"/x", "", "x", "/"},
        {"/", "", "", "/"},
        {"bare.txt", "txt", "bare.txt", ""},
        {"", "", "", ""},
    };
    // A trailing slash is dropped before the split, so /a/b/ gives b in /a. The extension is what
    // follows the last dot of the last part: "name." has none, and .bashrc counts as bashrc.
    for (const Case& c : cases) {
        EXPECT_EQ(ZOR_GetFileExtension(c.path), c.ext) << c.path;
        EXPECT_EQ(ZOR_GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ZOR_GetDirName(c.path), c.dir) << c.path;
    }
    char buf[8];
    EXPECT_TRUE(ZOR_GetExtension("/x/a.qzv", buf, sizeof buf));
    EXPECT_STREQ(buf, "qzv");
    // The dot in the folder x.d does not count, and the buffer is emptied although the call fails.
    EXPECT_FALSE(ZOR_GetExtension("/x.d/a", buf, sizeof buf));
    EXPECT_STREQ(buf, "");
}

TEST(Path, JoinUsesOneSlash) {
    EXPECT_EQ(ZOR_JoinPath("/a", "b"), "/a/b");
    EXPECT_EQ(ZOR_JoinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(ZOR_JoinPath("/a", "/b/c"), "/a/b/c");
    EXPECT_EQ(ZOR_JoinPath("/", "etc"), "/etc");
    EXPECT_EQ(ZOR_JoinPath("", "b"), "b");
    EXPECT_EQ(ZOR_JoinPath("/a", ""), "/a");
}

TEST(Path, SystemFoldersLieUnderTheHostRoot) {
    struct Case {
        const char* root;  // nullptr: unset
        uint32_t id;
        const char* folder;
    };
    // Ids 0, 1, 11 and 12 have a folder; 2 and 3 have none and give an empty text, with a root set
    // or without. A root of / acts like an unset one, and a slash at the end of the root is not
    // doubled.
    const Case cases[] = {
        {nullptr, 0, "/etc"},
        {nullptr, 1, "/usr/lib"},
        {nullptr, 11, "/usr/bin"},
        {nullptr, 12, "/usr/sbin"},
        {nullptr, 2, ""},
        {"/", 1, "/usr/lib"},
        {"/tmp/host", 0, "/tmp/host/etc"},
        {"/tmp/host/", 1, "/tmp/host/usr/lib"},
        {"/tmp/host", 11, "/tmp/host/usr/bin"},
        {"/tmp/host", 12, "/tmp/host/usr/sbin"},
        {"/tmp/host", 3, ""},
    };
    for (const Case& c : cases) {
        ScopedEnv env("KORVELL_HOST_ROOT", c.root);
        EXPECT_EQ(ZOR_GetSysDirectory(c.id), c.folder) << (c.root ? c.root : "unset") << " " << c.id;
    }
}

TEST(Path, HostRootFromEnvironment) {
    {
        ScopedEnv env("KORVELL_HOST_ROOT", nullptr);
        EXPECT_EQ(ZOR_GetHostRoot(), "/");
        EXPECT_EQ(ZOR_HostPath("/proc/modules"), "/proc/modules");
    }
    {
        ScopedEnv env("KORVELL_HOST_ROOT", "/tmp/host/");
        EXPECT_EQ(ZOR_GetHostRoot(), "/tmp/host");
        EXPECT_EQ(ZOR_HostPath("/proc/modules"), "/tmp/host/proc/modules");
        EXPECT_EQ(ZOR_HostPath("var/lib"), "/tmp/host/var/lib");
    }
}

TEST(Path, ProgramFolderIsTheFolderOfTheRunningProgram) {
    std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
    EXPECT_EQ(ZOR_GetExeFileName(), exe.string());
    EXPECT_EQ(ZOR_GetProgramFolder(), exe.parent_path().string());
    EXPECT_TRUE(ZOR_IsPathExists(ZOR_GetProgramFolder().c_str()));
}

TEST(Path, ExistenceTests) {
    ScopedTempDir dir;
    Touch(dir.File("f"));
    EXPECT_TRUE(ZOR_IsPathExists(dir.Path().c_str()));
    // Each function takes one kind: ZOR_IsPathExists is true for a folder and false for a file,
    // ZOR_IsFileExists the other way round.
    EXPECT_FALSE(ZOR_IsPathExists(dir.File("f").c_str()));
    EXPECT_TRUE(ZOR_IsFileExists(dir.File("f").c_str()));
    EXPECT_FALSE(ZOR_IsFileExists(dir.Path().c_str()));
    EXPECT_FALSE(ZOR_IsFileExists(dir.File("none").c_str()));
    EXPECT_FALSE(ZOR_IsPathExists(nullptr));
}

TEST(Path, CreateDirectoryTreeGivesEveryNewFolderTheMode) {
    ScopedTempDir dir;
    // Three levels are new, and the slash at the end must not ask for a fourth.
    std::string deep = dir.File("conf/korvell/data/");
    uint32_t err = 0;
    ASSERT_TRUE(ZOR_CreateDirectoryTree(deep, 0700, &err));
    // The topmost new folder is checked too, since setting the mode on the last one alone would
    // leave its parents at the default.
    EXPECT_EQ(ModeOf(dir.File("conf")), 0700u);
    EXPECT_EQ(ModeOf(dir.File("conf/korvell/data")), 0700u);
    EXPECT_TRUE(ZOR_CreateDirectoryTree(deep, 0700, &err));  // already there

    Touch(dir.File("file"));
    // The file blocks the path first as a parent and then as the last part; both give the same
    // error.
    EXPECT_FALSE(ZOR_CreateDirectoryTree(dir.File("file/below"), 0700, &err));
    EXPECT_EQ(err, ZOR_ERR_INVALID_DIR_NAME);  // a file stands in the way
    EXPECT_FALSE(ZOR_CreateDirectoryTree(dir.File("file"), 0700, &err));
    EXPECT_EQ(err, ZOR_ERR_INVALID_DIR_NAME);
}

TEST(Path, DeleteTreeRemovesLinksButNeverFollowsThem) {
    ScopedTempDir outside;
    Touch(outside.File("keep"));
    ScopedTempDir dir;
    std::string tree = dir.File("tree");
    ASSERT_TRUE(ZOR_CreateDirectoryTree(tree + "/a/b", 0755));
    Touch(tree + "/a/b/f");
    Touch(tree + "/top");
    // Following this link would delete keep in the other folder; removing the link itself leaves
    // it alone.
    ASSERT_EQ(symlink(outside.Path().c_str(), (tree + "/a/linkdir").c_str()), 0);
    ASSERT_EQ(symlink(outside.File("keep").c_str(), (tree + "/linkfile").c_str()), 0);
    ASSERT_EQ(mkfifo((tree + "/fifo").c_str(), 0600), 0);

    uint32_t err = 0;
    ASSERT_TRUE(ZOR_DeleteTree(tree, &err));
    EXPECT_FALSE(std::filesystem::exists(tree));
    EXPECT_TRUE(std::filesystem::exists(outside.File("keep")));

    // The tree is gone by now, so a second call fails instead of passing as done.
    EXPECT_FALSE(ZOR_DeleteTree(tree, &err));
    EXPECT_EQ(err, ZOR_ERR_FILE_NOT_FOUND);

    // A link given as the tree itself goes, its target stays.
    ASSERT_EQ(symlink(outside.Path().c_str(), tree.c_str()), 0);
    ASSERT_TRUE(ZOR_DeleteTree(tree, &err));
    EXPECT_TRUE(std::filesystem::exists(outside.File("keep")));
}

TEST(Path, MakeTempDirIsPrivateAndUnderTmpdir) {
    ScopedTempDir base;
    ScopedEnv env("TMPDIR", base.Path().c_str());
    EXPECT_EQ(ZOR_GetTempDir(), base.Path());
    std::string a, b;
    ASSERT_TRUE(ZOR_MakeTempDir("korvell-", a));
    ASSERT_TRUE(ZOR_MakeTempDir("korvell-", b));
    EXPECT_NE(a, b);
    EXPECT_EQ(ZOR_GetDirName(a), base.Path());
    EXPECT_EQ(ZOR_GetFileName(a).rfind("korvell-", 0), 0u);
    EXPECT_EQ(ModeOf(a), 0700u);
    uint32_t err = 0;
    // This prefix would lead out of the temp folder, so it is refused.
    EXPECT_FALSE(ZOR_MakeTempDir("../escape", a, &err));
}

TEST(DirList, SortedByBytesWithTypesAndLinksNotFollowed) {
    ScopedTempDir dir;
    Touch(dir.File("b"));
    Touch(dir.File("B"));
    Touch(dir.File("a.txt"));
    Touch(dir.File("\xc3\xa9t\xc3\xa9"));  // non-ASCII sorts after ASCII
    ASSERT_TRUE(ZOR_CreateDirectoryTree(dir.File("sub"), 0755));
    ASSERT_EQ(symlink(dir.File("sub").c_str(), dir.File("link").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);

    std::vector<tagZOR_DIR_ENTRY> entries;
    ASSERT_TRUE(ZOR_ListDirectory(dir.Path(), entries));
    std::vector<std::pair<std::string, uint32_t>> got;
    for (const auto& e : entries) got.emplace_back(e.name, e.type);
    // Byte order puts B (0x42) before a (0x61) and b (0x62), and 0xc3 after all ASCII. The entry
    // link is typed as a link although its target is a folder.
    std::vector<std::pair<std::string, uint32_t>> want = {
        {"B", ZOR_ENTRY_FILE},
        {"a.txt", ZOR_ENTRY_FILE},
        {"b", ZOR_ENTRY_FILE},
        {"link", ZOR_ENTRY_LINK},
        {"pipe", ZOR_ENTRY_OTHER},
        {"sub", ZOR_ENTRY_DIR},
        {"\xc3\xa9t\xc3\xa9", ZOR_ENTRY_FILE},
    };
    EXPECT_EQ(got, want);
}

TEST(DirList, MissingOrNotAFolder) {
    ScopedTempDir dir;
    Touch(dir.File("f"));
    // The stale entry shows that the list is emptied even when the call fails.
    std::vector<tagZOR_DIR_ENTRY> entries{{"stale", 0}};
    uint32_t err = 0;
    EXPECT_FALSE(ZOR_ListDirectory(dir.File("none"), entries, &err));
    EXPECT_EQ(err, ZOR_ERR_FILE_NOT_FOUND);
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(ZOR_ListDirectory(dir.File("f"), entries, &err));
    EXPECT_EQ(err, ZOR_ERR_PATH_NOT_FOUND);
}
