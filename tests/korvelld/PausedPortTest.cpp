// A port another user takes while the service is paused: the continue says
// which port it could not open and the server stays up, root gets in through
// the local socket meanwhile, and the port listens again once it is free. A
// console server notes the service's pause and continue signals and runs on.
#include <gtest/gtest.h>
#include <signal.h>
#include <filesystem>
#include <set>
#include <string>
#include "browser/WebConsole.h"
#include "peers/HeldPort.h"
#include "peers/HttpTestClient.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"
#include "waits/OpenSockets.h"

namespace {

// Both the log checks and the page checks go through this plain substring search, so the wanted
// words may stand anywhere in the text.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Bytes of whatever kind count as an answer, whatever the HTTP status, since the test only asks
// whether the port serves again.
bool WebAnswers(uint16_t port) { return !HttpTestClient::Get(port, "/").raw.empty(); }

// Each pass is a whole server life: start, pause, the port taken, continue, the failed opening in
// the log, eight runs through the local socket, the port freed, a clean stop. The steps wait for
// one another, because a signal takes effect some time after Signal returns.
TEST(PausedPortTest, APortTakenDuringThePauseLeavesTheServerUpUntilItIsFreeAgain) {
    struct Case {
        const char* name;
        bool control;
    };
    for (const Case& c : {Case{"the control port", true}, Case{"the web access port", false}}) {
        SCOPED_TRACE(c.name);
        KorvelldProcess server;
        ASSERT_TRUE(server.Prepared());
        KorvellClientSandbox admin(&server);
        ASSERT_TRUE(admin.Prepare());
        KorvelldProcess::Options options;
        // Pause and continue work only for a server that runs as a service; one started with the
        // default options just logs the two signals, as the next test shows.
        options.console = false;
        ASSERT_TRUE(server.Start(options)) << server.NewLog();
        const uint16_t port = c.control ? server.ControlPort() : server.WebPort();
        ASSERT_TRUE(server.Signal(SIGUSR1));
        // The server has to let go of its ports before HeldPort can take one, so the pause is
        // waited for and not assumed.
        ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return !server.PortAccepts(); }, 10000)) << server.NewLog();
        HeldPort held(port);
        // Had another port been taken, the continue would find this one free and the message
        // waited for below would not come.
        ASSERT_EQ(held.Port(), port);
        ASSERT_TRUE(server.Signal(SIGUSR2));
        // The two servers word their failure differently; the port number ties the line to the
        // port held here.
        const std::string said = c.control ? "Korvell server cannot open its control port " + std::to_string(port)
                                           : "Korvell web server cannot open its port " + std::to_string(port);
        // Once this line is in the log the opening has failed, so the client runs below do take
        // place while the port is out of reach.
        ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return Contains(server.NewLog(), said); }, 10000))
            << server.NewLog();

        // Root's lane answers while the port is another user's, and its ended
        // connections are given back meanwhile.
        const std::set<std::string> before = SocketsOf(server.Pid());
        // With eight runs in a row a connection left open by each of them would add up in the
        // count below.
        for (int run = 0; run < 8; ++run) {
            KorvellCliResult result = admin.Run({"-monitors"});
            EXPECT_EQ(result.exitCode, 0) << result.output << server.NewLog();
            EXPECT_TRUE(result.Contains("Connected To: Korvell Server")) << result.output;
        }
        // The server may close its end a little after the client has exited, so the count is
        // polled until it is back to zero.
        EXPECT_TRUE(KorvelldProcess::WaitFor([&] { return NewSockets(server.Pid(), before) == 0; }, 10000))
            << NewSockets(server.Pid(), before) << " connections of the local lane are still held";

        // The server gets no further signal from here on: it has to try the port again by itself.
        held.Release();
        // The control port is shown to work by an accepted connection and then a client's connect,
        // the web access port by an HTTP reply.
        if (c.control) {
            EXPECT_TRUE(KorvelldProcess::WaitFor([&] { return server.PortAccepts(); }, 20000)) << server.NewLog();
            EXPECT_TRUE(server.Connect()) << server.NewLog();
        } else {
            EXPECT_TRUE(KorvelldProcess::WaitFor([&] { return WebAnswers(port); }, 20000)) << server.NewLog();
        }
        // The local socket must go on working once the port is back.
        EXPECT_EQ(admin.Run({"-monitors"}).exitCode, 0) << server.NewLog();
        ASSERT_TRUE(server.Signal(SIGTERM));
        EXPECT_EQ(server.WaitExit(), 0) << server.NewLog();
        EXPECT_FALSE(std::filesystem::exists(server.ControlSocketPath()));
    }
}

// The server is started with the default options, which make it a console server. Connecting after
// each signal shows that neither of them closed the control port or ended the process.
TEST(PausedPortTest, AConsoleServerNotesPauseAndContinueAndStopsCleanlyAfter) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    struct Case {
        int signal;
        const char* line;
    };
    // The default action of both signals ends a process, so the server has to handle them even
    // where it does nothing but log a line.
    for (const Case& c :
         {Case{SIGUSR1, "Korvell Server runs in a console: SIGUSR1 (pause) is for the service and is ignored."},
          Case{SIGUSR2, "Korvell Server runs in a console: SIGUSR2 (continue) is for the service and is ignored."}}) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(server.Signal(c.signal));
        ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return Contains(server.NewLog(), c.line); }, 10000))
            << server.NewLog();
        EXPECT_TRUE(server.Connect()) << server.NewLog();
    }
    ASSERT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.WaitExit(), 0) << server.NewLog();
    // A clean stop also takes the socket file of the local lane away.
    EXPECT_FALSE(std::filesystem::exists(server.ControlSocketPath()));
}

}  // namespace

namespace {

// The value the ports form shows in the text field name.
std::string Shown(const std::string& page, const std::string& name) {
    // The marker has to match the page's attribute order and quotes exactly. With
    // name='control_port' maxlength=6 value='7000' in the page, Shown(page, "control_port") gives
    // 7000. A field that is not found gives an empty string, just as an empty value does.
    const std::string marker = "name='" + name + "' maxlength=6 value='";
    size_t at = page.find(marker);
    if (at == std::string::npos) return "";
    at += marker.size();
    // The value ends at the next quote; without one, substr takes the rest of the page.
    return page.substr(at, page.find('\'', at) - at);
}

}  // namespace

// While the server waits for its control port, the ports form saved as shown
// is taken, as SetUserConfig takes an unchanged configuration.
TEST(PausedPortTest, ThePortsFormSavedAsShownIsTakenWhileTheServerWaitsForItsPort) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    KorvelldProcess::Options options;
    options.console = false;
    ASSERT_TRUE(server.Start(options)) << server.NewLog();
    const uint16_t port = server.ControlPort();
    ASSERT_TRUE(server.Signal(SIGUSR1));
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return !server.PortAccepts(); }, 10000)) << server.NewLog();
    HeldPort held(port);
    ASSERT_EQ(held.Port(), port);
    ASSERT_TRUE(server.Signal(SIGUSR2));
    ASSERT_TRUE(KorvelldProcess::WaitFor(
        [&] {
            return Contains(server.NewLog(), "Korvell server cannot open its control port " + std::to_string(port));
        },
        10000))
        << server.NewLog();

    WebConsole web{server.WebPort()};
    // The session from Login is what GetWithSid and PostWithSid work with, so it comes first; 32
    // characters are taken as success.
    ASSERT_EQ(web.Login().size(), 32u);
    const std::string form = web.GetWithSid("/setup_ports").Body();
    const std::string control = Shown(form, "control_port"), webPort = Shown(form, "web_access_port");
    ASSERT_FALSE(control.empty()) << form;
    // A browser sends nothing for an unchecked box, so with none checked the two text fields
    // posted below are the form as shown.
    ASSERT_FALSE(Contains(form, "checked")) << form;
    const std::string page =
        web.PostWithSid("/setup_ports", "control_port=" + control + "&web_access_port=" + webPort).Body();
    // The control port is busy in another's hands, yet it is the one already configured. The
    // restart link marks the settings as taken, and the words used for a held port must be absent.
    EXPECT_TRUE(Contains(page, "restart_server?sid=")) << page;
    EXPECT_FALSE(Contains(page, "cannot be opened")) << page;
    ASSERT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.WaitExit(), 0) << server.NewLog();
}
