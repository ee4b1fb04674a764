// Web logins sent side by side, one connection per entry of a list of
// loopback source addresses (127.0.0.x), as a guessing client sends them. A
// thread reads the answers; with again, a connection that ends is opened and
// sent again at once, until the flood stops. Every ended connection is kept:
// when it was sent and ended, and what came back.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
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

class LoginFlood {
public:
    struct Answer {
        int64_t sentMs;  // from the start of the flood
        int64_t endMs;
        std::string raw;  // empty: closed unanswered
    };

    static std::string Request(const std::string& user, const std::string& password) {
        std::string body = "username=" + user + "&password=" + password;
        return "POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
               "Content-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    LoginFlood(uint16_t port, std::vector<std::string> sources, std::string request, bool again)
        : m_port(port), m_request(std::move(request)), m_again(again), m_start(Clock::now()) {
        for (auto& source : sources) m_slots.push_back(Slot{std::move(source), -1, 0, {}});
        for (auto& slot : m_slots) Open(&slot);
        m_thread = std::thread([this] { Run(); });
    }
    ~LoginFlood() { Stop(); }
    LoginFlood(const LoginFlood&) = delete;
    LoginFlood& operator=(const LoginFlood&) = delete;

    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (auto& slot : m_slots)
            if (slot.fd >= 0) close(slot.fd);
        m_slots.clear();
    }
    // Waits until no connection is open or timeoutMs has passed; true when none is.
    bool WaitEnded(int timeoutMs) {
        auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_open.load() > 0 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return m_open.load() == 0;
    }
    std::vector<Answer> Answers() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_answers;
    }
    size_t OpenCount() const { return m_open.load(); }
    int64_t Ms() const { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start).count(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Slot {
        std::string source;
        int fd;
        int64_t sentMs;
        std::string raw;
    };

    void Open(Slot* slot) {
        slot->raw.clear();
        slot->fd = LoopbackClientSocket();
        if (slot->fd < 0) return;
        sockaddr_in to = LoopbackAddress(m_port);
        timeval limit{2, 0};
        setsockopt(slot->fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        slot->sentMs = Ms();
        if (!BindLoopbackSource(slot->fd, slot->source) ||
            connect(slot->fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
            send(slot->fd, m_request.data(), m_request.size(), MSG_NOSIGNAL) != ssize_t(m_request.size())) {
            End(slot);
            return;
        }
        fcntl(slot->fd, F_SETFL, fcntl(slot->fd, F_GETFL) | O_NONBLOCK);
        ++m_open;
    }

    void End(Slot* slot) {
        if (slot->fd >= 0) close(slot->fd);
        slot->fd = -1;
        std::lock_guard<std::mutex> lock(m_lock);
        m_answers.push_back(Answer{slot->sentMs, Ms(), slot->raw});
    }

    void Run() {
        std::vector<pollfd> fds;
        std::vector<Slot*> owners;
        while (!m_stop) {
            fds.clear();
            owners.clear();
            for (auto& slot : m_slots) {
                if (slot.fd < 0) continue;
                fds.push_back(pollfd{slot.fd, POLLIN, 0});
                owners.push_back(&slot);
            }
            if (fds.empty()) {
                if (!m_again) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                for (auto& slot : m_slots) Open(&slot);
                continue;
            }
            if (poll(fds.data(), fds.size(), 20) <= 0) continue;
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                Slot* slot = owners[i];
                char buf[16384];
                ssize_t n = recv(slot->fd, buf, sizeof buf, 0);
                if (n > 0) {
                    slot->raw.append(buf, size_t(n));
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
                --m_open;
                End(slot);
                if (m_again && !m_stop) Open(slot);
            }
        }
    }

    uint16_t m_port;
    std::string m_request;
    bool m_again;
    Clock::time_point m_start;
    std::vector<Slot> m_slots;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_open{0};
    std::mutex m_lock;
    std::vector<Answer> m_answers;
    std::thread m_thread;
};
