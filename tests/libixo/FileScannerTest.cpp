// File scanner: the records of a prepared tree through a small pool, in the
// order markers, subfolders and files come, with single files, exclusions,
// links, loops, options, progress and stop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "core/ZOR_ErrorCodes.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/ScopedTempDir.h"
#include "log/ZOR_ProcessLog.h"
#include "scan/ZOR_FileScanner.h"
#include "scan/ZOR_FileTask.h"
#include "settings/ZOR_IxoConfig.h"
#include "settings/ZOR_IxoConfigUser.h"
#include "text/ZOR_ShownName.h"
#include "waits/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

void Touch(const std::string& path, size_t size = 1) { std::ofstream(path) << std::string(size, 'x'); }

struct Record {
    uint32_t type;
    std::string name;  // full name of a file, folder of a marker
    std::string dir;
    std::string root;
    std::string ext;
    uint64_t size;
    int last;
    int link;
    int direct;
    uint32_t mode;
};

// The caller's side: a pool of free records, an output queue, and a consumer
// that takes each record, notes it and gives it back.
class Pipeline {
public:
    // The output queue holds the whole pool unless outSize says otherwise.
    explicit Pipeline(ZOR_FileScanner& scanner, uint32_t poolSize = 4, uint32_t outSize = 0)
        : m_pool(poolSize), m_out(outSize ? outSize : poolSize) {
        for (uint32_t i = 0; i < poolSize; ++i) {
            m_records.push_back(std::make_unique<ZOR_FileTask>(1));
            m_pool.PushItem(m_records.back().get());
        }
        scanner.SetInputQueue(&m_pool);
        scanner.SetOutputQueue(&m_out);
        m_scanner = &scanner;
    }
    // Runs the scan to its end and returns what came out, in order.
    std::vector<Record> Run(uint32_t consumerPauseMs = 0) {
        std::vector<Record> got;
        if (!m_scanner->StartProcess()) return got;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            ZOR_FileTask* t = nullptr;
            if (m_out.PopItem(&t, 20)) {
                got.push_back(Record{t->GetTaskType(), t->GetTaskType() == 1 ? t->GetFullName() : t->GetDirName(),
                                     t->GetDirName(), t->GetScanRoot(), t->GetFileExt(), t->GetSize(),
                                     t->IsLastFileInDirectory(), t->IsLinkFile(), t->IsDirectScan(), t->GetScanMode()});
                m_pool.PushItem(t);
                if (consumerPauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(consumerPauseMs));
                continue;
            }
            if (m_scanner->GetProcessStatus() != ZOR_STATUS_RUNNING && m_out.GetCount() == 0) break;
            if (std::chrono::steady_clock::now() > deadline) break;
        }
        m_taskCount = m_scanner->GetTaskCount();
        m_workers = m_scanner->GetScannerList().size();
        m_scanner->StopAll();
        return got;
    }
    uint32_t TaskCount() const { return m_taskCount; }
    size_t Workers() const { return m_workers; }
    ZOR_FileTaskQueue& Out() { return m_out; }
    ZOR_FileTaskQueue& Pool() { return m_pool; }

private:
    std::vector<std::unique_ptr<ZOR_FileTask>> m_records;
    ZOR_FileTaskQueue m_pool;
    ZOR_FileTaskQueue m_out;
    ZOR_FileScanner* m_scanner = nullptr;
    uint32_t m_taskCount = 0;
    size_t m_workers = 0;
};

std::vector<std::string> Names(const std::vector<Record>& records) {
    std::vector<std::string> out;
    for (const Record& r : records) out.push_back(std::to_string(r.type) + " " + r.name);
    return out;
}

TEST(FileScanner, MarkersSubfoldersThenFilesInOrder) {
    ScopedTempDir tmp;
    const std::string r = tmp.Path();
    fs::create_directories(r + "/b/empty");
    Touch(r + "/a.TXT");
    Touch(r + "/z.jpg", 10);
    Touch(r + "/b/c.dat");
    ZOR_FileScanner scanner(nullptr, nullptr);
    scanner.SetSubmitDirs(1);
    scanner.SetSubmitDirsComp(1);
    ASSERT_TRUE(scanner.AddInputDirectory(r.c_str(), "*"));
    Pipeline pipe(scanner, 2);
    std::vector<Record> got = pipe.Run();
    std::vector<std::string> want = {"6 " + r,
                                     "6 " + r + "/b",
                                     "6 " + r + "/b/empty",
                                     "7 " + r + "/b/empty",
                                     "1 " + r + "/b/c.dat",
                                     "7 " + r + "/b",
                                     "1 " + r + "/a.TXT",
                                     "1 " + r + "/z.jpg",
                                     "7 " + r};
    EXPECT_EQ(want, Names(got));
    ASSERT_EQ(9u, got.size());
    EXPECT_EQ("TXT", got[6].ext);
    EXPECT_EQ("JPG", got[7].ext);
    EXPECT_EQ(10u, got[7].size);
    EXPECT_EQ(0, got[6].last);
    EXPECT_EQ(1, got[7].last);
    EXPECT_EQ(1, got[4].last);
    EXPECT_EQ(r + "/b", got[4].dir);
    EXPECT_EQ(r, got[4].root);
    EXPECT_EQ(100u, scanner.GetProgress());
    EXPECT_EQ(9u, pipe.TaskCount());  // markers and files
}

// A backslash is an ordinary character of a name here: a folder whose name
// ends with one is walked under its own path.
TEST(FileScanner, FolderNameEndingInABackslashKeepsIt) {
    ScopedTempDir tmp;
    const std::string r = tmp.Path();
    fs::create_directories(r + "/odd\\/deeper");
    Touch(r + "/odd\\/f.txt");
    Touch(r + "/odd\\/deeper/g.txt");
    ZOR_FileScanner scanner(nullptr, nullptr);
    ASSERT_TRUE(scanner.AddInputDirectory(r.c_str(), "*"));
    Pipeline pipe(scanner, 2);
    std::vector<std::string> got = Names(pipe.Run());
    std::sort(got.begin(), got.end());
    EXPECT_EQ((std::vector<std::string>{"1 " + r + "/odd\\/deeper/g.txt", "1 " + r + "/odd\\/f.txt"}), got);
}

TEST(FileScanner, SingleFilesDuplicatesExclusionsAndParallelInputs) {
    ScopedTempDir tmp;
    const std::string r = tmp.Path();
    for (const char* d : {"/one", "/two", "/three", "/two/skip"}) fs::create_directories(r + d);
    for (const char* f : {"/one/1", "/two/2", "/three/3", "/two/skip/x", "/single"}) Touch(r + f);
    ZOR_FileScanner scanner(nullptr, nullptr);
    scanner.SetScanMode(1);
    ASSERT_TRUE(scanner.AddInputDirectory((r + "/one").c_str(), "*"));
    ASSERT_TRUE(scanner.AddInputDirectory((r + "/two/").c_str(), "*"));
    EXPECT_FALSE(scanner.AddInputDirectory((r + "/two").c_str(), "*"));  // "Duplicate input path"
    ASSERT_TRUE(scanner.AddInputDirectory((r + "/three").c_str(), "*"));
    ASSERT_TRUE(scanner.AddInputFile((r + "/single").c_str()));
    ASSERT_TRUE(scanner.AddInputFile((r + "/single").c_str()));
    ASSERT_TRUE(scanner.AddExcludeDirectory((r + "/two/skip").c_str()));
    EXPECT_FALSE(scanner.AddExcludeDirectory(""));
    // Each task taken waits (a bounded while) for a second one in work, so
    // inputs that are scanned side by side show as two in work at once.
    struct InWork {
        std::mutex lock;
        std::condition_variable changed;
        uint32_t now = 0, most = 0, taken = 0, finished = 0;
    } work;
    scanner.SetTaskCallback(
        [](ZOR_FileScanTask*, uint32_t event, void* user) {
            auto* w = static_cast<InWork*>(user);
            std::unique_lock<std::mutex> lock(w->lock);
            if (event == 1) {
                --w->now;
                ++w->finished;
                return 1;
            }
            ++w->taken;
            w->most = std::max(w->most, ++w->now);
            w->changed.notify_all();
            w->changed.wait_for(lock, std::chrono::seconds(5), [&] { return w->now >= 2 || w->taken == 4; });
            return 1;
        },
        &work);
    Pipeline pipe(scanner);
    std::vector<Record> got = pipe.Run();
    std::multiset<std::string> names;
    for (const Record& rec : got) names.insert(rec.name);
    EXPECT_EQ((std::multiset<std::string>{r + "/one/1", r + "/two/2", r + "/three/3", r + "/single", r + "/single"}),
              names);
    for (const Record& rec : got) {
        if (rec.name != r + "/single") continue;
        EXPECT_EQ(1, rec.direct);
        EXPECT_EQ(1u, rec.mode);
        EXPECT_EQ(r, rec.root);
    }
    EXPECT_EQ(4u, work.finished);
    EXPECT_EQ(100u, scanner.GetProgress());
    EXPECT_LE(pipe.Workers(), 4u);  // never more workers than inputs
    if (std::thread::hardware_concurrency() >= 2) {
        EXPECT_GE(work.most, 2u);
    }
    EXPECT_NE(std::string::npos, std::string(scanner.GetScanDescription()).find(r + "/one; "));
}

ZOR_IxoConfigUser* WithOptions(ZOR_IxoConfigUser& user, std::initializer_list<const char*> on) {
    for (const char* name : on) user.GetAdvancedOptions()->AddField(name, "1");
    return &user;
}

TEST(FileScanner, LinksAndFifos) {
    ScopedTempDir tmp;
    const std::string r = tmp.Path();
    fs::create_directories(r + "/top/real");
    Touch(r + "/top/real/f");
    fs::create_directory_symlink("real", r + "/top/alias");
    mkfifo((r + "/top/pipe").c_str(), 0600);

    // Default: a link to a folder is a file record flagged as a link; the FIFO never blocks.
    {
        ZOR_FileScanner scanner(nullptr, nullptr);
        ASSERT_TRUE(scanner.AddInputDirectory((r + "/top").c_str(), "*"));
        Pipeline pipe(scanner);
        std::vector<Record> got = pipe.Run();
        std::vector<std::string> want = {"1 " + r + "/top/real/f", "1 " + r + "/top/alias", "1 " + r + "/top/pipe"};
        EXPECT_EQ(want, Names(got));
        ASSERT_EQ(3u, got.size());
        EXPECT_EQ(1, got[1].link);
    }
    // With "Process Directory Links and Junctions" the link is walked as a folder.
    {
        ZOR_IxoConfig product(200);
        ZOR_IxoConfigUser user(&product);
        ZOR_FileScanner scanner(WithOptions(user, {"Process Directory Links and Junctions"}), nullptr);
        ASSERT_TRUE(scanner.AddInputDirectory((r + "/top").c_str(), "*"));
        Pipeline pipe(scanner);
        std::vector<std::string> want = {"1 " + r + "/top/alias/f", "1 " + r + "/top/real/f", "1 " + r + "/top/pipe"};
        EXPECT_EQ(want, Names(pipe.Run()));
    }
}

// With "Detect Recursive Directories" a folder that lists the same content as
// one above it is cut off and logged once, whether a followed link or a bind
// mount leads back to it.
TEST(FileScanner, LoopsAreCutOffOnce) {
    ScopedTempDir tmp;
    const std::string r = tmp.Path();
    fs::create_directories(r + "/d");
    Touch(r + "/d/f");
    fs::create_directory_symlink(".", r + "/d/self");  // the only subfolder is a link
    ZOR_IxoConfig product(200);
    ZOR_IxoConfigUser user(&product);
    ZOR_ProcessLog log(100);
    ZOR_FileScanner scanner(WithOptions(user, {"Process Directory Links and Junctions", "Detect Recursive Directories",
                                               "Show Directory and File Scanning Errors"}),
                            &log);
    ASSERT_TRUE(scanner.AddInputDirectory((r + "/d").c_str(), "*"));
    Pipeline pipe(scanner);
    EXPECT_EQ(std::vector<std::string>{"1 " + r + "/d/f"}, Names(pipe.Run()));
    EXPECT_EQ(1u, log.GetErrorCount());
}

TEST(FileScanner, FolderMountedBelowItselfIsCutOffOnce) {
    ScopedTempDir tmp;
    const std::string r = tmp.Path();
    fs::create_directories(r + "/top/real/loop");
    Touch(r + "/top/real/f");
    fs::create_directory_symlink("real", r + "/top/alias");
    mkfifo((r + "/top/pipe").c_str(), 0600);
    if (mount((r + "/top").c_str(), (r + "/top/real/loop").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount a folder below itself here: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{r + "/top/real/loop"};
    {
        ZOR_IxoConfig product(200);
        ZOR_IxoConfigUser user(&product);
        ZOR_ProcessLog log(100);
        ZOR_FileScanner scanner(
            WithOptions(user, {"Detect Recursive Directories", "Show Directory and File Scanning Errors"}), &log);
        ASSERT_TRUE(scanner.AddInputDirectory((r + "/top").c_str(), "*"));
        Pipeline pipe(scanner);
        std::vector<Record> got = pipe.Run();
        EXPECT_EQ(3u, got.size());
        EXPECT_EQ(1u, log.GetErrorCount());
    }
}

TEST(FileScanner, StopEndsAScanWhoseConsumerIsSlow) {
    ScopedTempDir tmp;
    for (int i = 0; i < 50; ++i) Touch(tmp.File("f" + std::to_string(i)));
    ZOR_FileScanner scanner(nullptr, nullptr);
    ASSERT_TRUE(scanner.AddInputDirectory(tmp.Path().c_str(), "*"));
    Pipeline pipe(scanner, 2);
    ASSERT_TRUE(scanner.StartProcess());
    EXPECT_FALSE(scanner.StartProcess());  // "Already running"
    WaitUntil([&] { return pipe.Out().GetCount() >= 2; }, 10000, 5);
    ASSERT_EQ(2u, pipe.Out().GetCount());  // the whole pool is out: the worker waits for a record
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(scanner.StopAll());  // the worker waits on the empty pool and notices the stop
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(10u, scanner.GetProcessStatus());
    EXPECT_EQ(2u, pipe.Out().GetCount());
}

// An output queue smaller than the pool: the worker waits for room, and a
// stop gives its record back and ends the task as stopped.
TEST(FileScanner, StopWithAnOutputQueueSmallerThanThePool) {
    ScopedTempDir tmp;
    for (int i = 0; i < 50; ++i) Touch(tmp.File("f" + std::to_string(i)));
    ZOR_FileScanner scanner(nullptr, nullptr);
    ASSERT_TRUE(scanner.AddInputDirectory(tmp.Path().c_str(), "*"));
    std::promise<std::pair<uint32_t, uint32_t>> ended;  // status and code of the finished task
    scanner.SetTaskCallback(
        [](ZOR_FileScanTask* task, uint32_t event, void* user) {
            if (event == 1)
                static_cast<std::promise<std::pair<uint32_t, uint32_t>>*>(user)->set_value(
                    {task->GetStatus(), task->GetStatusCode()});
            return 1;
        },
        &ended);
    Pipeline pipe(scanner, 4, 2);
    ASSERT_TRUE(scanner.StartProcess());
    WaitUntil([&] { return pipe.Out().GetCount() >= 2; }, 10000, 5);
    ASSERT_EQ(2u, pipe.Out().GetCount());
    std::future<int> stop = std::async(std::launch::async, [&] { return scanner.StopAll(); });
    if (stop.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "StopAll hangs while the worker waits for room in the output queue";
        ZOR_FileTask* t = nullptr;
        while (stop.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) pipe.Out().PopItem(&t, 0);
    }
    EXPECT_EQ(1, stop.get());
    EXPECT_EQ(10u, scanner.GetProcessStatus());
    EXPECT_EQ(2u, pipe.Out().GetCount());
    EXPECT_EQ(2u, pipe.Pool().GetCount());  // the record in hand went back
    std::future<std::pair<uint32_t, uint32_t>> result = ended.get_future();
    ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(0)));
    EXPECT_EQ(std::make_pair(0u, 123u), result.get());
}

// Builds a tree whose deepest folder lies just below the path limit: folder
// names of 255 characters, and in the last one a subfolder and a file whose
// paths reach 4,096 characters and a file whose path stays below. Made and
// removed through folder handles, since the long paths cannot be named whole.
class DeepTree {
public:
    static constexpr size_t kDeepest = 3900;  // length of the deepest folder's path

    explicit DeepTree(const std::string& root) : m_path(root) {
        int fd = open(root.c_str(), O_DIRECTORY | O_CLOEXEC);
        while (fd >= 0 && m_path.size() + 1 < kDeepest) {
            std::string level(std::min<size_t>(255, kDeepest - m_path.size() - 1), 'L');
            mkdirat(fd, level.c_str(), 0755);
            int next = openat(fd, level.c_str(), O_DIRECTORY | O_CLOEXEC);
            close(fd);
            fd = next;
            m_path += "/" + level;
        }
        m_fd = fd;
        if (m_fd < 0) return;
        mkdirat(m_fd, LongName().c_str(), 0755);
        for (const std::string& name : {LongName() + "f", std::string("ok")}) {
            int file = openat(m_fd, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (file >= 0) close(file);
        }
    }
    ~DeepTree() {
        if (m_fd < 0) return;
        unlinkat(m_fd, LongName().c_str(), AT_REMOVEDIR);
        unlinkat(m_fd, (LongName() + "f").c_str(), 0);
        close(m_fd);
    }
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

    bool Ok() const { return m_fd >= 0 && m_path.size() == kDeepest; }
    const std::string& Deepest() const { return m_path; }
    // Names whose paths in the deepest folder reach the limit.
    static std::string LongName() { return std::string(240, 'D'); }

private:
    std::string m_path;
    int m_fd = -1;
};

// Paths at the limit are critical errors (125 for a folder, 114 for a file):
// always logged, the first one's code kept; with "Abort Operation on Critical
// Errors" the first ends the worker's run.
TEST(FileScanner, PathLimitsAndTheCriticalErrorRule) {
    ScopedTempDir tmp;
    DeepTree tree(tmp.Path());
    ASSERT_TRUE(tree.Ok());
    struct Case {
        const char* name;
        bool abort;
        uint32_t status;  // of the scan
        uint32_t errors;  // logged
        bool okReported;  // the file below the limit
    } cases[] = {
        {"go on", false, 1, 3, true},
        {"abort", true, 0, 1, false},
    };
    for (const Case& c : cases) {
        ZOR_IxoConfig product(200);
        ZOR_IxoConfigUser user(&product);
        ZOR_ProcessLog log(100);
        // No "Show Directory and File Scanning Errors": critical errors are logged all the same.
        ZOR_FileScanner scanner(c.abort ? WithOptions(user, {"Abort Operation on Critical Errors"}) : &user, &log);
        ASSERT_TRUE(scanner.AddInputDirectory(tmp.Path().c_str(), "*"));
        ASSERT_TRUE(scanner.AddInputFile((tree.Deepest() + "/" + DeepTree::LongName() + "f").c_str()));
        Pipeline pipe(scanner);
        ASSERT_TRUE(scanner.StartProcess());
        std::vector<std::string> names;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        uint32_t status = ZOR_STATUS_RUNNING;
        while (status == ZOR_STATUS_RUNNING && std::chrono::steady_clock::now() < deadline) {
            ZOR_FileTask* t = nullptr;
            if (pipe.Out().PopItem(&t, 20)) {
                names.push_back(t->GetFullName());
                pipe.Pool().PushItem(t);
            }
            status = scanner.GetProcessStatus();
        }
        EXPECT_EQ(c.status, status) << c.name;
        EXPECT_EQ(c.abort ? 1 : 0, scanner.IsAborted()) << c.name;
        EXPECT_EQ(c.abort ? uint32_t(ZOR_ERR_DIR_NAME_TOO_LONG) : 0xFFFFFFFFu, scanner.GetAbortStatusCode()) << c.name;
        scanner.StopAll();
        EXPECT_EQ(c.errors, log.GetErrorCount()) << c.name;
        bool ok = std::find(names.begin(), names.end(), tree.Deepest() + "/ok") != names.end();
        EXPECT_EQ(c.okReported, ok) << c.name;
    }
    // An input folder longer than a record's scan root is refused.
    ZOR_FileScanner scanner(nullptr, nullptr);
    EXPECT_FALSE(scanner.AddInputDirectory(("/" + std::string(300, 'x')).c_str(), "*"));
}

// The description lists the inputs in order up to the first that does not fit.
TEST(FileScanner, DescriptionStopsAtThePathThatDoesNotFit) {
    ZOR_FileScanner scanner(nullptr, nullptr);
    const std::string a = "/" + std::string(100, 'a'), b = "/" + std::string(200, 'b'), c = "/c";
    for (const std::string& p : {a, b, c}) ASSERT_TRUE(scanner.AddInputDirectory(p.c_str(), "*"));
    ZOR_FileTaskQueue pool(1), out(1);
    scanner.SetInputQueue(&pool);
    scanner.SetOutputQueue(&out);
    ASSERT_TRUE(scanner.StartProcess());
    scanner.StopAll();
    EXPECT_EQ(a, std::string(scanner.GetScanDescription()));
}

}  // namespace

// A refused input folder is named as messages name it: escaped, on one line.
TEST(FileScanner, RefusedInputFoldersAreNamedEscaped) {
    ScopedTempDir tmp;
    const std::string hostile = tmp.Path() + "/a\\x41\xE2\x80\xAE\nb";
    struct Case {
        std::string path;
        const char* message;
    } cases[] = {
        {hostile, "Duplicate input path - "},
        {hostile + std::string(ZOR_NAME_SIZE, 'x'), "input path is too long - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ZOR_FileScanner scanner(nullptr, nullptr);
        ReportCapture reports;
        if (c.path == hostile) {
            ASSERT_TRUE(scanner.AddInputDirectory(c.path.c_str(), "*"));
        }
        EXPECT_FALSE(scanner.AddInputDirectory(c.path.c_str(), "*"));
        EXPECT_TRUE(reports.Contains(c.message + ZOR_ShownName(hostile))) << testing::PrintToString(reports.Texts());
    }
}
