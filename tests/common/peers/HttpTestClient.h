// A plain HTTP client for tests: sends raw bytes to 127.0.0.1:<port> (from
// 127.0.0.1, or from another loopback source address) and reads the whole
// answer until the server closes the connection.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include "peers/LoopbackPort.h"

struct HttpTestAnswer {
    bool closed = false;  // the server closed the connection before the time-out
    std::string raw;
    std::string StatusLine() const { return raw.substr(0, raw.find("\r\n")); }
    std::string Body() const {
        size_t end = raw.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : raw.substr(end + 4);
    }
    std::string Header(const std::string& name) const {
        size_t end = raw.find("\r\n\r\n");
        std::string head = raw.substr(0, end);
        size_t at = head.find("\r\n" + name + ": ");
        if (at == std::string::npos) return "";
        at += name.size() + 4;
        return head.substr(at, head.find("\r\n", at) - at);
    }
};

// What the server answers without a body: the status and the lines every answer carries.
inline std::string HttpBareAnswer(const std::string& status) {
    return "HTTP/1.1 " + status +
           "\r\nX-Frame-Options: DENY\r\nContent-Security-Policy: frame-ancestors 'none'\r\n"
           "X-Content-Type-Options: nosniff\r\n\r\n";
}

class HttpTestClient {
public:
    explicit HttpTestClient(uint16_t port, std::string source = "") : m_port(port), m_source(std::move(source)) {}

    // Connects; false when the port does not accept.
    bool Open() {
        Close();
        m_fd = LoopbackClientSocket();
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(m_port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd >= 0 && !m_source.empty() && !BindLoopbackSource(m_fd, m_source)) return false;
        return m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    bool Send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    void ShutdownWrite() { shutdown(m_fd, SHUT_WR); }
    // Reads until the server closes or timeoutMs passes.
    HttpTestAnswer Read(int timeoutMs = 15000) {
        HttpTestAnswer answer;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buf[65536];
        for (;;) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            if (left <= 0) return answer;
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) continue;
            ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) {
                answer.closed = true;
                return answer;
            }
            answer.raw.append(buf, static_cast<size_t>(n));
        }
    }
    HttpTestAnswer Exchange(const std::string& request, int timeoutMs = 15000) {
        if (!Open() || !Send(request)) return HttpTestAnswer();
        return Read(timeoutMs);
    }
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }
    ~HttpTestClient() { Close(); }
    HttpTestClient(const HttpTestClient&) = delete;
    HttpTestClient& operator=(const HttpTestClient&) = delete;

    static HttpTestAnswer Get(uint16_t port, const std::string& target, const std::string& source = "") {
        HttpTestClient client(port, source);
        return client.Exchange("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    static HttpTestAnswer Post(uint16_t port, const std::string& target, const std::string& body,
                               const std::string& type = "application/x-www-form-urlencoded",
                               const std::string& source = "") {
        HttpTestClient client(port, source);
        return client.Exchange("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type +
                               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }

private:
    uint16_t m_port;
    std::string m_source;
    int m_fd = -1;
};
