// The numeric KORVELL_* settings of a real korvelld: a value that is set but
// wrong is warned about by name and its default is used, the same for the web
// console's settings as for the command server's; a good value takes effect.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "peers/HttpTestClient.h"
#include "programs/KorvelldProcess.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SettingsFromEnvironmentTest, AWrongValueIsWarnedAboutAndItsDefaultUsed) {
    const std::vector<std::pair<std::string, std::string>> wrong = {
        {"KORVELL_HTTP_MAX_BODY", "64x"},       {"KORVELL_HTTP_MAX_AGENTS", "0"},
        {"KORVELL_HTTP_MAX_CONNECTIONS", "-5"}, {"KORVELL_HTTP_MAX_PER_ADDRESS", "99999999999"},
        {"KORVELL_LOGIN_TIMEOUT", "ten"},       {"KORVELL_PENDING_LOGINS", "70000"},
    };
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    KorvelldOptions options;
    options.env = wrong;
    ASSERT_TRUE(server.Start(options)) << server.NewLog();
    std::string log = server.Log();
    for (const auto& [name, value] : wrong)
        EXPECT_TRUE(Contains(log, name + "=" + value + " is not a number from ")) << name << "\n" << log;
    EXPECT_TRUE(Contains(log, "KORVELL_HTTP_MAX_AGENTS=0 is not a number from 1 to 65536, the default is used")) << log;
    // The body limit kept its default: a body of 100 bytes is read.
    auto answer = HttpTestClient::Post(server.WebPort(), "/login", "username=quill&password=" + std::string(76, 'x'));
    EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 200 OK");
}

TEST(SettingsFromEnvironmentTest, AGoodValueTakesEffect) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    KorvelldOptions options;
    options.env = {{"KORVELL_HTTP_MAX_BODY", "64"}};
    ASSERT_TRUE(server.Start(options)) << server.NewLog();
    EXPECT_FALSE(Contains(server.Log(), "is not a number from")) << server.Log();
    // A body of 100 bytes is refused on its header alone (none of it is sent).
    HttpTestClient client(server.WebPort());
    auto answer = client.Exchange(
        "POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
        "application/x-www-form-urlencoded\r\nContent-Length: 100\r\n\r\n");
    EXPECT_EQ(answer.StatusLine().rfind("HTTP/1.1 4", 0), 0u) << answer.StatusLine() << server.NewLog();
}

}  // namespace
