// A scripted stand-in for an FTP server on 127.0.0.1: it accepts one control
// connection and runs the test's script on its own thread, which answers each
// command by hand (odd replies, drops, stalls) and may open passive data
// connections. The commands received are kept for the test to check.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeFtpSession {
public:
    explicit FakeFtpSession(int fd) : m_fd(fd) {}
    ~FakeFtpSession() {
        CloseData();
        if (m_dataListen >= 0) close(m_dataListen);
    }

    void Send(const std::string& text) { SendAll(m_fd, text); }
    // The next command line without its line end; "" when the client hung up
    // or sent nothing within the time limit.
    std::string ReadCommand(int ms = 10000) {
        for (;;) {
            size_t end = m_input.find("\r\n");
            if (end != std::string::npos) {
                std::string line = m_input.substr(0, end);
                m_input.erase(0, end + 2);
                std::lock_guard<std::mutex> lock(m_lock);
                m_commands.push_back(line);
                return line;
            }
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0) return "";
            char buf[4096];
            ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) return "";
            m_input.append(buf, size_t(n));
        }
    }
    // Reads commands until one starts with word; "" when none comes.
    std::string Expect(const std::string& word) {
        for (;;) {
            std::string line = ReadCommand();
            if (line.empty() || line.compare(0, word.size(), word) == 0) return line;
        }
    }
    // Answers a PASV: listens on a new port and tells it, with the address given.
    void AnswerPassive(const std::string& address = "127,0,0,1") {
        m_dataListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(m_dataListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(m_dataListen, 1);
        getsockname(m_dataListen, reinterpret_cast<sockaddr*>(&addr), &len);
        unsigned port = ntohs(addr.sin_port);
        Send("227 Entering Passive Mode (" + address + "," + std::to_string(port / 256) + "," +
             std::to_string(port % 256) + ").\r\n");
    }
    bool AcceptData(int ms = 10000) {
        pollfd p{m_dataListen, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        m_data = accept4(m_dataListen, nullptr, nullptr, SOCK_CLOEXEC);
        return m_data >= 0;
    }
    void SendData(const std::string& bytes) { SendAll(m_data, bytes); }
    // Everything the client sends on the data connection until it closes it.
    std::string ReadDataToEnd() {
        std::string all;
        char buf[65536];
        for (;;) {
            ssize_t n = recv(m_data, buf, sizeof buf, 0);
            if (n <= 0) return all;
            all.append(buf, size_t(n));
        }
    }
    void CloseData() {
        if (m_data >= 0) close(m_data);
        m_data = -1;
    }
    void Hangup() { shutdown(m_fd, SHUT_RDWR); }
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_commands;
    }
    // The usual opening: greeting, USER, PASS and TYPE I accepted.
    void Login() {
        Send("220 fake ready\r\n");
        Expect("USER");
        Send("331 password please\r\n");
        Expect("PASS");
        Send("230 logged in\r\n");
        Expect("TYPE");
        Send("200 binary\r\n");
    }

    // The server's side of a download's start: SIZE answered with size, PASV,
    // the data connection accepted, and RETR answered with the opening text.
    bool StartDownload(uint64_t size, const std::string& opening = "150 opening\r\n",
                       const std::string& address = "127,0,0,1") {
        Expect("SIZE");
        Send("213 " + std::to_string(size) + "\r\n");
        Expect("PASV");
        AnswerPassive(address);
        if (!AcceptData()) return false;
        Expect("RETR");
        Send(opening);
        return true;
    }

    // The server's side of an upload's start: PASV, the data connection
    // accepted, ALLO answered with alloReply and STOR with 150.
    bool StartUpload(const std::string& alloReply = "202 fine\r\n") {
        Expect("PASV");
        AnswerPassive();
        if (!AcceptData()) return false;
        Expect("ALLO");
        Send(alloReply);
        Expect("STOR");
        Send("150 go\r\n");
        return true;
    }

private:
    static void SendAll(int fd, const std::string& text) {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += size_t(n);
        }
    }

    int m_fd;
    int m_dataListen = -1;
    int m_data = -1;
    std::string m_input;
    std::mutex m_lock;
    std::vector<std::string> m_commands;
};

class FakeFtpServer {
public:
    using Script = std::function<void(FakeFtpSession&)>;

    explicit FakeFtpServer(Script script) : m_script(std::move(script)) {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(m_listen, 1) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeFtpServer() { Join(); }
    FakeFtpServer(const FakeFtpServer&) = delete;
    FakeFtpServer& operator=(const FakeFtpServer&) = delete;

    uint16_t Port() const { return m_port; }
    // Waits for the script to end; the commands it received.
    std::vector<std::string> Join() {
        if (m_thread.joinable()) m_thread.join();
        if (m_listen >= 0) close(m_listen);
        m_listen = -1;
        return m_commands;
    }

private:
    void Serve() {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return;
        int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        {
            FakeFtpSession session(fd);
            m_script(session);
            m_commands = session.Commands();
        }
        close(fd);
    }

    Script m_script;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::vector<std::string> m_commands;
};
