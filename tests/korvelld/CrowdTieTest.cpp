// A full crowd of connections not logged in, one from each of many
// addresses, on the command port and the web port of a real korvelld: when
// newer ones arrive, the oldest among the tied addresses give way, never the
// newcomer from 127.0.0.1 for how its address sorts; it then logs in.
#include <gtest/gtest.h>
#include <poll.h>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "peers/LoopbackPort.h"
#include "peers/SocketCrowd.h"
#include "programs/KorvelldProcess.h"
#include "waits/OpenSockets.h"
#include "waits/WaitUntil.h"

namespace {

constexpr int kRoom = 32;      // connections not logged in the server keeps
constexpr int kLater = 8;      // the crowd's newer connections
constexpr int kGraceMs = 800;  // longer than the time a new connection is given before it may give way

std::vector<std::string> Sources(const std::string& prefix, int count) {
    std::vector<std::string> sources;
    for (int i = 1; i <= count; ++i) sources.push_back(prefix + std::to_string(i));
    return sources;
}

// The newcomer from 127.0.0.1: it connects, then logs in when asked.
class Newcomer {
public:
    virtual ~Newcomer() = default;
    // True when the login got its answer.
    virtual bool LogIn() = 0;
};

class CommandNewcomer : public Newcomer {
public:
    explicit CommandNewcomer(KorvelldProcess* server) : m_client(server->Connect(false)) {}
    bool LogIn() override {
        uint32_t status = 0;
        return m_client && m_client->Login("testhost", KorvelldProcess::kLogin, KorvelldProcess::kLogin, &status) &&
               status == 1;
    }

private:
    std::unique_ptr<ZOR_KorvellInterface> m_client;
};

// A web request begun at once and ended at the login.
class WebNewcomer : public Newcomer {
public:
    explicit WebNewcomer(uint16_t port) : m_fd(LoopbackClientSocket()) {
        sockaddr_in addr = LoopbackAddress(port);
        if (m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) Send(kHead);
    }
    ~WebNewcomer() override {
        if (m_fd >= 0) close(m_fd);
    }
    bool LogIn() override {
        if (!Send("\r\n")) return false;
        std::string answer;
        char buf[4096];
        pollfd p{m_fd, POLLIN, 0};
        while (answer.find("\r\n") == std::string::npos && poll(&p, 1, 10000) == 1) {
            ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            answer.append(buf, size_t(n));
        }
        return answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0;
    }

private:
    static constexpr const char* kHead = "GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    bool Send(const std::string& text) {
        return m_fd >= 0 && send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
    }
    int m_fd;
};

struct TieCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    std::function<uint16_t(const KorvelldProcess&)> port;
    std::string first;  // what each connection of the crowd sends
    std::function<std::unique_ptr<Newcomer>(KorvelldProcess*)> newcomer;
};

void PrintTo(const TieCase& c, std::ostream* os) { *os << c.name; }

class CrowdTieTest : public ::testing::TestWithParam<TieCase> {
protected:
    KorvelldProcess server;
};

TEST_P(CrowdTieTest, TheOldestOfTiedAddressesGivesWayAndTheNewcomerFromLoopbackLogsIn) {
    const TieCase& c = GetParam();
    KorvelldOptions options;
    options.env = c.env;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start(options)) << server.NewLog();
    const uint16_t port = c.port(server);

    const std::set<std::string> before = SocketsOf(server.Pid());
    SocketCrowd crowd(port, Sources("127.0.13.", kRoom), c.first);
    ASSERT_EQ(crowd.Opened(), size_t(kRoom));
    ASSERT_TRUE(WaitUntil([&] { return NewSockets(server.Pid(), before) >= size_t(kRoom); }, 10000, 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(kGraceMs));

    // The room is full: the crowd's oldest connection gives way to the newcomer.
    std::unique_ptr<Newcomer> newcomer = c.newcomer(&server);
    ASSERT_TRUE(WaitUntil([&] { return crowd.ClosedByServer() >= 1; }, 10000, 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(kGraceMs));

    // Newer connections of the crowd, each from an address of its own: the
    // oldest of the first ones give way, one for each.
    SocketCrowd later(port, Sources("127.0.14.", kLater), c.first);
    ASSERT_EQ(later.Opened(), size_t(kLater));
    WaitUntil([&] { return crowd.ClosedByServer() >= size_t(1 + kLater); }, 5000, 20);
    EXPECT_EQ(crowd.ClosedByServer(), size_t(1 + kLater));
    EXPECT_EQ(later.ClosedByServer(), 0u);
    EXPECT_TRUE(newcomer->LogIn()) << server.NewLog();
}

INSTANTIATE_TEST_SUITE_P(Ports, CrowdTieTest,
                         ::testing::Values(TieCase{"CommandPort",
                                                   {{"KORVELL_PENDING_LOGINS", std::to_string(kRoom)},
                                                    {"KORVELL_LOGIN_TIMEOUT", "60"}},
                                                   [](const KorvelldProcess& s) { return s.ControlPort(); },
                                                   "",
                                                   [](KorvelldProcess* s) -> std::unique_ptr<Newcomer> {
                                                       return std::make_unique<CommandNewcomer>(s);
                                                   }},
                                           TieCase{"WebPort",
                                                   {{"KORVELL_HTTP_MAX_CONNECTIONS", std::to_string(kRoom)}},
                                                   [](const KorvelldProcess& s) { return s.WebPort(); },
                                                   "GET / HTTP/1.1\r\n",
                                                   [](KorvelldProcess* s) -> std::unique_ptr<Newcomer> {
                                                       return std::make_unique<WebNewcomer>(s->WebPort());
                                                   }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
