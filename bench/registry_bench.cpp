// Package-database benchmark. Generates a dpkg database of N packages (default
// 900: a status file with the fields a real one has, a file list per
// package) in a temporary host root, and measures the learn and verify of two
// monitors that read the same packages through the real tasks, at full
// speed: a "Registry Database" monitor of the package view key and an
// "Installed Software" monitor. Prints the median wall time of the rounds,
// the view builds of each run and the registry monitor's ratio to the
// software monitor (the median of the rounds' ratios).
// Run by hand: registry_bench [packages] [rounds] (default 900 5).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "harnesses/MonitorTaskHarness.h"
#include "host/ZOR_UninstallView.h"
#include "hostroot/PreparedHostRoot.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "model/ZOR_KvlMonitorSft.h"
#include "product/ZOR_KvlTypes.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string PackageName(int i) { return "pkg" + std::to_string(i) + "-bench"; }

// A status entry shaped like dpkg's, long description and all.
std::string StatusEntry(int i) {
    std::string name = PackageName(i);
    std::string text = "Package: " + name +
                       "\nStatus: install ok installed\nPriority: optional\nSection: misc\n"
                       "Installed-Size: " +
                       std::to_string(100 + i) +
                       "\nMaintainer: Bench Maintainers <bench@example.org>\nArchitecture: amd64\n"
                       "Multi-Arch: same\nSource: " +
                       name + "-source\nVersion: 1." + std::to_string(i % 17) + "-" + std::to_string(i % 5 + 1) +
                       "\nDepends: libc6 (>= 2.36), libgcc-s1 (>= 3.0), zlib1g (>= 1:1.2.0)\n"
                       "Description: generated package " +
                       std::to_string(i) + " for the benchmark\n";
    for (int line = 0; line < 8; ++line)
        text += " This line continues the long description of the package, as dpkg keeps it.\n";
    text += "Homepage: https://example.org/" + name + "\n\n";
    return text;
}

void WriteDatabase(const PreparedHostRoot& host, int packages) {
    std::string status;
    for (int i = 0; i < packages; ++i) {
        status += StatusEntry(i);
        host.Write("var/lib/dpkg/info/" + PackageName(i) + ":amd64.list",
                   "/.\n/usr\n/usr/share/doc/" + PackageName(i) + "\n");
    }
    host.Write("var/lib/dpkg/status", status);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Timed {
    double seconds = 0;
    uint64_t builds = 0;
    bool ok = false;
};

Timed Time(MonitorTaskHarness* harness, ZOR_KvlMonitor* monitor, uint32_t mode) {
    uint64_t builds = ZOR_UninstallView::GetBuildCount();
    auto start = Clock::now();
    TaskRun run = harness->Run(monitor, mode);
    Timed t;
    t.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    t.builds = ZOR_UninstallView::GetBuildCount() - builds;
    t.ok = run.status == ZOR_PROCESS_COMPLETED && (mode == KVL_TASK_LEARN || run.changes.empty());
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    int packages = argc > 1 ? atoi(argv[1]) : 900;
    int rounds = argc > 2 ? atoi(argv[2]) : 5;
    if (packages < 1 || rounds < 1) {
        fprintf(stderr, "usage: registry_bench [packages] [rounds]\n");
        return 2;
    }
    PreparedHostRoot host;
    if (!host.Ok()) return 1;
    WriteDatabase(host, packages);
    MonitorTaskHarness harness;

    ZOR_KvlMonitorReg registry;
    registry.SetId(1);
    registry.SetName("Registry Database");
    registry.SetPerfMode(0);
    registry.AddKey(KVL_ROOT_HKLM, ZOR_UninstallView::kKeyPath);
    ZOR_KvlMonitorSft software;
    software.SetId(2);
    software.SetName("Installed Software");
    software.SetPerfMode(0);

    struct Column {
        const char* name;
        ZOR_KvlMonitor* monitor;
        uint32_t mode;
        std::vector<double> seconds;
        uint64_t builds = 0;
    };
    std::vector<Column> columns = {{"registry learn", &registry, KVL_TASK_LEARN, {}},
                                   {"software learn", &software, KVL_TASK_LEARN, {}},
                                   {"registry verify", &registry, KVL_TASK_VERIFY, {}},
                                   {"software verify", &software, KVL_TASK_VERIFY, {}}};
    std::vector<double> learnRatios, verifyRatios;
    for (int round = 0; round < rounds; ++round) {
        for (Column& c : columns) {
            Timed t = Time(&harness, c.monitor, c.mode);
            if (!t.ok) {
                fprintf(stderr, "%s failed\n", c.name);
                return 1;
            }
            c.seconds.push_back(t.seconds);
            c.builds = t.builds;
        }
        learnRatios.push_back(columns[0].seconds.back() / columns[1].seconds.back());
        verifyRatios.push_back(columns[2].seconds.back() / columns[3].seconds.back());
    }
    printf("%d packages, %d rounds, full speed\n", packages, rounds);
    for (const Column& c : columns)
        printf("%-16s %8.3f s  (view builds a run: %llu)\n", c.name, Median(c.seconds),
               static_cast<unsigned long long>(c.builds));
    printf("registry / software: learn %.2f, verify %.2f\n", Median(learnRatios), Median(verifyRatios));
    return 0;
}
