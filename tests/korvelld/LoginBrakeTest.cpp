// Each port under a dictionary guessed from 40 loopback addresses for 20 s,
// one of them the admin's own (127.0.0.1): the server compares at most ten
// logins a second (its own count, summed in its log), and the admin's right
// login from the guessers' address gets in within a few seconds meanwhile.
// Both ports held by a crowd and under wrong logins from addresses never
// seen before: the admin, who logged in before the server's restart, gets in at once.
#include <gtest/gtest.h>
#include <chrono>
#include <string>
#include <vector>
#include "browser/WebConsole.h"
#include "peers/FreshLoginFlood.h"
#include "peers/LoginDictionary.h"
#include "peers/SocketCrowd.h"
#include "programs/BrakeChecks.h"
#include "programs/KorvelldProcess.h"
#include "waits/WaitUntil.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct PortCase {
    const char* name;
    LoginDictionary::Port port;
    int perAddress;  // guessing connections of each address at once
};

class LoginBrakeTest : public ::testing::TestWithParam<PortCase> {
protected:
    // The admin's right login from 127.0.0.1 (ms), or -1 when refused.
    int64_t AdminLogin() {
        auto start = Clock::now();
        if (GetParam().port == LoginDictionary::kCommand) {
            auto client = server.Connect();
            uint32_t status = 0;
            if (!client || !client->GetStatus(&status)) return -1;
        } else if (WebConsole(server.WebPort()).Login().size() != 32) {
            return -1;
        }
        return MsSince(start);
    }

    KorvelldProcess server;
};

TEST_P(LoginBrakeTest, ADictionaryFromFortyAddressesIsComparedTenASecondAndTheAdminGetsIn) {
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    std::vector<std::string> sources;
    for (int i = 1; i <= 40; ++i) sources.push_back("127.0.0." + std::to_string(i));
    const bool command = GetParam().port == LoginDictionary::kCommand;
    const auto start = Clock::now();
    {
        LoginDictionary dictionary(GetParam().port, command ? server.ControlPort() : server.WebPort(), sources,
                                   GetParam().perAddress, LoginDictionary::Words(2000), 30);
        // After the first crowd of new connections has had its turns.
        for (int64_t at : {5000, 11000, 17000}) {
            WaitUntil([&] { return MsSince(start) >= at; }, 20000, 20);
            int64_t ms = AdminLogin();
            EXPECT_GE(ms, 0) << "at " << at << " ms\n" << server.NewLog();
            EXPECT_LT(ms, 5000) << "at " << at << " ms";
        }
        WaitUntil([&] { return MsSince(start) >= 20000; }, 20000, 20);
        dictionary.Stop();
        EXPECT_GT(dictionary.Sent(), 150u);
        EXPECT_EQ(dictionary.Found(), "");
    }
    // A login after the interval has passed writes the line of the last checks.
    WaitUntil([&] { return MsSince(start) >= 21500; }, 20000, 20);
    EXPECT_GE(AdminLogin(), 0);
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->StopServer());
    EXPECT_EQ(server.WaitExit(), 0);

    BrakeChecks checks = BrakeChecks::FromLog(server.NewLog());
    // The guessers were compared all along, at most ten a second (a burst of two after a pause).
    EXPECT_GE(checks.count, 100u) << server.NewLog();
    EXPECT_TRUE(checks.WithinRate()) << checks.count << " in " << checks.ms << " ms";
    EXPECT_LE(checks.ms, uint64_t(MsSince(start)));
}

TEST(RememberedAdminTest, FreshAddressesFloodingBothPortsLetTheAdminInAtOnce) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    {
        auto client = server.Connect();
        ASSERT_TRUE(client) << server.NewLog();
        ASSERT_TRUE(client->StopServer());
    }
    ASSERT_EQ(server.WaitExit(), 0) << server.NewLog();
    ASSERT_TRUE(server.Start()) << server.NewLog();
    int commandIn = 0, webIn = 0;
    {
        // A crowd of silent connections from as many new addresses holds each port,
        std::vector<std::string> crowdSources;
        for (int i = 0; i < 400; ++i)
            crowdSources.push_back("127.46." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1));
        SocketCrowd commandCrowd(server.ControlPort(), crowdSources);
        SocketCrowd webCrowd(server.WebPort(), crowdSources);
        // and about ten wrong logins a second come to each, each from a new address.
        FreshLoginFlood command(LoginDictionary::kCommand, server.ControlPort(), 30, 100, 400);
        FreshLoginFlood web(LoginDictionary::kWeb, server.WebPort(), 38, 100, 400);
        // Until the brake's queue is full of them.
        WaitUntil([&] { return command.Sent() + web.Sent() >= 120; }, 20000, 20);
        for (int i = 0; i < 10; ++i) {
            auto start = Clock::now();
            auto client = server.Connect();
            uint32_t status = 0;
            commandIn += client && client->GetStatus(&status) && MsSince(start) < 2000;
            start = Clock::now();
            webIn += WebConsole(server.WebPort()).Login().size() == 32 && MsSince(start) < 2000;
        }
        EXPECT_GE(command.Sent() + web.Sent(), 150u);
    }
    EXPECT_GE(commandIn, 8) << server.NewLog();
    EXPECT_GE(webIn, 8) << server.NewLog();
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->StopServer());
    EXPECT_EQ(server.WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ports, LoginBrakeTest,
                         ::testing::Values(PortCase{"CommandPort", LoginDictionary::kCommand, 4},
                                           PortCase{"Web", LoginDictionary::kWeb, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
