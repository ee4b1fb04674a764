// Requests per second of the web console for "/" and the "monitors" feed,
// and the server's memory while it serves: web_bench [seconds] [clients].
// Starts a korvelld of its own (as the tests do) with 20 monitors.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "model/ZOR_KvlMonitorDrv.h"
#include "peers/HttpTestClient.h"
#include "programs/KorvelldProcess.h"

namespace {

// Returns the value of one field of /proc/<pid>/status, read afresh on each call: "VmRSS:" on a
// line "VmRSS:   10240 kB" gives "10240 kB". The key needs its colon, or the value would start
// with it. A missing process or field gives "?".
std::string StatusLine(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return line.substr(line.find_first_not_of(" \t", strlen(key)));
    return "?";
}

// Each client thread sends its next request as soon as the last is answered, until a shared end
// time. Anything but an exact 200 status line counts as failed and stays out of the rate: 12,000
// good answers in 5 s give 2,400.
double Measure(uint16_t port, const std::string& path, int seconds, int clients, int* failures) {
    std::atomic<long> done{0}, failed{0};
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&] {
            // The time is checked only between requests, so one begun just before the end still
            // finishes and counts, while the divisor stays the nominal seconds.
            while (std::chrono::steady_clock::now() < end) {
                auto answer = HttpTestClient::Get(port, path);
                if (answer.StatusLine() == "HTTP/1.1 200 OK") ++done;
                else ++failed;
            }
        });
    }
    // The threads use the counters and the end time of this frame by reference, so they must
    // finish before the totals are read and the function returns.
    for (auto& t : threads) t.join();
    *failures = static_cast<int>(failed.load());
    return static_cast<double>(done.load()) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? atoi(argv[1]) : 5;
    int clients = argc > 2 ? atoi(argv[2]) : 16;
    // atoi turns text that isn't a number into 0, which lands here too. Zero seconds would also
    // make Measure divide by zero.
    if (seconds <= 0 || clients <= 0) {
        fprintf(stderr, "usage: web_bench [seconds] [clients]\n");
        return 2;
    }
    KorvelldProcess server;
    if (!server.Prepared() || !server.Start()) {
        fprintf(stderr, "cannot start korvelld\n");
        return 1;
    }
    auto client = server.Connect();
    for (int i = 0; client && i < 20; ++i) {
        ZOR_KvlMonitorDrv monitor;
        monitor.SetMode(KVL_DRV_MODE_DRIVERS);
        uint32_t id = 0;
        client->AddMonitor(("Monitor " + std::to_string(i)).c_str(), &monitor, &id);
    }
    printf("korvelld web console, %d clients, %d s per path, 20 monitors\n", clients, seconds);
    printf("memory before: VmRSS %s\n", StatusLine(server.Pid(), "VmRSS:").c_str());
    // Both paths are measured on the same server, so the memory shown for the second includes what
    // the first left behind.
    for (const char* path : {"/", "/monitors"}) {
        int failures = 0;
        double rate = Measure(server.WebPort(), path, seconds, clients, &failures);
        printf("%-10s %9.0f requests/s  (%d failed)  VmRSS %s\n", path, rate, failures,
               StatusLine(server.Pid(), "VmRSS:").c_str());
    }
    // VmHWM is the highest resident size since the process started, setup included. The thread
    // count is taken after the clients have ended, so it isn't a peak.
    printf("peak memory: VmHWM %s, threads %s\n", StatusLine(server.Pid(), "VmHWM:").c_str(),
           StatusLine(server.Pid(), "Threads:").c_str());
    return 0;
}
