// A learn and a verify of a fixed tree (many folders, files from empty to
// several MiB, permission bits, fixed times; links have a birth time that
// cannot be set, and are tested elsewhere) write exactly the state
// file and the report kept in golden/. KORVELL_UPDATE_GOLDEN=1 rewrites them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "hostroot/BirthTimes.h"
#include "hostroot/FimTreeTest.h"
#include "hostroot/TestFiles.h"
#include "os/ZOR_Directory.h"
#include "os/ZOR_Path.h"
#include "text/ZOR_StringStor.h"

namespace {

// Builds a reproducible tree, runs a learn and a verify over it at two speeds, and compares the
// resulting texts with stored ones. MakeTree and ChangeTree put fixed contents, modes and times on
// disk; Normalized then swaps the root, the owner and the run date for placeholders, so that texts
// from different machines can be equal. ExpectGolden compares a text with its stored file or, in
// update mode, replaces that file first. ChangeTree has to follow the learn, since a verify
// reports what differs from the learned state. The second test starts from a stored state file and
// puts real values back in place of the placeholders.
const std::string kGoldenDir = std::string(KORVELL_SOURCE_DIR) + "/tests/korvelld/golden/";
constexpr time_t kBaseTime = 1262304000;  // 2010-01-01 UTC

// The bytes depend on size and seed alone, because unsigned arithmetic wraps modulo 2^32. With the
// same seed a shorter result is the start of a longer one: Pattern(10, 1) is the first ten bytes
// of Pattern(100, 1).
std::string Pattern(size_t size, uint32_t seed) {
    std::string data(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after a few steps;
        // the lowest one merely alternates.
        data[i] = static_cast<char>(x >> 24);
    }
    return data;
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// Sets access and modification time alike, with no nanoseconds. A link would get the times itself,
// not its target.
void SetTimes(const std::string& path, time_t when) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The search goes on behind the inserted text, so a replacement that contains the searched text
// cannot loop. The searched text must not be empty, since an empty one is found at each position.
void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

class FimGoldenTest : public FimTreeTest {
public:
    void SetUp() override {
        // The zone is fixed before anything is made or run, so that a time turns into the same
        // calendar text on each machine.
        setenv("TZ", "UTC", 1);
        tzset();
        FimTreeTest::SetUp();
    }

    // A file with its mode, times and creation time fixed (seed picks them).
    void File(const std::string& rel, size_t size, uint32_t seed, mode_t mode = 0644) {
        ZOR_CreateDirectoryTree(ZOR_GetDirName(At(rel)), 0755);
        WriteFile(At(rel), Pattern(size, seed));
        // The mode is set after the write: the umask then has no say, and a write cannot take the
        // set-user-ID bit away again.
        chmod(At(rel).c_str(), mode);
        // Seed 1 gives a modification at 2010-01-01 01:00 and a creation on 2009-12-31, so the two
        // dates differ within a file. Writing would move the modification time, hence this order.
        SetTimes(At(rel), kBaseTime + seed * 3600);
        ZOR_SetFileCreationTime(At(rel).c_str(), kBaseTime - seed * 86400);
    }

    // Directories get their times once everything in them is made, deepest first.
    void FixDirectoryTimes(const std::string& path, uint32_t seed) {
        ZOR_Directory listing;
        ASSERT_TRUE(listing.Parse(path.c_str(), "*", 30, 0, nullptr));
        // The seed grows with depth and name length: from 1 at the root, d03 gets 7 + 3 = 10, sub
        // below it 73 and deeper 517. Siblings with names of equal length share their times.
        for (const tagZOR_DIR_ENTRY& e : *listing.GetDirList())
            FixDirectoryTimes(path + "/" + e.name, seed * 7 + static_cast<uint32_t>(e.name.size()));
        chmod(path.c_str(), 0755);
        SetTimes(path, kBaseTime + seed * 60);
        ZOR_SetFileCreationTime(path.c_str(), kBaseTime - seed * 60);
    }

    void MakeTree() {
        File("a.txt", 100, 1);
        File("empty", 0, 2);
        File(".hidden", 10, 3);
        File("big", 1536 * 1024 + 17, 4);
        File("mid", 300 * 1024, 5);
        File("exec.sh", 2048, 6, 0755);
        File("suid", 50, 7, 04755);
        {
            // One byte written behind a gap of 1 MiB makes a file of 1,048,577 bytes that reads as
            // zeros up to its last byte.
            std::ofstream out(At("sparse"), std::ios::binary);
            out.seekp(1 << 20);
            out << 'x';
        }
        SetTimes(At("sparse"), kBaseTime);
        ZOR_SetFileCreationTime(At("sparse").c_str(), kBaseTime);
        // The sizes rotate with file and folder number. The smallest folder has 18 files, so each
        // size occurs at least twice in each of the twelve folders.
        const size_t sizes[] = {0, 1, 7, 100, 1000, 4096, 5000, 70000, 270000};
        for (int d = 0; d < 12; ++d) {
            char name[16];
            snprintf(name, sizeof name, "d%02d", d);
            const int count = 18 + d * 3;
            for (int f = 0; f < count; ++f) {
                char file[32];
                snprintf(file, sizeof file, "%s/f%03d", name, f);
                File(file, sizes[(f + d) % 9], static_cast<uint32_t>(100 + d * 50 + f), f % 5 == 0 ? 0600 : 0644);
            }
        }
        File("d03/sub/deeper/f001", 900, 1001);
        File("d03/sub/deeper/f002", 90000, 1002);
        File("d03/sub/s1", 33, 1003);
        // Sizes run from 1 to 600 here; f0500 gets 1 + 18500 % 600 = 501 bytes, which ChangeTree
        // computes again to keep its size.
        for (int f = 0; f < 1030; ++f) {
            char file[32];
            snprintf(file, sizeof file, "many/f%04d", f);
            File(file, 1 + (f * 37) % 600, static_cast<uint32_t>(2000 + f));
        }
        File("largeonly/huge", 3 * 1024 * 1024 + 5, 9);
        File("gone/inner", 10, 10);
        File("gone/sub/deep", 20, 11);
        // Must stay last: each entry added to a folder moves that folder's modification time.
        FixDirectoryTimes(root, 1);
    }

    // Rewrites a file in place and puts its times back.
    void Rewrite(const std::string& rel, const std::string& data) {
        // The times are read before the write moves them, and go back with their nanoseconds, so a
        // date cannot give the rewrite away.
        struct stat st {};
        ASSERT_EQ(0, lstat(At(rel).c_str(), &st));
        WriteFile(At(rel), data);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(0, utimensat(AT_FDCWD, At(rel).c_str(), times, 0));
    }

    void ChangeTree() {
        // Same size and dates as before, so nothing but the contents can show this change. The
        // next one also changes the size, from 5000 to 12345 bytes.
        Rewrite("a.txt", Pattern(100, 99));
        Rewrite("d01/f005", Pattern(12345, 5));
        ASSERT_EQ(0, chmod(At("d02/f010").c_str(), 0640));
        SetTimes(At("d03/sub/deeper/f001"), kBaseTime + 77);
        ZOR_SetFileCreationTime(At("d04/f003").c_str(), kBaseTime + 5);
        ASSERT_EQ(0, unlink(At("d05/f007").c_str()));
        File("d06/new.txt", 44, 3000);
        ASSERT_TRUE(ZOR_DeleteTree(At("gone")));
        ASSERT_TRUE(ZOR_CreateDirectoryTree(At("d07/newdir"), 0755));
        Rewrite("many/f0500", Pattern(1 + (500 * 37) % 600, 4444));
        ASSERT_EQ(0, unlink(At("many/f1029").c_str()));
        File("many/zzz", 5, 3001);
        std::string big = ReadFile(At("big"));
        // One bit in the last byte differs, so a verify has to read the file to its end to see it.
        // In huge the changed byte lies in the middle.
        big.back() = static_cast<char>(big.back() ^ 1);
        Rewrite("big", big);
        std::string huge = ReadFile(At("largeonly/huge"));
        huge[huge.size() / 2] = static_cast<char>(huge[huge.size() / 2] ^ 1);
        Rewrite("largeonly/huge", huge);
        ASSERT_EQ(0, chmod(At("mid").c_str(), 04644));
        Rewrite("d08/f001", Pattern(10, 1));  // was empty
        ASSERT_EQ(0, chmod(At("d09").c_str(), 0700));
    }

    // The parts that differ from run to run: the folder, the owner (name and
    // ids) and the date of the descriptor line.
    std::string Normalized(std::string text) const {
        // The root can stand in a text as an encoded token or as a plain path; both forms become
        // the same placeholder.
        ReplaceAll(&text, ZOR_EncodeToken(root), "ROOT");
        ReplaceAll(&text, root, "ROOT");
        // The quotes are part of the search, so an owner name that also occurs elsewhere, in a
        // path for instance, is left alone there.
        ReplaceAll(&text, "'" + ZOR_EncodeToken(ZOR_GetOwnerText(getuid(), getgid())) + "'", "'OWNER'");
        const std::string ids = std::to_string(getuid()) + "." + std::to_string(getgid());
        // Turns ":f,0.0 " into ":f,IDS ", and the form with ",b" likewise. This has to come before
        // the birth times are replaced, because that expression looks for IDS.
        for (const char* kind : {":f,", ":d,"}) {
            ReplaceAll(&text, kind + ids + " ", kind + std::string("IDS "));
            ReplaceAll(&text, kind + ids + ",b ", kind + std::string("IDS,b "));
        }
        // A birth time is the file system's own.
        text = std::regex_replace(text, std::regex("(:[fd],IDS,b) [0-9/]{10} [0-9:]{8} "), "$1 BORN ");
        // Cuts the first line from its second space on. A report begins with a line such as
        // "status 1", which has one space; the second is then found beyond the line end and
        // nothing is cut.
        size_t eol = text.find('\n');
        size_t at = text.find(' ', text.find(' ') + 1);
        if (eol != std::string::npos && at < eol) text.replace(at, eol - at, " DATE");
        return text;
    }

    static std::string ReportText(const FimRun& run) {
        std::string text = "status " + std::to_string(run.status) + "\n" + run.description + "\n";
        for (const FimChange& c : run.changes)
            text += std::to_string(c.type) + "|" + c.description + "|" + c.expected + "|" + c.actual + "|" + c.object +
                    "\n";
        for (const std::string& e : run.errors) text += "error " + e + "\n";
        return text;
    }

    void ExpectGolden(const std::string& name, const std::string& actual) {
        const std::string path = kGoldenDir + name;
        // In update mode the text is stored first and then read back, so the comparison below
        // holds by itself.
        if (getenv("KORVELL_UPDATE_GOLDEN")) {
            ZOR_CreateDirectoryTree(kGoldenDir, 0755);
            WriteFile(path, actual);
        }
        const std::string golden = ReadFile(path);
        ASSERT_FALSE(golden.empty()) << path;
        // Compared as a plain truth value, so that a mismatch does not print two whole state
        // files.
        EXPECT_TRUE(golden == actual) << name << " differs from " << path;
        if (golden != actual) WriteFile(dir.File(name), actual);
    }
};

// Where the file system keeps birth times they are the creation times, and
// the creation-time attributes that the tree's files hold are not compared.
TEST_F(FimGoldenTest, LearnAndVerifyWriteTheGoldenStateAndReport) {
    MakeTree();
    // The call doubles as a probe for attribute support. The next line puts back the value that
    // File gave for seed 1.
    if (!ZOR_SetFileCreationTime(At("a.txt").c_str(), kBaseTime)) GTEST_SKIP() << "no user extended attributes here";
    ZOR_SetFileCreationTime(At("a.txt").c_str(), kBaseTime - 86400);
    const std::string born = BirthTimeOf(At("a.txt")) ? "-born" : "";
    const std::string statePath = StatePath();
    // The state left behind is the full-speed one. The later loop verifies it at both speeds, so a
    // paced verify also reads what a full-speed learn wrote.
    for (uint32_t perf : {KVL_PERF_MEDIUM, KVL_PERF_FULL}) {
        SCOPED_TRACE(perf);
        runner.monitor.SetPerfMode(perf);
        FimRun learn = runner.Learn();
        ASSERT_EQ(ZOR_PROCESS_COMPLETED, learn.status);
        ExpectGolden("fim-learn.report", ReportText(learn));
        ExpectGolden("fim-learn" + born + ".state", Normalized(ReadFile(statePath)));
    }
    FimRun unchanged = runner.Verify();
    EXPECT_TRUE(unchanged.changes.empty());
    EXPECT_TRUE(unchanged.errors.empty());
    // Kept without normalizing: the last check shows that the verifies left the state file
    // untouched, which is also why both see the same changes.
    const std::string learned = ReadFile(statePath);
    ChangeTree();
    for (uint32_t perf : {KVL_PERF_FULL, KVL_PERF_MEDIUM}) {
        SCOPED_TRACE(perf);
        runner.monitor.SetPerfMode(perf);
        ExpectGolden("fim-verify" + born + ".report", Normalized(ReportText(runner.Verify())));
    }
    EXPECT_EQ(learned, ReadFile(statePath));
}

// The golden learn as it was written before the walk records (and before
// birth times were kept): the same verify, with no change before the tree
// changes; its creation times are compared with the attributes they were
// read from.
TEST_F(FimGoldenTest, AStateFileWithoutTheWalkRecordsVerifiesTheSame) {
    MakeTree();
    if (!ZOR_SetFileCreationTime(At("a.txt").c_str(), kBaseTime)) GTEST_SKIP() << "no user extended attributes here";
    ZOR_SetFileCreationTime(At("a.txt").c_str(), kBaseTime - 86400);
    std::string old = ReadFile(kGoldenDir + "fim-learn-without-walk-records.state");
    ASSERT_FALSE(old.empty());
    ReplaceAll(&old, "ROOT", root);
    ReplaceAll(&old, "'OWNER'", "'" + ZOR_EncodeToken(ZOR_GetOwnerText(getuid(), getgid())) + "'");
    // The line end is part of the search, so the placeholder is matched only at the end of a line.
    // The date itself is just a well-formed one.
    ReplaceAll(&old, " DATE\n", " 2013/04/05 14:03:09\n");
    ZOR_CreateDirectoryTree(dir.File("data"), 0700);
    WriteFile(StatePath(), old);
    FimRun unchanged = runner.Verify();
    EXPECT_EQ(ZOR_PROCESS_COMPLETED, unchanged.status);
    EXPECT_TRUE(unchanged.changes.empty()) << ReportText(unchanged);
    EXPECT_TRUE(unchanged.errors.empty()) << ReportText(unchanged);
    ChangeTree();
    for (uint32_t perf : {KVL_PERF_FULL, KVL_PERF_MEDIUM}) {
        SCOPED_TRACE(perf);
        runner.monitor.SetPerfMode(perf);
        // The report without birth times is the right one on any file system here, because the
        // stored state holds none.
        EXPECT_EQ(ReadFile(kGoldenDir + "fim-verify.report"), Normalized(ReportText(runner.Verify())));
    }
}

}  // namespace
