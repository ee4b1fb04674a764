/*
 * Tests for a file integrity monitor: a learn records a directory tree in a state file, and a
 * later verify compares the tree with it and reports the differences. The larger part builds a
 * real tree in a temporary folder, learns it, alters it with system calls and checks the exact
 * list of changes, so the order of the report is tested too. Some tests edit the state file
 * between learn and verify to stand for files that hold less. The last part skips the task and
 * feeds hand-written state text to the per-directory class, whose blocks must be loaded before
 * they are compared with a listing.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include "base/libixo.h"
#include "core/ZOR_Sync.h"
#include "harnesses/FimTaskRunner.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/BirthTimes.h"
#include "hostroot/FimTreeTest.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "monitors/files/ZOR_KvlFimDigestPool.h"
#include "monitors/files/ZOR_KvlFimDir.h"
#include "monitors/files/ZOR_KvlFimStateReader.h"
#include "os/ZOR_Directory.h"
#include "os/ZOR_Path.h"
#include "programs/RunUnprivileged.h"
#include "text/ZOR_ShortName.h"
#include "text/ZOR_StringStor.h"

namespace {

// Truncating keeps an existing file's inode, mode and owner, so only its bytes, size and times
// change. The stream closes on return, and a failed write is not reported here.
void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

// Rewrites the bytes in place and puts the modification and access times back.
void Rewrite(const std::string& path, const std::string& data) {
    // The times must be read before the write, because the write itself moves the modification
    // time. Without putting them back, a contents test would also see a modification date change.
    // A failed ASSERT here leaves only this helper, and the calling test runs on.
    struct stat st {};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    WriteFile(path, data);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
}

void SetMTime(const std::string& path, time_t when) {
    // Both times get whole seconds. With AT_SYMLINK_NOFOLLOW a link would have its own times set,
    // not those of its target.
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW));
}

std::string DateText(time_t when) {
    tagZOR_DATE_TIME dt{};
    ZOR_TimeToDateTime(when, &dt);
    char text[64];
    ZOR_FormatDateTimeString(&dt, text, sizeof text);
    return text;
}

std::string DateText(const tagZOR_DATE_TIME& dt) {
    char text[64];
    ZOR_FormatDateTimeString(&dt, text, sizeof text);
    return text;
}

// The call's result is not checked; the entry starts zeroed, so a failed lookup does not hand back
// stack garbage.
tagZOR_DIR_ENTRY InfoOf(const std::string& path) {
    tagZOR_DIR_ENTRY info{};
    ZOR_GetFileInfo(path.c_str(), 0xFFFFFFFFu, &info, nullptr);
    return info;
}

// The attribute word of a state line: attribute flags and permission bits.
std::string Word(uint32_t flags, mode_t mode) { return std::to_string(flags | ((mode & 07777u) << 20)); }

// The text of an attribute change: permissions, octal mode, word.
std::string AttrText(const char* permissions, uint32_t flags, mode_t mode) {
    // Masking with 07777 leaves at most four octal digits, so the text and its terminator fit in
    // the eight bytes.
    char octal[8];
    snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 07777u));
    // For "rw-r--r--", flags 128 and mode 0644 this gives "rw-r--r-- 0644 (440402048)": 0644 is
    // 420, shifted left by 20 bits it is 440401920, and the flags fill the low bits.
    return std::string(permissions) + " " + octal + " (" + Word(flags, mode) + ")";
}

// The owner of the files this process makes, "user:group".
std::string Owner() { return ZOR_GetUserNameOf(geteuid()) + ":" + ZOR_GetGroupNameOf(getegid()); }

// Matches a part of a text, not the whole; an empty list gives false.
bool Has(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// Adds nothing to its base; it gives these tests their suite name. The tree, the runner and
// helpers such as Make, At and StatePath are inherited.
class FimTest : public FimTreeTest {};

// Pins the text of the state file line by line, so a change of the format shows up here first.
TEST_F(FimTest, LearnWritesOneBlockPerDirectory) {
    Make("a.txt", std::string(10, 'a'));
    Make("b.txt", std::string(20, 'b'));
    // The mode is set outright because the umask would otherwise decide the permission bits that
    // the attribute word below must contain.
    ASSERT_EQ(0, chmod(At("a.txt").c_str(), 0644));

    FimRun learn = runner.Learn();
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, learn.status);
    EXPECT_EQ("1 Dir, 2 Files, 30 Bytes", learn.description);

    // The descriptor, the format record, one block, the end record.
    std::vector<std::string> lines = ReadStateLines(StatePath());
    // Six lines: descriptor, format record, block header, one line for each of the two files, and
    // the end record.
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ(0u, lines[0].rfind("0 7 ", 0));
    EXPECT_EQ("2 1", lines[1]);
    // A block header is record type 1, then the number of item lines that follow, then the encoded
    // directory path. Here the count is 2, for a.txt and b.txt.
    EXPECT_EQ("1 2 " + ZOR_EncodeToken(root), lines[2]);
    char sha[ZOR_SIGNATURE_HEX_SIZE];
    ASSERT_TRUE(ZOR_CalcFileSigSHA256(At("a.txt").c_str(), 0, nullptr, nullptr, sha, sizeof sha));
    const std::string ids = std::to_string(geteuid()) + "." + std::to_string(getegid());
    // ",b": its creation time is the file system's birth time.
    const std::string born = BirthTimeOf(At("a.txt")) ? ",b" : "";
    // The file line starts with "0 0", the size 10 and the attribute word, to which the type
    // letter, the numeric user and group and the optional birth time mark are attached. The dates
    // come next and are not compared here.
    EXPECT_EQ(0u, lines[3].rfind("0 0 10 " + Word(128, 0644) + ":f," + ids + born + " ", 0)) << lines[3];
    EXPECT_NE(std::string::npos, lines[3].find("'" + Owner() + "' " + std::string(sha) + " a.txt")) << lines[3];
    EXPECT_EQ("4 1", lines[5]);
    // No temporary file may be left beside the state file once the learn has completed.
    EXPECT_FALSE(ZOR_IsFileExists((StatePath() + ".tmp").c_str()));
}

// A monitor without a folder (the web console's new one, before its form is
// saved) has nothing to compare: its learn and verify fail, never read as clean.
TEST_F(FimTest, MonitorWithoutInputsNeitherLearnsNorVerifies) {
    runner.monitor.ClearAll();
    // Both runs are done, learn first, before the loop body starts, because the braced list is
    // built in full and in order.
    for (FimRun run : {runner.Learn(), runner.Verify()}) {
        EXPECT_NE(ZOR_PROCESS_COMPLETED, run.status);
        ASSERT_EQ(1u, run.errors.size());
        EXPECT_NE(std::string::npos, run.errors[0].find("Monitor Has No Directory")) << run.errors[0];
        EXPECT_TRUE(run.changes.empty());
    }
    // The failed learn must not leave a state file behind, or a later verify would have something
    // to compare with.
    EXPECT_FALSE(ZOR_IsFileExists(StatePath().c_str()));
}

// A monitor whose folder was stored with a trailing "/" (before folders were
// stored in their normal form) verifies its old state file under the normal form.
TEST_F(FimTest, AStateLearnedUnderATrailingSlashVerifiesUnderTheNormalForm) {
    Make("a.txt", "a");
    Make("sub/b.txt", "b");
    runner.monitor.GetInputs()->Clear();
    // The item is put into the input list directly because AddDir would store the normal form;
    // this way the learn really runs with the trailing slash.
    ASSERT_TRUE(runner.monitor.GetInputs()->AddItemToTail(1, (root + "/").c_str()));
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, runner.Learn().status);
    runner.monitor.GetInputs()->Clear();
    // AddDir gets the same text with the slash, and the next line proves that it stored the path
    // without it. The verify therefore looks up the learned block by a different spelling.
    ASSERT_TRUE(runner.monitor.AddDir((root + "/").c_str()));
    ASSERT_STREQ(runner.monitor.GetInputs()->head->GetKey(), root.c_str());
    FimRun verify = runner.Verify();
    EXPECT_EQ(ZOR_PROCESS_COMPLETED, verify.status) << (verify.errors.empty() ? "" : verify.errors.front());
    EXPECT_TRUE(verify.changes.empty());
}

// A backslash is an ordinary character of a name: a folder whose name ends
// with one is watched under its own path, so what changes in it is seen.
TEST_F(FimTest, FolderNameEndingInABackslashIsWatched) {
    // In the C++ literal the doubled backslash is one character, so this makes f.txt inside a
    // folder named "odd" plus a backslash.
    Make("odd\\/f.txt", "data");
    Make("odd\\/gone/x.txt");
    FimRun learn = runner.Learn();
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, learn.status);
    // The streamed message is evaluated only when the check fails, and then the list has at least
    // one entry, so front() is valid.
    EXPECT_TRUE(learn.errors.empty()) << learn.errors.front();

    Make("odd\\/f.txt", "changed data");
    ASSERT_TRUE(ZOR_DeleteTree(At("odd\\/gone")));
    FimRun verify = runner.Verify();
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, verify.status);
    EXPECT_TRUE(verify.errors.empty()) << verify.errors.front();
    std::vector<std::string> objects;
    for (const FimChange& c : verify.changes) objects.push_back(c.object);
    EXPECT_TRUE(std::count(objects.begin(), objects.end(), At("odd\\/f.txt"))) << ::testing::PrintToString(objects);
    EXPECT_TRUE(std::count(objects.begin(), objects.end(), At("odd\\/gone"))) << ::testing::PrintToString(objects);
    // Each reported path must begin with the odd folder's own path. A path built with the
    // backslash dropped or taken for a separator would not start this way.
    for (const std::string& object : objects) EXPECT_EQ(0u, object.find(At("odd\\/"))) << object;
}

// One tree carries all kinds of change at once, one kind per file, so a change that spills over
// into another kind or another file breaks the comparison with the expected list.
TEST_F(FimTest, EveryKindOfChangeIsReportedOnceAsWritten) {
    for (const char* name : {"attr.txt", "contents.txt", "crdate.txt", "keep.txt", "mdate.txt", "missing.txt"})
        Make(name, "data");
    Make("empty.txt", "");
    Make("size.txt", "12345");
    Make("gone/inner.txt");
    Make("gone/sub/deep.txt");
    Make("nested/a/b/file.txt", "nested");
    ASSERT_EQ(0, chmod(At("attr.txt").c_str(), 0644));
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, runner.Learn().status);

    // The learned dates are read here, before anything is touched, since the report must show them
    // as the old values.
    const std::string oldCreation = DateText(InfoOf(At("crdate.txt")).date.creation);
    const std::string oldModification = DateText(InfoOf(At("mdate.txt")).date.modification);
    const time_t newModification = 978307200;  // 2001-01-01
    // A file born anew where the file system keeps birth times; else the attribute.
    time_t newCreation = RenewBirthTime(At("crdate.txt"));
    if (!newCreation && !BirthTimeOf(At("crdate.txt")) && ZOR_SetFileCreationTime(At("crdate.txt").c_str(), 946684800))
        newCreation = 946684800;
    // The skip comes before the other edits and leaves the whole test out, because the expected
    // list has a creation date entry that could not be met.
    if (!newCreation) GTEST_SKIP() << "no way to change a creation time here";
    // Taking away the write permission alters the attribute flags as well as the mode: the
    // expected texts go from flags 128 to flags 1.
    ASSERT_EQ(0, chmod(At("attr.txt").c_str(), 0444));
    // "data" and "DATA" are equally long and the times are restored, so only the digest can reveal
    // this change.
    Rewrite(At("contents.txt"), "DATA");
    SetMTime(At("mdate.txt"), newModification);
    ASSERT_EQ(0, unlink(At("missing.txt").c_str()));
    // Here the length goes from 5 to 9, and a change of size is reported together with the
    // contents as one entry, not two.
    Rewrite(At("size.txt"), "123456789");
    Make("new.txt");
    ASSERT_TRUE(ZOR_DeleteTree(At("gone")));
    ASSERT_TRUE(ZOR_CreateDirectoryTree(At("newdir"), 0755));
    Rewrite(At("nested/a/b/file.txt"), "NESTED");

    // The order is part of the test. The root's own block comes first, directories before files
    // and each group by name; after it come the entries from deeper directories. The missing
    // "gone" is named once as missing, and what was learned below it follows as "does not exist".
    // The untouched empty.txt and keep.txt must not appear.
    const std::vector<FimChange> expected = {
        {1024, "Directory is Missing", "", "", At("gone")},
        {1, "Unexpected Directory Detected", "", "", At("newdir")},
        {16, "File Attributes Changed", AttrText("rw-r--r--", 128, 0644), AttrText("r--r--r--", 1, 0444),
         At("attr.txt")},
        {2, "File Contents Changed", "", "", At("contents.txt")},
        {4, "File Creation Date Changed", oldCreation, DateText(newCreation), At("crdate.txt")},
        {8, "File Modification Date Changed", oldModification, DateText(newModification), At("mdate.txt")},
        {1024, "File is Missing", "", "", At("missing.txt")},
        {2, "File Size and Contents Changed", "5", "9", At("size.txt")},
        {1, "Unexpected File Detected", "", "", At("new.txt")},
        {1024, "Directory does not exist", "", "", At("gone/sub")},
        {1024, "File does not exist", "", "", At("gone/inner.txt")},
        {1024, "File does not exist", "", "", At("gone/sub/deep.txt")},
        {2, "File Contents Changed", "", "", At("nested/a/b/file.txt")},
    };
    // A verify must not update the learned state: the second run has to report the same changes
    // again.
    for (int i = 0; i < 2; ++i) {
        FimRun verify = runner.Verify();
        EXPECT_EQ(ZOR_PROCESS_COMPLETED, verify.status);
        EXPECT_EQ(expected, verify.changes);
    }
}

// The state file as written before permission bits were learned: every
// item line's attribute word keeps only its attribute flags.
void DropPermissionBits(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string out, line;
    while (std::getline(in, line)) {
        if (line.rfind("0 0 ", 0) == 0 || line.rfind("0 1 ", 0) == 0) {
            // In "0 0 10 440402048:f,..." the search from index 4 finds the space after the size
            // at 6, so the word starts at 7. A directory line, "0 1 ...", has no size and its word
            // starts at 4.
            size_t at = line[2] == '0' ? line.find(' ', 4) + 1 : 4;  // files have a size first
            size_t end = line.find(' ', at);
            // The field can go on after the number, as in "440402048:f,0.0,b"; stoul stops at the
            // colon. The replacement covers the whole field, so that suffix is dropped as well.
            uint32_t word = static_cast<uint32_t>(std::stoul(line.substr(at, end - at)));
            // The low 20 bits are the attribute flags, so 440402048 becomes 128.
            line.replace(at, end - at, std::to_string(word & 0xFFFFFu));
        }
        out += line + "\n";
    }
    // The input must be closed first, because the same path is truncated and written next.
    in.close();
    WriteFile(path, out);
}

TEST_F(FimTest, PermissionChangesAreAttributeChanges) {
    // Each case changes the mode bits only. In the sticky case the text ends in a capital T
    // because others have no execute permission in 01754.
    struct Case {
        const char* name;
        mode_t learned;
        mode_t now;
        const char* learnedText;
        const char* nowText;
    } cases[] = {
        // in listing order
        {"group-read", 0640, 0600, "rw-r-----", "rw-------"},
        {"other-write", 0644, 0646, "rw-r--r--", "rw-r--rw-"},
        {"owner-exec", 0644, 0744, "rw-r--r--", "rwxr--r--"},
        {"setgid", 0755, 02755, "rwxr-xr-x", "rwxr-sr-x"},
        {"setuid", 0644, 04755, "rw-r--r--", "rwsr-xr-x"},
        {"sticky", 0754, 01754, "rwxr-xr--", "rwxr-xr-T"},
        {"unchanged", 0644, 0644, "", ""},
    };
    for (const Case& c : cases) {
        Make(c.name, "data");
        // All files get their learned mode explicitly, so the umask has no say in what is learned.
        ASSERT_EQ(0, chmod(At(c.name).c_str(), c.learned));
    }
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, runner.Learn().status);
    std::vector<FimChange> expected;
    for (const Case& c : cases) {
        ASSERT_EQ(0, chmod(At(c.name).c_str(), c.now));
        // The "unchanged" file adds no expected entry, which also proves that a chmod to the same
        // mode is not reported.
        if (c.now != c.learned)
            expected.push_back({16, "File Attributes Changed", AttrText(c.learnedText, 128, c.learned),
                                AttrText(c.nowText, 128, c.now), At(c.name)});
    }
    EXPECT_EQ(expected, runner.Verify().changes);

    // A state file from before: the permission bits are unknown and not
    // compared; the attribute flags still are.
    DropPermissionBits(StatePath());
    // The files still have their altered modes at this point, so an empty report shows that the
    // missing permission bits are not taken for mode 0.
    EXPECT_TRUE(runner.Verify().changes.empty());
    // 0444 moves the flags from 128 to 1, and that is still noticed. The learned side of the
    // report is just "(128)", with no permission text, since nothing is known about the bits.
    ASSERT_EQ(0, chmod(At("unchanged").c_str(), 0444));
    EXPECT_EQ((std::vector<FimChange>{
                  {16, "File Attributes Changed", "(128)", AttrText("r--r--r--", 1, 0444), At("unchanged")}}),
              runner.Verify().changes);
}

TEST_F(FimTest, MonitorFlagsSelectTheChecks) {
    Make("f.txt", "abc");
    Make("d/x");
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, runner.Learn().status);
    Rewrite(At("f.txt"), "abd");
    ASSERT_TRUE(ZOR_DeleteTree(At("d")));
    Make("new.txt");
    // With no flag set, the changed f.txt, the missing d and the new file all go unreported.
    runner.monitor.SetMonitorFlags(0);
    FimRun quiet = runner.Verify();
    EXPECT_EQ(ZOR_PROCESS_COMPLETED, quiet.status);
    // Below a vanished directory everything is reported, whatever the flags.
    EXPECT_EQ((std::vector<FimChange>{{1024, "File does not exist", "", "", At("d/x")}}), quiet.changes);
    runner.monitor.SetMonitorFlags(KVL_CHANGE_CONTENTS);
    FimRun contents = runner.Verify();
    // The two are the changed f.txt and d/x, which the flags do not hold back. The root's block is
    // compared first, so f.txt is at index 0.
    ASSERT_EQ(2u, contents.changes.size());
    EXPECT_EQ("File Contents Changed", contents.changes[0].description);
}

TEST_F(FimTest, OddNamesReadBackWhole) {
    // Names that could break a line-based, space-separated file: blanks at either end, quotes, a
    // line break, bytes that are not UTF-8 and a control character. "%41" looks like an escape
    // already and must not come back as "A".
    const std::vector<std::string> names = {" lead",       "trail ",    "a b",      "\"q\"",       "it's", "'",
                                            "line\nbreak", "tab\there", "\xff\xfe", "caf\xc3\xa9", "%41",  "x\x04y"};
    for (const std::string& name : names) Make(name, "n:" + name);
    Make(" dir 'x'/in \"side\"", "1");
    Make("new\nline dir/f", "2");
    FimRun learn = runner.Learn();
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, learn.status);
    // The twelve names in the list and the two files in folders make 14 files; the root and the
    // two odd folders make 3 directories.
    EXPECT_EQ(0u, learn.description.rfind("3 Dirs, 14 Files, ", 0)) << learn.description;
    FimRun same = runner.Verify();
    EXPECT_EQ(ZOR_PROCESS_COMPLETED, same.status);
    // Any name that did not survive the round trip would show up here as one missing and one
    // unexpected entry.
    EXPECT_TRUE(same.changes.empty());

    ASSERT_EQ(0, unlink(At("line\nbreak").c_str()));
    Make("new 'one'\n", "n");
    Rewrite(At(" dir 'x'/in \"side\""), "9");
    FimRun changed = runner.Verify();
    EXPECT_EQ((std::vector<FimChange>{{1024, "File is Missing", "", "", At("line\nbreak")},
                                      {1, "Unexpected File Detected", "", "", At("new 'one'\n")},
                                      {2, "File Contents Changed", "", "", At(" dir 'x'/in \"side\"")}}),
              changed.changes);
}

TEST_F(FimTest, LinksAreListedAsLinksAndNeverFollowed) {
    ScopedTempDir outside;
    // This folder is outside the monitored tree and reachable only through link-out, so whatever
    // is reported about it would mean that a link was followed.
    WriteFile(outside.File("o.txt"), "outside");
    Make("target.txt", "target");
    Make("realdir/inside.txt", "inside");
    ASSERT_EQ(0, symlink("target.txt", At("link-file").c_str()));
    ASSERT_EQ(0, symlink("realdir", At("link-dir").c_str()));
    ASSERT_EQ(0, symlink(outside.Path().c_str(), At("link-out").c_str()));
    ASSERT_EQ(0, symlink("nowhere", At("dangling").c_str()));
    // Opening a FIFO for reading blocks until a writer comes, so a learn that tried to digest it
    // like a plain file would hang here.
    ASSERT_EQ(0, mkfifo(At("fifo").c_str(), 0644));

    FimRun learn = runner.Learn();
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, learn.status);
    EXPECT_TRUE(learn.errors.empty());
    // The seven files are target.txt, inside.txt, the four links and the FIFO. A followed link-dir
    // or link-out would raise both counts.
    EXPECT_EQ(0u, learn.description.rfind("2 Dirs, 7 Files"));  // root and realdir; links and the FIFO are files
    std::vector<std::string> lines = ReadStateLines(StatePath());
    // Counts the item lines that have the link attribute, mode 0777 and the type letter l. The
    // dangling link counts too, since its target is never needed.
    size_t linkLines = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("0 0 ", 0) == 0 && l.find(" " + Word(1024, 0777) + ":l,") != std::string::npos;
    });
    EXPECT_EQ(4u, linkLines);

    // The file behind link-out changes in size and contents, yet the verifies below must stay
    // empty.
    WriteFile(outside.File("o.txt"), "changed outside");
    for (int i = 0; i < 2; ++i) {
        FimRun verify = runner.Verify();
        EXPECT_EQ(ZOR_PROCESS_COMPLETED, verify.status);
        EXPECT_TRUE(verify.changes.empty());
    }

    ASSERT_EQ(0, unlink(At("link-file").c_str()));
    // Both targets are ten characters long, so the size of the link stays equal and only the
    // stored target text tells them apart.
    ASSERT_EQ(0, symlink("target.txu", At("link-file").c_str()));  // same length, other target
    FimRun retargeted = runner.Verify();
    EXPECT_EQ(ZOR_PROCESS_COMPLETED, retargeted.status);
    ASSERT_FALSE(retargeted.changes.empty());
    EXPECT_EQ((FimChange{2, "File Contents Changed", "target.txt", "target.txu", At("link-file")}),
              retargeted.changes[0]);
    // A link made anew can also differ in its dates, so more entries may follow the first one, but
    // they may name nothing except this link.
    for (const FimChange& c : retargeted.changes) EXPECT_EQ(At("link-file"), c.object);
}

// A state file learned before links kept their targets: the first verify of
// an unchanged link is clean, and a retarget names the new target (the old
// one is not known).
TEST_F(FimTest, AStateFileWithoutLinkTargetsVerifiesCleanAndNamesTheNewTarget) {
    Make("target.txt", "target");
    ASSERT_EQ(0, symlink("target.txt", At("link").c_str()));
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, runner.Learn().status);
    std::vector<std::string> lines = ReadStateLines(StatePath());
    size_t stripped = 0;
    for (std::string& line : lines) {
        const size_t at = line.find("@target.txt ");
        if (at == std::string::npos) continue;
        // The search text includes the space after the target, but the space is not erased: it
        // still separates this field from the next.
        line.erase(at, std::string("@target.txt").size());
        ++stripped;
    }
    // Exactly one line must have been altered; with none, the rest of the test would run on an
    // ordinary state file and prove nothing.
    ASSERT_EQ(1u, stripped);
    {
        // The inner scope destroys the writer, and so finishes the file, before the verify opens
        // it.
        ZOR_StringStor out;
        ASSERT_TRUE(out.Create(StatePath().c_str()));
        for (const std::string& line : lines) out.WriteString(line);
    }
    FimRun clean = runner.Verify();
    EXPECT_EQ(ZOR_PROCESS_COMPLETED, clean.status);
    EXPECT_TRUE(clean.changes.empty());

    ASSERT_EQ(0, unlink(At("link").c_str()));
    ASSERT_EQ(0, symlink("target.new", At("link").c_str()));
    FimRun retargeted = runner.Verify();
    ASSERT_FALSE(retargeted.changes.empty());
    // The expected side is empty because the old target was stripped, but the change itself is
    // still detected.
    EXPECT_EQ((FimChange{2, "File Contents Changed", "", "target.new", At("link")}), retargeted.changes[0]);
}

// Flattens a run into text, because the functions passed to RunUnprivileged hand back a string.
// The old and new values of a change are left out.
std::string Summary(const FimRun& run) {
    std::string out = "status " + std::to_string(run.status) + "\n";
    for (const FimChange& c : run.changes)
        out += "change " + std::to_string(c.type) + " " + c.description + " " + c.object + "\n";
    for (const std::string& e : run.errors) out += "error " + e + "\n";
    return out;
}

// Opening a folder denied to everyone fails: no read override is left.
std::string WithoutReadOverride(const std::string& locked, const std::function<std::string()>& fn) {
    // Root, or a process with the matching capability, can open a folder of mode 0000. In that
    // case the returned text fails the caller's comparison, instead of a test that denies nothing
    // going on.
    int fd = open(locked.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        close(fd);
        return "read override still present";
    }
    return fn();
}

TEST_F(FimTest, WhatCannotBeReadIsNamedAtLearnAndComparedAsLearned) {
    // The unprivileged runs must be able to enter the temporary folder and to write the state file
    // into "data", hence the open modes.
    ASSERT_EQ(0, chmod(dir.Path().c_str(), 0755));
    ASSERT_TRUE(ZOR_CreateDirectoryTree(dir.File("data"), 0777));
    ASSERT_EQ(0, chmod(dir.File("data").c_str(), 0777));
    Make("ok.txt", "ok");
    Make("secret.txt", "secret");
    Make("locked/x.txt");
    Make("later/y.txt", "y");
    Make("zz/after.txt", "after");
    ASSERT_EQ(0, chmod(At("secret.txt").c_str(), 0000));
    ASSERT_EQ(0, chmod(At("locked").c_str(), 0000));
    const std::string denied = ": Access Denied\n";
    // Readability is compared whatever the attribute flag; the modes are not here.
    runner.monitor.SetMonitorFlags(KVL_CHANGE_NEW | KVL_CHANGE_CONTENTS | KVL_CHANGE_MODIFICATION_DATE |
                                   KVL_CHANGE_MISSING);

    // Denied at learn time: the learn completes, names both and gives the
    // first in its result; every verify finds them as learned.
    const std::string secret = ZOR_BuildShortName(At("secret.txt"), 246);
    std::string first = RunUnprivileged([&] {
        return WithoutReadOverride(At("locked"), [&] {
            FimRun learn = runner.Learn();
            return Summary(learn) + learn.description + "\n--\n" + Summary(runner.Verify()) + "--\n" +
                   Summary(runner.Verify());
        });
    });
    // The counts cover what could be listed: the directories are the root, later and zz, and the
    // bytes are 2 + 6 + 1 + 5 = 14. secret.txt is counted although its contents are unreadable;
    // locked and its x.txt are not.
    EXPECT_EQ("status 1\nerror " + secret + denied + "error " + At("locked") + denied +
                  "3 Dirs, 4 Files, 14 Bytes; ended with errors, the first: Access Denied - " + secret +
                  "\n--\nstatus 1\n--\nstatus 1\n",
              first);

    // Denied after the learn, with a changed file inside: a change, and the
    // directories after it are still compared.
    ASSERT_EQ(0, chmod(At("locked").c_str(), 0755));
    ASSERT_EQ(0, chmod(At("secret.txt").c_str(), 0644));
    // A fresh learn with everything readable replaces the state that was learned under denial.
    EXPECT_EQ("status 1\n", RunUnprivileged([&] { return Summary(runner.Learn()); }));
    // This edit is made before the folder is closed. It must not appear in the report, which can
    // only say that the folder cannot be read.
    Rewrite(At("later/y.txt"), "Y");
    ASSERT_EQ(0, chmod(At("later").c_str(), 0000));
    Rewrite(At("zz/after.txt"), "AFTER");
    std::string second =
        RunUnprivileged([&] { return WithoutReadOverride(At("later"), [&] { return Summary(runner.Verify()); }); });
    // An unreadable directory is reported as type 16, and the comparison goes on to zz, which
    // comes after it.
    EXPECT_EQ("status 1\nchange 16 Directory Cannot Be Read " + At("later") + "\nchange 2 File Contents Changed " +
                  At("zz/after.txt") + "\n",
              second);

    // Learned while denied, readable now; and a file denied since the learn.
    std::string third =
        RunUnprivileged([&] { return WithoutReadOverride(At("later"), [&] { return Summary(runner.Learn()); }); });
    // The learn completes in spite of the denial, so the state now records "later" as unreadable.
    EXPECT_EQ("status 1\nerror " + At("later") + denied, third);
    ASSERT_EQ(0, chmod(At("later").c_str(), 0755));
    ASSERT_EQ(0, chmod(At("ok.txt").c_str(), 0000));
    // Both directions are changes: ok.txt was readable and no longer is, while "later" was not and
    // now is. The file is in the root's block and therefore comes first.
    EXPECT_EQ("status 1\nchange 2 File Cannot Be Read " + At("ok.txt") + "\nchange 16 Directory Can Be Read " +
                  At("later") + "\n",
              RunUnprivileged([&] { return Summary(runner.Verify()); }));
    chmod(At("ok.txt").c_str(), 0644);
}

TEST_F(FimTest, FullSpeedAndPacedLearnsWriteTheSameState) {
    // 75 files with sizes from 0 to 23928 bytes (24 * 997), so empty and larger files are digested
    // in both speeds.
    for (int d = 0; d < 3; ++d)
        for (int f = 0; f < 25; ++f)
            Make("d" + std::to_string(d) + "/f" + std::to_string(f), std::string(f * 997, 'z'));
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, runner.Learn().status);
    std::vector<std::string> fast = ReadStateLines(StatePath());
    runner.monitor.SetPerfMode(KVL_PERF_MEDIUM);
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, runner.Learn().status);
    std::vector<std::string> paced = ReadStateLines(StatePath());
    ASSERT_EQ(fast.size(), paced.size());
    // The descriptor line is left out of the comparison; from the format record on, the two files
    // must be equal in content and in order, however the work was spread.
    EXPECT_TRUE(std::equal(fast.begin() + 1, fast.end(), paced.begin() + 1));
    EXPECT_TRUE(runner.Verify().changes.empty());
}

TEST_F(FimTest, SystemFileModeListsSystemFilesOnly) {
    // The upper-case extensions and the version number after ".so" are meant to be recognized too,
    // while the last two names must be left out.
    for (const char* name : {"setup.EXE", "KERNEL32.DLL", "libc.so.6", "mod.ko", "readme.txt", "noext"}) Make(name);
    Make("tool");
    // "tool" has no extension at all; it is its execute permission that gets it listed.
    ASSERT_EQ(0, chmod(At("tool").c_str(), 0755));
    runner.monitor.SetFileTypesMode(0);
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, runner.Learn().status);
    std::string state = ReadFile(StatePath());
    for (const char* name : {"setup.EXE", "KERNEL32.DLL", "libc.so.6", "mod.ko", "tool"})
        EXPECT_NE(std::string::npos, state.find(std::string(" ") + name + "\n")) << name;
    for (const char* name : {"readme.txt", "noext"}) EXPECT_EQ(std::string::npos, state.find(name)) << name;
    Make("other.txt");
    // A new file that the mode does not select must not be reported as unexpected, so the
    // selection applies to a verify as well as to a learn.
    EXPECT_TRUE(runner.Verify().changes.empty());
}

TEST_F(FimTest, ExtensionModeListsOnlyTheMonitorsExtensions) {
    for (const char* name :
         {"a.txt", "B.TXT", "c.Txt", "b.log", "c.dat", "noext", "lib.so.6", "setup.exe", "sub/d.txt", "sub/e.log"})
        Make(name, "data");
    // The script is executable and so would be listed in system file mode, but in extension mode
    // it must not be.
    Make("tool", "#!/bin/sh\n");
    ASSERT_EQ(0, chmod(At("tool").c_str(), 0755));
    struct Case {
        std::vector<const char*> extensions;
        std::vector<std::string> learned;  // the names of the file lines, in state order
        const char* description;
    };
    // Extensions match without regard to case and may be given as "TXT", ".log" or "*.Dat". The
    // matching files hold four bytes each, so 4 files give 16 bytes and 7 give 28. An empty list
    // selects no file, but the two directories are still counted.
    const std::vector<Case> cases = {
        {{"txt"}, {"B.TXT", "a.txt", "c.Txt", "d.txt"}, "2 Dirs, 4 Files, 16 Bytes"},
        {{"TXT", ".log", "*.Dat"},
         {"B.TXT", "a.txt", "b.log", "c.Txt", "c.dat", "d.txt", "e.log"},
         "2 Dirs, 7 Files, 28 Bytes"},
        {{}, {}, "2 Dirs, 0 Files, 0 Bytes"},
    };
    const std::vector<std::string> all = {"a.txt",    "B.TXT",     "c.Txt", "b.log", "c.dat", "noext",
                                          "lib.so.6", "setup.exe", "tool",  "d.txt", "e.log"};
    runner.monitor.SetFileTypesMode(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        runner.monitor.GetExtensions()->Clear();
        for (const char* ext : c.extensions) runner.monitor.AddExtension(ext);
        FimRun learn = runner.Learn();
        ASSERT_EQ(ZOR_PROCESS_COMPLETED, learn.status);
        EXPECT_EQ(c.description, learn.description);
        std::vector<std::string> learned;
        // The outer loop runs over the state lines, so the names are collected in state order. A
        // name must fill the end of its line after a space: for "a.txt" the last six characters
        // are compared with " a.txt".
        for (const std::string& line : ReadStateLines(StatePath()))
            for (const std::string& name : all)
                if (line.rfind("0 0 ", 0) == 0 && line.size() > name.size() &&
                    line.compare(line.size() - name.size() - 1, std::string::npos, " " + name) == 0)
                    learned.push_back(name);
        EXPECT_EQ(c.learned, learned);
        EXPECT_TRUE(runner.Verify().changes.empty());
    }

    // Verify compares the files with the listed extensions only.
    runner.monitor.GetExtensions()->Clear();
    runner.monitor.AddExtension("txt");
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, runner.Learn().status);
    Rewrite(At("a.txt"), "changed");
    Make("new.TXT");
    // The edits to .log and .dat files must stay invisible: the expected list holds only the two
    // .txt names, one of them in upper case.
    Rewrite(At("b.log"), "changed");
    Make("new.log");
    ASSERT_EQ(0, unlink(At("c.dat").c_str()));
    EXPECT_EQ((std::vector<FimChange>{{2, "File Size and Contents Changed", "4", "7", At("a.txt")},
                                      {1, "Unexpected File Detected", "", "", At("new.TXT")}}),
              runner.Verify().changes);
}

TEST_F(FimTest, OwnerAndGroupChangesAreOwnershipChanges) {
    if (geteuid() != 0) GTEST_SKIP() << "runs as root only: it gives files to other owners";
    const std::string me = Owner();
    // The group part keeps its colon, so it can be appended to a user name as it is.
    const std::string group = me.substr(me.find(':'));
    // An id of -1 tells lchown to leave that half alone. An id without an account is shown as "#"
    // and the number: 0x7FFFFFF0 is 2147483632.
    struct Case {
        const char* name;
        uid_t uid;  // (uid_t)-1: unchanged
        gid_t gid;
        std::string now;  // "": no change
    } cases[] = {
        // in listing order
        {"both", 65534, 65534, "nobody:nogroup"},
        {"group", static_cast<uid_t>(-1), 65534, me.substr(0, me.find(':')) + ":nogroup"},
        {"owner", 65534, static_cast<gid_t>(-1), "nobody" + group},
        {"same", static_cast<uid_t>(-1), static_cast<gid_t>(-1), ""},
        {"unnamed", 0x7FFFFFF0u, static_cast<gid_t>(-1), "#2147483632" + group},
    };
    for (const Case& c : cases) Make(c.name, "data");
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, runner.Learn().status);
    std::vector<FimChange> expected;
    for (const Case& c : cases) {
        ASSERT_EQ(0, lchown(At(c.name).c_str(), c.uid, c.gid)) << c.name;
        if (!c.now.empty()) expected.push_back({32, "File Ownership Changed", me, c.now, At(c.name)});
    }
    EXPECT_EQ(expected, runner.Verify().changes);

    // Only a monitor whose flags hold 32 compares owners.
    runner.monitor.SetMonitorFlags(0xFFFFFFFFu & ~KVL_CHANGE_OWNER);
    EXPECT_TRUE(runner.Verify().changes.empty());

    // A state file from before groups were learned: the user alone is compared.
    runner.monitor.SetMonitorFlags(0xFFFFFFFFu);
    std::string state = ReadFile(StatePath());
    // Cuts ":group" out of each quoted owner. The search can resume at the same place because the
    // shortened text no longer matches, so the loop ends.
    for (size_t at = state.find("'" + me + "'"); at != std::string::npos; at = state.find("'" + me + "'", at))
        state.replace(at + 1, me.size(), me.substr(0, me.find(':')));
    WriteFile(StatePath(), state);
    const std::string user = me.substr(0, me.find(':'));
    // "group" is missing from this list because only its group differs, and the learned side no
    // longer has one. The present owner is still shown in full.
    EXPECT_EQ((std::vector<FimChange>{{32, "File Ownership Changed", user, "nobody:nogroup", At("both")},
                                      {32, "File Ownership Changed", user, "nobody" + group, At("owner")},
                                      {32, "File Ownership Changed", user, "#2147483632" + group, At("unnamed")}}),
              runner.Verify().changes);
}

TEST_F(FimTest, ExcludedDirectoryHasItsLineButIsNotWalked) {
    Make("skip/a.txt");
    Make("walk/b.txt");
    // The folder is excluded before the learn. Its own line stays in the root's block, but nothing
    // below it is learned, and the file added later is not reported.
    runner.monitor.AddExcludeDir(At("skip").c_str());
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, runner.Learn().status);
    std::string state = ReadFile(StatePath());
    EXPECT_EQ(std::string::npos, state.find("a.txt"));
    EXPECT_NE(std::string::npos, state.find(" skip\n"));
    Make("skip/new.txt");
    Rewrite(At("walk/b.txt"), "y");
    FimRun verify = runner.Verify();
    EXPECT_EQ((std::vector<FimChange>{{2, "File Contents Changed", "", "", At("walk/b.txt")}}), verify.changes);
}

TEST_F(FimTest, RunFailuresAreLogged) {
    // Each case sets up its failure in prepare, then makes one run in the given mode under the
    // given monitor id. The fixture is passed in as a pointer because the lambdas capture nothing.
    struct Case {
        const char* name;
        std::function<void(FimTest*)> prepare;
        uint32_t mode;
        uint32_t monitorId;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"verify without learn", [](FimTest*) {}, KVL_TASK_VERIFY, 7, "Cannot Open State File"},
        {"learn of a missing input", [](FimTest* t) { t->runner.monitor.AddDir(t->At("none").c_str()); },
         KVL_TASK_LEARN, 7, "Directory Does Not Exist"},
        {"verify of a removed input",
         [](FimTest* t) {
             t->Make("in/x");
             t->runner.monitor.AddDir(t->At("in").c_str());
             // The input must exist during the learn, so that the verify meets a directory that
             // was learned and has since been removed.
             ASSERT_EQ(ZOR_PROCESS_COMPLETED, t->runner.Learn().status);
             ASSERT_TRUE(ZOR_DeleteTree(t->At("in")));
         },
         KVL_TASK_VERIFY, 7, "Monitored Directory Does Not Exist"},
        {"state of another monitor",
         [](FimTest* t) {
             ASSERT_EQ(ZOR_PROCESS_COMPLETED, t->runner.Learn().status);
             // Puts the learned file where a run with id 8 looks for its own state. The file can
             // be opened, so the failure must come from its content, not from a missing file as in
             // the first case.
             ASSERT_EQ(0, rename(t->StatePath().c_str(), (t->dir.File("data") + "/000008.bin").c_str()));
         },
         KVL_TASK_VERIFY, 8, "Cannot Verify State File"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the inputs are reset and the state folder is deleted
        // each time. A state file left over from an earlier case could turn an expected failure
        // into a success.
        runner.monitor.ClearAll();
        runner.monitor.AddDir(root.c_str());
        ZOR_DeleteTree(dir.File("data"));
        c.prepare(this);
        FimRun run = runner.Run(c.mode, c.monitorId);
        EXPECT_EQ(ZOR_PROCESS_FAILED, run.status);
        // The first error is streamed only if there is one, since a failed check may also mean an
        // empty list.
        EXPECT_TRUE(Has(run.errors, c.error)) << (run.errors.empty() ? "" : run.errors[0]);
    }
}

TEST_F(FimTest, StartingTwiceIsRefused) {
    // Declared before the task and so destroyed after it, the capture covers the task's whole
    // life.
    ReportCapture log;
    auto task = runner.MakeTask(KVL_TASK_LEARN);
    ASSERT_TRUE(task->StartProcess());
    EXPECT_FALSE(task->StartProcess());
    // The first start is still valid, so its run has to end before the task object is destroyed.
    FimTaskRunner::WaitEnd(task.get());
    EXPECT_TRUE(log.Contains("ZOR_KvlTaskFim::StartProcess: already running"));
}

// ---- learned state of one directory

class FimDirTest : public ::testing::Test {
protected:
    // Loads the block text (lines after the descriptor) for dirPath.
    int Load(const std::string& text, const std::string& dirPath, ZOR_KvlFimDir* fimDir) {
        std::string path = dir.File("state.bin");
        {
            ZOR_StringStor out;
            out.Create(path.c_str());
            std::istringstream lines(text);
            std::string line;
            while (std::getline(lines, line)) out.WriteString(line);
            // The file has to be complete before it is opened again for reading just below.
            out.Close();
        }
        ZOR_StringStor in;
        in.Open(path.c_str());
        ZOR_KvlFimStateReader reader(&in);
        uint32_t err = 0;
        // Zero means that the block was refused; the error code is dropped. The input and the
        // reader end with this call, and tests go on using fimDir after that.
        return fimDir->LoadState(&reader, dirPath.c_str(), &err);
    }
    ScopedTempDir dir;
};

TEST_F(FimDirTest, ParsesDateTimes) {
    tagZOR_DATE_TIME dt{};
    uint32_t pos = 0;
    ASSERT_TRUE(ZOR_KvlFimItemLine::ParseDateTime("2013/04/05 14:03:09 rest", &pos, &dt));
    EXPECT_EQ(2013, dt.date.year);
    EXPECT_EQ(4, dt.date.month);
    EXPECT_EQ(5, dt.date.day);
    EXPECT_EQ(14, dt.time.hour);
    EXPECT_EQ(3, dt.time.minute);
    EXPECT_EQ(9, dt.time.second);
    // Parsing starts at pos, so it is put back to the beginning for the second text, which lacks
    // the seconds and must be refused.
    pos = 0;
    EXPECT_FALSE(ZOR_KvlFimItemLine::ParseDateTime("2013/04/05 14:03", &pos, &dt));
}

TEST_F(FimDirTest, LoadStateRefusesBadBlocks) {
    // A well-formed file line: size, attribute word, two dates, quoted owner, signature and name.
    // The bad blocks are built around it or around a damaged copy.
    const std::string item = "0 0 5 128 2013/04/05 14:03:09 2013/04/05 14:03:09 'NA' NA f";
    // In order: a new block header where the second announced item should be, an unknown item
    // type, a path other than the one asked for, input that ends one item short, an item line in
    // place of the header, and an item line without a name.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"1 2 /d\n" + item + "\n1 0 /d/x", "object type mismatch: expected 0, actual 1"},
        {"1 1 /d\n0 2 x", "unsupported FIM state item type 2"},
        {"1 0 /other", "input directory mismatch"},
        {"1 2 /d\n" + item, "Cannot read FIM state data for directory - /d"},
        {"0 0 /d", "object type mismatch: expected 1, actual 0"},
        {"1 1 /d\n0 0 5 128 2013/04/05 14:03:09 2013/04/05 14:03:09 'NA' NA", "Invalid FIM data file format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new capture for each case keeps a message of one case from satisfying the next.
        ReportCapture log;
        ZOR_KvlFimDir fimDir;
        EXPECT_FALSE(Load(c.text, "/d", &fimDir));
        EXPECT_TRUE(log.Contains(c.message));
    }
}

TEST_F(FimDirTest, OwnersNaAndEmptyLeaveNoOwnerAndEscapedTextsAreDecoded) {
    const std::string dates = " 2013/04/05 14:03:09 2013/04/05 14:03:09 ";
    // The header announces five items, three directories and two files. "'%4E%41'" decodes to NA
    // and must count as no owner too, "s%203" is "s 3", and the unescaped space in "g%20h i" stays
    // because the name is the last field.
    const std::string block = "1 5 /d\n0 1 16" + dates + "'NA' s1\n0 1 16" + dates + "'' s2\n0 1 16" + dates +
                              "'%4E%41' s%203\n0 0 7 128" + dates + "'bob' ABC f\n0 0 2 128" + dates +
                              "'b%20b' DEF g%20h i";
    // Read on the calling thread, and read ahead and parsed on the reader's threads.
    for (bool ahead : {false, true}) {
        SCOPED_TRACE(ahead);
        std::string path = dir.File("state.bin");
        {
            ZOR_StringStor out;
            out.Create(path.c_str());
            std::istringstream lines(block);
            for (std::string line; std::getline(lines, line);) out.WriteString(line);
        }
        ZOR_StringStor in;
        ASSERT_TRUE(in.Open(path.c_str()));
        ZOR_KvlFimStateReader reader(&in, ahead);
        ZOR_KvlFimDir fimDir;
        if (ahead) {
            // Reading ahead comes before LoadState, which then has to give the same result as the
            // plain reading.
            ASSERT_TRUE(fimDir.ReadAhead(&reader, "/d", KVL_CHANGE_CONTENTS));
        }
        uint32_t err = 0;
        ASSERT_TRUE(fimDir.LoadState(&reader, "/d", &err));
        const tagKVL_FIM_ITEM* d = fimDir.GetDirList()->first;
        EXPECT_EQ(nullptr, d->owner);
        EXPECT_EQ(nullptr, d->next->owner);
        EXPECT_EQ(nullptr, d->next->next->owner);
        EXPECT_STREQ("s 3", d->next->next->name);
        const tagKVL_FIM_ITEM* f = fimDir.GetFileList()->first;
        EXPECT_STREQ("bob", f->owner);
        EXPECT_STREQ("ABC", f->signature);
        EXPECT_STREQ("f", f->name);
        EXPECT_STREQ("b b", f->next->owner);
        EXPECT_STREQ("DEF", f->next->signature);
        EXPECT_STREQ("g h i", f->next->name);
        // The sizes of the two files add up: 7 + 2.
        EXPECT_EQ(9u, fimDir.GetByteCount());
    }
}

// A learned NA signature on an empty file still matches the empty file, but on a file of five
// bytes it counts as changed contents, although the size is equal.
TEST_F(FimDirTest, LearnedNaSignatureIsComparedWithTheDigest) {
    ZOR_CreateDirectoryTree(dir.File("d"), 0755);
    WriteFile(dir.File("d/empty"), "");
    WriteFile(dir.File("d/full"), "12345");
    const std::string dates = " 2013/04/05 14:03:09 2013/04/05 14:03:09 ";
    ZOR_KvlFimDir fimDir;
    ASSERT_TRUE(
        Load("1 2 " + dir.File("d") + "\n0 0 0 128" + dates + "'NA' NA empty\n0 0 5 128" + dates + "'NA' NA full",
             dir.File("d"), &fimDir));
    ZOR_Directory current;
    uint32_t err = 0;
    ASSERT_TRUE(current.Parse(dir.File("d").c_str(), "*", 30, 0, &err));
    ZOR_KvlMonitorFim monitor;
    // The dates, attributes and owners in the hand-written lines do not describe the files just
    // made, so those checks stay off and only the signature decides.
    monitor.SetMonitorFlags(KVL_CHANGE_NEW | KVL_CHANGE_CONTENTS | KVL_CHANGE_MISSING);
    ZOR_Event stop;
    std::vector<FimChange> changes;
    auto add = [&](uint32_t type, const char* d, const char* e, const char* a, const char* o) {
        // The expected and actual texts may be null and are stored as empty strings. Returning 1
        // accepts the change and lets the comparison go on.
        changes.push_back({type, d, e ? e : "", a ? a : "", o});
        return 1;
    };
    ASSERT_TRUE(fimDir.Validate(&current, {.monitor = &monitor, .stop = &stop, .addChange = add}));
    EXPECT_EQ((std::vector<FimChange>{{2, "File Contents Changed", "", "", dir.File("d/full")}}), changes);
}

TEST_F(FimDirTest, AChangeTheReportRefusesEndsTheComparison) {
    ZOR_CreateDirectoryTree(dir.File("d/new"), 0755);
    WriteFile(dir.File("d/c"), "12345");
    WriteFile(dir.File("d/f"), "12345");
    WriteFile(dir.File("d/new.txt"), "x");
    const std::string dates = " 2013/04/05 14:03:09 2013/04/05 14:03:09 ";
    ZOR_KvlFimDir fimDir;
    // Against the files on disk, "gone" and gone.txt are missing, c has its learned size but
    // another signature, and f was learned with 3 bytes and now has 5. The "new" folder and
    // new.txt were not learned.
    ASSERT_TRUE(Load("1 4 " + dir.File("d") + "\n0 1 16" + dates + "'NA' gone\n0 0 5 128" + dates +
                         "'NA' ABC c\n0 0 3 128" + dates + "'NA' NA f\n0 0 1 128" + dates + "'NA' NA gone.txt",
                     dir.File("d"), &fimDir));
    // The full list in report order; each refused run below must yield a leading part of it.
    const std::vector<FimChange> all = {
        {KVL_CHANGE_MISSING, "Directory is Missing", "", "", dir.File("d/gone")},
        {KVL_CHANGE_NEW, "Unexpected Directory Detected", "", "", dir.File("d/new")},
        {KVL_CHANGE_CONTENTS, "File Contents Changed", "", "", dir.File("d/c")},
        {KVL_CHANGE_CONTENTS, "File Size and Contents Changed", "3", "5", dir.File("d/f")},
        {KVL_CHANGE_MISSING, "File is Missing", "", "", dir.File("d/gone.txt")},
        {KVL_CHANGE_NEW, "Unexpected File Detected", "", "", dir.File("d/new.txt")}};
    ZOR_KvlMonitorFim monitor;
    monitor.SetMonitorFlags(KVL_CHANGE_NEW | KVL_CHANGE_CONTENTS | KVL_CHANGE_MISSING);
    ZOR_KvlFimDigestPool pool(2);
    // 0: none refused; else the report refuses that change, and none is offered after it.
    for (size_t refused = 0; refused <= all.size(); ++refused) {
        // Without a pool the digests are made at the paced speed, with one at full speed. The
        // order of the changes and the point where the comparison stops must be the same.
        for (ZOR_KvlFimDigestPool* digests : {static_cast<ZOR_KvlFimDigestPool*>(nullptr), &pool}) {
            SCOPED_TRACE(testing::Message() << "refused " << refused << (digests ? ", full speed" : ", paced"));
            ZOR_Directory current;
            uint32_t err = 0;
            ASSERT_TRUE(current.Parse(dir.File("d").c_str(), "*", 30, 0, &err));
            ZOR_Event stop;
            std::vector<FimChange> changes;
            auto add = [&](uint32_t type, const char* d, const char* e, const char* a, const char* o) {
                changes.push_back({type, d, e ? e : "", a ? a : "", o});
                // The change is stored before the answer is given, so the refused one is in the
                // list as well. With refused at 3, the third call returns 0 and the list must stay
                // at three entries.
                return changes.size() == refused ? 0 : 1;
            };
            ReportCapture log;
            EXPECT_EQ(refused == 0,
                      fimDir.Validate(&current,
                                      {.monitor = &monitor, .stop = &stop, .addChange = add, .pool = digests}) != 0);
            // With refused at 0 the size never matches, so all six changes are expected; otherwise
            // the first "refused" ones are.
            const size_t offered = refused ? refused : all.size();
            EXPECT_EQ(std::vector<FimChange>(all.begin(), all.begin() + offered), changes);
            // The message must appear when a change was refused and must be absent when the
            // comparison ran to its end.
            EXPECT_EQ(refused != 0, log.Contains("ZOR_KvlFimDir::Validate: cannot add change to the report"));
        }
    }
}

}  // namespace
