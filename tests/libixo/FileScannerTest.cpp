// File scanner: the records of a prepared tree through a small pool, in the
// order markers, subfolders and files come, with single files, exclusions,
// links, loops, options, progress and stop.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "ScopedTempDir.h"
#include "ZOR_FileScanner.h"
#include "ZOR_FileTask.h"
#include "ZOR_IxoConfig.h"
#include "ZOR_IxoConfigUser.h"
#include "ZOR_ProcessLog.h"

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
    explicit Pipeline(ZOR_FileScanner& scanner, uint32_t poolSize = 4) : m_pool(poolSize), m_out(poolSize) {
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
    std::vector<std::string> want = {"6 " + r,           "6 " + r + "/b",   "6 " + r + "/b/empty", "7 " + r + "/b/empty",
                                     "1 " + r + "/b/c.dat", "7 " + r + "/b", "1 " + r + "/a.TXT",  "1 " + r + "/z.jpg",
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
    std::atomic<uint32_t> finished{0};  // the workers finish tasks at once
    scanner.SetTaskCallback(
        [](ZOR_FileScanTask*, uint32_t event, void* user) {
            if (event == 1) ++*static_cast<std::atomic<uint32_t>*>(user);
            return 1;
        },
        &finished);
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
    EXPECT_EQ(4u, finished.load());
    EXPECT_EQ(100u, scanner.GetProgress());
    EXPECT_EQ(std::min(4u, std::max(1u, std::thread::hardware_concurrency())), pipe.Workers());
    EXPECT_NE(std::string::npos, std::string(scanner.GetScanDescription()).find(r + "/one; "));
}

ZOR_IxoConfigUser* WithOptions(ZOR_IxoConfigUser& user, std::initializer_list<const char*> on) {
    for (const char* name : on) user.GetAdvancedOptions()->AddField(name, "1");
    return &user;
}

TEST(FileScanner, LinksFifosAndLoops) {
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
    // A folder mounted below itself is cut off and logged once.
    fs::create_directories(r + "/top/real/loop");
    if (mount((r + "/top").c_str(), (r + "/top/real/loop").c_str(), nullptr, MS_BIND, nullptr) != 0) return;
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
    umount2((r + "/top/real/loop").c_str(), MNT_DETACH);
}

TEST(FileScanner, StopEndsAScanWhoseConsumerIsSlow) {
    ScopedTempDir tmp;
    for (int i = 0; i < 50; ++i) Touch(tmp.File("f" + std::to_string(i)));
    ZOR_FileScanner scanner(nullptr, nullptr);
    ASSERT_TRUE(scanner.AddInputDirectory(tmp.Path().c_str(), "*"));
    Pipeline pipe(scanner, 2);
    ASSERT_TRUE(scanner.StartProcess());
    EXPECT_FALSE(scanner.StartProcess());  // "Already running"
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(scanner.StopAll());  // the worker waits on the empty pool and notices the stop
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(10u, scanner.GetProcessStatus());
    EXPECT_EQ(2u, pipe.Out().GetCount());
}

}  // namespace
