// A user configuration file whose server password is empty: no login gets in
// on any way in (the command port, the local socket, the web console), and
// the server says so at its start and how to get a password again. A real
// korvelld on 127.0.0.1.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include "browser/WebConsole.h"
#include "programs/ConnectedServerTest.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

namespace {

class EmptyStoredPasswordTest : public ConnectedServerTest {
protected:
    void SetUp() override {
        ConnectedServerTest::SetUp();
        if (HasFatalFailure()) return;
        Stop();
        EditConfigFile([](ZOR_ConfigObj* file) {
            file->DeleteField("ServerPassword");
            file->AddField("ServerPassword", "");
        });
        ASSERT_TRUE(server.Start()) << server.NewLog();
    }
};

struct LoginRoute {
    const char* title;
    // true when the login with an empty password got in.
    std::function<bool(KorvelldProcess*)> loggedIn;
};

TEST_F(EmptyStoredPasswordTest, NoLoginGetsInOnAnyPortAndTheServerWarns) {
    const LoginRoute routes[] = {
        {"command port",
         [](KorvelldProcess* s) {
             uint32_t err = 0, status = 0;
             ZOR_KorvellInterface tcp("127.0.0.1", s->ControlPort(), 1000, &err);
             EXPECT_TRUE(tcp.IsValid());
             EXPECT_TRUE(tcp.Login("testhost", KorvelldProcess::kLogin, "", &status));
             return status == 1;
         }},
        {"local socket",
         [](KorvelldProcess* s) {
             KorvellClientSandbox cli(s);
             EXPECT_TRUE(cli.Prepare());
             KorvellCliResult result = cli.Run({"-monitors", "-password", ""});
             EXPECT_TRUE(result.Contains("Korvell Server authentication failed.")) << result.output;
             return result.exitCode == 0;
         }},
        {"web console",
         [](KorvelldProcess* s) { return !WebConsole(s->WebPort()).Login(KorvelldProcess::kLogin, "").empty(); }},
    };
    for (const LoginRoute& route : routes) {
        SCOPED_TRACE(route.title);
        EXPECT_FALSE(route.loggedIn(&server)) << server.NewLog();
    }
    EXPECT_TRUE(KorvelldProcess::WaitFor(
        [&] {
            return server.Log().find("The server login has no password, so no login is taken on any port") !=
                   std::string::npos;
        },
        10000))
        << server.Log();
    EXPECT_NE(server.Log().find(server.UserConfigFile()), std::string::npos) << "the warning names no file";
}

}  // namespace
