// File-transport throughput: one 1 GB file sent by the transport client to
// the server over loopback, against a plain copy of the same file into a TCP
// socket (`cat file > /dev/tcp/...` into a reader that discards it).
// Run by hand: rfs_bench [folder for the file].
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include "core/ZOR_Sync.h"
#include "rfs/ZOR_RfsClient.h"
#include "rfs/ZOR_RfsServer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Accepts one connection and reads it to its end.
double SinkCopy(const std::string& file) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(s, 1);
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    std::thread sink([s] {
        int c = accept(s, nullptr, nullptr);
        static char buf[1 << 16];
        while (read(c, buf, sizeof buf) > 0) {
        }
        close(c);
    });
    auto start = Clock::now();
    std::string cmd = "bash -c 'cat \"" + file + "\" > /dev/tcp/127.0.0.1/" + std::to_string(ntohs(addr.sin_port)) +
                      "'";
    int rc = std::system(cmd.c_str());
    sink.join();
    double secs = Seconds(start);
    close(s);
    return rc == 0 ? secs : -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string base = argc > 1 ? argv[1] : fs::temp_directory_path().string();
    std::string file = base + "/korvell-rfs-bench.dat";
    const size_t size = 1024ull * 1024 * 1024;
    if (!fs::exists(file) || fs::file_size(file) != size) {
        printf("writing %s ...\n", file.c_str());
        std::ofstream out(file, std::ios::binary);
        std::mt19937_64 gen(7);
        std::string block(1 << 20, '\0');
        for (size_t done = 0; done < size; done += block.size()) {
            for (size_t i = 0; i < block.size(); i += 8) {
                uint64_t v = gen();
                memcpy(&block[i], &v, 8);
            }
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    ZOR_RfsServer server;
    if (!server.StartProcess(0)) return 1;
    // Level 1 is the transport's default; level 0 stores the data uncompressed in the zlib stream.
    double rfs[2] = {0, 0};
    int ready = 1;
    for (uint32_t level : {1u, 0u}) {
        ZOR_Event stop;
        ZOR_RfsClient client(&stop);
        client.SetCompressionLevel(level);
        uint32_t err = 0;
        if (!client.Connect("127.0.0.1", server.GetPort(), &err)) return 1;
        ZOR_RfsRequest* request = nullptr;
        client.AddRequest(ZOR_RFS_REQUEST_SEND, 0, file.c_str(), "bench", &request);
        auto start = Clock::now();
        int ok = client.ProcessRequests(&err);
        rfs[level] = Seconds(start);
        ready = ready && ok && request->GetStatus() == ZOR_RFS_STATUS_READY;
    }
    double copy = SinkCopy(file);
    for (uint32_t level : {1u, 0u})
        printf("transport, compression level %u: %.2f s, %.0f MB/s, ratio to the plain copy %.2f\n", level, rfs[level],
               size / rfs[level] / 1e6, rfs[level] / copy);
    printf("cat > /dev/tcp: %.2f s, %.0f MB/s\n", copy, size / copy / 1e6);
    printf("digests: %s\n", ready ? "matched" : "FAILED");
    return ready ? 0 : 1;
}
