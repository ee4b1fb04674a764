// Files written through a folder path that holds a symbolic link: one that
// another user planted in a folder others may write is never followed, by a
// new file or a protected one, whatever the host's protected_symlinks setting;
// the links of the writer or of the folder's owner are. A replaced file passes
// on no more permission than it had.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "core/ZOR_SafeFolder.h"
#include "crypto/ZOR_ProtectedFile.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "os/ZOR_NewFile.h"
#include "programs/RunUnprivileged.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A link made by another user (nobody): "" or the reason it could not be made.
std::string LinkAsNobody(const std::string& to, const std::string& link) {
    return RunUnprivileged([&] { return symlink(to.c_str(), link.c_str()) == 0 ? "" : strerror(errno); });
}

int WriteNew(const std::string& path, const std::string& text) {
    ZOR_NewFile file(path);
    return file.Create() && file.Write(text.data(), text.size()) && file.Commit();
}

class SafeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "runs as root only: another user makes the links";
        ASSERT_TRUE(dir.Ok());
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
        fs::create_directories(Private());
        ASSERT_EQ(chmod(Private().c_str(), 0700), 0);
        std::ofstream(Secret()) << "keep me";
        ASSERT_EQ(chmod(Secret().c_str(), 0600), 0);
        fs::create_directories(Public());
        ASSERT_EQ(chmod(Public().c_str(), 01777), 0);  // as /tmp
    }

    std::string Private() const { return dir.File("private"); }
    std::string Secret() const { return Private() + "/monitor.xml"; }
    std::string Public() const { return dir.File("pub"); }
    // Another user's link in the public folder, to the private one.
    void PlantLink(const std::string& name) { EXPECT_EQ(LinkAsNobody(Private(), Public() + "/" + name), ""); }

    ScopedTempDir dir;
};

TEST_F(SafeFolderTest, AnotherUsersLinkInAFolderOthersWriteIsNeverFollowed) {
    PlantLink("dirlink");
    const std::string folder = Public() + "/dirlink";
    const std::string reason = "the folder " + folder +
                               " is a symbolic link of another user in a folder others may write";
    EXPECT_EQ(ZOR_SafeFolder::LinkProblem(folder), reason);
    EXPECT_EQ(ZOR_SafeFolder::LinkProblem(folder + "/../pub/dirlink"), reason);

    ZOR_NewFile file(folder + "/monitor.xml");
    EXPECT_EQ(file.Create(), 0);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(file.GetRefusal(), reason);
    uint32_t err = 0;
    EXPECT_EQ(ZOR_ProtectedFile::Write((folder + "/monitor.xml").c_str(), "key", std::vector<char>(4, 'x'), &err), 0);
    EXPECT_EQ(err, 109u);
    EXPECT_EQ(ReadFile(Secret()), "keep me");
    EXPECT_EQ(ModeOf(Secret()), 0600u);
    EXPECT_EQ(fs::directory_iterator(Private())->path().filename(), "monitor.xml");
}

TEST_F(SafeFolderTest, TheWritersOwnLinksAndThoseOfTheFoldersOwnerAreFollowed) {
    // Root's own link in the public folder, a relative one.
    fs::create_directory_symlink("../private", Public() + "/mine");
    EXPECT_EQ(ZOR_SafeFolder::LinkProblem(Public() + "/mine"), "");
    // Another user's link in a folder of that user's own that others may not write.
    const std::string theirs = dir.File("theirs");
    fs::create_directories(theirs);
    ASSERT_EQ(chown(theirs.c_str(), kNobody, kNobody), 0);
    const std::string link = theirs + "/up";
    EXPECT_EQ(LinkAsNobody(Private(), link), "");
    EXPECT_EQ(ZOR_SafeFolder::LinkProblem(link), "");
    EXPECT_EQ(WriteNew(link + "/new.xml", "new"), 1);
    EXPECT_EQ(ReadFile(Private() + "/new.xml"), "new");
}

TEST_F(SafeFolderTest, AReplacedFileKeepsWhatItsModeDeniedAndANewFileTakesItsOwn) {
    const mode_t mask = umask(022);
    EXPECT_EQ(WriteNew(Secret(), "replaced"), 1);
    EXPECT_EQ(WriteNew(Private() + "/fresh.xml", "fresh"), 1);
    umask(mask);
    EXPECT_EQ(ReadFile(Secret()), "replaced");
    EXPECT_EQ(ModeOf(Secret()), 0600u);
    EXPECT_EQ(ModeOf(Private() + "/fresh.xml"), 0644u);
}

}  // namespace
