// A real client's login and status page on both ports of korvelld while one
// address holds 1,000 idle and 1,000 trickling sockets on each port, and
// while 300 connections from another address send wrong web logins and send
// again the moment each is answered, and while 300 connections from another
// address send wrong logins to the command port and re-connect the moment
// each is closed, beside the same without an attack, and the server's peak
// memory and threads: attack_bench [rounds [korvelld]].
// Starts a korvelld of its own (as the tests do, this build's unless a
// program is named) for each run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "browser/WebConsole.h"
#include "command/ZOR_FrameCodec.h"
#include "command/ZOR_Message.h"
#include "peers/LoginChurn.h"
#include "peers/LoginFlood.h"
#include "peers/SocketCrowd.h"
#include "programs/KorvelldProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A number of the process's status ("Threads:"); 0 when unknown.
uint64_t StatusNumber(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size()));
    return 0;
}

// The most threads the server had while it lives, sampled every 20 ms.
class ThreadPeak {
public:
    explicit ThreadPeak(pid_t pid)
        : m_thread([this, pid] {
              while (!m_stop) {
                  m_peak = std::max(m_peak.load(), int(StatusNumber(pid, "Threads:")));
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~ThreadPeak() {
        m_stop = true;
        m_thread.join();
    }
    int Peak() const { return m_peak.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_peak{0};
    std::thread m_thread;
};

struct Times {
    std::vector<double> web, command;
    int failures = 0;
};

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Max(const std::vector<double>& v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }

// Command port: connect, login and the status; web: login form post and the status page.
void Measure(KorvelldProcess* server, int rounds, Times* times) {
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        auto client = server->Connect();
        uint32_t status = 0;
        if (client && client->GetStatus(&status)) times->command.push_back(MsSince(start));
        else ++times->failures;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        WebConsole web(server->WebPort());
        bool ok = web.Login().size() == 32 &&
                  web.GetWithSid("/status").Body().find("Korvell Server Status") != std::string::npos;
        if (ok) times->web.push_back(MsSince(start));
        else ++times->failures;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::string FrameStart() {
    ZOR_Message msg("GetStatus");
    std::vector<unsigned char> frame;
    uint32_t err = 0;
    ZOR_FrameCodec::Encode(&msg, ZOR_FrameCodec::kKindRequest, 1, &frame, &err);
    frame.resize(ZOR_FrameCodec::kHeaderSize);
    uint32_t body = 1000;
    for (int i = 0; i < 4; ++i) frame[12 + i] = uint8_t(body >> (8 * i));
    return std::string(frame.begin(), frame.end());
}

enum class Attack { kNone, kSockets, kWebLoginFlood, kCommandLoginChurn };

bool Run(Attack attack, int rounds, const std::string& program) {
    KorvelldProcess server(program);
    if (!server.Prepared() || !server.Start()) {
        fprintf(stderr, "cannot start korvelld\n");
        return false;
    }
    ThreadPeak threads(server.Pid());
    std::vector<std::unique_ptr<SocketCrowd>> crowds;
    std::unique_ptr<LoginFlood> flood;
    if (attack == Attack::kWebLoginFlood) {
        flood = std::make_unique<LoginFlood>(server.WebPort(), std::vector<std::string>(300, "127.0.0.2"),
                                             LoginFlood::Request("quill", "wrong"), true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    std::unique_ptr<LoginChurn> churn;
    if (attack == Attack::kCommandLoginChurn) {
        churn = std::make_unique<LoginChurn>("127.0.0.2", server.ControlPort(), 300, 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    if (attack == Attack::kSockets) {
        const std::string header = "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        crowds.push_back(std::make_unique<SocketCrowd>(server.WebPort(), 1000));
        crowds.push_back(std::make_unique<SocketCrowd>(server.WebPort(), 1000, header, "X", 200));
        crowds.push_back(std::make_unique<SocketCrowd>(server.ControlPort(), 1000));
        crowds.push_back(std::make_unique<SocketCrowd>(server.ControlPort(), 1000, FrameStart(), "x", 200));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    Times times;
    Measure(&server, rounds, &times);
    size_t held = 0, opened = 0;
    for (auto& crowd : crowds) {
        opened += crowd->Opened();
        held += crowd->Opened() - crowd->ClosedByServer();
    }
    const char* name = attack == Attack::kNone            ? "no attack"
                       : attack == Attack::kSockets       ? "socket crowds"
                       : attack == Attack::kWebLoginFlood ? "web login flood"
                                                          : "command churn";
    printf(
        "%-16s web login+status ms median %7.1f max %7.1f | command login+status ms median %7.1f max %7.1f | "
        "failures %d | peak memory %6.1f MiB | peak threads %d",
        name, Median(times.web), Max(times.web), Median(times.command), Max(times.command), times.failures,
        server.PeakKiB() / 1024.0, threads.Peak());
    if (attack == Attack::kSockets) printf(" | sockets opened %zu, still held by the server %zu", opened, held);
    if (flood) {
        int64_t seconds = std::max<int64_t>(1, flood->Ms() / 1000);
        size_t wrong = 0;
        for (const auto& a : flood->Answers())
            wrong += a.raw.find("The specified user name and/or password is incorrect.") != std::string::npos;
        printf(" | wrong logins answered %.1f/s", double(wrong) / double(seconds));
    }
    if (churn) printf(" | churn connections %d", churn->Connections());
    printf("\n");
    churn.reset();
    flood.reset();
    crowds.clear();
    auto client = server.Connect();
    if (client) client->StopServer();
    server.WaitExit();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 10;
    std::string program = argc > 2 ? argv[2] : "";
    if (rounds <= 0 || argc > 3) {
        fprintf(stderr, "usage: attack_bench [rounds [korvelld]]\n");
        return 2;
    }
    SocketCrowd::RaiseDescriptorLimit(4200);
    for (Attack attack : {Attack::kNone, Attack::kSockets, Attack::kWebLoginFlood, Attack::kCommandLoginChurn})
        if (!Run(attack, rounds, program)) return 1;
    return 0;
}
