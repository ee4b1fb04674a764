// Without a console the server's messages reach standard error, one line each
// with its sd-daemon priority prefix, for the journal.
#include <gtest/gtest.h>
#include <signal.h>
#include <cstring>
#include <fstream>
#include <string>
#include "peers/SyslogTestSocket.h"
#include "programs/KorvelldProcess.h"
#include "server/ZOR_JournalLine.h"

namespace {

tagZOR_ERROR_DESCR Record(uint32_t level, const char* text) {
    tagZOR_ERROR_DESCR record{};
    record.level = level;
    strncpy(record.text, text, sizeof record.text - 1);
    return record;
}

bool HasLine(const std::string& log, const std::string& line) {
    return ("\n" + log).find("\n" + line + "\n") != std::string::npos;
}

}  // namespace

TEST(JournalLine, PrefixByLevelAndOneLinePerMessage) {
    struct Case {
        uint32_t level;
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {ZOR_LEVEL_ERROR, "Cannot start", "<3>Cannot start\n"},
        {ZOR_LEVEL_WARNING, "first\nsecond", "<4>first\\nsecond\n"},
        {ZOR_LEVEL_INFO, "Changes: 0\r\n", "<6>Changes: 0\\r\\n\n"},
        {ZOR_LEVEL_ERROR, "a\x1B[2J\xE2\x80\xAEz", "<3>a\\x1B[2J\\xE2\\x80\\xAEz\n"},
        {ZOR_LEVEL_INFO, "escaped before: a\\nb", "<6>escaped before: a\\nb\n"},
        {ZOR_LEVEL_DEBUG, "", "<7>\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(ZOR_JournalLine(Record(c.level, c.text)), c.line) << c.text;

    // A text that fills its whole field is taken up to the field's end.
    tagZOR_ERROR_DESCR full = Record(ZOR_LEVEL_INFO, "");
    memset(full.text, 'x', sizeof full.text);
    EXPECT_EQ(ZOR_JournalLine(full), "<6>" + std::string(sizeof full.text, 'x') + "\n");

    // One cut inside its last character at the field's end loses that
    // character alone: a name escaped before stays as written.
    tagZOR_ERROR_DESCR cut = Record(ZOR_LEVEL_INFO, "");
    const std::string head = "name a\\nb ";
    const std::string text = head + std::string(sizeof cut.text - 3 - head.size(), 'x') + "\xE2\x82";
    memcpy(cut.text, text.c_str(), text.size() + 1);
    EXPECT_EQ(ZOR_JournalLine(cut), "<6>" + text.substr(0, text.size() - 2) + "\n");
}

TEST(ServiceLog, ServiceMessagesReachStandardErrorWithTheirPriority) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    // A broken user configuration: its reset is a warning of two lines, one journal line.
    ASSERT_TRUE(std::filesystem::create_directories(server.UserConfigDir()));
    std::ofstream(server.UserConfigDir() + "/korvellsrv.qzv") << "not a configuration";
    KorvelldProcess::Options options;
    options.console = false;
    ASSERT_TRUE(server.Start(options)) << server.Log();
    {
        uint32_t err = 0;
        ZOR_KorvellInterface client("127.0.0.1", server.ControlPort(), 1000, &err);
        ASSERT_TRUE(client.IsValid());
        uint32_t status = 1;
        ASSERT_TRUE(client.Login("testhost", "quill", "wrong", &status));
        EXPECT_EQ(status, 0u);
    }
    ASSERT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.WaitExit(), 0);
    std::string log = server.Log();
    EXPECT_TRUE(HasLine(log, std::string("<6>") + KorvelldProcess::kReadyLine)) << log;
    EXPECT_TRUE(HasLine(log,
                        "<4>User configuration file is corrupted. "
                        "Resetting the current user profile to the default configuration."))
        << log;
    EXPECT_TRUE(HasLine(log, "<3>Korvell Server authentication failed.")) << log;
    // Nothing else is printed: every line carries a prefix.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind('<', 0), 0u) << line;
}

namespace {

// Holds a port of every interface, as another program would.
class PortHolder {
public:
    explicit PortHolder(uint16_t port) {
        m_fd = LoopbackClientSocket();
        sockaddr_in addr = LoopbackAddress(port);
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        m_ok = m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(m_fd, 4) == 0;
    }
    ~PortHolder() {
        if (m_fd >= 0) close(m_fd);
    }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    bool Ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
};

}  // namespace

// The unit's own command line: a start that fails says why on standard error,
// and the system log's entry is tagged "korvelld" with the source in front.
TEST(ServiceLog, AFailedStartSaysWhyOnStandardError) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.WriteProductConfig(ZOR_PRODUCT_KORVELL_SERVER, "korvelld", true));
    SyslogTestSocket syslog;
    ASSERT_TRUE(syslog.Ok());
    PortHolder taken(server.ControlPort());
    ASSERT_TRUE(taken.Ok());
    KorvelldProcess::Options options;
    options.console = false;
    options.addPorts = false;
    options.waitReady = false;
    options.args = {"-conf_name", "korvelld"};
    ASSERT_TRUE(server.Start(options));
    pid_t pid = server.Pid();
    EXPECT_EQ(server.WaitExit(), 1);
    std::string log = server.Log();
    std::string reason = "Cannot start Korvell server on port - " + std::to_string(server.ControlPort());
    EXPECT_NE(log.find("<3>" + reason), std::string::npos) << log;
    EXPECT_TRUE(HasLine(log, "<3>Korvell Server stops: its servers could not start.")) << log;
    std::string entry = syslog.Receive();
    EXPECT_NE(entry.find(" korvelld[" + std::to_string(pid) + "]: Korvell Server: " + reason), std::string::npos)
        << entry;
}

// Stop, pause and continue each leave one information line; a default login a warning at each start.
TEST(ServiceLog, SignalsAndTheDefaultLoginAreLogged) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    KorvelldProcess::Options options;
    options.console = false;
    ASSERT_TRUE(server.Start(options)) << server.Log();
    const std::string warning =
        "<4>The server login is still the default one: change it in the web console's settings "
        "(Configure Server Login), both ports listen on every interface.";
    auto count = [&](const std::string& line) {
        std::string log = "\n" + server.Log();
        size_t n = 0;
        for (size_t at = log.find("\n" + line + "\n"); at != std::string::npos;
             at = log.find("\n" + line + "\n", at + 1))
            ++n;
        return n;
    };
    EXPECT_TRUE(KorvelldProcess::WaitFor([&] { return count(warning) == 1u; }, 10000)) << server.Log();
    const std::string paused = "<6>Korvell Server pauses (pause requested): the servers stop.";
    const std::string continued = "<6>Korvell Server continues (continue requested): the servers start again.";
    const std::string stopped = "<6>Korvell Server stops (stop requested).";
    ASSERT_TRUE(server.Signal(SIGUSR1));
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return !server.PortAccepts(); }, 10000)) << server.Log();
    EXPECT_EQ(count(paused), 1u) << server.Log();
    ASSERT_TRUE(server.Signal(SIGUSR2));
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return server.PortAccepts(); }, 10000)) << server.Log();
    EXPECT_EQ(count(continued), 1u) << server.Log();
    // The end of a pause is no new start: the warning stays the one of the start.
    ASSERT_TRUE(server.Signal(SIGUSR1));
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return count(paused) == 2u && !server.PortAccepts(); }, 10000));
    ASSERT_TRUE(server.Signal(SIGUSR2));
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return count(continued) == 2u && server.PortAccepts(); }, 10000));
    EXPECT_EQ(count(warning), 1u) << server.Log();
    ASSERT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.WaitExit(), 0);
    EXPECT_EQ(count(stopped), 1u) << server.Log();
    EXPECT_EQ(count("<6>Korvell Server stopped."), 1u) << server.Log();
    EXPECT_GT(server.Log().rfind("<6>Korvell Server stopped."), server.Log().rfind(stopped)) << server.Log();
    EXPECT_EQ(count(paused), 2u);
    EXPECT_EQ(count(continued), 2u);
}

// Pauses and continues that come close together: each one that finds the
// server as it asks is a note, never an error, and the default-login warning
// stays the one of the start.
TEST(ServiceLog, QuickPausesAndContinuesAreNotesWithoutErrors) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    KorvelldProcess::Options options;
    options.console = false;
    ASSERT_TRUE(server.Start(options)) << server.Log();
    const std::string running = "<6>Korvell Server runs already (continue requested).";
    const std::string paused = "<6>Korvell Server is paused already (pause requested).";
    // A continue while it runs, a pause while it is paused.
    ASSERT_TRUE(server.Signal(SIGUSR2));
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return HasLine(server.Log(), running); }, 10000)) << server.Log();
    ASSERT_TRUE(server.Signal(SIGUSR1));
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return !server.PortAccepts(); }, 10000)) << server.Log();
    ASSERT_TRUE(server.Signal(SIGUSR1));
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return HasLine(server.Log(), paused); }, 10000)) << server.Log();
    // Then pairs at once, which the signals may merge.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(server.Signal(SIGUSR1));
        ASSERT_TRUE(server.Signal(SIGUSR2));
    }
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return server.PortAccepts(); }, 10000)) << server.Log();
    const std::string log = server.Log();
    EXPECT_EQ(log.find("<3>"), std::string::npos) << log;
    EXPECT_EQ(log.find("already running"), std::string::npos) << log;
    const std::string warning = "<4>The server login is still the default one";
    EXPECT_EQ(log.find(warning), log.rfind(warning)) << log;
    ASSERT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.WaitExit(), 0);
}
