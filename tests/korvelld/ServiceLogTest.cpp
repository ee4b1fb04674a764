// Without a console the server's messages reach standard error, one line each
// with its sd-daemon priority prefix, for the journal.
#include <gtest/gtest.h>
#include <signal.h>
#include <cstring>
#include <fstream>
#include <string>
#include "KorvelldProcess.h"
#include "ZOR_JournalLine.h"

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
        {ZOR_LEVEL_WARNING, "first\nsecond", "<4>first second\n"},
        {ZOR_LEVEL_INFO, "Changes: 0\r\n", "<6>Changes: 0  \n"},
        {ZOR_LEVEL_DEBUG, "", "<7>\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(ZOR_JournalLine(Record(c.level, c.text)), c.line) << c.text;

    // A text that fills its whole field is taken up to the field's end.
    tagZOR_ERROR_DESCR full = Record(ZOR_LEVEL_INFO, "");
    memset(full.text, 'x', sizeof full.text);
    EXPECT_EQ(ZOR_JournalLine(full), "<6>" + std::string(sizeof full.text, 'x') + "\n");
}

TEST(ServiceLog, ServiceMessagesReachStandardErrorWithTheirPriority) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    // A broken user configuration: its reset is a warning of two lines.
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
