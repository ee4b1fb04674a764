// The full-speed file-integrity run: its workers, the names read ahead, the
// state file written and read on threads of their own, and that it learns
// and reports exactly what a paced run does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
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
#include "monitors/files/ZOR_KvlFimDigestPool.h"
#include "monitors/files/ZOR_KvlFimDir.h"
#include "monitors/files/ZOR_KvlFimPrefetch.h"
#include "monitors/files/ZOR_KvlFimStateReader.h"
#include "monitors/files/ZOR_KvlFimStateWriter.h"
#include "os/ZOR_Path.h"
#include "os/ZOR_SubFolder.h"
#include "programs/RunUnprivileged.h"
#include "text/ZOR_ShortName.h"
#include "text/ZOR_StringStor.h"
#include "waits/TaskPauseGate.h"
#include "waits/WaitUntil.h"

namespace {

// Tests the parts of the full-speed run one by one, then whole runs. The first tests drive the
// digest pool, the read-ahead of names, the state writer and the state reader directly, with small
// inputs whose results are known. The fixture's tests then build a tree and run tasks through the
// shared runner, whose speed RunAt sets before each run. Full and medium speed use the same state
// path, so a test that compares two learns has to read the first state before the second replaces
// it.
void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// Writes that would take any file past the size fail (EFBIG) while the object
// lives; the signal that such a write raises is ignored meanwhile.
class ScopedFileSizeLimit {
public:
    // Ignoring the signal comes first, since its default action ends the process; with it ignored,
    // the write fails with EFBIG instead. Signal and limit both hold for the whole process, so
    // writes on other threads are caught too.
    explicit ScopedFileSizeLimit(rlim_t bytes) : m_oldSignal(signal(SIGXFSZ, SIG_IGN)) {
        rlimit limit{};
        m_saved = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        // Only the soft limit is lowered. The hard limit stays as it was, which lets the
        // destructor raise the soft one again without privileges.
        limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = m_saved && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit goes back before the signal does, so no write can meet the low limit with the
    // default action in force. Where the old limit could not be read, m_old is all zeros and must
    // not be set.
    ~ScopedFileSizeLimit() {
        if (m_saved) setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldSignal);
    }
    // A copy would restore the limit and the signal a second time, at the end of its own life.
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    // False when the old limit could not be read or the new one not set; a test must check it
    // before it counts on failing writes.
    bool Ok() const { return m_ok; }

private:
    rlimit m_old{};
    sighandler_t m_oldSignal;
    bool m_saved = false;
    bool m_ok = false;
};

TEST(FimDigestPool, EveryIndexRunsOnceInEveryJob) {
    ZOR_KvlFimDigestPool pool(4);
    ASSERT_EQ(4u, pool.GetThreadCount());
    // One pool serves all the jobs in turn. The counts lie below its four threads, far above them,
    // and at zero, where the loop has to return without a call.
    for (size_t count : {1u, 3u, 1000u, 17u, 0u, 5000u}) {
        std::vector<std::atomic<int>> seen(count);
        // The loop may not return before its last index has run: the counters are read right after
        // it and go away with this round.
        pool.ParallelFor(count, [&](size_t i) { ++seen[i]; });
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(1, seen[i].load()) << count << " " << i;
    }
}

TEST(FimDigestPool, PostedJobsAllRunAndLoopsEndWhileWorkersAreBusy) {
    std::atomic<int> ran{0};
    {
        // What the held jobs read outlives the pool, whose end waits for them.
        std::atomic<bool> release{false};
        std::atomic<int> busy{0};
        ZOR_KvlFimDigestPool pool(3);
        ASSERT_EQ(3u, pool.GetThreadCount());
        // A pool of three has two workers, the calling thread being the third, so two jobs are
        // enough to hold them all.
        for (int i = 0; i < 2; ++i)
            pool.Post([&] {
                ++busy;
                // The wait is bounded, so a failed check before the release does not leave the
                // pool's end waiting for these jobs forever.
                WaitUntil([&] { return release.load(); }, 30000, 1);
            });
        // Both jobs must have begun before the loop is tried; a worker still free could otherwise
        // take part in it.
        ASSERT_TRUE(WaitUntil([&] { return busy.load() >= 2; }, 30000, 1));
        // Both workers are held: the caller runs the whole loop itself.
        std::vector<std::atomic<int>> seen(100);
        pool.ParallelFor(seen.size(), [&](size_t i) { ++seen[i]; });
        for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(1, seen[i].load()) << i;
        release = true;
        // Both values of the second argument are used in turn, and neither may lose a job. The
        // counter is declared outside the block because jobs may still run while the pool is being
        // destroyed.
        for (int i = 0; i < 1000; ++i) pool.Post([&] { ++ran; }, i % 2 == 0);
    }
    // Every job queued has run when the pool is gone.
    EXPECT_EQ(1000, ran.load());
    ZOR_KvlFimDigestPool alone(1);  // no workers: a job runs at once
    int now = 0;
    // A plain int will do, as the job runs on the calling thread before Post returns.
    alone.Post([&] { now = 1; });
    EXPECT_EQ(1, now);
}

// A folder comes before what is below it, and its whole subtree before the next sibling: /r/a/z
// precedes /r/b although it lies deeper.
TEST(FimPrefetch, PathsCompareInWalkOrder) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"/r", "/r", 0},        {"/r", "/r/a", -1},      {"/r/a", "/r/a/z", -1},
        {"/r/a/z", "/r/b", -1}, {"/r/a b", "/r/a/x", 1},  // ' ' sorts before '/' as a byte, not as a component
        {"/r/b", "/r/a/z", 1},  {"/r/", "/r/a", -1},     {"/", "/x", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        int order = ZOR_KvlFimPrefetch::ComparePaths(c.a, c.b);
        EXPECT_EQ(c.order, order < 0 ? -1 : order > 0 ? 1 : 0);
        // Swapping the arguments must turn the sign around, and equal paths must stay equal. Only
        // the sign of a result counts, not its size.
        int back = ZOR_KvlFimPrefetch::ComparePaths(c.b, c.a);
        EXPECT_EQ(-c.order, back < 0 ? -1 : back > 0 ? 1 : 0);
    }
    // A parent that already ends in a slash gets no second one.
    EXPECT_EQ("/r/x", ZOR_SubFolder::Path("/r/", "x"));
    EXPECT_EQ("/x", ZOR_SubFolder::Path("/", "x"));
}

TEST(FimPrefetch, ReadsTheWalkAheadAndDropsWhatTheWalkPasses) {
    ScopedTempDir dir;
    const std::string root = dir.File("t");
    for (const char* d : {"a/a1", "a/a2", "b", "skip/inner", "c"})
        ASSERT_TRUE(ZOR_CreateDirectoryTree(root + "/" + d, 0755));
    ASSERT_EQ(0, symlink("a", (root + "/link").c_str()));
    WriteFile(root + "/a/f", "x");
    // The callback marks a folder as excluded with 1. Its name is still listed in its parent, but
    // its own names are not read ahead.
    ZOR_KvlFimPrefetch ahead(root, [&](const std::string& p) { return p == root + "/skip" ? 1 : 0; });
    ASSERT_TRUE(ahead.IsValid());
    // The calls below ask in walk order, as the walk itself does, because each one drops what lies
    // before the path asked for.
    auto taken = ahead.Take(root);
    ASSERT_NE(nullptr, taken);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "link", "skip"}), taken->GetNames());
    EXPECT_NE(nullptr, ahead.Take(root + "/a"));
    // Skipping a1 drops it; a2 is still there.
    auto a2 = ahead.Take(root + "/a/a2");
    ASSERT_NE(nullptr, a2);
    EXPECT_EQ(root + "/a/a2", a2->GetNamesPath());
    // Nothing is read for what the walk ahead did not meet, nor for links
    // and excluded directories.
    EXPECT_EQ(nullptr, ahead.Take(root + "/b/none"));
    // The miss just before must not cost anything that comes later: c is still delivered.
    EXPECT_NE(nullptr, ahead.Take(root + "/c"));
    EXPECT_EQ(nullptr, ahead.Take(root + "/link"));
    EXPECT_EQ(nullptr, ahead.Take(root + "/skip"));
    // A path behind the end of the tree gets an answer too, instead of a wait for names that will
    // not come.
    EXPECT_EQ(nullptr, ahead.Take(root + "/zzz"));
}

TEST(FimStateWriter, WritesEverythingInOrderAndReportsAFailedWrite) {
    ScopedTempDir dir;
    const std::string path = dir.File("state");
    tagZOR_DIR_ENTRY file{};
    file.name = "a b";
    file.size = 3;
    file.attributes = 128;
    file.mode = S_IFREG | 0644;
    file.date.creation = {{2013, 4, 5, 5}, {14, 3, 9, 0}};
    file.date.modification = file.date.creation;
    // The batch holds pointers to this string, so it has to outlive the writer, which may format
    // the lines on its own thread.
    const std::string owner = "root";
    {
        ZOR_StringStor out;
        ASSERT_TRUE(out.Create(path.c_str()));
        ZOR_KvlFimStateWriter writer(&out);
        ASSERT_TRUE(writer.IsValid());
        EXPECT_TRUE(writer.Put(std::vector<std::string>{"first", "second"}));
        // Three files, of which the middle one is marked as not to be written. The first has a
        // finished signature, the last has none and gets NA in its place.
        tagKVL_FIM_FILE_LINES batch;
        batch.files = {file, file, file};
        batch.files[1].name = "skipped";
        batch.files[2].name = "na";
        batch.signatures.resize(3);
        batch.signatures[0].state = ZOR_SIGNATURE_DONE;
        batch.signatures[0].text = "ABC";
        batch.owners = {&owner, &owner, &owner};
        batch.written = {1, 0, 1};
        EXPECT_TRUE(writer.Put(std::move(batch)));
        EXPECT_TRUE(writer.Put(std::vector<std::string>{"last"}));
        EXPECT_TRUE(writer.Finish());
    }
    // Read after the block, when writer and file are closed. The lines stand in the order of the
    // Put calls, and the space in "a b" is encoded as %20.
    EXPECT_EQ((std::vector<std::string>{
                  "first", "second", "0 0 3 128:f,0.0 2013/04/05 14:03:09 2013/04/05 14:03:09 'root' ABC a%20b",
                  "0 0 3 128:f,0.0 2013/04/05 14:03:09 2013/04/05 14:03:09 'root' NA na", "last"}),
              ReadStateLines(path));

    // A record file that cannot grow past 64 KiB, as on a full disk.
    ZOR_StringStor full;
    ASSERT_TRUE(full.Create(dir.File("full").c_str()));
    // Declared before the writer, so the writer is destroyed first and the limit still holds for
    // whatever it writes at its end.
    ScopedFileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(limit.Ok());
    ZOR_KvlFimStateWriter writer(&full);
    // About 2 MB per batch, so the first one already goes past the 64 KiB.
    std::vector<std::string> many(20000, std::string(100, 'x'));
    int put = 1;
    // A Put may still succeed after the write behind it was bound to fail, since the writing goes
    // on elsewhere. Which call notices is therefore left open; Drain waits for the outcome and has
    // to report it.
    for (int i = 0; i < 20 && put; ++i) put = writer.Put(std::vector<std::string>(many));
    EXPECT_FALSE(writer.Drain());
    EXPECT_TRUE(writer.HasFailed());
    // A failure stays: later lines are refused, and Finish does not report success.
    EXPECT_FALSE(writer.Put(std::vector<std::string>{"more"}));
    EXPECT_FALSE(writer.Finish());
}

TEST(FimStateReader, ReadAheadGivesTheSameLinesAndParsesItemLines) {
    ScopedTempDir dir;
    const std::string path = dir.File("state");
    const std::string item = "0 0 5 128 2013/04/05 14:03:09 2013/04/05 14:03:09 'NA' NA f";
    // The first block has a file and the folder s. The block of /d/s claims five lines but has
    // one, and 3000 empty blocks follow.
    std::vector<std::string> lines = {"1 2 /d", item, "0 1 16 2013/04/05 14:03:09 2013/04/05 14:03:09 'NA' s",
                                      "1 5 /d/s", item};
    for (int i = 0; i < 3000; ++i) lines.push_back("1 0 /e" + std::to_string(i));
    {
        ZOR_StringStor out;
        ASSERT_TRUE(out.Create(path.c_str()));
        for (const std::string& l : lines) out.WriteString(l);
    }
    for (bool readAhead : {false, true}) {
        SCOPED_TRACE(readAhead);
        ZOR_StringStor in;
        ASSERT_TRUE(in.Open(path.c_str()));
        ZOR_KvlFimStateReader reader(&in, readAhead);
        tagKVL_FIM_READ_LINES::iterator first, last;
        // Asking for another path fails and moves nothing, so the block of /d can still be asked
        // for.
        EXPECT_FALSE(reader.PeekBlock("/other", &first, &last));
        ASSERT_TRUE(reader.PeekBlock("/d", &first, &last));
        ASSERT_EQ(2, last - first);
        EXPECT_EQ(item, first->text);
        // Parsing beforehand is required with read-ahead and optional without it. The parsed item
        // is used together with the text of its line.
        if (first->parsed) {
            EXPECT_TRUE(first->item.ok);
            EXPECT_EQ("f", first->item.Name(first->text));
            EXPECT_EQ("NA", first->item.Signature(first->text));
            EXPECT_EQ(5u, first->item.size);
        } else {
            EXPECT_FALSE(readAhead);
        }
        std::string line;
        ASSERT_TRUE(reader.GetNextString(line));
        // The directory line is still the next one, so PeekBlock has consumed nothing.
        EXPECT_EQ("1 2 /d", line);
        ASSERT_TRUE(reader.GetNextString(line));
        ASSERT_TRUE(reader.GetNextString(line));
        // A count larger than the block ends at the next directory line.
        ASSERT_TRUE(reader.PeekBlock("/d/s", &first, &last));
        EXPECT_EQ(5, last - first);
        // Skips what is left of /d and below. Although the block claims five lines, the skip stops
        // at the next directory line, so /e0 is not swallowed.
        EXPECT_TRUE(reader.SkipBlocks("/d"));
        std::string next;
        ASSERT_TRUE(reader.PeekDirectoryPath(&next));
        EXPECT_EQ("/e0", next);
        size_t rest = 0;
        while (reader.GetNextString(line)) ++rest;
        // All 3000 are left, which also shows that peeking at the path of /e0 did not take its
        // line.
        EXPECT_EQ(3000u, rest);
        EXPECT_EQ("1 0 /e2999", line);
    }
}

// ---- whole runs

class FimPipelineTest : public FimTreeTest {
public:
    // Directories of more files than a listing reads on one thread, and of every kind.
    void MakeTree() {
        // Each of the four folders has 40 files spread over three subfolders by f % 3. Sizes go
        // from 0 to below 300 bytes, and the letter tells the folders apart.
        for (int d = 0; d < 4; ++d)
            for (int f = 0; f < 40; ++f)
                Make("d" + std::to_string(d) + "/sub" + std::to_string(f % 3) + "/f" + std::to_string(f),
                     std::string(static_cast<size_t>(f * 37 % 300), static_cast<char>('a' + d)));
        Make("empty", "");
        Make("skip/x", "x");
        ASSERT_EQ(0, symlink("d0", At("link").c_str()));
        // Opening a fifo for reading blocks until a writer comes, so a run that tried to read it
        // as a file would hang.
        ASSERT_EQ(0, mkfifo(At("fifo").c_str(), 0644));
        runner.monitor.AddExcludeDir(At("skip").c_str());
    }
    FimRun RunAt(uint32_t perfMode, uint32_t mode) {
        runner.monitor.SetPerfMode(perfMode);
        return runner.Run(mode);
    }
};

TEST_F(FimPipelineTest, FullSpeedLearnsAndReportsWhatAPacedRunDoes) {
    MakeTree();
    FimRun pacedLearn = RunAt(KVL_PERF_MEDIUM, KVL_TASK_LEARN);
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, pacedLearn.status);
    const std::vector<std::string> paced = ReadStateLines(StatePath());
    FimRun learn = RunAt(KVL_PERF_FULL, KVL_TASK_LEARN);
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, learn.status);
    const std::vector<std::string> fast = ReadStateLines(StatePath());
    // The sizes must match before std::equal runs, as it takes the length from the first range
    // alone.
    ASSERT_EQ(paced.size(), fast.size());
    EXPECT_TRUE(std::equal(paced.begin() + 1, paced.end(), fast.begin() + 1));  // all but the learn time
    EXPECT_TRUE(learn.errors.empty());
    EXPECT_EQ(pacedLearn.description, learn.description);
    // The folders are the root, four below it and twelve subfolders. The files are 160 plus empty,
    // the link and the fifo; the excluded folder counts in neither.
    EXPECT_EQ(0u, learn.description.rfind("17 Dirs, 163 Files")) << learn.description;

    // Changes of every kind, in many directories.
    for (int d = 0; d < 4; ++d) {
        // The numbers fit the subfolders: d * 3 + 1 leaves 1 when divided by 3, so the file is in
        // sub1; the next two lines do the same for sub2 and sub0.
        const std::string p = "d" + std::to_string(d) + "/sub1/f" + std::to_string(d * 3 + 1);
        WriteFile(At(p), std::string(static_cast<size_t>((d * 3 + 1) * 37 % 300), 'Z'));  // same size
        WriteFile(At("d" + std::to_string(d) + "/sub2/f" + std::to_string(d * 3 + 2)), "resized");
        ASSERT_EQ(0, unlink(At("d" + std::to_string(d) + "/sub0/f" + std::to_string(d * 3)).c_str()));
        Make("d" + std::to_string(d) + "/sub0/new", "n");
    }
    // Takes a whole folder away, along with the file that was just rewritten in it.
    ASSERT_TRUE(ZOR_DeleteTree(At("d3/sub1")));
    ASSERT_EQ(0, chmod(At("d1/sub1/f4").c_str(), 0444));
    FimRun slow = RunAt(KVL_PERF_MEDIUM, KVL_TASK_VERIFY);
    FimRun quick = RunAt(KVL_PERF_FULL, KVL_TASK_VERIFY);
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, quick.status);
    // Guards the comparison below, which two empty lists would pass as well.
    EXPECT_GT(quick.changes.size(), 20u);
    EXPECT_EQ(slow.changes, quick.changes);
    EXPECT_EQ(slow.description, quick.description);
    EXPECT_EQ(slow.errors, quick.errors);
}

TEST_F(FimPipelineTest, VerifyReadsOnlyFilesOfUnchangedSize) {
    ASSERT_EQ(0, chmod(dir.Path().c_str(), 0755));
    // The state file is written by an unprivileged run, so its folder must be open to others. The
    // chmod that follows is needed because the umask may have cut the mode given here.
    ASSERT_TRUE(ZOR_CreateDirectoryTree(dir.File("data"), 0777));
    ASSERT_EQ(0, chmod(dir.File("data").c_str(), 0777));
    for (int f = 0; f < 30; ++f) Make("f" + std::to_string(f), "data");
    Make("resized", "12345");
    Make("same", "12345");
    // With contents as the only flag, the mode changes made below are not reported as changes of
    // their own.
    runner.monitor.SetMonitorFlags(KVL_CHANGE_CONTENTS);
    for (uint32_t perf : {KVL_PERF_FULL, KVL_PERF_MEDIUM}) {
        SCOPED_TRACE(perf);
        // The second round finds both files unreadable and one of them longer, so modes and
        // contents are put back before the learn.
        chmod(At("resized").c_str(), 0644);
        chmod(At("same").c_str(), 0644);
        WriteFile(At("resized"), "12345");
        // Run without root's rights, because root could read a file of mode 0 and the test would
        // show nothing. The result comes back as text.
        std::string out = RunUnprivileged([&] {
            std::string text = "learn " + std::to_string(RunAt(perf, KVL_TASK_LEARN).status) + "\n";
            return text;
        });
        ASSERT_EQ("learn 1\n", out);
        // Neither can be read now; only the one of unchanged size is tried (and
        // is a change: the learn read it).
        WriteFile(At("resized"), "123456789");
        ASSERT_EQ(0, chmod(At("resized").c_str(), 0));
        ASSERT_EQ(0, chmod(At("same").c_str(), 0));
        out = RunUnprivileged([&] {
            FimRun run = RunAt(perf, KVL_TASK_VERIFY);
            std::string text = "status " + std::to_string(run.status) + "\n";
            for (const FimChange& c : run.changes) text += "change " + c.description + " " + c.object + "\n";
            for (const std::string& e : run.errors) text += "error " + e + "\n";
            return text;
        });
        // Had the resized file been opened, it would be reported as unreadable too. Its size, 9
        // bytes instead of 5, is enough to settle the change.
        EXPECT_EQ("status 1\nchange File Size and Contents Changed " + At("resized") + "\nchange File Cannot Be Read " +
                      At("same") + "\n",
                  out);
    }
}

TEST_F(FimPipelineTest, StoppedFullSpeedLearnKeepsThePreviousBaseline) {
    Make("base", "b");
    ASSERT_EQ(ZOR_PROCESS_COMPLETED, runner.Learn().status);
    const std::vector<std::string> baseline = ReadStateLines(StatePath());
    // 5000 files of 4 KiB, enough to stop the learn while some are still to be done; the count
    // checked below has to stay under that number.
    for (int d = 0; d < 20; ++d)
        for (int f = 0; f < 250; ++f) Make("d" + std::to_string(d) + "/f" + std::to_string(f), std::string(4096, 'q'));
    TaskPauseGate gate;
    auto task = runner.MakeTask(KVL_TASK_LEARN);
    // The gate is attached before the start, so that the task cannot run past it.
    ASSERT_TRUE(gate.Attach(task.get()));
    ASSERT_TRUE(task->StartProcess());
    ASSERT_TRUE(gate.StopHeld(task.get()));
    task->StopProcess(1);
    EXPECT_EQ(ZOR_PROCESS_CANCELED, task->GetStatus());
    EXPECT_LT(task->GetFileCount(), 5000u);
    EXPECT_EQ(baseline, ReadStateLines(StatePath()));
    // The stopped learn must leave no temporary file next to the baseline either.
    EXPECT_FALSE(ZOR_IsFileExists((StatePath() + ".tmp").c_str()));
}

}  // namespace
