// Command-port connections that each send a wrong login and go without
// reading the answer: all connect first, then each sends its login and,
// with holdMs 0, closes at once (the login held back so that the end of the
// stream goes out with it); else all wait holdMs, their logins waiting for
// their turns, and then each is closed or reset. A reset needs holdMs.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "command/ZOR_FrameCodec.h"
#include "command/ZOR_Message.h"
#include "peers/LoopbackPort.h"

class LeavingLogins {
public:
    enum class End { kClose, kReset };

    // A connection to the command port from a loopback source address (127.0.0.x), or -1.
    static int FromAddress(const std::string& source, uint16_t port) {
        int fd = LoopbackClientSocket();
        if (fd < 0) return -1;
        sockaddr_in to = LoopbackAddress(port);
        if (BindLoopbackSource(fd, source) && connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return fd;
        close(fd);
        return -1;
    }

    // A connection to the server's Unix-domain socket at path, or -1.
    static int ToLocalSocket(const std::string& path) {
        sockaddr_un to{};
        if (path.size() >= sizeof to.sun_path) return -1;
        to.sun_family = AF_UNIX;
        std::memcpy(to.sun_path, path.c_str(), path.size());
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return fd;
        close(fd);
        return -1;
    }

    // count connections made by connect, each sent a wrong login and ended
    // as told; the logins sent.
    static int Send(const std::function<int()>& connect, int count, int holdMs, End end) {
        std::vector<int> fds;
        for (int i = 0; i < count; ++i) {
            int fd = connect();
            if (fd >= 0) fds.push_back(fd);
        }
        const std::vector<unsigned char> frame = WrongLogin();
        int sent = 0;
        for (int fd : fds) {
            if (end == End::kReset) {
                linger reset{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            }
            int flags = MSG_NOSIGNAL | (holdMs == 0 ? MSG_MORE : 0);
            if (send(fd, frame.data(), frame.size(), flags) == ssize_t(frame.size())) ++sent;
            if (holdMs == 0) close(fd);
        }
        if (holdMs == 0) return sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        for (int fd : fds) close(fd);
        return sent;
    }

    // The frame of one wrong login to the command port.
    static std::vector<unsigned char> WrongLogin() {
        ZOR_Message msg("Login");
        msg.GetBody()->AddField("HostName", "leaving");
        msg.GetBody()->AddField("UserName", "quill");
        msg.GetBody()->AddField("Password", "wrong");
        std::vector<unsigned char> frame;
        uint32_t err = 0;
        ZOR_FrameCodec::Encode(&msg, ZOR_FrameCodec::kKindRequest, 1, &frame, &err);
        return frame;
    }
};
