// A go-between for the command protocol on 127.0.0.1: a client connects to
// the proxy's port, the proxy connects to the real server and passes every
// frame on unchanged, except the replies to the commands that a rule names,
// which the rule may edit first (a server that answers wrongly, made from a
// real one). One request and one reply at a time per connection.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "command/ZOR_FrameCodec.h"
#include "command/ZOR_Message.h"
#include "programs/KorvelldProcess.h"

// The constructor listens on a port the kernel picks and starts an acceptor thread, which gives
// each client a session thread. A session opens its own connection to the server and then strictly
// alternates: request in, request out, reply in, reply out. Rules are shared between the threads
// under a mutex, and a stop flag, seen by the polled waits, ends the loops. When the setup fails,
// Port() stays 0 and no thread runs.
class CommandProxy {
public:
    // Edits the reply to one request; the request is the decoded original.
    using Rule = std::function<void(const ZOR_Message& request, ZOR_Message* reply)>;

    explicit CommandProxy(uint16_t serverPort) : m_serverPort(serverPort) {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listen < 0) return;
        int on = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Port 0 asks for any free port; getsockname then overwrites addr with the one chosen.
        sockaddr_in addr = KorvelldProcess::Loopback(0);
        socklen_t len = sizeof addr;
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_listen, 8) != 0 ||
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }

    ~CommandProxy() {
        // The flag must be set before the joins, which wait for loops that end on it; an idle wait
        // sees it within about 50 ms. Once the acceptor is joined, m_sessions can't grow while it
        // is walked, and no thread polls the listening socket when it is closed.
        m_stop = true;
        if (m_acceptor.joinable()) m_acceptor.join();
        for (std::thread& t : m_sessions)
            if (t.joinable()) t.join();
        if (m_listen >= 0) close(m_listen);
    }
    CommandProxy(const CommandProxy&) = delete;
    CommandProxy& operator=(const CommandProxy&) = delete;

    uint16_t Port() const { return m_port; }

    void SetRule(const std::string& command, Rule rule) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Replaces an earlier rule for the same command; sessions already running use it from
        // their next lookup on.
        m_rules[command] = std::move(rule);
    }

private:
    static constexpr int kPollMs = 50;

    // Waits for fd to be readable while the proxy runs.
    bool WaitReadable(int fd) const {
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            int n = poll(&p, 1, kPollMs);
            // A hang-up or socket error also counts as readable, so the call that follows reports
            // it.
            if (n > 0) return true;
            if (n < 0 && errno != EINTR) return false;
        }
        return false;
    }

    bool ReadAll(int fd, unsigned char* buf, size_t size) const {
        size_t got = 0;
        // recv may return only part of the data, hence the loop. A size of 0 succeeds at once,
        // which lets a frame without a body through.
        while (got < size) {
            if (!WaitReadable(fd)) return false;
            ssize_t n = recv(fd, buf + got, size - got, 0);
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

    static bool WriteAll(int fd, const std::vector<unsigned char>& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the test program.
            ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // One whole frame: its bytes, header and message.
    bool ReadFrame(int fd, std::vector<unsigned char>* bytes, tagZOR_FRAME_HEADER* header, ZOR_Message* msg) const {
        bytes->assign(ZOR_FrameCodec::kHeaderSize, 0);
        uint32_t err = 0;
        if (!ReadAll(fd, bytes->data(), bytes->size()) ||
            !ZOR_FrameCodec::DecodeHeader(bytes->data(), bytes->size(), header, &err))
            return false;
        // resize keeps the header bytes already read, so the vector ends up holding the frame
        // exactly as it arrived. It may move the buffer, so data() is taken afresh below.
        bytes->resize(ZOR_FrameCodec::kHeaderSize + header->bodySize);
        if (!ReadAll(fd, bytes->data() + ZOR_FrameCodec::kHeaderSize, header->bodySize)) return false;
        return ZOR_FrameCodec::DecodeBody(bytes->data() + ZOR_FrameCodec::kHeaderSize, header->bodySize, msg, &err);
    }

    void AcceptLoop() {
        while (WaitReadable(m_listen)) {
            int client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            m_sessions.emplace_back([this, client] { Serve(client); });
        }
    }

    void Serve(int client) {
        int server = LoopbackClientSocket();
        sockaddr_in addr = KorvelldProcess::Loopback(m_serverPort);
        // When the server can't be reached, the client just sees its connection closed. Both
        // sockets are closed here, however Relay ends.
        if (server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) Relay(client, server);
        if (server >= 0) close(server);
        close(client);
    }

    void Relay(int client, int server) {
        for (;;) {
            std::vector<unsigned char> bytes;
            tagZOR_FRAME_HEADER header{};
            ZOR_Message request;
            // The original bytes are forwarded; the decoded request only serves the rule. A frame
            // that can't be decoded ends the session.
            if (!ReadFrame(client, &bytes, &header, &request) || !WriteAll(server, bytes)) return;
            ZOR_Message reply;
            if (!ReadFrame(server, &bytes, &header, &reply)) return;
            Rule rule;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                auto it = m_rules.find(request.GetCommand());
                // The rule is copied so that it runs without the lock and may itself call SetRule.
                // Sessions can run the same rule at once, so state it captures needs its own
                // protection.
                if (it != m_rules.end()) rule = it->second;
            }
            if (rule) {
                rule(request, &reply);
                uint32_t err = 0;
                // The header is by now the reply's, so the edited frame keeps that reply's kind
                // and sequence.
                if (!ZOR_FrameCodec::Encode(&reply, header.kind, header.sequence, &bytes, &err)) return;
            }
            if (!WriteAll(client, bytes)) return;
        }
    }

    uint16_t m_serverPort;
    uint16_t m_port = 0;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::vector<std::thread> m_sessions;  // touched by the acceptor only, joined after it
    std::mutex m_mutex;
    std::map<std::string, Rule> m_rules;
};
