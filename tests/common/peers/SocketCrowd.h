// Many connections from one address (127.0.0.1), or one from each of many,
// to one port, as a hostile client holds them: idle ones that send nothing, or slow ones that send a
// first piece and then one byte at a time. A thread trickles the bytes until
// the crowd goes; connections the server closes are counted, never reopened.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "peers/LoopbackPort.h"

// A kind of crowd, for tables of test cases.
struct SocketCrowdCase {
    const char* name;
    std::string first;    // sent at once by each socket
    std::string trickle;  // then one byte at a time
    static std::string Name(const SocketCrowdCase& c) { return c.name; }
};

class SocketCrowd {
public:
    // count connections; each sends first at once, then one byte of trickle
    // every trickleMs (no trickle when empty: the connection idles after first).
    SocketCrowd(uint16_t port, int count, const std::string& first = "", const std::string& trickle = "",
                int trickleMs = 500)
        : m_trickle(trickle), m_trickleMs(trickleMs) {
        RaiseDescriptorLimit(count);
        for (int i = 0; i < count; ++i) Open(port, "", first);
        if (!m_trickle.empty()) m_thread = std::thread([this] { Trickle(); });
    }
    // One connection from each source address (127.x.y.z), each sending first at once.
    SocketCrowd(uint16_t port, const std::vector<std::string>& sources, const std::string& first = "")
        : m_trickleMs(0) {
        RaiseDescriptorLimit(int(sources.size()));
        for (const std::string& source : sources) Open(port, source, first);
    }
    ~SocketCrowd() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (int fd : m_fds)
            if (fd >= 0) close(fd);
    }
    SocketCrowd(const SocketCrowd&) = delete;
    SocketCrowd& operator=(const SocketCrowd&) = delete;

    // Connections made.
    size_t Opened() const { return m_fds.size(); }
    // Connections the server has closed so far.
    size_t ClosedByServer() {
        std::lock_guard<std::mutex> lock(m_lock);
        size_t closed = 0;
        for (int& fd : m_fds) {
            if (fd < 0) {
                ++closed;
                continue;
            }
            char buf[4096];
            ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                close(fd);
                fd = -1;
                ++closed;
            }
        }
        return closed;
    }

    // The soft descriptor limit raised for this many connections more (up to the hard limit).
    static void RaiseDescriptorLimit(int count) {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
        rlim_t want = limit.rlim_cur + rlim_t(count) + 64;
        if (limit.rlim_max != RLIM_INFINITY && want > limit.rlim_max) want = limit.rlim_max;
        if (want > limit.rlim_cur) {
            limit.rlim_cur = want;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
    }

private:
    // A connection from source (any when empty) that has sent first.
    void Open(uint16_t port, const std::string& source, const std::string& first) {
        int fd = LoopbackClientSocket();
        sockaddr_in addr = LoopbackAddress(port);
        if (fd < 0) return;
        // A server that accepts no more leaves connect waiting: not for long.
        timeval limit{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if ((!source.empty() && !BindLoopbackSource(fd, source)) ||
            connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            return;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        if (!first.empty()) send(fd, first.data(), first.size(), MSG_NOSIGNAL);
        m_fds.push_back(fd);
    }

    void Trickle() {
        size_t at = 0;
        while (!m_stop) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                char byte = m_trickle[at % m_trickle.size()];
                for (int fd : m_fds)
                    if (fd >= 0) send(fd, &byte, 1, MSG_NOSIGNAL);
            }
            ++at;
            for (int waited = 0; waited < m_trickleMs && !m_stop; waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::string m_trickle;
    int m_trickleMs;
    std::mutex m_lock;
    std::vector<int> m_fds;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
