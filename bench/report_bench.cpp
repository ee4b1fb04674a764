// A verify whose report is far over one reply, through the real programs: a
// file monitor over a prepared tree whose every file changed (size and
// contents, modification date: two changes a file), then `korvell -verify`.
// Prints the changes the client listed, the verify's time and the server's
// peak memory. Run by hand: report_bench [files] (default 500000, a million changes).
#include <sys/stat.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "model/ZOR_KvlMonitorFim.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

namespace {

// Every file gets the text and the given modification time.
void WriteTree(const std::string& tree, long files, const char* text, std::filesystem::file_time_type when) {
    for (long i = 0; i < files; ++i) {
        std::string dir = tree + "/d" + std::to_string(i / 1000);
        if (i % 1000 == 0) std::filesystem::create_directories(dir);
        std::string path = dir + "/f" + std::to_string(i) + ".so";
        std::ofstream(path, std::ios::trunc) << text;
        std::filesystem::last_write_time(path, when);
    }
}

long CountLines(const std::string& text, const std::string& start) {
    long count = 0;
    for (size_t at = 0; (at = text.find("\n" + start, at)) != std::string::npos; ++at) ++count;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    long files = argc > 1 ? atol(argv[1]) : 500000;
    KorvelldProcess server;
    KorvellClientSandbox client(&server);
    if (!server.Prepared() || !client.Prepare({{"KORVELL_HOST_ROOT", server.HostRoot()}})) return 1;
    const std::string tree = server.HostRoot() + "/srv/bench";
    const auto learned = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    WriteTree(tree, files, "v1", learned);
    if (!server.Start()) return 1;
    const std::string port = std::to_string(server.ControlPort());
    auto run = [&](std::vector<std::string> args, const std::string& input) {
        args.insert(args.end(), {"-port", port});
        return client.Cli()->Run(args, input, 3600 * 1000);
    };
    {
        // Performance mode 0: no pause between items, the scan as fast as the host allows.
        ZOR_KvlMonitorFim monitor;
        monitor.SetName("Bench");
        monitor.AddDir(tree.c_str());
        monitor.SetPerfMode(0);
        auto connection = server.Connect();
        uint32_t id = 0;
        if (!connection || !connection->AddMonitor("Bench", &monitor, &id)) return 1;
    }
    auto learnStart = std::chrono::steady_clock::now();
    if (run({"-learn", "Bench"}, "Yes\n").exitCode != 0) return 1;
    double learnSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - learnStart).count();
    uint64_t learnedKiB = server.PeakKiB();
    WriteTree(tree, files, "version 2", learned + std::chrono::hours(24));

    auto start = std::chrono::steady_clock::now();
    KorvellCliResult verify = run({"-verify", "Bench"}, "");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long listed = CountLines(verify.output, "File ");
    printf("files %ld, exit %d, changes listed %ld\n", files, verify.exitCode, listed);
    printf("learn %.1f s, verify (scan, report in parts, printing) %.1f s\n", learnSeconds, seconds);
    printf("server peak %.0f MiB (after the learn %.0f MiB)\n", server.PeakKiB() / 1024.0, learnedKiB / 1024.0);
    size_t summary = verify.output.find("Changes Detected");
    if (summary != std::string::npos)
        printf("summary: %s\n",
               verify.output
                   .substr(verify.output.rfind('\n', summary) + 1, summary - verify.output.rfind('\n', summary) + 15)
                   .c_str());
    return verify.exitCode == 0 && listed > 0 ? 0 : 1;
}
