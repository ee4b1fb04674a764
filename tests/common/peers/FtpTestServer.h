// A real FTP server on 127.0.0.1 for one test: Debian's pyftpdlib run by
// /usr/bin/python3, one user with full rights on its own root folder (Root()),
// passive mode, and a greeting of three lines ("220-" ... "220 ").
#pragma once
#include <unistd.h>
#include <filesystem>
#include <string>
#include "hostroot/ScopedTempDir.h"
#include "peers/PythonServerProcess.h"

// Serves one folder over FTP from a Python script run as a child process. Start() makes the root
// folder and hands the script its paths, the login and this process's id; the script then
// publishes its port in a file beside the root. The destructor stops the server before the folder
// is removed.
class FtpTestServer {
public:
    FtpTestServer() = default;
    ~FtpTestServer() { Stop(); }
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    bool Start(const std::string& user = "korvell", const std::string& password = "ftp-secret") {
        if (!m_dir.Ok()) return Fail("no temporary folder");
        std::error_code ec;
        std::filesystem::create_directory(Root(), ec);
        // The order must match the sys.argv[1:6] unpacking in kScript; the pid is what its watcher
        // compares with getppid().
        std::string error = m_process.Start(m_dir.Path(), kScript,
                                            {m_dir.Path(), Root(), user, password, std::to_string(getpid())}, "FTP");
        // Fail() returns false, so an empty error gives true and other text is kept for Error().
        return error.empty() || Fail(error);
    }

    void Stop() { m_process.Stop(); }

    uint16_t Port() const { return uint16_t(m_process.Port()); }
    // The user's home: what the server shows as "/".
    std::string Root() const { return m_dir.File("root"); }
    const std::string& Error() const { return m_error; }
    std::string Log() const { return m_process.Log(); }

private:
    bool Fail(const std::string& text) {
        m_error = text;
        return false;
    }

    // Binding port 0 lets the system pick a free port. The number goes to .port first and is then
    // renamed, so a reader of port never sees a half-written file. The watcher thread checks twice
    // a second and exits once the parent is gone, so a crashed test leaves no server behind.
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

    ScopedTempDir m_dir;
    PythonServerProcess m_process;
    std::string m_error;
};
