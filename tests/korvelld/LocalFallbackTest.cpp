// korvell and the server on its own host when the server's local socket
// does not serve: the login goes to the TCP port only when the kernel's
// socket table shows a listener of root, of this user or of the root
// folder's owner, never to another user's, however this host is spelled;
// a local socket whose server
// stays silent is given up after a bounded wait; and a crowd of local
// connections not logged in gives way to the administrator.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "core/ZOR_FdGuard.h"
#include "net/ZOR_LocalSocket.h"
#include "peers/LoopbackPort.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"
#include "waits/OpenSockets.h"
#include "waits/WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// One byte that may carry a descriptor (SCM_RIGHTS).
struct DescriptorMessage {
    DescriptorMessage() {
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;

    char byte = 0;
    iovec io{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
};

// A TCP socket made by nobody (uid 65534), which the kernel's socket table
// names as its owner wherever it is used; -1 when it cannot be made.
int SocketOfNobody() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(pair[0]);
        int fd = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0
                     ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)
                     : -1;
        DescriptorMessage m;
        cmsghdr* c = CMSG_FIRSTHDR(&m.msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
        if (fd < 0) m.msg.msg_controllen = 0;
        _exit(sendmsg(pair[1], &m.msg, 0) == 1 ? 0 : 1);
    }
    close(pair[1]);
    int fd = -1;
    if (pid > 0) {
        DescriptorMessage m;
        cmsghdr* c = recvmsg(pair[0], &m.msg, MSG_CMSG_CLOEXEC) == 1 ? CMSG_FIRSTHDR(&m.msg) : nullptr;
        if (c && c->cmsg_type == SCM_RIGHTS) std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
        waitpid(pid, nullptr, 0);
    }
    close(pair[0]);
    return fd;
}

// A listener on 127.0.0.1:port, of nobody or of this user, that takes
// every connection, counts what it is sent and closes it once something came.
class PortListener {
public:
    PortListener(uint16_t port, bool ofNobody)
        : m_fd(ofNobody ? SocketOfNobody() : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in addr = LoopbackAddress(port);
        int on = 1;
        setsockopt(m_fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        m_listening = m_fd.Get() >= 0 && bind(m_fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                      listen(m_fd.Get(), 8) == 0;
        if (m_listening) m_thread = std::thread([this] { Serve(); });
    }
    ~PortListener() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    bool Listening() const { return m_listening; }
    // Bytes received so far, each connection's once it is read.
    size_t Received() const { return m_received; }

private:
    void Serve() {
        while (!m_stop) {
            pollfd p{m_fd.Get(), POLLIN, 0};
            if (poll(&p, 1, 50) != 1) continue;
            ZOR_FdGuard connection(accept4(m_fd.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (connection.Get() < 0) continue;
            char buf[4096];
            pollfd in{connection.Get(), POLLIN, 0};
            for (auto start = Clock::now(); !m_stop && MsSince(start) < 30000;) {
                if (poll(&in, 1, 50) != 1) continue;
                ssize_t n = recv(connection.Get(), buf, sizeof buf, 0);
                if (n > 0) m_received += size_t(n);
                break;
            }
        }
    }

    ZOR_FdGuard m_fd;
    bool m_listening = false;
    std::atomic<size_t> m_received{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A process of nobody that listens on every address of both families at
// port (on a listener root made for it, with listenerOfRoot), takes every
// connection itself and tells how many bytes came.
class NobodysServer {
public:
    explicit NobodysServer(uint16_t port, bool listenerOfRoot = false) {
        ZOR_FdGuard listener(listenerOfRoot ? Listen(port) : -1);
        if (listenerOfRoot && listener.Get() < 0) return;
        int ready[2], bytes[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        if (pipe2(bytes, O_CLOEXEC) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        m_pid = fork();
        if (m_pid == 0) Serve(port, listener.Get(), ready[1], bytes[1]);
        close(ready[1]);
        close(bytes[1]);
        m_bytes.Reset(bytes[0]);
        char ok = 0;
        m_listening = m_pid > 0 && read(ready[0], &ok, 1) == 1 && ok == 1;
        close(ready[0]);
        fcntl(m_bytes.Get(), F_SETFL, O_NONBLOCK);
    }
    ~NobodysServer() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    bool Listening() const { return m_listening; }
    size_t Received() {
        unsigned char count = 0;
        while (read(m_bytes.Get(), &count, 1) == 1) m_received += count;
        return m_received;
    }

private:
    // A dual-stack listener on every address at port; -1 when it cannot be made.
    static int Listen(uint16_t port) {
        int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1, off = 0;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        any.sin6_port = htons(port);
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 && listen(fd, 8) == 0) return fd;
        if (fd >= 0) close(fd);
        return -1;
    }

    [[noreturn]] static void Serve(uint16_t port, int given, int ready, int bytes) {
        bool nobody = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
        int fd = !nobody ? -1 : given >= 0 ? given : Listen(port);
        char ok = fd >= 0;
        if (write(ready, &ok, 1) != 1 || !ok) _exit(1);
        for (;;) {
            int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            pollfd in{connection, POLLIN, 0};
            char buf[4096];
            ssize_t n = poll(&in, 1, 30000) == 1 ? recv(connection, buf, sizeof buf, 0) : 0;
            unsigned char count = n > 0 ? (n > 255 ? 255 : (unsigned char)n) : 0;
            if (count && write(bytes, &count, 1) != 1) _exit(1);
            close(connection);
        }
    }

    pid_t m_pid = -1;
    bool m_listening = false;
    ZOR_FdGuard m_bytes;
    size_t m_received = 0;
};

// An address of this machine other than loopback ("" when it has none).
std::string InterfaceAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string found;
    for (ifaddrs* it = list; it && found.empty(); it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof text);
        if (std::string(text).rfind("127.", 0) != 0) found = text;
    }
    freeifaddrs(list);
    return found;
}

class LocalFallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Prepared());
        ASSERT_TRUE(client.Prepare());
    }

    void Start(const std::vector<std::pair<std::string, std::string>>& env = {}) {
        KorvelldOptions options;
        options.env = env;
        ASSERT_TRUE(server.Start(options)) << server.NewLog();
    }

    // korvell -monitors at port (of host), with root's password.
    KorvellCliResult Monitors(uint16_t port, int timeoutMs = KorvellCliRun::kTimeoutMs, const std::string& host = "") {
        std::vector<std::string> args = {"-monitors", "-port", std::to_string(port), "-password", kPassword};
        if (!host.empty()) args.insert(args.end(), {"-host", host});
        return client.Cli()->Run(args, "", timeoutMs);
    }

    void StopServer() {
        uint32_t err = 0;
        ZOR_KorvellInterface admin("localhost", server.ControlPort(), server.ControlSocketPath(), 2000, &err);
        uint32_t status = 0;
        ASSERT_TRUE(admin.IsValid());
        ASSERT_TRUE(admin.Login("testhost", KorvelldProcess::kLogin, KorvelldProcess::kLogin, &status));
        ASSERT_TRUE(admin.StopServer());
        EXPECT_EQ(server.WaitExit(), 0) << server.NewLog();
    }

    static constexpr const char* kPassword = "root-secret";
    KorvelldProcess server;
    KorvellClientSandbox client{&server};
};

// Where no server's socket answers, the listener of the port decides: one
// of nobody gets nothing and korvell says why; one of this user gets the login.
TEST_F(LocalFallbackTest, TheLoginGoesOnlyToAListenerThatMayBeTrusted) {
    if (geteuid() != 0) GTEST_SKIP() << "a listener of another user needs root";
    Start();
    struct Case {
        const char* name;
        bool stopServer;  // the port is the stopped server's own, its socket gone
        bool ofNobody;
    };
    for (const Case& c : {Case{"a free port, listened on by nobody", false, true},
                          Case{"a free port, listened on by this user", false, false},
                          Case{"the stopped server's port, listened on by nobody", true, true}}) {
        SCOPED_TRACE(c.name);
        if (c.stopServer) StopServer();
        const uint16_t port = c.stopServer ? server.ControlPort() : LoopbackPortPool::Instance().Take();
        PortListener listener(port, c.ofNobody);
        ASSERT_TRUE(listener.Listening());
        KorvellCliResult result = Monitors(port, 20000);
        EXPECT_NE(result.exitCode, 0) << result.output;
        if (c.ofNobody) {
            EXPECT_TRUE(result.Contains("The listener on 127.0.0.1:" + std::to_string(port) +
                                        " belongs to user nobody (uid 65534), not to root, this user or the "
                                        "server's user, so the login was not sent."))
                << result.output;
            EXPECT_EQ(listener.Received(), 0u);
        } else {
            EXPECT_TRUE(WaitUntil([&] { return listener.Received() > 0; }, 5000, 20)) << result.output;
        }
    }
}

// However the host names this machine, a server of nobody on every address
// of a free port gets nothing and korvell says whose it is.
TEST_F(LocalFallbackTest, NoSpellingOfThisHostSendsTheLoginToAnotherUsersServer) {
    if (geteuid() != 0) GTEST_SKIP() << "a server of another user needs root";
    Start();
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    std::vector<std::string> hosts = {name, "127.0.0.2", "127.1", "0", "0.0.0.0", "2130706433", "::"};
    if (!InterfaceAddress().empty()) hosts.push_back(InterfaceAddress());
    const uint16_t port = LoopbackPortPool::Instance().Take();
    NobodysServer nobody(port);
    ASSERT_TRUE(nobody.Listening());
    for (const std::string& host : hosts) {
        SCOPED_TRACE(host);
        KorvellCliResult result = Monitors(port, 20000, host);
        EXPECT_NE(result.exitCode, 0) << result.output;
        EXPECT_TRUE(
            result.Contains("belongs to user nobody (uid 65534), not to root, this user or the server's "
                            "user, so the login was not sent."))
            << result.output;
        EXPECT_EQ(nobody.Received(), 0u);
    }
}

// A listener that root made, from which a process of nobody takes the
// connections: the process that took korvell's connection decides.
TEST_F(LocalFallbackTest, TheProcessThatTookTheConnectionDecidesNotItsListener) {
    if (geteuid() != 0) GTEST_SKIP() << "a server of another user needs root";
    Start();
    const uint16_t port = LoopbackPortPool::Instance().Take();
    NobodysServer nobody(port, true);
    ASSERT_TRUE(nobody.Listening());
    KorvellCliResult result = Monitors(port, 20000);
    EXPECT_NE(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.Contains("The listener on 127.0.0.1:" + std::to_string(port) +
                                " belongs to user nobody (uid 65534), not to root, this user or the server's user, "
                                "so the login was not sent."))
        << result.output;
    EXPECT_EQ(nobody.Received(), 0u);
}

// A root-owned socket in the server's place that never answers: korvell
// gives up after its bounded wait and says so.
TEST_F(LocalFallbackTest, ASilentLocalSocketIsGivenUpWithAReason) {
    Start();
    const std::string path = server.ControlSocketPath();
    StopServer();
    ZOR_FdGuard silent(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(silent.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(silent.Get(), 4), 0);
    auto start = Clock::now();
    KorvellCliResult result = Monitors(server.ControlPort(), 30000);
    EXPECT_LT(MsSince(start), 25000);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_TRUE(result.Contains("the server's local socket gave no answer within 10 s")) << result.output;
}

// The local lane full of connections that send nothing: the oldest gives
// way to the administrator's korvell, which gets in at once.
TEST_F(LocalFallbackTest, ACrowdOnTheLocalSocketGivesWayToTheAdministrator) {
    constexpr int kRoom = 16;
    Start({{"KORVELL_PENDING_LOGINS", std::to_string(kRoom)}, {"KORVELL_LOGIN_TIMEOUT", "60"}});
    const std::set<std::string> before = SocketsOf(server.Pid());
    std::vector<std::unique_ptr<ZOR_VirtualTcpSock>> crowd;
    for (int i = 0; i < kRoom; ++i) {
        uint32_t err = 0;
        crowd.emplace_back(ZOR_LocalSocket::Connect(server.ControlSocketPath(), 2000, &err));
        ASSERT_TRUE(crowd.back()) << err;
    }
    ASSERT_TRUE(WaitUntil([&] { return NewSockets(server.Pid(), before) >= size_t(kRoom); }, 10000, 20));
    // The crowd is older than the time a new connection is given to begin.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    KorvellCliResult result = client.Run({"-monitors"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.Contains("No monitors defined")) << result.output;
    EXPECT_TRUE(crowd.front()->WaitForHangup(5000)) << "the oldest stays";
    EXPECT_FALSE(crowd.back()->WaitForHangup(0)) << "a younger one went";
    crowd.clear();
    StopServer();
}

}  // namespace
