// A port of 127.0.0.1 held by a listener of another process, as another
// user's program would hold it: as root the process gives up root for nobody
// (uid and gid 65534) before it listens. The port is held until Release or
// the object goes; Port() is 0 when it could not be taken.
#pragma once
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdint>
#include "peers/LoopbackPort.h"

class HeldPort {
public:
    explicit HeldPort(uint16_t port) {
        int ready[2] = {-1, -1}, hold[2] = {-1, -1};
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        if (pipe2(hold, O_CLOEXEC) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(hold[1]);
            Hold(port, ready[1], hold[0]);
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        m_hold = hold[1];
        uint16_t taken = 0;
        if (m_pid > 0 && read(ready[0], &taken, sizeof taken) == sizeof taken) m_port = taken;
        close(ready[0]);
    }
    ~HeldPort() { Release(); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    uint16_t Port() const { return m_port; }

    // Ends the holder; the port is free when this returns.
    void Release() {
        if (m_hold >= 0) close(m_hold);
        m_hold = -1;
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        m_port = 0;
    }

private:
    // In the child: listens, says which port, and waits until the test's end of hold closes.
    static void Hold(uint16_t port, int ready, int hold) {
        const bool dropped = geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
        int fd = dropped ? LoopbackClientSocket() : -1;
        sockaddr_in addr = LoopbackAddress(port);
        socklen_t len = sizeof addr;
        uint16_t taken = 0;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 4) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            taken = ntohs(addr.sin_port);
        if (write(ready, &taken, sizeof taken) != sizeof taken) return;
        char c = 0;
        while (read(hold, &c, 1) > 0) {
        }
    }

    pid_t m_pid = -1;
    int m_hold = -1;
    uint16_t m_port = 0;
};
