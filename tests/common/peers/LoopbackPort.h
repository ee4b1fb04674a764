// Ports of 127.0.0.1 for test peers.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

inline sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// A client socket of a test. Its port comes from the system's ephemeral
// range, which FreeLoopbackPort never gives out, so it never keeps a server
// started later from binding its port (SO_REUSEADDR as well, for the ports a
// test closes itself).
inline int LoopbackClientSocket() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    return fd;
}

// Binds a client socket to a loopback source address (127.0.0.x); its port is
// chosen at the connect, from the ports of outgoing connections: never one of
// those that servers of other tests are given. True when it is bound.
inline bool BindLoopbackSource(int fd, const std::string& source) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    if (inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1) return false;
    int on = 1;
    setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
    return bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0;
}

// Ports for the test servers of every process of a run: below the system's
// ephemeral range, so no outgoing connection of another program takes one
// between its choice and the server's bind, and each held by a lock file for
// the life of the process that took it, so two test processes never get the
// same one. The kernel drops the locks when the process ends.
class LoopbackPortPool {
public:
    static LoopbackPortPool& Instance() {
        static LoopbackPortPool pool;
        return pool;
    }

    // A port of 127.0.0.1 that no other test process holds and that can be
    // bound now; 0 when none is left.
    uint16_t Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        const uint32_t count = m_last - m_first + 1;
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t port = static_cast<uint16_t>(m_first + (m_next++ % count));
            if (Hold(port)) return port;
        }
        return 0;
    }

    LoopbackPortPool(const LoopbackPortPool&) = delete;
    LoopbackPortPool& operator=(const LoopbackPortPool&) = delete;

private:
    LoopbackPortPool() {
        uint32_t low = 32768, high = 60999;
        std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
        range >> low >> high;
        // The pool lies below the ephemeral range, clear of the usual service
        // ports; where that range starts very low, above it instead.
        if (low > 11024) {
            m_last = low - 1;
            m_first = low > 21024 ? low - 12000 : 10000;
        } else {
            m_first = high < 53535 ? high + 1 : 61000;
            m_last = 65535;
        }
        m_dir = "/tmp/korvell-test-ports-" + std::to_string(geteuid());
        mkdir(m_dir.c_str(), 0700);
        std::random_device seed;
        m_next = seed();
    }

    ~LoopbackPortPool() {
        for (int fd : m_held) close(fd);
    }

    bool Hold(uint16_t port) {
        const std::string path = m_dir + "/" + std::to_string(port);
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        // Locks of one open file each: a second take in this process fails too.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !Bindable(port)) {
            close(fd);
            return false;
        }
        m_held.push_back(fd);
        return true;
    }

    static bool Bindable(uint16_t port) {
        // Without SO_REUSEADDR: a port still waiting from an earlier test is
        // passed over, whatever the server that gets it sets.
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_in addr = LoopbackAddress(port);
        const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        return ok;
    }

    std::mutex m_mutex;
    std::string m_dir;
    uint32_t m_first = 0, m_last = 0, m_next = 0;
    std::vector<int> m_held;
};

// A port no one listens on, held for this process (for servers that cannot
// take port 0, and for connections that must be refused).
inline uint16_t FreeLoopbackPort() { return LoopbackPortPool::Instance().Take(); }

// Whether something accepts connections on 127.0.0.1:port.
inline bool LoopbackPortOpen(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr = LoopbackAddress(port);
    bool open = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return open;
}
