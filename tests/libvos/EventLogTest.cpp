// Event-log entries as RFC 3164 lines on a datagram socket the test binds.
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include "harnesses/ReportCapture.h"
#include "host/ZOR_EventLog.h"
#include "hostroot/ScopedEnv.h"
#include "peers/SyslogTestSocket.h"

namespace {

TEST(EventLogTest, EntriesCarryDaemonFacilityLevelAndIdent) {
    SyslogTestSocket log;
    ASSERT_TRUE(log.Ok());
    // facility daemon (3) * 8 + severity: error 3, warning 4, information 6
    const std::pair<uint32_t, std::string> cases[] = {{5, "<27>"}, {4, "<28>"}, {3, "<30>"}, {2, "<30>"}};
    // The tag holds no blank: the ident is "korvelld" and the source starts the text.
    std::string tag = " korvelld[" + std::to_string(getpid()) + "]: Korvell Server: ";
    for (const auto& c : cases) {
        ASSERT_TRUE(ZOR_SystemLog("Korvell Server", 40001, c.first, "3 changes found"));
        std::string line = log.Receive();
        EXPECT_EQ(line.rfind(c.second, 0), 0u) << line;
        EXPECT_NE(line.find(tag + "3 changes found"), std::string::npos) << line;
        EXPECT_EQ(line.back(), 'd');
    }
}

TEST(EventLogTest, OneEntryIsOneLine) {
    SyslogTestSocket log;
    ASSERT_TRUE(log.Ok());
    ASSERT_TRUE(ZOR_SystemLog("Korvell Server", 1, 5, "first\nsecond\r\x01third"));
    std::string line = log.Receive();
    EXPECT_NE(line.find("]: Korvell Server: first\\nsecond\\r\\x01third"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(EventLogTest, MissingSocketFails) {
    ScopedEnv env(ZOR_SYSLOG_SOCKET_ENV, "/nonexistent-korvell/log.sock");
    ReportCapture capture;
    EXPECT_FALSE(ZOR_SystemLog("Korvell Server", 1, 5, "lost"));
    EXPECT_TRUE(capture.Contains("ZOR_EventLog::Write: cannot send to /nonexistent-korvell/log.sock"));
}

}  // namespace
