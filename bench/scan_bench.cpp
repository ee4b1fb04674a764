// Directory and file scanner speed over a generated tree of 200,000 small
// files: the directory scanner with 1 and with several workers against
// `find` and a plain single-threaded readdir walk; the file scanner's
// records per second. Run by hand: scan_bench [folder for the tree].
#include <dirent.h>
#include <sys/stat.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "scan/ZOR_DirScanManager.h"
#include "scan/ZOR_FileScanner.h"
#include "scan/ZOR_FileTask.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Spreads the folders a hundred to a parent: folder 1234 becomes d12/s1234. With main's 2,000
// folders of 100 files that is 20 parents and 200,000 files.
void MakeTree(const std::string& root, int folders, int filesPerFolder) {
    for (int d = 0; d < folders; ++d) {
        std::string dir = root + "/d" + std::to_string(d / 100) + "/s" + std::to_string(d);
        fs::create_directories(dir);
        for (int f = 0; f < filesPerFolder; ++f) std::ofstream(dir + "/f" + std::to_string(f) + ".dat") << "x";
    }
}

// Counts everything that isn't a folder, with one lstat per entry. Links are counted, not
// followed. The count includes the marker file "done" in the root, so a full tree gives 200,001.
size_t PlainWalk(const std::string& dir) {
    size_t files = 0;
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) files += PlainWalk(path);
        else ++files;
    }
    closedir(d);
    return files;
}

// Times one scan with a new manager, so no state carries over between worker counts. The clock
// covers queueing the root and starting the workers, but not StopAll.
double DirScan(const std::string& root, uint32_t workers, uint32_t* files) {
    ZOR_DirScanManager scan(nullptr);
    scan.SetScanWorkers(workers);
    uint32_t err = 0;
    auto start = Clock::now();
    scan.AddScanDir(root.c_str(), 0, &err);
    scan.StartProcess(nullptr, nullptr);
    while (!scan.IsScanCompleted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop above looks once a millisecond, so the time can run over by about that much.
    double s = Seconds(start);
    scan.StopAll();
    *files = scan.GetTotalFiles();
    return s;
}

// Passes 1,024 reusable tasks round a loop: the scanner takes them from pool and delivers them
// through out, and this thread counts them and puts them back. The vector owns the tasks; the
// queues carry plain pointers.
double FileScan(const std::string& root, size_t* records) {
    ZOR_FileScanner scanner(nullptr, nullptr);
    ZOR_FileTaskQueue pool(1024), out(1024);
    std::vector<std::unique_ptr<ZOR_FileTask>> all;
    for (int i = 0; i < 1024; ++i) {
        all.push_back(std::make_unique<ZOR_FileTask>(1));
        pool.PushItem(all.back().get());
    }
    scanner.SetInputQueue(&pool);
    scanner.SetOutputQueue(&out);
    scanner.AddInputDirectory(root.c_str(), "*");
    auto start = Clock::now();
    scanner.StartProcess();
    *records = 0;
    for (;;) {
        ZOR_FileTask* t = nullptr;
        if (out.PopItem(&t, 5)) {
            ++*records;
            // The tree has far more files than there are tasks, so the scan depends on each one
            // coming back.
            pool.PushItem(t);
            continue;
        }
        // Reached only after a pop that got nothing. The status is read before the count, so a
        // record queued between that pop and the status change still shows in the count and sends
        // the loop round again.
        if (scanner.GetProcessStatus() != 11 && out.GetCount() == 0) break;
    }
    double s = Seconds(start);
    // The queues and tasks are destroyed before the scanner, which was declared first, so it has
    // to be stopped while they still exist.
    scanner.StopAll();
    return s;
}

// Times a shell command, the start of the shell included. A failed command gives -1, which main
// prints as it is and which turns the ratios built on it negative.
double Command(const std::string& cmd) {
    auto start = Clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    std::string base = argc > 1 ? argv[1] : fs::temp_directory_path().string();
    std::string root = base + "/korvell-scan-bench";
    // The marker is written after the whole tree, so an interrupted build is removed and made
    // again, while a finished tree is reused by later runs.
    if (!fs::exists(root + "/done")) {
        fs::remove_all(root);
        printf("making 200,000 files under %s ...\n", root.c_str());
        MakeTree(root, 2000, 100);
        std::ofstream(root + "/done") << "1";
    }
    // hardware_concurrency may return 0 when the count is unknown; the scan then gets one worker.
    uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
    // This untimed walk loads the folder and file entries into the kernel's caches, so the first
    // timed walk doesn't pay for the disk on behalf of the later ones.
    printf("warm-up: %zu entries\n", PlainWalk(root));
    auto plainStart = Clock::now();
    size_t plain = PlainWalk(root);
    double plainS = Seconds(plainStart);
    double findS = Command("find '" + root + "' -type f > /dev/null");
    // find reading the same facts the scanner hands over (size, dates, mode, owner).
    double findStat = Command("find '" + root + "' -type f -printf '%s %T@ %A@ %C@ %m %U\\n' > /dev/null");
    uint32_t files1 = 0, filesN = 0;
    double one = DirScan(root, 1, &files1);
    double many = DirScan(root, cores, &filesN);
    size_t records = 0;
    double fileScan = FileScan(root, &records);
    printf("plain readdir walk, 1 thread: %.3f s (%zu entries)\n", plainS, plain);
    printf("find -type f:                 %.3f s\n", findS);
    printf("find -printf of the facts:    %.3f s\n", findStat);
    printf("directory scanner, 1 worker:  %.3f s (%u files) = %.2fx the plain walk\n", one, files1, one / plainS);
    printf("directory scanner, %u workers: %.3f s (%u files) = %.2fx find, %.2fx find -printf\n", cores, many, filesN,
           many / findS, many / findStat);
    printf("file scanner, 1 worker:       %.3f s, %zu records, %.0f records/s\n", fileScan, records,
           records / fileScan);
    return 0;
}
