// A real FTP server on 127.0.0.1 for one test: Debian's pyftpdlib run by
// /usr/bin/python3, one user with full rights on its own root folder (Root()),
// passive mode, and a greeting of three lines ("220-" ... "220 ").
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "ScopedTempDir.h"

extern char** environ;

// Start writes the script, launches it and polls until the server publishes its port in a file;
// Stop ends the child and waits for it. An m_pid above 0 means there is a child still to be
// reaped.
class FtpTestServer {
public:
    FtpTestServer() = default;
    ~FtpTestServer() { Stop(); }
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    bool Start(const std::string& user = "korvell", const std::string& password = "ftp-secret") {
        if (!m_dir.Ok()) return Fail("no temporary folder");
        std::string script = m_dir.File("server.py");
        std::ofstream(script) << kScript;
        std::error_code ec;
        std::filesystem::create_directory(Root(), ec);
        // The order must match the unpacking of sys.argv[1:6] in kScript; the last argument is
        // this process's id, which the script watches.
        std::vector<std::string> args = {"/usr/bin/python3", script, m_dir.Path(), Root(), user, password,
                                         std::to_string(getpid())};
        if (!Spawn(args, m_dir.File("server.log"))) return Fail("cannot start python3");
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            std::ifstream in(m_dir.File("port"));
            // The script renames the finished file to this name, so a number read here is
            // complete.
            if (in >> m_port) return true;
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // waitpid has reaped the child and its id may go to another process, so Stop must
                // not signal it any more.
                m_pid = -1;
                return Fail("the FTP server ended: " + Log());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The child may still be running here; Stop or the destructor ends it.
        return Fail("the FTP server did not start");
    }

    void Stop() {
        // kill with 0 or -1 would reach a whole set of processes, so this test has to come first.
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    uint16_t Port() const { return uint16_t(m_port); }
    // The user's home: what the server shows as "/".
    std::string Root() const { return m_dir.File("root"); }
    const std::string& Error() const { return m_error; }
    std::string Log() const {
        std::ifstream in(m_dir.File("server.log"), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    bool Fail(const std::string& text) {
        m_error = text;
        return false;
    }

    bool Spawn(const std::vector<std::string>& args, const std::string& log) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Comes after the open of descriptor 1, so that stderr shares the log and a Python
        // traceback shows up in Log().
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        // These point into args, which has to stay alive and unchanged until the spawn call
        // returns.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // posix_spawn does no PATH search, so argv[0] has to be a path.
        int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // After a failure the content of m_pid is not specified, so it is put back to "no child".
        if (rc != 0) m_pid = -1;
        return rc == 0;
    }

    // Binding to port 0 lets the system choose a free port. The first greeting lines are pushed
    // before the handler sends its own banner line. The watcher thread polls the parent id and
    // exits the process once it changes, so a test that crashes leaves no server behind.
    static constexpr const char* kScript = R"PY(
import logging, os, sys, threading, time
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

out_dir, root, user, password, parent = sys.argv[1:6]
parent = int(parent)
logging.basicConfig(level=logging.WARNING)

class Handler(FTPHandler):
    banner = "ready."
    auth_failed_timeout = 0.1
    def handle(self):
        self.push("220-Korvell test FTP server\r\n220-second line of the greeting\r\n")
        FTPHandler.handle(self)

authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
Handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), Handler)
port = server.socket.getsockname()[1]
tmp = os.path.join(out_dir, ".port")
with open(tmp, "w") as f:
    f.write(str(port))
os.rename(tmp, os.path.join(out_dir, "port"))

def watch_parent():
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)

threading.Thread(target=watch_parent, daemon=True).start()
server.serve_forever()
)PY";

    // Destroyed after the destructor's body has stopped the server, which works on files in this
    // folder.
    ScopedTempDir m_dir;
    pid_t m_pid = -1;
    uint32_t m_port = 0;
    std::string m_error;
};
