// Owns one file descriptor and closes it on every path.
#pragma once
#include <unistd.h>

class ZOR_FdGuard {
public:
    explicit ZOR_FdGuard(int fd = -1) : m_fd(fd) {}
    ~ZOR_FdGuard() { Reset(); }
    ZOR_FdGuard(const ZOR_FdGuard&) = delete;
    ZOR_FdGuard& operator=(const ZOR_FdGuard&) = delete;

    int Get() const { return m_fd; }
    // Closes the one held and holds fd.
    void Reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
    // Hands the descriptor over unclosed (for a close whose result counts).
    int Release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};
