// A listener on 127.0.0.1 that is not an SMTP server: to every connection it
// sends one text (possibly none, possibly after a delay) and then hangs up, or
// keeps it open and silent.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LineTcpServer {
public:
    LineTcpServer(std::string greeting, bool keepOpen, int delayMs = 0)
        : m_greeting(std::move(greeting)), m_keepOpen(keepOpen), m_delayMs(delayMs) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_fd, 8) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~LineTcpServer() {
        m_stop = true;
        shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        close(m_fd);
        for (int c : m_open) close(c);
    }
    LineTcpServer(const LineTcpServer&) = delete;
    LineTcpServer& operator=(const LineTcpServer&) = delete;

    uint32_t Port() const { return m_port; }
    // Connections accepted so far.
    int Accepted() const { return m_accepted.load(); }

    // A port on 127.0.0.1 where nothing listens.
    static uint32_t ClosedPort() {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        close(fd);
        return ntohs(addr.sin_port);
    }

private:
    void Serve() {
        while (!m_stop) {
            int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            ++m_accepted;
            if (m_delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
            if (!m_greeting.empty()) send(c, m_greeting.data(), m_greeting.size(), MSG_NOSIGNAL);
            if (m_keepOpen) m_open.push_back(c);
            else close(c);
        }
    }

    std::string m_greeting;
    bool m_keepOpen;
    int m_delayMs;
    int m_fd = -1;
    uint32_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
    std::vector<int> m_open;  // used by the serving thread only, closed after it ends
};
