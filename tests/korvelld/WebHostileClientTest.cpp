// The web console under hostile and careless clients: a real korvelld on
// 127.0.0.1, crowds of idle and slow sockets from one address, login
// guessing, foreign Host names, large bodies and long forms.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "browser/WebConsole.h"
#include "browser/WebTestData.h"
#include "peers/HttpTestClient.h"
#include "peers/SocketCrowd.h"
#include "programs/KorvelldProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time during a test does not disturb the
// limits.
int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts occurrences, not lines: a line that holds the text twice counts as two. The search goes
// on one character after each match.
size_t CountLines(const std::string& log, const std::string& part) {
    size_t count = 0;
    for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++count;
    return count;
}

class WebHostileClientTest : public ::testing::Test {
protected:
    // The server is only prepared here. Each test calls Start itself, because some need their own
    // environment.
    void SetUp() override { ASSERT_TRUE(server.Prepared()); }

    void Start(std::vector<std::pair<std::string, std::string>> env = {}) {
        KorvelldOptions options;
        options.env = std::move(env);
        ASSERT_TRUE(server.Start(options)) << server.NewLog();
    }

    // A real client's login and status page; the time they took (-1: refused).
    int64_t LoginAndStatus() {
        // A new console each time means a full login on new connections, not the reuse of an
        // earlier session. The time covers the login and the status page together.
        auto start = Clock::now();
        WebConsole web(server.WebPort());
        if (web.Login().size() != 32) return -1;
        if (!Contains(web.GetWithSid("/status").Body(), "Korvell Server Status")) return -1;
        return MsSince(start);
    }

    KorvelldProcess server;
};

// ---------------------------------------------------------------- crowds

class WebCrowdTest : public WebHostileClientTest, public ::testing::WithParamInterface<SocketCrowdCase> {};

// The crowd is opened first and kept while the real client logs in, so each visit has to win a
// connection against sockets from the same address.
TEST_P(WebCrowdTest, ALoginGetsThroughAThousandSocketsFromOneAddress) {
    const SocketCrowdCase& c = GetParam();
    Start();
    SocketCrowd crowd(server.WebPort(), 1000, c.first, c.trickle, 200);
    ASSERT_EQ(crowd.Opened(), 1000u);
    // The crowd is older than the time a new connection is given to begin.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // Both limits are needed: a refused visit returns -1, which would pass the upper one alone.
    for (int i = 0; i < 3; ++i) {
        int64_t ms = LoginAndStatus();
        EXPECT_GE(ms, 0) << server.NewLog();
        EXPECT_LT(ms, 1000);
    }
    // The server held only its share of the crowd, and says so in one line, not one per socket.
    EXPECT_TRUE(KorvelldProcess::WaitFor([&] { return crowd.ClosedByServer() >= 900; }, 3000))
        << crowd.ClosedByServer();
    // Two lines are allowed because the interval that one line sums up may end while the test
    // runs.
    EXPECT_LE(CountLines(server.NewLog(), "Web server: "), 2u) << server.NewLog();
}

// The idle sockets send nothing. The header case never sends the empty line that would end its
// headers. The body case has complete headers announcing 100000 bytes, but its body arrives bit by
// bit.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebCrowdTest,
    ::testing::Values(SocketCrowdCase{"Idle", "", ""},
                      SocketCrowdCase{"TricklingHeaders", "GET /status HTTP/1.1\r\n", "X"},
                      SocketCrowdCase{"TricklingBodies",
                                      "POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                      "application/x-www-form-urlencoded\r\nContent-Length: 100000\r\n\r\nusername=",
                                      "q"}),
    [](const auto& info) { return SocketCrowdCase::Name(info.param); });

TEST_F(WebHostileClientTest, TheCrowdLogLineSummarisesAnInterval) {
    Start();
    {
        // The inner block closes the crowd before the test waits for the log line. The sockets are
        // checked at two ages: after about 300 ms none may be closed, and after about 800 ms they
        // are old enough to give way.
        SocketCrowd crowd(server.WebPort(), 300);
        // Connections just made are left to send; older ones give way to a newcomer.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(crowd.ClosedByServer(), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // This request is the newcomer that makes the server clear old connections. Of the 300
        // sockets, 237 are closed and 63 stay, which makes 64 with the newcomer. The same 237 must
        // appear in the log line.
        EXPECT_EQ(HttpTestClient::Get(server.WebPort(), "/login").StatusLine(), "HTTP/1.1 200 OK");
        EXPECT_TRUE(KorvelldProcess::WaitFor([&] { return crowd.ClosedByServer() == 300 - 63; }, 3000))
            << crowd.ClosedByServer();
    }
    // The line comes once its interval has passed.
    EXPECT_TRUE(KorvelldProcess::WaitFor(
        [&] { return Contains(server.NewLog(), "too many connections (from 127.0.0.1 237)"); }, 12000))
        << server.NewLog();
    EXPECT_EQ(CountLines(server.NewLog(), "Web server: "), 1u);
}

// ---------------------------------------------------------------- login

TEST_F(WebHostileClientTest, FailedLoginsAreAnsweredLaterEachTimeAndLogged) {
    Start();
    std::vector<int64_t> delays;
    // The failures are sent one after the other and timed singly, because the delay depends on how
    // many came before.
    for (int i = 0; i < 3; ++i) {
        auto start = Clock::now();
        auto answer = HttpTestClient::Post(server.WebPort(), "/login", "username=quill&password=wrong");
        EXPECT_TRUE(Contains(answer.Body(), "The specified user name and/or password is incorrect."));
        delays.push_back(MsSince(start));
    }
    // The bounds check growth, not exact delays. With a first answer after 250 ms the third must
    // take more than 550 ms, and no longer than 4500 ms.
    EXPECT_GE(delays[0], 200);
    EXPECT_GT(delays[2], delays[0] + 300);
    EXPECT_LE(delays[2], 4500);
    // A correct login straight after the failures must not be held back by the delay they built
    // up.
    auto start = Clock::now();
    EXPECT_EQ(WebConsole(server.WebPort()).Login().size(), 32u);
    EXPECT_LT(MsSince(start), 500);
    EXPECT_TRUE(Contains(server.NewLog(), "Login refused for the web console from 127.0.0.1 (3 failed in a row)"))
        << server.NewLog();
}

TEST_F(WebHostileClientTest, LoginFieldsWithANulAreRefused) {
    Start();
    struct Case {
        const char* body;
        const char* message;
    };
    // %00 decodes to a NUL. Read as a C string, quill%00anything would end after quill and look
    // like the shorter password, so the refusal must come from the whole decoded value.
    for (const Case& c : {Case{"username=quill&password=quill%00anything", "Password must not contain NUL characters."},
                          Case{"username=quill%00x&password=quill", "User name must not contain NUL characters."}}) {
        auto answer = HttpTestClient::Post(server.WebPort(), "/login", c.body);
        EXPECT_TRUE(Contains(answer.Body(), c.message)) << c.body << answer.Body();
        EXPECT_FALSE(Contains(answer.Body(), "status?sid=")) << c.body;
    }
}

// ---------------------------------------------------------------- names

TEST_F(WebHostileClientTest, OnlyTheServersOwnNamesAreAnswered) {
    Start();
    // gethostname need not end a shortened name with a NUL. The zeroed array and the byte held
    // back make sure that one is there.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    std::string port = std::to_string(server.WebPort());
    struct Case {
        std::string host;
        bool answered;
    };
    // Names must match as a whole and in any letter case: 127.0.0.1.rebind.example only begins
    // like an own name and is refused. An IPv6 address in a Host header needs its brackets, so the
    // bare ::1 is refused although [::1] is answered.
    const Case cases[] = {
        {"127.0.0.1:" + port, true},
        {"127.0.0.1", true},
        {"localhost:" + port, true},
        {"LOCALHOST", true},
        {"[::1]:" + port, true},
        {host, true},
        {std::string(host) + ":" + port, true},
        {"rebind.example", false},
        {"rebind.example:" + port, false},
        {"127.0.0.1.rebind.example", false},
        {"localhost.rebind.example", false},
        {"::1", false},
    };
    for (const Case& c : cases) {
        // Each name gets a new connection, so the answer to one cannot affect the next.
        HttpTestClient client(server.WebPort());
        auto answer = client.Exchange("GET /login HTTP/1.1\r\nHost: " + c.host + "\r\n\r\n");
        if (c.answered) {
            EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 200 OK") << c.host;
            EXPECT_EQ(answer.Header("Referrer-Policy"), "no-referrer") << c.host;
        } else {
            EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 421 Misdirected Request") << c.host;
            EXPECT_FALSE(Contains(answer.raw, "Login")) << c.host;
        }
    }
    // A foreign name gets no session either.
    HttpTestClient client(server.WebPort());
    // Kept in a variable because its length, 29 bytes, goes into the header. A wrong length could
    // lead to another refusal than the one for the name.
    std::string body = "username=quill&password=quill";
    auto answer = client.Exchange(
        "POST /login HTTP/1.1\r\nHost: rebind.example\r\nContent-Type: "
        "application/x-www-form-urlencoded\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 421 Misdirected Request");
    EXPECT_FALSE(Contains(answer.raw, "sid="));
}

// ---------------------------------------------------------------- requests

TEST_F(WebHostileClientTest, LinesEndedByABareLineFeedAreAnsweredAtOnce) {
    Start();
    HttpTestClient client(server.WebPort());
    auto start = Clock::now();
    // Both line ends and the empty line are a bare line feed. The time limit below catches a
    // server that answers only after waiting for a carriage return.
    auto answer = client.Exchange("GET /login HTTP/1.1\nHost: 127.0.0.1\n\n", 5000);
    EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 200 OK");
    EXPECT_LT(MsSince(start), 1000);
}

TEST_F(WebHostileClientTest, LargeBodiesGiveTheirMemoryBack) {
    // All 128 bodies of the one address are read at once.
    Start({{"KORVELL_HTTP_MAX_PER_ADDRESS", "200"}});
    WebConsole web(server.WebPort());
    ASSERT_EQ(web.Login().size(), 32u);
    // Measured after the login, so the memory for the session is already part of the starting
    // value.
    uint64_t before = server.ResidentKiB();
    // Two bytes for "a=" and 4194302 for the x's make exactly 4194304, the largest body accepted
    // by default. The server thus reads all of it and refuses the field, not the request.
    const std::string body = "a=" + std::string((4u << 20) - 2, 'x');
    // One burst sends 128 bodies of 4 MiB, 512 MiB in all. The second would add to the first if
    // memory were kept.
    for (int burst = 0; burst < 2; ++burst) {
        std::vector<std::thread> senders;
        std::atomic<int> answered{0};
        for (int i = 0; i < 128; ++i) {
            senders.emplace_back([&] {
                if (Contains(HttpTestClient::Post(server.WebPort(), "/login", body).Body(), "is too long")) ++answered;
            });
        }
        // The threads use answered by reference, so all must be joined before it is read and
        // before the round ends.
        for (auto& t : senders) t.join();
        EXPECT_EQ(answered.load(), 128);
    }
    // g++ names the address sanitizer by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps freed memory in its quarantine";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The skip stands after the bursts, so the answers are still checked in such a build and only
    // the memory check is left out. The feature test has its own #if because a compiler without
    // __has_feature could not parse it in the line above.
    GTEST_SKIP() << "the address sanitizer's allocator keeps freed memory in its quarantine";
#endif
#endif
    // Set inside the wait, so a failure prints the last reading. The margin is 64 * 1024 KiB, or
    // 64 MiB, an eighth of what one burst sends.
    uint64_t after = 0;
    // What the bodies took goes back as their requests end.
    EXPECT_TRUE(KorvelldProcess::WaitFor([&] { return (after = server.ResidentKiB()) < before + 64 * 1024; }, 3000))
        << "before " << before << " KiB, after " << after << " KiB";
}

TEST_F(WebHostileClientTest, LongFormsGetThePagesErrorBoxAndALongFolderListPasses) {
    Start();
    WebConsole web(server.WebPort());
    ASSERT_EQ(web.Login().size(), 32u);
    // The posts below use mid=0, so this has to be the first monitor added to the new server.
    web.PostWithSid("/add_monitor", "monitor_type=0&monitor_name=files");
    std::string dirs;
    // Each folder takes 11 characters and each separator one, so n folders make 12n - 1. The loop
    // stops at 234 folders and 2807 characters, below the limit of 4096 named further down.
    for (int i = 0; dirs.size() < 2800; ++i)
        dirs += (dirs.empty() ? "" : ";") + std::string("/srv/d") + std::to_string(10000 + i);
    auto stored = web.PostWithSid("/setup_monitor?mid=0", "menable=0&mftypes=1&mdirs=" + FormText(dirs));
    EXPECT_EQ(stored.StatusLine(), "HTTP/1.1 200 OK");
    EXPECT_TRUE(Contains(stored.Body(), "window.location = '/setup_monitors")) << stored.Body();
    // This is folder 216 of 234 and starts 2580 characters into the list, so finding it shows that
    // the list was not cut off before that point.
    EXPECT_TRUE(Contains(web.GetWithSid("/setup_monitor?mid=0").Body(), "/srv/d10215"));

    // The slash and 5000 letters give the 5001 characters that the message must name. The refusal
    // is still a normal page with status 200 and the error box in it.
    const std::string longDir = "/" + std::string(5000, 'd');
    auto tooLong = web.PostWithSid("/setup_monitor?mid=0", "menable=0&mdirs=" + FormText(longDir));
    EXPECT_EQ(tooLong.StatusLine(), "HTTP/1.1 200 OK");
    EXPECT_TRUE(Contains(tooLong.Body(), "The value of mdirs is too long (5001 characters, at most 4096)."))
        << tooLong.raw;
    EXPECT_TRUE(Contains(tooLong.Body(), "class='error_message'"));
}

}  // namespace
