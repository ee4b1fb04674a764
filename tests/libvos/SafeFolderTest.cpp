// Files written through a folder path that holds a symbolic link: one that
// another user planted in a folder others may write is never followed, by a
// new file or a protected one, whatever the host's protected_symlinks setting;
// the links of the writer or of the folder's owner are. A replaced file passes
// on no more permission than it had. A folder swapped for such a link while
// the writers write leads no write elsewhere and leaves no temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include "core/ZOR_FdGuard.h"
#include "core/ZOR_SafeFolder.h"
#include "crypto/ZOR_ProtectedFile.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "os/ZOR_KeepAside.h"
#include "os/ZOR_NewFile.h"
#include "programs/FolderSwapper.h"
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

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One writer of the race: it writes (or keeps aside) the file at path; true
// on success, else the reason it gives.
struct RaceWriter {
    const char* name;
    std::function<bool(const std::string& path, std::string* why)> write;
    bool needsFile;  // the file is put in its folder before each write
};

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

TEST_F(SafeFolderTest, AFolderSwappedForALinkWhileWritersWriteLeadsNoWriteElsewhere) {
    // Another user's folder and link in the public folder, exchanged in a loop while root writes.
    const std::string mine = Public() + "/mine";
    EXPECT_EQ(PlantFolderAndLink(Public(), "mine", "link", Private()), "");
    const std::string target = mine + "/monitor.xml";
    const std::string refusal = "the folder " + mine +
                                " is a symbolic link of another user in a folder others may write";
    ZOR_FdGuard real(open(mine.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(real.Get(), 0);
    const std::string realPath = "/proc/self/fd/" + std::to_string(real.Get());
    const std::vector<RaceWriter> writers = {
        {"new file",
         [&](const std::string& path, std::string* why) {
             ZOR_NewFile file(path);
             bool ok = file.Create() && file.Write("new", 3) && file.Commit();
             if (!ok) *why = file.GetRefusal().empty() ? strerror(errno) : file.GetRefusal();
             return ok;
         },
         false},
        {"protected file",
         [&](const std::string& path, std::string* why) {
             uint32_t err = 0;
             bool ok = ZOR_ProtectedFile::Write(path.c_str(), "key", std::vector<char>(4, 'x'), &err) == 1;
             if (!ok) *why = err == 109 ? refusal : "error " + std::to_string(err);
             return ok;
         },
         false},
        {"kept aside",
         [&](const std::string& path, std::string* why) {
             uint32_t err = 0;
             std::string kept = ZOR_KeepAside(path, &err);
             if (kept.empty()) *why = err == EACCES ? refusal : strerror(int(err));
             // The kept file goes, through the folder itself, so that the next one takes the same name.
             if (!kept.empty()) unlinkat(real.Get(), "monitor.xml.bak", 0);
             return !kept.empty();
         },
         true},
    };
    for (const RaceWriter& writer : writers) {
        SCOPED_TRACE(writer.name);
        FolderSwapper swapper;
        ASSERT_TRUE(swapper.Start(Public(), "mine", "link", std::chrono::milliseconds(1500)));
        int written = 0, refused = 0;
        std::set<std::string> otherReasons;
        for (int n = 0; n < 20000 && swapper.Running(); ++n) {
            if (writer.needsFile) ZOR_FdGuard(openat(real.Get(), "monitor.xml", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            std::string why;
            if (writer.write(target, &why)) ++written;
            else if (why == refusal) ++refused;
            else otherReasons.insert(why);
        }
        EXPECT_GT(swapper.Stop(), 0);
        EXPECT_GT(written, 0);
        EXPECT_GT(refused, 0);
        EXPECT_EQ(otherReasons, std::set<std::string>{});
        EXPECT_EQ(ReadFile(Secret()), "keep me");
        EXPECT_EQ(ModeOf(Secret()), 0600u);
        EXPECT_EQ(Names(Private()), std::vector<std::string>{"monitor.xml"});
        std::vector<std::string> left = Names(realPath), strays;
        std::copy_if(left.begin(), left.end(), std::back_inserter(strays), [](auto& n) { return n != "monitor.xml"; });
        EXPECT_EQ(strays, std::vector<std::string>{});
        for (const std::string& name : left) unlinkat(real.Get(), name.c_str(), 0);
    }
}

}  // namespace
