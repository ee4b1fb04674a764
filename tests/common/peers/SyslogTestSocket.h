// A datagram socket in a temporary folder that stands in for the system log:
// KORVELL_SYSLOG_SOCKET names it while the object lives.
#pragma once
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstring>
#include <memory>
#include <string>
#include "hostroot/ScopedEnv.h"
#include "hostroot/ScopedTempDir.h"

class SyslogTestSocket {
public:
    SyslogTestSocket() {
        if (!m_dir.Ok()) return;
        m_path = m_dir.File("log.sock");
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (m_path.size() >= sizeof addr.sun_path) return;
        memcpy(addr.sun_path, m_path.c_str(), m_path.size() + 1);
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
        m_env = std::make_unique<ScopedEnv>("KORVELL_SYSLOG_SOCKET", m_path.c_str());
        m_ready = true;
    }
    ~SyslogTestSocket() {
        m_env.reset();
        if (m_fd >= 0) close(m_fd);
    }
    SyslogTestSocket(const SyslogTestSocket&) = delete;
    SyslogTestSocket& operator=(const SyslogTestSocket&) = delete;

    bool Ok() const { return m_ready; }
    // The next line, or "" when none came within ms.
    std::string Receive(int ms = 5000) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, ms) != 1) return "";
        char buf[65536];
        ssize_t n = recv(m_fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }

private:
    ScopedTempDir m_dir;
    std::string m_path;
    int m_fd = -1;
    bool m_ready = false;
    std::unique_ptr<ScopedEnv> m_env;
};
