// Real HTTP peers on 127.0.0.1 for one test: an HTTP server (Python's
// http.server with the misbehaving paths of tests/libixo/http_peer.py,
// serving the files of its folder) and a tinyproxy forward proxy, each
// with its request log.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "PythonServerProcess.h"
#include "ScopedTempDir.h"

// One child process that is not a Python server (tinyproxy, nginx), ended
// by SIGTERM when the object goes.
class TestChildProcess {
public:
    TestChildProcess() = default;
    ~TestChildProcess() { Stop(); }
    TestChildProcess(const TestChildProcess&) = delete;
    TestChildProcess& operator=(const TestChildProcess&) = delete;

    // The spawner is given m_pid to fill in; Running and Stop depend on it.
    bool Start(const std::vector<std::string>& args, const std::string& outputFile) {
        return PythonServerProcess::SpawnProgram(args, outputFile, &m_pid);
    }
    // Not a pure query: when the child has ended, this reaps it and clears m_pid, which makes a
    // later Stop do nothing.
    bool Running() {
        if (m_pid <= 0) return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
        m_pid = -1;
        return false;
    }
    void Stop() {
        // Keeps -1 away from kill, where it would mean every process that may be signaled.
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        int status = 0;
        // Blocks until the child is gone, so no zombie stays and a following start does not
        // overlap with it.
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

inline std::string ReadTestFile(const std::string& path) { return PythonServerProcess::ReadText(path); }

// A port that was free a moment ago (for servers that cannot take port 0).
inline uint16_t FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // sin_port stays 0, so bind picks a free port and getsockname tells which one.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    uint16_t port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    // The port is given up here, and another process can take it before the caller does. The
    // result is 0 when one of the calls failed.
    if (fd >= 0) close(fd);
    return port;
}

// Whether something accepts connections on 127.0.0.1:port.
inline bool LoopbackPortOpen(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Only a probe: the connection is closed at once and no data is sent.
    bool open = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0) close(fd);
    return open;
}

// Leaves the process to PythonServerProcess and keeps the folder for the port file, the request
// log and, when the caller names no root, the served files.
class HttpTestServer {
public:
    // Serves the files of root (a folder of the caller's, or a private one).
    bool Start(const std::string& root = "") {
        if (!m_dir.Ok()) return Fail("no temporary folder");
        m_root = root.empty() ? m_dir.File("www") : root;
        // A folder that already exists is left as it is, so a caller can fill its root beforehand.
        std::filesystem::create_directories(m_root);
        // Read from the source tree at run time, so the build has to define KORVELL_SOURCE_DIR and
        // the tree has to be in place when the test runs.
        std::string script = ReadTestFile(std::string(KORVELL_SOURCE_DIR) + "/tests/libixo/http_peer.py");
        std::string error = m_process.Start(m_dir.Path(), script.c_str(), {m_root, m_dir.File("port"), LogFile()},
                                            "HTTP");
        // An empty error text means success; otherwise Fail stores the text and its false becomes
        // the result.
        return error.empty() || Fail(error);
    }
    void Stop() { m_process.Stop(); }

    uint16_t Port() const { return uint16_t(m_process.Port()); }
    const std::string& Root() const { return m_root; }
    std::string LogFile() const { return m_dir.File("requests.log"); }
    std::string Log() const { return ReadTestFile(LogFile()); }
    const std::string& Error() const { return m_error; }

private:
    bool Fail(const std::string& text) {
        m_error = text;
        return false;
    }

    // Declared before m_process and therefore destroyed after it.
    ScopedTempDir m_dir;
    PythonServerProcess m_process;
    std::string m_root;
    std::string m_error;
};

// Runs tinyproxy on a port chosen beforehand. As that port can be lost before the proxy binds it,
// Start repeats the whole round with a new port, up to five times.
class TinyProxyProcess {
public:
    // login: "user password" makes the proxy ask for Basic authentication.
    bool Start(const std::string& login = "") {
        if (!m_dir.Ok()) return Fail("no temporary folder");
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_port = FreeLoopbackPort();
            // Opening truncates the file, so the port of the round before is gone.
            std::ofstream conf(m_dir.File("tinyproxy.conf"));
            conf << "Port " << m_port << "\nListen 127.0.0.1\nTimeout 30\nLogFile \"" << LogFile()
                 << "\"\nLogLevel Info\nMaxClients 20\nAllow 127.0.0.1\n";
            if (!login.empty()) conf << "BasicAuth " << login << "\n";
            // Writes out the buffered text; the proxy reads the file as soon as it starts.
            conf.close();
            // -d keeps tinyproxy in the foreground. If it went to the background, m_child would
            // watch a process that has already ended.
            if (!m_child.Start({"/usr/bin/tinyproxy", "-d", "-c", m_dir.File("tinyproxy.conf")},
                               m_dir.File("tinyproxy.out")))
                return Fail("cannot start tinyproxy");
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Ends early when the proxy exits, for example because its port was taken, instead of
            // waiting the full 10 seconds.
            while (std::chrono::steady_clock::now() < end && m_child.Running()) {
                if (LoopbackPortOpen(m_port)) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // Ends a proxy that runs but did not answer in time; does nothing if Running has
            // already reaped it.
            m_child.Stop();
        }
        return Fail("tinyproxy did not start: " + ReadTestFile(m_dir.File("tinyproxy.out")) + Log());
    }

    uint16_t Port() const { return m_port; }
    std::string LogFile() const { return m_dir.File("tinyproxy.log"); }
    std::string Log() const { return ReadTestFile(LogFile()); }
    const std::string& Error() const { return m_error; }

private:
    bool Fail(const std::string& text) {
        m_error = text;
        return false;
    }

    ScopedTempDir m_dir;
    // Destroyed before m_dir, so the proxy is stopped before the folder object goes.
    TestChildProcess m_child;
    uint16_t m_port = 0;
    std::string m_error;
};
