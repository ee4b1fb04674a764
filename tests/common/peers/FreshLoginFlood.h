// Wrong logins from addresses never seen before, as a crowd of new hosts
// sends them: every intervalMs a connection from the next loopback address
// (127.<firstOctet>.0.1 on) sends one wrong login to the command or web port
// at once. Each connection is held until the server closes it or the flood
// stops; a bounded count of logins in all.
#pragma once
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include "peers/LeavingLogins.h"
#include "peers/LoginDictionary.h"
#include "peers/LoginFlood.h"
#include "peers/LoopbackPort.h"

class FreshLoginFlood {
public:
    FreshLoginFlood(LoginDictionary::Port kind, uint16_t port, int firstOctet, int intervalMs, size_t maxLogins)
        : m_port(port), m_firstOctet(firstOctet), m_interval(intervalMs), m_max(maxLogins) {
        const std::vector<unsigned char> frame = LeavingLogins::WrongLogin();
        m_request = kind == LoginDictionary::kWeb ? LoginFlood::Request("quill", "wrong")
                                                  : std::string(frame.begin(), frame.end());
        m_thread = std::thread([this] { Run(); });
    }
    ~FreshLoginFlood() { Stop(); }
    FreshLoginFlood(const FreshLoginFlood&) = delete;
    FreshLoginFlood& operator=(const FreshLoginFlood&) = delete;

    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    size_t Sent() const { return m_sent.load(); }

private:
    using Clock = std::chrono::steady_clock;

    // The n-th fresh address: 127.<first + n / 65536>.<n / 256 % 256>.<n % 256 + 1>, never .256.
    std::string Source(size_t n) const {
        return "127." + std::to_string(m_firstOctet + n / 65280) + "." + std::to_string(n / 255 % 256) + "." +
               std::to_string(n % 255 + 1);
    }

    void Send() {
        int fd = LoopbackClientSocket();
        if (fd < 0) return;
        sockaddr_in to = LoopbackAddress(m_port);
        timeval limit{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if (!BindLoopbackSource(fd, Source(m_sent)) || connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
            send(fd, m_request.data(), m_request.size(), MSG_NOSIGNAL) != ssize_t(m_request.size())) {
            close(fd);
            return;
        }
        ++m_sent;
        m_fds.push_back(pollfd{fd, POLLIN, 0});
    }

    void Run() {
        auto next = Clock::now();
        while (!m_stop) {
            if (Clock::now() >= next && m_sent < m_max) {
                Send();
                next += std::chrono::milliseconds(m_interval);
            }
            if (m_fds.empty() || poll(m_fds.data(), m_fds.size(), 10) <= 0) {
                if (m_fds.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            for (auto it = m_fds.begin(); it != m_fds.end();) {
                char buf[4096];
                if (!it->revents || recv(it->fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
                    ++it;
                    continue;
                }
                close(it->fd);
                it = m_fds.erase(it);
            }
        }
        for (const pollfd& p : m_fds) close(p.fd);
    }

    uint16_t m_port;
    int m_firstOctet;
    int m_interval;
    size_t m_max;
    std::string m_request;
    std::vector<pollfd> m_fds;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_sent{0};
    std::thread m_thread;
};
