// File-integrity benchmark. Builds three trees in a temporary folder:
//   mixed   20,000 files of 1 KiB to 10 MiB, about 1.1 GB
//   small   200,000 files of 0.5 to 2 KiB, about 256 MB
//   million 1,000,000 files of 256 B to 1 KiB in four quarters
// and measures, each run in a fresh process of its own (warm page cache), the
// learn and verify of the real task against two floors: the hashing limit
// (SHA-256 of the same file list on every core, built here) and the metadata
// floor (`find -printf` of size, mode, time and owner). Learn, verify and the
// limit run in rounds, one after the other. It prints the median wall and CPU
// time of the repeats, each run's peak resident memory, the ratios to the
// hashing limit (medians of the rounds' ratios), and how verify grows from a
// quarter of the million-file tree to all of it.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "harnesses/FimTaskRunner.h"
#include "os/ZOR_Path.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double CpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

struct Tree {
    std::string root;
    uint64_t files = 0;
    uint64_t bytes = 0;
};

// dirs folders (two levels below root) of filesPerDir files, sizes drawn by size(rng).
template <typename SizeFn>
void MakeTree(Tree* tree, const std::string& root, uint32_t dirs, uint32_t filesPerDir, SizeFn size) {
    ZOR_CreateDirectoryTree(root, 0755);
    std::mt19937_64 rng(42);
    std::vector<char> noise(12u << 20);
    for (char& c : noise) c = static_cast<char>(rng());
    for (uint32_t d = 0; d < dirs; ++d) {
        std::string dir = root + "/group" + std::to_string(d % 10) + "/dir" + std::to_string(d);
        ZOR_CreateDirectoryTree(dir, 0755);
        for (uint32_t f = 0; f < filesPerDir; ++f) {
            uint64_t n = size(rng);
            std::string path = dir + "/file" + std::to_string(f) + ".dat";
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) continue;
            size_t offset = static_cast<size_t>(rng() % (noise.size() - std::min<uint64_t>(n, noise.size() / 2) - 1));
            uint64_t left = n;
            while (left) {
                size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, noise.size() - offset));
                if (write(fd, noise.data() + offset, chunk) != static_cast<ssize_t>(chunk)) break;
                left -= chunk;
                offset = 0;
            }
            close(fd);
            ++tree->files;
            tree->bytes += n;
        }
    }
}

uint64_t LogUniform(std::mt19937_64& rng, double lo, double hi) {
    std::uniform_real_distribution<double> u(std::log(lo), std::log(hi));
    return static_cast<uint64_t>(std::exp(u(rng)));
}

// Files and bytes of a tree made by an earlier run.
Tree CountTree(const std::string& root) {
    Tree tree{root};
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        ++tree.files;
        tree.bytes += it->file_size(ec);
    }
    return tree;
}

void SetCores(uint32_t count) {
    cpu_set_t set;
    CPU_ZERO(&set);
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < online && (count == 0 || i < count); ++i) CPU_SET(static_cast<int>(i), &set);
    sched_setaffinity(0, sizeof set, &set);
}

uint32_t Cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<uint32_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

struct Sample {
    double wall = 0;
    double cpu = 0;
    double peakMb = 0;
    long status = 0;  // the task's status, or -1 when the run failed
};

// Runs one measurement ("-child KIND ROOT DATA") in a fresh process of this
// program on cores (0: all), so that its peak resident memory is its own.
Sample InChild(uint32_t cores, const std::string& kind, const std::string& root, const std::string& data) {
    int fds[2];
    if (pipe(fds) != 0) return {0, 0, 0, -1};
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        SetCores(cores);
        execl("/proc/self/exe", "fim_bench", "-child", kind.c_str(), root.c_str(), data.c_str(), nullptr);
        _exit(127);
    }
    close(fds[1]);
    Sample s{0, 0, 0, -1};
    char text[256] = {};
    ssize_t got = read(fds[0], text, sizeof text - 1);
    close(fds[0]);
    if (got > 0 && sscanf(text, "%lf %lf %ld", &s.wall, &s.cpu, &s.status) != 3) s.status = -1;
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    s.peakMb = ru.ru_maxrss / 1024.0;
    return s;
}

// The hashing limit: SHA-256 of every file of the list on every core. The
// list holds each folder once; a worker takes a run of up to 64 files of one
// folder and opens them relative to it.
Sample HashingLimit(const std::string& root) {
    std::vector<std::string> dirs;
    struct Run {
        uint32_t dir;
        std::vector<std::string> names;
    };
    std::vector<Run> runs;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string dir = it->path().parent_path().string();
        if (dirs.empty() || dirs.back() != dir) dirs.push_back(dir);
        const uint32_t d = static_cast<uint32_t>(dirs.size() - 1);
        if (runs.empty() || runs.back().dir != d || runs.back().names.size() == 64) runs.push_back({d, {}});
        runs.back().names.push_back(it->path().filename().string());
    }
    std::atomic<size_t> next{0};
    std::atomic<size_t> failed{0};
    auto work = [&] {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        std::vector<unsigned char> buf(256 << 10);
        int dirFd = -1;
        uint32_t open = ~0u;
        for (size_t r; (r = next.fetch_add(1)) < runs.size();) {
            if (runs[r].dir != open) {
                if (dirFd >= 0) close(dirFd);
                open = runs[r].dir;
                dirFd = ::open(dirs[open].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            }
            for (const std::string& name : runs[r].names) {
                int fd = openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) {
                    ++failed;
                    continue;
                }
                EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
                ssize_t got;
                while ((got = read(fd, buf.data(), buf.size())) > 0)
                    EVP_DigestUpdate(ctx, buf.data(), static_cast<size_t>(got));
                unsigned char md[EVP_MAX_MD_SIZE];
                unsigned int len = 0;
                EVP_DigestFinal_ex(ctx, md, &len);
                close(fd);
            }
        }
        if (dirFd >= 0) close(dirFd);
        EVP_MD_CTX_free(ctx);
    };
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (uint32_t t = 1; t < Cores(); ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    return {Seconds(start), CpuSeconds() - cpu, 0, failed.load() ? -1 : 1};
}

// The metadata floor: find printing size, mode, time and owner of every entry.
Sample MetadataFloor(const std::string& root) {
    const std::string command = "find '" + root + "' -printf '%s %m %T@ %C@ %u\\n' > /dev/null";
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = Clock::now();
    int rc = system(command.c_str());
    const double wall = Seconds(start);
    getrusage(RUSAGE_CHILDREN, &after);
    auto secs = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    double cpu = secs(after.ru_utime) - secs(before.ru_utime) + secs(after.ru_stime) - secs(before.ru_stime);
    return {wall, cpu, 0, rc == 0 ? 1 : -1};
}

Sample Task(const std::string& dataDir, const std::string& root, uint32_t mode) {
    FimTaskRunner runner(dataDir);
    runner.monitor.AddDir(root.c_str());
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    FimRun run = runner.Run(mode);
    return {Seconds(start), CpuSeconds() - cpu, 0, static_cast<long>(run.status)};
}

struct Measure {
    std::string what;
    std::vector<Sample> samples;
    double Wall() const {
        return Median([](const Sample& s) { return s.wall; });
    }
    double Cpu() const {
        return Median([](const Sample& s) { return s.cpu; });
    }
    double Peak() const {
        double peak = 0;
        for (const Sample& s : samples) peak = std::max(peak, s.peakMb);
        return peak;
    }
    bool Ok() const {
        return std::all_of(samples.begin(), samples.end(), [](const Sample& s) { return s.status == 1; });
    }

private:
    template <typename Get>
    double Median(Get get) const {
        std::vector<double> v;
        for (const Sample& s : samples) v.push_back(get(s));
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
};

Measure Repeat(const std::string& what, int repeats, uint32_t cores, const std::string& kind, const Tree& tree,
               const std::string& data) {
    Measure m{what, {}};
    for (int i = 0; i < repeats; ++i) m.samples.push_back(InChild(cores, kind, tree.root, data));
    return m;
}

// One measurement in this process: prints "<wall> <cpu> <status>".
int RunChild(const std::string& kind, const std::string& root, const std::string& data) {
    Sample s{0, 0, 0, -1};
    if (kind == "limit") s = HashingLimit(root);
    else if (kind == "floor") s = MetadataFloor(root);
    else if (kind == "learn") s = Task(data, root, KVL_TASK_LEARN);
    else if (kind == "verify") s = Task(data, root, KVL_TASK_VERIFY);
    else return 2;
    printf("%.6f %.6f %ld\n", s.wall, s.cpu, s.status);
    return 0;
}

// Median over the rounds of a's figure divided by b's, the two measured one
// after the other in each round; without rounds of its own, the ratio of the medians.
template <typename Get>
double Ratio(const Measure& a, const Measure& b, Get get) {
    if (a.samples.size() != b.samples.size() || a.samples.empty()) {
        std::vector<double> va, vb;
        for (const Sample& s : a.samples) va.push_back(get(s));
        for (const Sample& s : b.samples) vb.push_back(get(s));
        std::sort(va.begin(), va.end());
        std::sort(vb.begin(), vb.end());
        return va.empty() || vb.empty() ? 0 : va[va.size() / 2] / vb[vb.size() / 2];
    }
    std::vector<double> r;
    for (size_t i = 0; i < a.samples.size(); ++i) r.push_back(get(a.samples[i]) / get(b.samples[i]));
    std::sort(r.begin(), r.end());
    return r[r.size() / 2];
}
double WallRatio(const Measure& a, const Measure& b) {
    return Ratio(a, b, [](const Sample& s) { return s.wall; });
}
double CpuRatio(const Measure& a, const Measure& b) {
    return Ratio(a, b, [](const Sample& s) { return s.cpu; });
}

void PrintRow(const Measure& m, const Measure& limit) {
    printf("  %-24s wall %8.3f s  cpu %8.3f s  peak %7.1f MiB  wall/limit %5.2f  cpu/limit %5.2f%s\n", m.what.c_str(),
           m.Wall(), m.Cpu(), m.Peak(), WallRatio(m, limit), CpuRatio(m, limit), m.Ok() ? "" : "  FAILED");
}

struct TreeResult {
    Measure limit, floor, learn, verify;
};

// Learn, verify and the hashing limit are measured in rounds, one of each
// after the other, so that a machine whose speed drifts moves all three; the
// ratios are the medians of the rounds' ratios.
TreeResult Bench(const char* title, const Tree& tree, const std::string& dataDir, int repeats,
                 const std::vector<uint32_t>& threadSweep) {
    printf("%s: %" PRIu64 " files, %.1f MB in %s (load %s)\n", title, tree.files, tree.bytes / 1e6, tree.root.c_str(),
           [] {
               static char text[64];
               FILE* in = fopen("/proc/loadavg", "r");
               if (!in || !fgets(text, sizeof text, in)) snprintf(text, sizeof text, "?");
               if (in) fclose(in);
               text[strcspn(text, "\n")] = 0;
               return text;
           }());
    ZOR_CreateDirectoryTree(dataDir, 0700);
    InChild(0, "limit", tree.root, dataDir);  // warms the page cache
    InChild(0, "learn", tree.root, dataDir);  // and leaves a state to verify
    TreeResult r;
    r.limit.what = "hashing limit";
    r.learn.what = "learn";
    r.verify.what = "verify";
    for (int i = 0; i < repeats; ++i) {
        r.limit.samples.push_back(InChild(0, "limit", tree.root, dataDir));
        r.learn.samples.push_back(InChild(0, "learn", tree.root, dataDir));
        r.verify.samples.push_back(InChild(0, "verify", tree.root, dataDir));
    }
    r.floor = Repeat("find -printf", repeats, 0, "floor", tree, dataDir);
    for (const Measure* m : {&r.limit, &r.floor, &r.learn, &r.verify}) PrintRow(*m, r.limit);
    for (uint32_t cores : threadSweep) {
        Measure v = Repeat("verify on " + std::to_string(cores) + " cores", repeats, cores, "verify", tree, dataDir);
        PrintRow(v, r.limit);
    }
    printf(
        "  goals: learn wall/limit <= 1.1 (%.2f), verify wall/limit <= 1.2 (%.2f), verify cpu/limit <= 1.5 (%.2f)\n\n",
        WallRatio(r.learn, r.limit), WallRatio(r.verify, r.limit), CpuRatio(r.verify, r.limit));
    return r;
}

void Usage() {
    fprintf(stderr,
            "usage: fim_bench [-keep] [-reuse DIR] [-only mixed|small|million]... [-repeat N] [-sweep N,N,...]\n"
            "  -keep        keep the trees (their folder is printed)\n"
            "  -reuse DIR   use the trees that a run with -keep left in DIR (missing ones are made)\n"
            "  -only WHAT   run only these trees (default: all three)\n"
            "  -repeat N    runs of each measurement, the median is shown (default 3)\n"
            "  -sweep LIST  also verify on that many cores (default 2,4,8 on the small tree)\n");
}

Tree MakeOrCount(const std::string& root, bool reuse, const std::function<void(Tree*)>& make) {
    auto start = Clock::now();
    Tree tree{root};
    if (reuse && ZOR_IsPathExists(root.c_str())) {
        tree = CountTree(root);
        printf("(%s counted in %.1f s)\n", root.c_str(), Seconds(start));
    } else {
        make(&tree);
        printf("(%s written in %.1f s)\n", root.c_str(), Seconds(start));
    }
    return tree;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "-child") return RunChild(argv[2], argv[3], argv[4]);
    bool keep = false;
    std::string base;
    std::vector<std::string> only;
    int repeats = 3;
    std::vector<uint32_t> sweep = {2, 4, 8};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-keep") keep = true;
        else if (arg == "-only" && i + 1 < argc) only.push_back(argv[++i]);
        else if (arg == "-reuse" && i + 1 < argc) base = argv[++i];
        else if (arg == "-repeat" && i + 1 < argc) repeats = std::max(1, atoi(argv[++i]));
        else if (arg == "-sweep" && i + 1 < argc) {
            sweep.clear();
            for (const char* p = argv[++i]; *p;) {
                char* end = nullptr;
                unsigned long n = strtoul(p, &end, 10);
                if (end == p) break;
                if (n) sweep.push_back(static_cast<uint32_t>(n));
                p = *end ? end + 1 : end;
            }
        } else {
            Usage();
            return 2;
        }
    }
    for (const std::string& o : only)
        if (o != "mixed" && o != "small" && o != "million") {
            Usage();
            return 2;
        }
    auto wanted = [&](const char* name) { return only.empty() || std::count(only.begin(), only.end(), name); };
    const bool reuse = !base.empty();
    if (!reuse && !ZOR_MakeTempDir("fim-bench-", base)) {
        fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    if (reuse) keep = true;
    printf("fim_bench: %u cores, trees under %s, %d runs per measurement (median)\n\n", Cores(), base.c_str(), repeats);

    if (wanted("mixed")) {
        Tree mixed = MakeOrCount(base + "/mixed", reuse, [&](Tree* t) {
            MakeTree(t, base + "/mixed", 100, 200, [](std::mt19937_64& rng) {
                return rng() % 50 == 0 ? LogUniform(rng, 64 << 10, 10 << 20) : LogUniform(rng, 1 << 10, 64 << 10);
            });
        });
        Bench("Mixed sizes", mixed, base + "/data-mixed", repeats, {});
        if (!keep) ZOR_DeleteTree(mixed.root);
    }
    if (wanted("small")) {
        Tree small = MakeOrCount(base + "/small", reuse, [&](Tree* t) {
            MakeTree(t, base + "/small", 200, 1000, [](std::mt19937_64& rng) { return 512 + rng() % 1537; });
        });
        Bench("Small files", small, base + "/data-small", repeats, sweep);
        if (!keep) ZOR_DeleteTree(small.root);
    }
    if (wanted("million")) {
        const std::string root = base + "/million";
        Tree million = MakeOrCount(root, reuse, [&](Tree* t) {
            for (int q = 0; q < 4; ++q)
                MakeTree(t, root + "/quarter" + std::to_string(q), 250, 1000,
                         [](std::mt19937_64& rng) { return 256 + rng() % 769; });
        });
        Tree quarter = CountTree(root + "/quarter0");
        TreeResult part = Bench("Quarter of the million", quarter, base + "/data-quarter", repeats, {});
        TreeResult all = Bench("Million files", million, base + "/data-million", repeats, {});
        // Growth: the verify of the quarter and of the whole in rounds too.
        Measure small{"verify of the quarter", {}}, large{"verify of the million", {}};
        for (int i = 0; i < repeats; ++i) {
            small.samples.push_back(InChild(0, "verify", quarter.root, base + "/data-quarter"));
            large.samples.push_back(InChild(0, "verify", million.root, base + "/data-million"));
        }
        const double files = static_cast<double>(million.files) / std::max<uint64_t>(1, quarter.files);
        printf(
            "Growth over %.1fx files: verify %.2fx (goal <= 4.2 per 4x), learn %.2fx, limit %.2fx; "
            "peak at 1,000,000 files: learn %.1f MiB, verify %.1f MiB\n",
            files, WallRatio(large, small), all.learn.Wall() / part.learn.Wall(), all.limit.Wall() / part.limit.Wall(),
            all.learn.Peak(), all.verify.Peak());
        if (!keep) ZOR_DeleteTree(root);
    }
    if (!keep) ZOR_DeleteTree(base);
    return 0;
}
