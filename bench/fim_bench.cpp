// File-integrity benchmark: builds two trees in a temporary folder (20,000 files
// of mixed sizes, about 1 GB; 200,000 small files), learns and verifies each
// through the real task and prints files/s, MB/s and peak resident memory next
// to a parallel sha256sum over the same files.
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include "FimTaskRunner.h"
#include "ZOR_Path.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Peak resident memory since the last reset, in MB.
double PeakRssMb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
        std::getline(status, key);
    }
    return 0;
}

void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Tree {
    std::string root;
    uint64_t files = 0;
    uint64_t bytes = 0;
};

// Folders of filesPerDir files; sizes drawn by size(rng).
template <typename SizeFn>
Tree MakeTree(const std::string& root, uint32_t dirs, uint32_t filesPerDir, SizeFn size) {
    Tree tree{root};
    ZOR_CreateDirectoryTree(root, 0755);
    std::mt19937_64 rng(42);
    std::vector<char> noise(8u << 20);
    for (char& c : noise) c = static_cast<char>(rng());
    for (uint32_t d = 0; d < dirs; ++d) {
        // Two levels, so that the walk recurses.
        std::string dir = root + "/group" + std::to_string(d % 10) + "/dir" + std::to_string(d);
        ZOR_CreateDirectoryTree(dir, 0755);
        for (uint32_t f = 0; f < filesPerDir; ++f) {
            uint64_t n = size(rng);
            FILE* out = fopen((dir + "/file" + std::to_string(f) + ".dat").c_str(), "wb");
            if (!out) continue;
            uint64_t left = n;
            size_t offset = static_cast<size_t>(rng() % (noise.size() / 2));
            while (left) {
                size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, noise.size() - offset));
                fwrite(noise.data() + offset, 1, chunk, out);
                left -= chunk;
                offset = 0;
            }
            fclose(out);
            ++tree.files;
            tree.bytes += n;
        }
    }
    return tree;
}

uint64_t LogUniform(std::mt19937_64& rng, double lo, double hi) {
    std::uniform_real_distribution<double> u(std::log(lo), std::log(hi));
    return static_cast<uint64_t>(std::exp(u(rng)));
}

void SetCores(uint32_t count) {
    cpu_set_t set;
    CPU_ZERO(&set);
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < online && (count == 0 || i < count); ++i) CPU_SET(static_cast<int>(i), &set);
    sched_setaffinity(0, sizeof set, &set);
}

struct Result {
    double seconds;
    double peakMb;
    uint32_t status;
    size_t changes;
};

Result RunTask(FimTaskRunner& runner, uint32_t mode) {
    ResetPeakRss();
    auto start = Clock::now();
    FimRun run = runner.Run(mode);
    return {Seconds(start), PeakRssMb(), run.status, run.changes.size()};
}

void Print(const char* what, const Tree& tree, const Result& r) {
    printf("  %-22s %8.2f s %10.0f files/s %8.1f MB/s  peak RSS %6.1f MB  status %u  changes %zu\n", what, r.seconds,
           tree.files / r.seconds, tree.bytes / 1048576.0 / r.seconds, r.peakMb, r.status, r.changes);
}

double Sha256sum(const Tree& tree) {
    std::string command = "find '" + tree.root + "' -type f -print0 | xargs -0 -P" +
                          std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " sha256sum > /dev/null";
    auto start = Clock::now();
    if (system(command.c_str()) != 0) fprintf(stderr, "sha256sum run failed\n");
    return Seconds(start);
}

void Bench(const char* title, const Tree& tree, const std::string& dataDir) {
    printf("%s: %" PRIu64 " files, %.1f MB in %s\n", title, tree.files, tree.bytes / 1048576.0, tree.root.c_str());
    FimTaskRunner runner(dataDir);
    runner.monitor.AddDir(tree.root.c_str());

    double sha = Sha256sum(tree);  // also warms the page cache like the runs below
    sha = std::min(sha, Sha256sum(tree));
    Result learn = RunTask(runner, KVL_TASK_LEARN);
    Result verify = RunTask(runner, KVL_TASK_VERIFY);
    SetCores(1);
    Result learnOne = RunTask(runner, KVL_TASK_LEARN);
    SetCores(0);

    printf("  %-22s %8.2f s %10.0f files/s %8.1f MB/s\n", "parallel sha256sum", sha, tree.files / sha,
           tree.bytes / 1048576.0 / sha);
    Print("learn", tree, learn);
    Print("verify", tree, verify);
    Print("learn on one core", tree, learnOne);
    printf("  learn/sha256sum %.2fx (goal 1.5x), verify/sha256sum %.2fx (goal 2x), one core/all %.2fx\n\n",
           learn.seconds / sha, verify.seconds / sha, learnOne.seconds / learn.seconds);
}

void Usage() {
    fprintf(stderr,
            "usage: fim_bench [-keep] [-only mixed|small] [-reuse DIR]\n"
            "  -keep        keep the trees (their folder is printed)\n"
            "  -only WHAT   run only the mixed-size or the small-file tree\n"
            "  -reuse DIR   use the trees that a run with -keep left in DIR\n");
}

// Files and bytes of a tree made by an earlier run.
Tree CountTree(const std::string& root) {
    Tree tree{root};
    std::string command = "find '" + root + "' -type f -printf '%s\\n'";
    FILE* in = popen(command.c_str(), "r");
    if (!in) return tree;
    unsigned long long size = 0;
    while (fscanf(in, "%llu", &size) == 1) {
        ++tree.files;
        tree.bytes += size;
    }
    pclose(in);
    return tree;
}

}  // namespace

int main(int argc, char** argv) {
    bool keep = false;
    std::string only, base;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-keep") keep = true;
        else if (arg == "-only" && i + 1 < argc) only = argv[++i];
        else if (arg == "-reuse" && i + 1 < argc) base = argv[++i];
        else {
            Usage();
            return 2;
        }
    }
    if (!only.empty() && only != "mixed" && only != "small") {
        Usage();
        return 2;
    }
    const bool reuse = !base.empty();
    if (!reuse && !ZOR_MakeTempDir("fim-bench-", base)) {
        fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    if (reuse) keep = true;
    printf("fim_bench: %ld cores, trees under %s\n\n", sysconf(_SC_NPROCESSORS_ONLN), base.c_str());

    if (only.empty() || only == "mixed") {
        auto start = Clock::now();
        Tree mixed = reuse ? CountTree(base + "/mixed") : MakeTree(base + "/mixed", 100, 200, [](std::mt19937_64& rng) {
            return rng() % 20 == 0 ? LogUniform(rng, 64 << 10, 3 << 20) : LogUniform(rng, 256, 64 << 10);
        });
        printf("(mixed tree %s in %.1f s)\n", reuse ? "counted" : "written", Seconds(start));
        Bench("Mixed sizes", mixed, base + "/data-mixed");
        if (!keep) ZOR_DeleteTree(mixed.root);
    }
    if (only.empty() || only == "small") {
        auto start = Clock::now();
        Tree small = reuse ? CountTree(base + "/small")
                           : MakeTree(base + "/small", 200, 1000, [](std::mt19937_64& rng) { return rng() % 2048; });
        printf("(small tree %s in %.1f s)\n", reuse ? "counted" : "written", Seconds(start));
        Bench("Small files", small, base + "/data-small");
    }
    if (!keep) ZOR_DeleteTree(base);
    return 0;
}
