// Directory scanner over prepared trees: every file reported exactly once by
// any number of workers, excluded prefixes, links and FIFOs, unreadable
// folders, pause and resume, stop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include "core/ZOR_ErrorCodes.h"
#include "hostroot/ScopedTempDir.h"
#include "log/ZOR_ProcessLog.h"
#include "programs/RunUnprivileged.h"
#include "scan/ZOR_DirScanManager.h"
#include "waits/HoldGate.h"
#include "waits/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

struct Seen {
    std::mutex lock;
    std::map<std::string, int> paths;
    static int Callback(tagZOR_DIR_SCAN_ITEM* item, void* user) {
        auto* self = static_cast<Seen*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        ++self->paths[item->fullPath];
        return 1;
    }
    bool AllOnce() {
        for (auto& [p, n] : paths)
            if (n != 1) return false;
        return true;
    }
};

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// a/{f1,f2,.hidden}, a/b/{g}, a/b/c/{h}, a/link-to-b -> b, a/fifo, d/{i}, data2/{j}
std::set<std::string> MakeTree(const std::string& root) {
    fs::create_directories(root + "/a/b/c");
    fs::create_directories(root + "/d");
    fs::create_directories(root + "/data2");
    std::set<std::string> files;
    for (const char* f : {"/a/f1", "/a/f2", "/a/.hidden", "/a/b/g", "/a/b/c/h", "/d/i", "/data2/j"}) {
        Touch(root + f);
        files.insert(root + f);
    }
    fs::create_directory_symlink("b", root + "/a/link-to-b");
    files.insert(root + "/a/link-to-b");  // listed as an entry, never followed
    mkfifo((root + "/a/fifo").c_str(), 0644);
    files.insert(root + "/a/fifo");
    return files;
}

std::set<std::string> Keys(const Seen& seen) {
    std::set<std::string> out;
    for (auto& [p, n] : seen.paths) out.insert(p);
    return out;
}

TEST(DirScanManager, EveryFileExactlyOnceWithAnyNumberOfWorkers) {
    ScopedTempDir tmp;
    std::set<std::string> want = MakeTree(tmp.Path());
    for (uint32_t workers : {1u, 2u, 8u}) {
        ZOR_ProcessLog log(100);
        ZOR_DirScanManager scan(&log);
        scan.SetScanWorkers(workers);
        uint32_t err = 0;
        ASSERT_TRUE(scan.AddScanDir(tmp.Path().c_str(), 0, &err));
        Seen seen;
        ASSERT_TRUE(scan.StartProcess(&Seen::Callback, &seen));
        ASSERT_TRUE(scan.WaitForCompleted(10000));
        EXPECT_EQ(0, scan.WaitForCompleted(0));
        scan.StopAll();
        EXPECT_EQ(1u, scan.GetProcessStatus());
        EXPECT_EQ(want, Keys(seen)) << workers;
        EXPECT_TRUE(seen.AllOnce());
        EXPECT_EQ(want.size(), scan.GetTotalFiles());
        EXPECT_EQ(6u, scan.GetSubmittedTasks());  // root, a, b, c, d, data2
        EXPECT_EQ(6u, scan.GetCompletedTasks());
        EXPECT_EQ(0u, log.GetErrorCount());
    }
}

TEST(DirScanManager, ExclusionsMatchWholeComponents) {
    ScopedTempDir tmp;
    MakeTree(tmp.Path());
    ZOR_DirScanManager scan(nullptr);
    scan.AddExcludeDir((tmp.Path() + "/d/").c_str());
    scan.AddExcludeDir((tmp.Path() + "/a/b").c_str());
    EXPECT_TRUE(scan.IsDirExcluded((tmp.Path() + "/d").c_str()));
    EXPECT_TRUE(scan.IsDirExcluded((tmp.Path() + "/a/b/c").c_str()));
    EXPECT_FALSE(scan.IsDirExcluded((tmp.Path() + "/data2").c_str()));
    EXPECT_FALSE(scan.IsDirExcluded((tmp.Path() + "/A/B").c_str()));  // paths are case-sensitive
    uint32_t err = 0;
    ASSERT_TRUE(scan.AddScanDir(tmp.Path().c_str(), 0, &err));
    Seen seen;
    ASSERT_TRUE(scan.StartProcess(&Seen::Callback, &seen));
    ASSERT_TRUE(scan.WaitForCompleted(10000));
    scan.StopAll();
    std::set<std::string> got = Keys(seen);
    EXPECT_EQ(1u, got.count(tmp.Path() + "/data2/j"));
    EXPECT_EQ(0u, got.count(tmp.Path() + "/d/i"));
    EXPECT_EQ(0u, got.count(tmp.Path() + "/a/b/g"));
    EXPECT_EQ(0u, got.count(tmp.Path() + "/a/b/c/h"));

    // An excluded start folder is accepted and yields nothing.
    ZOR_DirScanManager only(nullptr);
    only.AddExcludeDir(tmp.Path().c_str());
    EXPECT_TRUE(only.AddScanDir((tmp.Path() + "/a").c_str(), 0, &err));
    EXPECT_EQ(0u, only.GetSubmittedTasks());
}

TEST(DirScanManager, UnreadableFolderIsLoggedOnceAndTheWalkGoesOn) {
    ScopedTempDir tmp;
    MakeTree(tmp.Path());
    fs::permissions(tmp.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    chmod((tmp.Path() + "/a/b").c_str(), 0);
    auto walk = [&] {
        ZOR_ProcessLog log(100);
        ZOR_DirScanManager scan(&log);
        scan.SetScanWorkers(3);
        uint32_t err = 0;
        Seen seen;
        if (!scan.AddScanDir(tmp.Path().c_str(), 0, &err) || !scan.StartProcess(&Seen::Callback, &seen)) return 10;
        if (!scan.WaitForCompleted(10000)) return 11;
        scan.StopAll();
        std::set<std::string> got = Keys(seen);
        if (got.count(tmp.Path() + "/a/b/g")) return 12;  // inside the unreadable folder
        if (!got.count(tmp.Path() + "/d/i") || !got.count(tmp.Path() + "/a/f1")) return 13;
        if (log.GetErrorCount() != 1) return 14;
        return 0;
    };
    // As root the permissions would not count.
    std::string result = RunUnprivileged([&] { return std::to_string(walk()); });
    chmod((tmp.Path() + "/a/b").c_str(), 0755);
    EXPECT_EQ("0", result);
}

TEST(DirScanManager, FolderMountedBelowItselfIsCutOff) {
    ScopedTempDir tmp;
    fs::create_directories(tmp.Path() + "/top/sub/loop");
    Touch(tmp.Path() + "/top/sub/file");
    if (mount((tmp.Path() + "/top").c_str(), (tmp.Path() + "/top/sub/loop").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "bind mounts are not allowed here";
    ZOR_ProcessLog log(100);
    ZOR_DirScanManager scan(&log);
    uint32_t err = 0;
    Seen seen;
    ASSERT_TRUE(scan.AddScanDir((tmp.Path() + "/top").c_str(), 0, &err));
    ASSERT_TRUE(scan.StartProcess(&Seen::Callback, &seen));
    bool done = scan.WaitForCompleted(10000);
    scan.StopAll();
    umount2((tmp.Path() + "/top/sub/loop").c_str(), MNT_DETACH);
    ASSERT_TRUE(done);
    EXPECT_EQ(1, seen.paths[tmp.Path() + "/top/sub/file"]);
    EXPECT_EQ(1u, log.GetErrorCount());  // the loop, once
}

// The walk's only worker lists the start folder (one file, "gate", and 200
// subfolders) and holds in the callback of "gate" until Open: a Pause in
// between is in force before the worker takes the next folder.
struct Gate : HoldGate {
    static int Callback(tagZOR_DIR_SCAN_ITEM*, void* user) {
        static_cast<Gate*>(user)->Hold();
        return 1;
    }
};

// Starts the walk, pauses it while the start folder is in hand, lets that
// folder finish; true once it has.
bool PausedAfterTheStartFolder(ZOR_DirScanManager& scan, const std::string& root, Gate& gate) {
    uint32_t err = 0;
    if (!scan.AddScanDir(root.c_str(), 0, &err) || !scan.StartProcess(&Gate::Callback, &gate)) return false;
    if (!gate.WaitHeld() || !scan.Pause()) return false;
    gate.Open();
    WaitUntil([&] { return scan.GetCompletedTasks() >= 1; }, 10000, 5);
    return scan.GetCompletedTasks() == 1;
}

TEST(DirScanManager, PauseHoldsTheWalkAndStopLeavesTheRest) {
    ScopedTempDir tmp;
    Touch(tmp.File("gate"));
    for (int i = 0; i < 200; ++i) {
        std::string d = tmp.Path() + "/d" + std::to_string(i);
        fs::create_directory(d);
        Touch(d + "/f");
    }
    {
        ZOR_DirScanManager scan(nullptr);
        EXPECT_FALSE(scan.Pause());  // not running
        Gate gate;
        ASSERT_TRUE(PausedAfterTheStartFolder(scan, tmp.Path(), gate));
        EXPECT_EQ(12u, scan.GetProcessStatus());
        EXPECT_FALSE(scan.Pause());
        // The 200 folders stay stacked while paused.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(1u, scan.GetTotalFiles());
        EXPECT_EQ(1u, scan.GetCompletedTasks());
        EXPECT_EQ(201u, scan.GetSubmittedTasks());
        ASSERT_TRUE(scan.Resume());
        EXPECT_FALSE(scan.Resume());
        ASSERT_TRUE(scan.WaitForCompleted(10000));
        scan.StopAll();
        EXPECT_EQ(1u, scan.GetProcessStatus());
        EXPECT_EQ(201u, scan.GetTotalFiles());
    }
    // Stopped while folders are still stacked: status 17.
    ZOR_DirScanManager stopped(nullptr);
    Gate gate;
    ASSERT_TRUE(PausedAfterTheStartFolder(stopped, tmp.Path(), gate));
    stopped.StopAll();
    EXPECT_EQ(17u, stopped.GetProcessStatus());
    EXPECT_FALSE(stopped.IsScanCompleted());
    EXPECT_TRUE(stopped.ClearAll());
    EXPECT_EQ(10u, stopped.GetProcessStatus());
    // StopAll on an idle manager changes nothing.
    EXPECT_TRUE(stopped.StopAll());
    EXPECT_EQ(10u, stopped.GetProcessStatus());
}

// A start folder of ZOR_PATH_SIZE or more characters is refused when added;
// one that a worker's buffer cannot take is dropped with the logged error.
// Neither stays on the stack, so the walk completes.
TEST(DirScanManager, TooLongFoldersNeverStayOnTheStack) {
    ScopedTempDir tmp;
    ZOR_ProcessLog log(100);
    ZOR_DirScanManager scan(&log);
    scan.SetScanWorkers(2);
    const std::string tooLong = tmp.Path() + "/" + std::string(ZOR_PATH_SIZE, 'x');
    uint32_t err = 0;
    EXPECT_EQ(0, scan.AddScanDir(tooLong.c_str(), 0, &err));
    EXPECT_EQ(uint32_t(ZOR_ERR_DIR_NAME_TOO_LONG), err);
    ASSERT_TRUE(scan.StartProcess(nullptr, nullptr));
    EXPECT_TRUE(scan.WaitForCompleted(5000));
    scan.StopAll();
    EXPECT_EQ(1u, scan.GetProcessStatus());

    ZOR_DirScanManager direct(&log);
    ASSERT_TRUE(direct.AddScanDir(tmp.Path().c_str(), 0, &err));
    char small[4];
    uint32_t depth = 0;
    EXPECT_EQ(0, direct.GetNextScanDir(100, small, sizeof small, &depth));
    EXPECT_TRUE(direct.IsScanCompleted());
    EXPECT_EQ(1u, log.GetErrorCount());
}

}  // namespace
