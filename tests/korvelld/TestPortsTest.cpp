// The ports the tests give their servers: below the ephemeral range, one
// process's never another's, and a server start that could not open one of
// them is tried again on new ports. A real korvelld on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <set>
#include <string>
#include "peers/LoopbackPort.h"
#include "programs/KorvelldProcess.h"

namespace {

uint32_t EphemeralLow() {
    uint32_t low = 0, high = 0;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    return low;
}

// A socket listening on 127.0.0.1:port, closed with the object.
struct Listener {
    explicit Listener(uint16_t port) : fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in addr = LoopbackAddress(port);
        ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 4) == 0;
    }
    ~Listener() {
        if (fd >= 0) close(fd);
    }
    int fd;
    bool ok = false;
};

TEST(TestPortsTest, PortsLieBelowTheEphemeralRangeAndNoOtherProcessGetsThem) {
    const uint32_t low = EphemeralLow();
    std::set<uint16_t> mine;
    for (int i = 0; i < 20; ++i) {
        uint16_t port = FreeLoopbackPort();
        ASSERT_NE(port, 0);
        if (low > 11024) {
            EXPECT_LT(port, low);
        }
        EXPECT_TRUE(mine.insert(port).second) << port << " given twice";
    }
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(out[0]);
        for (int i = 0; i < 200; ++i) {
            uint16_t port = FreeLoopbackPort();
            if (write(out[1], &port, sizeof port) != sizeof port) _exit(1);
        }
        _exit(0);
    }
    close(out[1]);
    uint16_t port = 0;
    int count = 0;
    while (read(out[0], &port, sizeof port) == sizeof port) {
        ++count;
        EXPECT_EQ(mine.count(port), 0u) << port << " is held by the other process";
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(count, 200);
}

TEST(TestPortsTest, AStartWhoseWebPortIsTakenFailsAndTriesNewPorts) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    const uint16_t taken = server.WebPort();
    Listener other(taken);
    ASSERT_TRUE(other.ok);
    ASSERT_TRUE(server.Start()) << server.NewLog();
    EXPECT_NE(server.WebPort(), taken);
    EXPECT_TRUE(LoopbackPortOpen(server.WebPort()));
    EXPECT_NE(server.Log().find("Cannot start Korvell web server on port - " + std::to_string(taken)),
              std::string::npos)
        << server.Log();
    EXPECT_TRUE(server.Connect());
}

TEST(TestPortsTest, AStartOnGivenPortsWhoseWebPortIsTakenFails) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    Listener other(server.WebPort());
    ASSERT_TRUE(other.ok);
    KorvelldProcess::Options options;
    options.addPorts = false;
    options.args = {"-control_port", std::to_string(server.ControlPort()), "-web_access_port",
                    std::to_string(server.WebPort())};
    EXPECT_FALSE(server.Start(options));
    EXPECT_FALSE(server.PortAccepts()) << "the server without its web port was left running";
}

}  // namespace
