// A real client's login and status page on both ports of korvelld while one
// address holds 1,000 idle and 1,000 trickling sockets on each port, beside
// the same without the attack, and the server's peak memory:
// attack_bench [rounds]. Starts a korvelld of its own (as the tests do) for
// each run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "KorvelldProcess.h"
#include "SocketCrowd.h"
#include "WebConsole.h"
#include "command/ZOR_FrameCodec.h"
#include "command/ZOR_Message.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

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

bool Run(bool attack, int rounds) {
    KorvelldProcess server;
    if (!server.Prepared() || !server.Start()) {
        fprintf(stderr, "cannot start korvelld\n");
        return false;
    }
    std::vector<std::unique_ptr<SocketCrowd>> crowds;
    if (attack) {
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
    printf("%-16s web login+status ms median %7.1f max %7.1f | command login+status ms median %7.1f max %7.1f | "
           "failures %d | peak memory %6.1f MiB",
           attack ? "under attack" : "no attack", Median(times.web), Max(times.web), Median(times.command),
           Max(times.command), times.failures, server.PeakKiB() / 1024.0);
    if (attack) printf(" | sockets opened %zu, still held by the server %zu", opened, held);
    printf("\n");
    crowds.clear();
    auto client = server.Connect();
    if (client) client->StopServer();
    server.WaitExit();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 10;
    if (rounds <= 0) {
        fprintf(stderr, "usage: attack_bench [rounds]\n");
        return 2;
    }
    SocketCrowd::RaiseDescriptorLimit(4200);
    if (!Run(false, rounds) || !Run(true, rounds)) return 1;
    return 0;
}
