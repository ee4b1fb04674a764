// A file name never forges a log line: a real korvelld, in the console and as
// a service writing the journal's lines, logs the end of a learn that could
// not read a file whose name holds a line break, a journal priority and a
// terminal escape sequence in one line, the name escaped; its message console
// shows the same, and so does the client's line of the learn.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <sstream>
#include <string>
#include "browser/WebConsole.h"
#include "http/ZOR_HttpEscape.h"
#include "os/ZOR_Path.h"
#include "programs/FileMonitorClient.h"

namespace fs = std::filesystem;

namespace {

struct LogForm {
    bool console;
    const char* name;
};

class LogLineNamesTest : public FileMonitorClientTest, public testing::WithParamInterface<LogForm> {};

TEST_P(LogLineNamesTest, AFileNameNeverForgesALogLine) {
    if (geteuid() != 0) GTEST_SKIP() << "runs as root only: it starts the server as nobody";
    const std::string tree = Host("srv/names");
    // A library, as the monitor's file types take.
    const std::string name = "locked\n<3>forged\x1B[2J.so";
    WriteFile(tree + "/open.so", "open");
    WriteFile(tree + "/" + name, "secret");
    ASSERT_EQ(chmod((tree + "/" + name).c_str(), 0), 0);
    // The server's folders belong to the user it runs as; the locked file does not.
    const std::string top = ZOR_GetDirName(ZOR_GetDirName(m_server.Program()));
    ASSERT_EQ(lchown(top.c_str(), 65534, 65534), 0);
    for (const auto& entry : fs::recursive_directory_iterator(top))
        if (entry.path() != tree + "/" + name) {
            ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
        }
    KorvelldProcess::Options options;
    options.console = GetParam().console;
    options.prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    ASSERT_TRUE(m_server.Start(options)) << m_server.Log();

    Run({"-add_monitor", "Names", "-type", "FIM", "-dir", tree}, {"0 - FIM monitor added."});
    KorvellCliResult learn = Run({"-learn", "Names"}, {}, "Yes\n");
    const std::string warning = ", the first: Access Denied - ";
    const std::string escaped = tree + "/locked\\n<3>forged\\x1B[2J.so";
    // The client's line of the learn names it escaped too, on one line.
    int shown = 0;
    for (const std::string& line : learn.Lines()) {
        if (line.find("forged") == std::string::npos) continue;
        ++shown;
        EXPECT_NE(line.find("the first: Access Denied - " + escaped + " )"), std::string::npos) << line;
    }
    EXPECT_EQ(shown, 1) << learn.output;
    EXPECT_EQ(learn.output.find('\x1B'), std::string::npos) << learn.output;
    std::string log;
    ASSERT_TRUE(KorvelldProcess::WaitFor(
        [&] {
            log = m_server.NewLog();
            return log.find(warning) != std::string::npos;
        },
        10000))
        << log;
    int named = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("forged") == std::string::npos) continue;
        ++named;
        EXPECT_NE(line.find(warning + escaped), std::string::npos) << line;
    }
    EXPECT_EQ(named, 1) << log;
    EXPECT_EQ(log.find('\x1B'), std::string::npos) << log;

    WebConsole web(m_server.WebPort());
    ASSERT_FALSE(web.Login().empty());
    const std::string page = web.GetWithSid("/message_console").Body();
    EXPECT_NE(page.find(ZOR_HttpEscape::Html(escaped)), std::string::npos) << page;
    EXPECT_EQ(page.find('\x1B'), std::string::npos) << page;
}

INSTANTIATE_TEST_SUITE_P(ConsoleAndJournal, LogLineNamesTest,
                         testing::Values(LogForm{true, "Console"}, LogForm{false, "Journal"}),
                         [](const testing::TestParamInfo<LogForm>& info) { return std::string(info.param.name); });

}  // namespace
