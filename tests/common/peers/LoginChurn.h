// A crowd that re-connects to the command server from one loopback address
// (127.0.0.2, say): each of its threads connects, sends a wrong login and,
// the moment the server answers or closes, connects again, until the crowd
// goes or its time is up. With holdMs, it sends nothing and closes each
// connection itself after that long, before the server would let it go.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include "command/ZOR_FrameCodec.h"
#include "command/ZOR_Message.h"
#include "peers/LoopbackPort.h"

class LoginChurn {
public:
    LoginChurn(const std::string& fromAddress, uint16_t port, int threads, int maxSeconds = 30, int holdMs = 0)
        : m_deadline(Clock::now() + std::chrono::seconds(maxSeconds)), m_holdMs(holdMs) {
        inet_pton(AF_INET, fromAddress.c_str(), &m_from);
        m_to = htonl(INADDR_LOOPBACK);
        m_port = port;
        ZOR_Message msg("Login");
        msg.GetBody()->AddField("HostName", "churn");
        msg.GetBody()->AddField("UserName", "quill");
        msg.GetBody()->AddField("Password", "wrong");
        uint32_t err = 0;
        ZOR_FrameCodec::Encode(&msg, ZOR_FrameCodec::kKindRequest, 1, &m_frame, &err);
        for (int i = 0; i < threads; ++i) m_threads.emplace_back([this] { Run(); });
    }
    ~LoginChurn() {
        m_stop = true;
        for (auto& t : m_threads) t.join();
    }
    LoginChurn(const LoginChurn&) = delete;
    LoginChurn& operator=(const LoginChurn&) = delete;

    // Connections made so far.
    int Connections() const { return m_connections.load(); }

private:
    using Clock = std::chrono::steady_clock;

    bool Running() const { return !m_stop && Clock::now() < m_deadline; }

    void Run() {
        while (Running()) {
            int fd = LoopbackClientSocket();
            if (fd < 0) return;
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr = m_from;
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(m_port);
            to.sin_addr.s_addr = m_to;
            timeval limit{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
                ++m_connections;
                if (!m_holdMs) send(fd, m_frame.data(), m_frame.size(), MSG_NOSIGNAL);
                AwaitAnswerOrClose(fd);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            close(fd);
        }
    }

    // Until the server sends something or closes (or the crowd goes).
    void AwaitAnswerOrClose(int fd) {
        auto until = Clock::now() + std::chrono::milliseconds(m_holdMs);
        while (Running() && (!m_holdMs || Clock::now() < until)) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) return;
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    Clock::time_point m_deadline;
    int m_holdMs = 0;
    in_addr m_from{};
    in_addr_t m_to = 0;
    uint16_t m_port = 0;
    std::vector<unsigned char> m_frame;
    std::vector<std::thread> m_threads;
};
