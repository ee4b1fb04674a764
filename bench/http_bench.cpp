// HTTP download throughput over loopback: one file served by nginx (else by
// Python's http.server), fetched by the HTTP client into a file and into
// memory, and by curl into a file and into /dev/null (512 MiB unless given);
// prints the rates and
// the client's ratio to curl. Run by hand: http_bench [size in MiB] [repeats].
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include "hostroot/ScopedTempDir.h"
#include "httpclient/ZOR_HttpClient.h"
#include "peers/HttpTestPeers.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// nginx on a free port serving root, without a daemon or a master process.
class NginxProcess {
public:
    // Writes a configuration of its own, starts nginx with it and returns true once the port
    // accepts connections. It returns false when nginx is not installed, cannot be started, exits
    // early or does not open the port in time; main then turns to Python's server.
    bool Start(const std::string& root) {
        if (access("/usr/sbin/nginx", X_OK) != 0) return false;
        m_port = FreeLoopbackPort();
        std::string d = m_dir.Path();
        // The pid file, error log and temporary paths all lie in m_dir, so nginx needs no system
        // folder for them. Without a daemon or master, the started child is the server itself,
        // which is what m_child.Running() has to watch.
        std::ofstream(m_dir.File("nginx.conf"))
            << "daemon off; master_process off; worker_processes 1; pid " << d << "/nginx.pid;\n"
            << "error_log " << d << "/error.log;\nevents { worker_connections 64; }\n"
            << "http { access_log off; sendfile on; client_body_temp_path " << d << "; proxy_temp_path " << d
            << "; fastcgi_temp_path " << d << "; uwsgi_temp_path " << d << "; scgi_temp_path " << d << ";\n"
            << "  server { listen 127.0.0.1:" << m_port << "; root " << root << "; } }\n";
        if (!m_child.Start({"/usr/sbin/nginx", "-p", d, "-c", m_dir.File("nginx.conf")}, m_dir.File("nginx.out")))
            return false;
        // Up to 500 tries 10 ms apart, so about five seconds at least before giving up; the loop
        // ends early if nginx exits.
        for (int i = 0; i < 500 && m_child.Running(); ++i) {
            if (LoopbackPortOpen(m_port)) return true;
            usleep(10000);
        }
        return false;
    }
    uint16_t Port() const { return m_port; }

private:
    // Members are destroyed in reverse order, so m_child goes before the folder that holds its
    // configuration and log.
    ScopedTempDir m_dir;
    TestChildProcess m_child;
    uint16_t m_port = 0;
};

// Downloads once with a new client and returns the seconds, or -1 on failure. A null localFile
// selects the overload that takes no file and keeps the body in memory.
double ClientRun(uint16_t port, const char* localFile) {
    ZOR_HttpClient client;
    client.StartProcess(1);
    uint32_t id = 0;
    // The clock starts after StartProcess, so the client's own start-up is not counted, while
    // curl's time includes starting its process.
    auto start = Clock::now();
    int ok = localFile ? client.DownloadResource(ZOR_HTTP_CONNECT_DIRECT, "127.0.0.1", port, "", 0, "/bench.bin",
                                                 localFile, &id)
                       : client.DownloadResource(ZOR_HTTP_CONNECT_DIRECT, "127.0.0.1", port, "", 0, "/bench.bin", &id);
    ZOR_HttpClientRequest* request = nullptr;
    if (!ok || !client.GetRequest(id, &request)) return -1;
    // DownloadResource only hands back an id for the request, so the time is taken once the ready
    // event is set. The event does not tell success from failure; the process status does.
    request->GetReadyEvent()->Wait(ZOR_INFINITE);
    double seconds = Seconds(start);
    bool done = request->GetProcessStatus() == 1;
    client.StopAll();
    return done ? seconds : -1;
}

double CurlRun(uint16_t port, const std::string& out) {
    // With -f an HTTP error gives a non-zero exit code; without it the error page would be saved
    // and timed as a good download.
    std::string cmd = "curl -s -f -o '" + out + "' http://127.0.0.1:" + std::to_string(port) + "/bench.bin";
    auto start = Clock::now();
    return std::system(cmd.c_str()) == 0 ? Seconds(start) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t mib = argc > 1 ? strtoull(argv[1], nullptr, 10) : 512;  // a memory body holds at most 1024000000 bytes
    int repeats = argc > 2 ? atoi(argv[2]) : 5;
    ScopedTempDir dir;
    std::string root = dir.File("www");
    std::filesystem::create_directories(root);
    {
        // The enclosing braces close the stream, so the whole file is on hand before a server
        // starts.
        std::ofstream out(root + "/bench.bin", std::ios::binary);
        std::mt19937_64 rng(7);
        // 1 << 17 values of 8 bytes make 1 << 20 bytes, the 1 MiB written in each pass.
        std::vector<uint64_t> block(1 << 17);
        for (uint64_t i = 0; i < mib; ++i) {
            for (auto& v : block) v = rng();
            out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
        }
    }
    NginxProcess nginx;
    HttpTestServer python;
    uint16_t port = 0;
    const char* server = "nginx";
    if (nginx.Start(root)) {
        port = nginx.Port();
    } else if (python.Start(root)) {
        port = python.Port();
        server = "python3 http.server";
    } else {
        fprintf(stderr, "no HTTP server could be started\n");
        return 1;
    }
    std::string local = dir.File("got.bin");
    std::vector<double> clientFile, clientMemory, curlFile, curlNull;
    // The four kinds of transfer take turns within a round, so that a change in the machine's
    // speed touches them all. Both file downloads overwrite the same local path.
    for (int i = 0; i < repeats; ++i) {
        clientFile.push_back(ClientRun(port, local.c_str()));
        curlFile.push_back(CurlRun(port, local));
        clientMemory.push_back(ClientRun(port, nullptr));
        curlNull.push_back(CurlRun(port, "/dev/null"));
    }
    // A failed run is stored as -1, below any real time, so the minimum reveals it before it can
    // distort a median.
    for (const auto* v : {&clientFile, &clientMemory, &curlFile, &curlNull})
        if (*std::min_element(v->begin(), v->end()) < 0) {
            fprintf(stderr, "a transfer failed\n");
            return 1;
        }
    auto rate = [&](const std::vector<double>& v) { return double(mib) / Median(v); };
    printf("%" PRIu64 " MiB from %s over loopback, median of %d runs\n", mib, server, repeats);
    printf("  HTTP client to a file   %8.1f MiB/s\n", rate(clientFile));
    printf("  curl to a file          %8.1f MiB/s   ratio client/curl %.2f\n", rate(curlFile),
           rate(clientFile) / rate(curlFile));
    printf("  HTTP client to memory   %8.1f MiB/s\n", rate(clientMemory));
    // Memory is compared with /dev/null because neither transfer writes its body to a disk file.
    printf("  curl to /dev/null       %8.1f MiB/s   ratio client/curl %.2f\n", rate(curlNull),
           rate(clientMemory) / rate(curlNull));
    return 0;
}
