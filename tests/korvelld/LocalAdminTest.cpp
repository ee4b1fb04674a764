// The administrator on the server's own host: korvell reaches a local server
// through its Unix-domain socket ("<root>/run/control-<port>.sock"), which
// only root and the server's user may use, so that no flood of either TCP
// port, from any address (127.0.0.1 included), keeps the admin out; its
// logins are compared as on TCP and its failures braked apart.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include "command/ZOR_Client.h"
#include "net/ZOR_LocalSocket.h"
#include "peers/LoginChurn.h"
#include "peers/LoginDictionary.h"
#include "peers/LoginFlood.h"
#include "programs/BrakeChecks.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"
#include "programs/RunUnprivileged.h"
#include "waits/WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A server with korvell beside it.
class LocalAdminTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Prepared());
        ASSERT_TRUE(client.Prepare());
        ASSERT_TRUE(server.Start()) << server.NewLog();
    }

    // The admin's `korvell -monitors` (default host): how long it took, -1 when it did not get in.
    int64_t AdminMonitors(std::string* output = nullptr) {
        auto start = Clock::now();
        KorvellCliResult result = client.Run({"-monitors"});
        int64_t ms = MsSince(start);
        if (output) *output = result.output;
        bool in = result.exitCode == 0 && result.Contains("Connected To: Korvell Server") &&
                  result.Contains("No monitors defined");
        return in ? ms : -1;
    }

    // A connection of the test itself through the local socket (the port when there is none).
    std::unique_ptr<ZOR_KorvellInterface> ConnectLocal() {
        uint32_t err = 0;
        return std::make_unique<ZOR_KorvellInterface>("localhost", server.ControlPort(), server.ControlSocketPath(),
                                                      2000, &err);
    }

    // Without a local socket to take it, the client and korvell use the TCP port.
    void ExpectTcpFallback() {
        auto admin = ConnectLocal();
        ASSERT_TRUE(admin->IsValid());
        ASSERT_FALSE(admin->IsLocalConnection());
        std::string output;
        EXPECT_GE(AdminMonitors(&output), 0) << output;
    }

    // The admin's korvell at each of the times (ms after start), each in under 5 s.
    void ExpectAdminGetsInAt(Clock::time_point start, const std::vector<int64_t>& times) {
        for (int64_t at : times) {
            WaitUntil([&] { return MsSince(start) >= at; }, 30000, 20);
            std::string output;
            int64_t ms = AdminMonitors(&output);
            EXPECT_GE(ms, 0) << "at " << at << " ms:\n" << output;
            EXPECT_LT(ms, 5000) << "at " << at << " ms";
        }
    }

    void StopServer() {
        auto admin = ConnectLocal();
        uint32_t status = 0;
        ASSERT_TRUE(admin->IsValid());
        ASSERT_TRUE(admin->Login("testhost", KorvelldProcess::kLogin, KorvelldProcess::kLogin, &status));
        ASSERT_TRUE(admin->StopServer());
        EXPECT_EQ(server.WaitExit(), 0) << server.NewLog();
    }

    KorvelldProcess server;
    KorvellClientSandbox client{&server};
};

// What floods the server, from how many addresses with how many connections
// each, and whether the admin's own address (127.0.0.1) is among them.
enum class Flood { kCommandChurn, kCommandDictionary, kCommandSilent, kWebLogins };

struct FloodCase {
    const char* name;
    Flood flood;
    int addresses;
    int perAddress;
    bool adminInside;
    uint64_t minChecks;  // the crowd's logins the server compares meanwhile, at least
};

// The crowd's addresses: 127.0.0.1 first when the admin is inside it; the
// rest of 127.0.9.x, apart from the other flood tests' addresses.
std::vector<std::string> CrowdAddresses(const FloodCase& c) {
    std::vector<std::string> addresses;
    if (c.adminInside) addresses.push_back("127.0.0.1");
    for (int i = 2; int(addresses.size()) < c.addresses; ++i) addresses.push_back("127.0.9." + std::to_string(i));
    return addresses;
}

// Starts the crowd; it floods until the returned holder goes.
std::shared_ptr<void> StartFlood(const FloodCase& c, const KorvelldProcess& server) {
    std::vector<std::string> addresses = CrowdAddresses(c);
    switch (c.flood) {
    case Flood::kCommandChurn:
    case Flood::kCommandSilent: {
        auto crowd = std::make_shared<std::vector<std::unique_ptr<LoginChurn>>>();
        int holdMs = c.flood == Flood::kCommandSilent ? 400 : 0;
        for (const auto& address : addresses)
            crowd->push_back(std::make_unique<LoginChurn>(address, server.ControlPort(), c.perAddress, 60, holdMs));
        return crowd;
    }
    case Flood::kCommandDictionary:
        return std::make_shared<LoginDictionary>(LoginDictionary::kCommand, server.ControlPort(), addresses,
                                                 c.perAddress, LoginDictionary::Words(2000), 60);
    case Flood::kWebLogins: {
        std::vector<std::string> sources;
        for (const auto& address : addresses)
            for (int i = 0; i < c.perAddress; ++i) sources.push_back(address);
        return std::make_shared<LoginFlood>(server.WebPort(), sources, LoginFlood::Request("quill", "wrong"), true);
    }
    }
    return nullptr;
}

// Twenty seconds of wrong logins from the admin's own address, on the
// command port or the web port: the admin's korvell gets in five times of five.
class LocalAdminTwentySecondTest : public LocalAdminTest, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(LocalAdminTwentySecondTest, TheAdminGetsInFiveTimesOfFiveFromTheAttackersAddress) {
    const auto start = Clock::now();
    {
        std::shared_ptr<void> flood = StartFlood(GetParam(), server);
        ExpectAdminGetsInAt(start, {2000, 6000, 10000, 14000, 18000});
        WaitUntil([&] { return MsSince(start) >= 20000; }, 30000, 20);
    }
    StopServer();
}

INSTANTIATE_TEST_SUITE_P(Ports, LocalAdminTwentySecondTest,
                         ::testing::Values(FloodCase{"CommandPortSixtyFourChurning", Flood::kCommandChurn, 1, 64, true,
                                                     0},
                                           FloodCase{"WebPortHundredConnections", Flood::kWebLogins, 1, 100, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Shorter floods of every kind: the server still compares the crowd's logins
// at most ten a second (its own count), and the admin gets in within 5 s,
// inside the crowd or outside it.
class LocalAdminFloodTest : public LocalAdminTest, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(LocalAdminFloodTest, TheCheckRateHoldsAndTheAdminGetsIn) {
    const FloodCase& c = GetParam();
    const auto start = Clock::now();
    {
        std::shared_ptr<void> flood = StartFlood(c, server);
        ExpectAdminGetsInAt(start, {2500, 6500});
        WaitUntil([&] { return MsSince(start) >= 9000; }, 30000, 20);
    }
    // A login after the interval writes the line of the last checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_GE(AdminMonitors(), 0);
    StopServer();
    BrakeChecks checks = BrakeChecks::FromLog(server.NewLog());
    EXPECT_GE(checks.count, c.minChecks) << server.NewLog();
    // At most ten a second over each brake's counted time.
    EXPECT_TRUE(checks.WithinRate()) << checks.count << " checks in " << checks.ms << " ms";
}

INSTANTIATE_TEST_SUITE_P(Crowds, LocalAdminFloodTest,
                         ::testing::Values(FloodCase{"CommandChurnInside", Flood::kCommandChurn, 1, 100, true, 40},
                                           FloodCase{"CommandChurnOutside", Flood::kCommandChurn, 40, 4, false, 40},
                                           FloodCase{"CommandDictionaryInside", Flood::kCommandDictionary, 40, 4, true,
                                                     40},
                                           FloodCase{"CommandSilentInside", Flood::kCommandSilent, 1, 64, true, 0},
                                           FloodCase{"WebLoginsInside", Flood::kWebLogins, 20, 10, true, 40},
                                           FloodCase{"WebLoginsOutside", Flood::kWebLogins, 20, 10, false, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

// The socket and its folder are the server's user's alone; the socket goes
// at stop; a stale one of ours is replaced at start.
TEST_F(LocalAdminTest, TheSocketIsPrivateGoesAtStopAndAStaleOneIsReplaced) {
    const std::string path = server.ControlSocketPath();
    struct stat folder {};
    struct stat sock {};
    ASSERT_EQ(lstat(fs::path(path).parent_path().c_str(), &folder), 0) << server.NewLog();
    ASSERT_EQ(lstat(path.c_str(), &sock), 0) << server.NewLog();
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(folder.st_uid, geteuid());
    EXPECT_TRUE(S_ISSOCK(sock.st_mode));
    EXPECT_EQ(sock.st_mode & 07777, 0600u);
    EXPECT_GE(AdminMonitors(), 0);
    StopServer();
    EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "the socket stays after the stop";

    // A socket file left by a server that is gone.
    {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof addr.sun_path);
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(fd);
    }
    ASSERT_TRUE(server.Start()) << server.NewLog();
    EXPECT_EQ(server.NewLog().find("Cannot open the local control socket"), std::string::npos) << server.NewLog();
    auto admin = ConnectLocal();
    ASSERT_TRUE(admin->IsValid());
    EXPECT_TRUE(admin->IsLocalConnection());
    StopServer();
}

// What the server does not own is never followed nor replaced: the server
// starts without its socket, and korvell falls back to the TCP port.
TEST_F(LocalAdminTest, ALinkOrAFileInThePlaceIsRefusedAndTheClientFallsBackToTcp) {
    const std::string path = server.ControlSocketPath();
    const std::string folder = fs::path(path).parent_path().string();
    StopServer();
    struct Planted {
        const char* name;
        std::function<void()> plant;
        std::string untouched;  // where no socket may appear (the socket path: none there)
    };
    const std::string elsewhere = server.File("elsewhere");
    fs::create_directories(elsewhere);
    auto fresh = [&] {
        fs::remove_all(folder);
        fs::create_directory(folder);
    };
    const std::vector<Planted> cases = {
        {"the folder a link",
         [&] {
             fs::remove_all(folder);
             fs::create_directory_symlink(elsewhere, folder);
         },
         elsewhere + "/" + fs::path(path).filename().string()},
        {"the folder another user's",
         [&] {
             fresh();
             ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
         },
         path},
        {"the socket a link",
         [&] {
             fresh();
             fs::create_symlink(server.File("target"), path);
         },
         server.File("target")},
        {"the socket a file",
         [&] {
             fresh();
             std::ofstream(path) << "keep";
         },
         path},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant();
        ASSERT_TRUE(server.Start()) << server.NewLog();
        EXPECT_NE(server.NewLog().find("Cannot open the local control socket"), std::string::npos) << server.NewLog();
        if (c.untouched == path) {
            EXPECT_FALSE(fs::is_socket(fs::symlink_status(path)));
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(c.untouched)));
        }
        ExpectTcpFallback();
        StopServer();
    }
}

// A listening socket of the test at path, its credentials those of the
// user who listens on it (root, or nobody with asNobody); -1 when it cannot be made.
int FakeServerSocket(const std::string& path, bool asNobody) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), std::min(path.size() + 1, sizeof addr.sun_path - 1));
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    bool listening = asNobody ? RunUnprivileged([&] { return std::string(listen(fd, 4) == 0 ? "" : "no"); }).empty()
                              : listen(fd, 4) == 0;
    return listening ? fd : -1;
}

// The client sends its login neither through a link in place of the
// socket's folder nor to a socket whose server is another user's: it uses
// the TCP port instead.
TEST_F(LocalAdminTest, TheClientTrustsNoLinkAndNoServerOfAnotherUser) {
    const std::string path = server.ControlSocketPath();
    const std::string folder = fs::path(path).parent_path().string();
    StopServer();
    struct Fake {
        const char* name;
        std::string socketPath;
        bool asNobody;
    };
    const std::string elsewhere = server.File("elsewhere");
    for (const Fake& fake : {Fake{"the folder a link", elsewhere + "/" + fs::path(path).filename().string(), false},
                             Fake{"a server of nobody", path, true}}) {
        SCOPED_TRACE(fake.name);
        fs::remove_all(folder);
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        if (fake.asNobody) {
            fs::create_directory(folder);
        } else {
            fs::create_directory_symlink(elsewhere, folder);
        }
        int fd = FakeServerSocket(fake.socketPath, fake.asNobody);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(server.Start()) << server.NewLog();
        ExpectTcpFallback();
        if (!HasFatalFailure()) StopServer();
        close(fd);
        if (HasFatalFailure()) return;
    }
}

// Without a socket file korvell uses the TCP port.
TEST_F(LocalAdminTest, WithoutTheSocketFileTheClientUsesTheTcpPort) {
    const std::string path = server.ControlSocketPath();
    {
        auto admin = ConnectLocal();
        ASSERT_TRUE(admin->IsValid());
        EXPECT_TRUE(admin->IsLocalConnection()) << server.NewLog();
    }
    ASSERT_TRUE(fs::remove(path));
    ExpectTcpFallback();
    StopServer();
}

// A login frame through the local socket as it is, without the fallback:
// "answered", "closed" (the server ended the connection unanswered) or
// why it could not connect.
std::string LoginThroughSocket(const std::string& path) {
    uint32_t err = 0;
    ZOR_VirtualTcpSock* sock = ZOR_LocalSocket::Connect(path, 2000, &err);
    if (!sock) return "cannot connect (" + std::to_string(err) + ")";
    ZOR_Client connection(new ZOR_MsgTrans(sock), 0);
    ZOR_Message request("Login");
    request.GetBody()->AddField("HostName", "other");
    request.GetBody()->AddField("UserName", KorvelldProcess::kLogin);
    request.GetBody()->AddField("Password", KorvelldProcess::kLogin);
    ZOR_Message reply;
    if (!connection.Request(&request, &reply, 5000, &err)) return err == ZOR_ERR_TIMEOUT ? "no answer" : "closed";
    return "answered";
}

TEST_F(LocalAdminTest, APeerOfAnotherUserIsRefused) {
    const std::string path = server.ControlSocketPath();
    ASSERT_EQ(LoginThroughSocket(path), "answered") << server.NewLog();
    ASSERT_NE(geteuid(), 65534u);
    // The folders above it may be passed through by anyone; the socket's own folder keeps other users out.
    for (const fs::path& above : {fs::path(server.Root()).parent_path(), fs::path(server.Root())})
        fs::permissions(above, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    EXPECT_EQ(RunUnprivileged([&] { return LoginThroughSocket(path); }), "cannot connect (109)");
    // Opened to everyone by hand, the server still turns the peer away by its credentials.
    fs::permissions(fs::path(path).parent_path(), fs::perms::all);
    fs::permissions(path, fs::perms::all);
    EXPECT_EQ(RunUnprivileged([&] { return LoginThroughSocket(path); }), "closed");
    EXPECT_EQ(LoginThroughSocket(path), "answered");
    StopServer();
    EXPECT_TRUE(std::regex_search(server.NewLog(),
                                  std::regex("Command server: 1 connections closed in [0-9]+ s, peer of another user "
                                             "on the local socket \\(from local:65534 1\\)")))
        << server.NewLog();
}

// While 127.0.0.1 floods the command port with wrong logins (its answers
// braked to seconds), wrong passwords on the local socket are refused with
// the first failures' short delays, growing with the local failures alone;
// the right one gets in at once.
TEST_F(LocalAdminTest, AWrongPasswordOnTheLocalSocketIsRefusedAndBrakedApart) {
    LoginChurn churn("127.0.0.1", server.ControlPort(), 64, 60);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    auto admin = ConnectLocal();
    ASSERT_TRUE(admin->IsValid());
    ASSERT_TRUE(admin->IsLocalConnection());
    std::vector<int64_t> refusedMs;
    for (int i = 0; i < 3; ++i) {
        uint32_t status = 7;
        auto start = Clock::now();
        ASSERT_TRUE(admin->Login("testhost", KorvelldProcess::kLogin, "wrong", &status));
        refusedMs.push_back(MsSince(start));
        EXPECT_EQ(status, 0u);
    }
    // 250, 500 and 1000 ms: the local lane's own failures, not the flooding address's.
    EXPECT_GE(refusedMs[0], 200);
    EXPECT_LT(refusedMs[0], 1500);
    EXPECT_GE(refusedMs[1], 450);
    EXPECT_GE(refusedMs[2], 950);
    EXPECT_LT(refusedMs[2], 3000);
    uint32_t status = 0;
    auto start = Clock::now();
    ASSERT_TRUE(admin->Login("testhost", KorvelldProcess::kLogin, KorvelldProcess::kLogin, &status));
    EXPECT_EQ(status, 1u);
    EXPECT_LT(MsSince(start), 1000);
    std::string output;
    KorvellCliResult wrong = client.Run({"-monitors", "-password", "wrong"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.Contains("Korvell Server authentication failed.")) << wrong.output;
    uint32_t stopped = 0;
    EXPECT_TRUE(admin->GetStatus(&stopped));
    ASSERT_TRUE(admin->StopServer());
    EXPECT_EQ(server.WaitExit(), 0) << server.NewLog();
}

}  // namespace
