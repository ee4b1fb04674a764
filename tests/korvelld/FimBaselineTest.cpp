// What a file-integrity state file must hold for a verify to be trusted: a
// cut or damaged file fails with a reason that names it, a file written
// before the walk records verifies as before, a path too long to open is an
// error entry for that item alone, and a learn that cannot write its state
// file names that file.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "harnesses/FimTaskRunner.h"
#include "hostroot/FimTreeTest.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/SmallFileSystem.h"
#include "hostroot/TestFiles.h"
#include "os/ZOR_Path.h"
#include "text/ZOR_ShortName.h"

namespace {

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << "\n";
}

// Index of the directory line of path; lines.size() when there is none.
size_t BlockAt(const std::vector<std::string>& lines, const std::string& path) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("1 ", 0) == 0 && lines[i].size() > path.size() &&
            lines[i].compare(lines[i].size() - path.size(), path.size(), path) == 0 &&
            lines[i][lines[i].size() - path.size() - 1] == ' ')
            return i;
    return lines.size();
}

// Removes a tree below fd by descriptors, however long its paths are.
void RemoveBelow(int fd) {
    DIR* d = fdopendir(dup(fd));
    if (!d) return;
    std::vector<std::pair<std::string, bool>> names;
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name, e->d_type == DT_DIR);
    closedir(d);
    for (const auto& [name, isDir] : names) {
        if (isDir) {
            int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (sub >= 0) {
                RemoveBelow(sub);
                close(sub);
            }
        }
        unlinkat(fd, name.c_str(), isDir ? AT_REMOVEDIR : 0);
    }
}

std::string Summary(const FimRun& run) {
    std::string out = "status " + std::to_string(run.status) + "\n";
    for (const FimChange& c : run.changes) out += "change " + c.description + " " + c.object + "\n";
    for (const std::string& e : run.errors) out += "error " + e + "\n";
    return out;
}

// Contents, new and missing entries: a rewrite within the same second as the
// learn changes no date either way.
class FimBaselineTest : public FimTreeTest {
public:
    void SetUp() override {
        FimTreeTest::SetUp();
        runner.monitor.SetMonitorFlags(KVL_CHANGE_NEW | KVL_CHANGE_CONTENTS | KVL_CHANGE_MISSING);
    }
};

// Each damage, with a file changed below the folder whose block it takes:
// the verify fails and names the state file, at either speed.
TEST_F(FimBaselineTest, ACutOrDamagedStateFileFailsTheVerifyAndNamesIt) {
    Make("a/one.txt", "one");
    Make("b/two.txt", "two");
    Make("b/inner/three.txt", "three");
    Make("c/four.txt", "four");
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, runner.Learn().status);
    const std::vector<std::string> learned = ReadLines(StatePath());
    ASSERT_LT(BlockAt(learned, At("c")), learned.size());

    struct Damage {
        const char* name;
        const char* changed;  // a file below the folder whose block is lost
        std::function<std::vector<std::string>(std::vector<std::string>)> apply;
    };
    auto dropBlock = [&](const std::string& path) {
        return [this, path](std::vector<std::string> lines) {
            const size_t at = BlockAt(lines, At(path));
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at),
                        lines.begin() + static_cast<std::ptrdiff_t>(at + 2));
            return lines;
        };
    };
    const std::vector<Damage> damages = {
        {"cut before the last folder's block", "c/four.txt",
         [&](std::vector<std::string> lines) {
             lines.resize(BlockAt(lines, At("c")));
             return lines;
         }},
        {"a block dropped in the middle", "b/inner/three.txt", dropBlock("b/inner")},
        {"the first subfolder's block dropped", "a/one.txt", dropBlock("a")},
        {"only the end record lost", "c/four.txt",
         [](std::vector<std::string> lines) {
             lines.pop_back();
             return lines;
         }},
    };
    const std::string reason = StatePath() + ": State File is Damaged";
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        WriteLines(StatePath(), learned);
        WriteFile(At(damage.changed), "changed since the learn");
        WriteLines(StatePath(), damage.apply(learned));
        for (uint32_t perf : {KVL_PERF_FULL, KVL_PERF_MEDIUM}) {
            runner.monitor.SetPerfMode(perf);
            FimRun verify = runner.Verify();
            EXPECT_EQ(ZOR_PROCESS_FAILED, verify.status) << Summary(verify);
            ASSERT_FALSE(verify.errors.empty());
            EXPECT_EQ(reason, verify.errors.front()) << Summary(verify);
        }
        runner.monitor.SetPerfMode(KVL_PERF_FULL);
        ASSERT_EQ(ZOR_PROCESS_COMPLETED, runner.Learn().status);
        ASSERT_EQ(learned.size(), ReadLines(StatePath()).size());
    }
}

// A state file without the walk records (as written before them), with a
// folder that the learn did not enter: no false change, and a real one is seen.
TEST_F(FimBaselineTest, AStateFileWithoutTheWalkRecordsVerifiesAsBefore) {
    Make("a/one.txt", "one");
    Make("skipped/hidden.txt", "hidden");
    Make("z/last.txt", "last");
    runner.monitor.AddExcludeDir(At("skipped").c_str());
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, runner.Learn().status);
    std::vector<std::string> lines = ReadLines(StatePath());
    std::vector<std::string> old;
    for (const std::string& line : lines)
        if (line[0] == '0' || line[0] == '1') old.push_back(line);
    ASSERT_EQ(lines.size() - 3, old.size());  // the format, not-entered and end records
    WriteLines(StatePath(), old);
    runner.monitor.GetExcludeDirs()->Clear();
    for (uint32_t perf : {KVL_PERF_FULL, KVL_PERF_MEDIUM}) {
        runner.monitor.SetPerfMode(perf);
        EXPECT_EQ("status 1\n", Summary(runner.Verify()));
    }
    WriteFile(At("z/last.txt"), "LAST");
    EXPECT_EQ("status 1\nchange File Contents Changed " + At("z/last.txt") + "\n", Summary(runner.Verify()));
}

// A tree with a path of 4,200 bytes: the first folder and the file whose
// paths reach 4,096 bytes are error entries of the learn; everything else is
// learned, and verified without them.
TEST_F(FimBaselineTest, APathTooLongToOpenIsAnErrorEntryAndTheRestIsLearned) {
    Make("before.txt", "before");
    Make("zz/after.txt", "after");
    const std::string name(200, 'n');
    std::string deep = At("deep");
    ASSERT_TRUE(ZOR_CreateDirectoryTree(deep, 0755));
    struct Remover {
        std::string top;
        ~Remover() {
            int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
            if (fd < 0) return;
            RemoveBelow(fd);
            close(fd);
        }
    } remover{deep};
    int fd = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::string path = deep, lastLearned, firstTooLong, fileTooLong;
    while (path.size() < 4200) {
        ASSERT_EQ(0, mkdirat(fd, name.c_str(), 0755));
        int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE((fd = sub), 0);
        path += "/" + name;
        if (path.size() < 4096) lastLearned = path;
        else if (firstTooLong.empty()) firstTooLong = path;
        if (path.size() + 1 + 150 >= 4096 && path.size() < 4096 && fileTooLong.empty()) {
            const std::string file(150, 'f');
            int f = openat(fd, file.c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(f, 0);
            close(f);
            fileTooLong = path + "/" + file;
        }
    }
    int f = openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(f, 0);
    close(f);
    close(fd);
    ASSERT_GE(path.size() + 11, 4200u);
    ASSERT_FALSE(fileTooLong.empty());

    for (uint32_t perf : {KVL_PERF_FULL, KVL_PERF_MEDIUM}) {
        SCOPED_TRACE(perf);
        runner.monitor.SetPerfMode(perf);
        FimRun learn = runner.Learn();
        EXPECT_EQ(ZOR_PROCESS_COMPLETED, learn.status);
        std::vector<std::string> errors = {ZOR_BuildShortName(firstTooLong, 246) + ": Directory Name is Too Long",
                                           ZOR_BuildShortName(fileTooLong, 246) + ": File Name is Too Long"};
        EXPECT_EQ(errors, learn.errors);
        EXPECT_NE(std::string::npos,
                  learn.description.find("; ended with errors, the first: Directory Name is Too Long"))
            << learn.description;
        const std::vector<std::string> lines = ReadLines(StatePath());
        EXPECT_LT(BlockAt(lines, lastLearned), lines.size());
        EXPECT_LT(BlockAt(lines, At("zz")), lines.size());
        EXPECT_EQ("status 1\n", Summary(runner.Verify()));
    }
    WriteFile(At("zz/after.txt"), "AFTER");
    WriteFile(At("before.txt"), "BEFORE");
    EXPECT_EQ("status 1\nchange File Contents Changed " + At("before.txt") + "\nchange File Contents Changed " +
                  At("zz/after.txt") + "\n",
              Summary(runner.Verify()));

    // A file put at such a path after the learn: the folder it changed, too
    // long to enter, is named by the verify, so that the file is not unseen.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    int at = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(at, 0);
    for (size_t depth = (path.size() - deep.size()) / (name.size() + 1); depth > 0; --depth) {
        int sub = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(at);
        ASSERT_GE((at = sub), 0);
    }
    int planted = openat(at, "planted", O_WRONLY | O_CREAT, 04755);
    close(at);
    ASSERT_GE(planted, 0);
    close(planted);
    FimRun verify = runner.Verify();
    EXPECT_EQ(ZOR_PROCESS_COMPLETED, verify.status);
    ASSERT_EQ(firstTooLong, path);
    EXPECT_EQ(std::vector<std::string>{ZOR_BuildShortName(path, 246) + ": Directory Name is Too Long"}, verify.errors);
}

// A full disk under the data folder: the learn fails naming the state file,
// and the previous baseline stays.
TEST_F(FimBaselineTest, ALearnThatCannotWriteItsStateFileNamesIt) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    SmallFileSystem full(64 * 1024, dir.File("data"));
    if (!full.Mounted()) GTEST_SKIP() << full.Reason();
    Make("first.txt", "first");
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, runner.Learn().status);
    const std::vector<std::string> baseline = ReadLines(StatePath());
    for (int d = 0; d < 10; ++d)
        for (int i = 0; i < 300; ++i) Make("d" + std::to_string(d) + "/file-" + std::to_string(i), "x");
    for (uint32_t perf : {KVL_PERF_FULL, KVL_PERF_MEDIUM}) {
        SCOPED_TRACE(perf);
        runner.monitor.SetPerfMode(perf);
        FimRun learn = runner.Learn();
        EXPECT_EQ(ZOR_PROCESS_FAILED, learn.status);
        ASSERT_FALSE(learn.errors.empty());
        EXPECT_EQ(StatePath() + ": Cannot Write State File: No space left on device", learn.errors.front())
            << Summary(learn);
        EXPECT_EQ(baseline, ReadLines(StatePath()));
    }
}

}  // namespace
