// FTP download throughput over loopback: one file on a local FTP server
// (pyftpdlib, as in the tests) fetched by ZOR_FtpClient::GetFile and by
// `curl` into the same folder, each several times; prints the median rate of
// both and their ratio. Run by hand: ftp_bench [-size MiB] [-repeat N].
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "ftp/ZOR_FtpClient.h"
#include "hostroot/ScopedTempDir.h"
#include "peers/FtpTestServer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
const char* kUser = "bench";
const char* kPassword = "bench-password";

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Sorts its own copy, so the caller's run order stays as it was. The value at index size / 2 is
// the third of five, or the upper of the two middle ones for an even count. The list must not be
// empty, which main ensures by running at least one round.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool MakeFile(const std::string& path, size_t size) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    // The state must start non-zero, as the shifts and xors below would keep a zero at zero. It
    // carries on from block to block, so the file does not repeat one block, and the fixed start
    // gives the same content in each run.
    uint64_t x = 88172645463325252ull;
    for (size_t done = 0; done < size; done += block.size()) {
        for (size_t i = 0; i + 8 <= block.size(); i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(&block[i], &x, 8);
        }
        // The last block is cut to what is left: a size of 1.5 MiB would write 1 MiB and then 0.5
        // MiB.
        out.write(block.data(), std::streamsize(std::min(block.size(), size - done)));
    }
    return bool(out);
}

// curl with the login in a netrc file, so that it is not on the command line.
double CurlOnce(const std::string& netrc, uint16_t port, const std::string& out) {
    std::string url = "ftp://127.0.0.1:" + std::to_string(port) + "/bench.dat";
    auto start = Clock::now();
    // The clock is already running, so curl's time includes starting its process.
    pid_t pid = fork();
    if (pid == 0) {
        execl("/usr/bin/curl", "curl", "-s", "--netrc-file", netrc.c_str(), "-o", out.c_str(), url.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the parent's exit handlers and buffered
        // output, which the child has copies of, and the non-zero code makes the parent return -1.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double secs = Seconds(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? secs : -1;
}
}  // namespace

int main(int argc, char** argv) {
    size_t mib = 512;
    int repeat = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "-size") == 0) mib = size_t(std::atol(argv[i + 1]));
        else if (std::strcmp(argv[i], "-repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
    }
    const size_t size = mib << 20;
    FtpTestServer server;
    if (!server.Start(kUser, kPassword)) {
        std::fprintf(stderr, "ftp_bench: %s\n", server.Error().c_str());
        return 1;
    }
    ScopedTempDir local;
    if (!MakeFile(server.Root() + "/bench.dat", size)) {
        std::fprintf(stderr, "ftp_bench: cannot write the test file\n");
        return 1;
    }
    std::string netrc = local.File("netrc");
    // The unnamed stream is destroyed at the end of this statement, so the login is written out
    // and the file closed before curl reads it.
    std::ofstream(netrc) << "machine 127.0.0.1 login " << kUser << " password " << kPassword << "\n";
    fs::permissions(netrc, fs::perms::owner_read | fs::perms::owner_write);

    std::vector<double> ours, curl;
    for (int r = 0; r < repeat; ++r) {
        // Each client in turn, so that both see the same state of the page cache.
        ZOR_FtpClient client;
        client.SetPort(server.Port());
        client.SetReplyTimeout(30000);
        // Timed from before the login until after Disconnect, to match curl, whose whole session
        // is timed.
        auto start = Clock::now();
        uint64_t bytes = 0;
        // The byte count is compared too, so that a short transfer cannot pass as a fast one.
        if (!client.Connect("127.0.0.1", kUser, kPassword) ||
            !client.GetFile(local.File("ours.dat").c_str(), "bench.dat", &bytes, nullptr, nullptr) || bytes != size) {
            std::fprintf(stderr, "ftp_bench: ZOR_FtpClient download failed\n");
            return 1;
        }
        client.Disconnect();
        ours.push_back(Seconds(start));
        double c = CurlOnce(netrc, server.Port(), local.File("curl.dat"));
        // The size is asked for only after curl has succeeded, since file_size throws when the
        // file is missing.
        if (c < 0 || fs::file_size(local.File("curl.dat")) != size) {
            std::fprintf(stderr, "ftp_bench: curl download failed\n");
            return 1;
        }
        curl.push_back(c);
    }
    double mb = double(size) / (1 << 20);
    // The rate comes from the median time: 512 MiB in 0.5 s gives 1024 MiB/s. A ratio above 1
    // below means that ZOR_FtpClient was faster.
    double oursRate = mb / Median(ours);
    double curlRate = mb / Median(curl);
    std::printf("FTP download of %zu MiB over loopback, median of %d runs (login included)\n", mib, repeat);
    std::printf("  ZOR_FtpClient  %8.1f MiB/s  (%.3f s)\n", oursRate, Median(ours));
    std::printf("  curl           %8.1f MiB/s  (%.3f s)\n", curlRate, Median(curl));
    std::printf("  ratio ZOR_FtpClient / curl: %.2f\n", oursRate / curlRate);
    return 0;
}
