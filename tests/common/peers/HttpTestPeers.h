// Real HTTP peers on 127.0.0.1 for one test: an HTTP server (Python's
// http.server with the misbehaving paths of tests/libixo/http_peer.py,
// serving the files of its folder) and a tinyproxy forward proxy, each
// with its request log.
#pragma once
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "peers/LoopbackPort.h"
#include "peers/PythonServerProcess.h"
#include "programs/TestChildProcess.h"
#include "waits/WaitUntil.h"

class HttpTestServer {
public:
    // Serves the files of root (a folder of the caller's, or a private one).
    bool Start(const std::string& root = "") {
        if (!m_dir.Ok()) return Fail("no temporary folder");
        m_root = root.empty() ? m_dir.File("www") : root;
        std::filesystem::create_directories(m_root);
        std::string script = ReadFile(std::string(KORVELL_SOURCE_DIR) + "/tests/libixo/http_peer.py");
        std::string error = m_process.Start(m_dir.Path(), script.c_str(), {m_root, m_dir.File("port"), LogFile()},
                                            "HTTP");
        return error.empty() || Fail(error);
    }
    void Stop() { m_process.Stop(); }

    uint16_t Port() const { return uint16_t(m_process.Port()); }
    const std::string& Root() const { return m_root; }
    std::string LogFile() const { return m_dir.File("requests.log"); }
    std::string Log() const { return ReadFile(LogFile()); }
    const std::string& Error() const { return m_error; }

private:
    bool Fail(const std::string& text) {
        m_error = text;
        return false;
    }

    ScopedTempDir m_dir;
    PythonServerProcess m_process;
    std::string m_root;
    std::string m_error;
};

class TinyProxyProcess {
public:
    // login: "user password" makes the proxy ask for Basic authentication.
    bool Start(const std::string& login = "") {
        if (!m_dir.Ok()) return Fail("no temporary folder");
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_port = FreeLoopbackPort();
            std::ofstream conf(m_dir.File("tinyproxy.conf"));
            conf << "Port " << m_port << "\nListen 127.0.0.1\nTimeout 30\nLogFile \"" << LogFile()
                 << "\"\nLogLevel Info\nMaxClients 20\nAllow 127.0.0.1\n";
            if (!login.empty()) conf << "BasicAuth " << login << "\n";
            conf.close();
            if (!m_child.Start({"/usr/bin/tinyproxy", "-d", "-c", m_dir.File("tinyproxy.conf")},
                               m_dir.File("tinyproxy.out")))
                return Fail("cannot start tinyproxy");
            if (WaitUntil([&] { return !m_child.Running() || LoopbackPortOpen(m_port); }, 10000, 20) &&
                m_child.Running())
                return true;
            m_child.Stop();
        }
        return Fail("tinyproxy did not start: " + ReadFile(m_dir.File("tinyproxy.out")) + Log());
    }

    uint16_t Port() const { return m_port; }
    std::string LogFile() const { return m_dir.File("tinyproxy.log"); }
    std::string Log() const { return ReadFile(LogFile()); }
    const std::string& Error() const { return m_error; }

private:
    bool Fail(const std::string& text) {
        m_error = text;
        return false;
    }

    ScopedTempDir m_dir;
    TestChildProcess m_child;
    uint16_t m_port = 0;
    std::string m_error;
};
