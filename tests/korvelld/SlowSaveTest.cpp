// A real korvelld whose every write of the user configuration is made slow
// on purpose (KORVELL_TEST_SAVE_DELAY_MS): while a change made on a page is
// being written, the status feed, the list page and a monitor's form answer
// at once, and the change's own answer comes only once its file is on disk;
// the others see the change only then, so a kill meanwhile loses nothing
// anyone was shown.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include "browser/WebConsole.h"
#include "model/ZOR_KvlMonitorPrt.h"
#include "programs/KorvelldProcess.h"
#include "waits/WaitUntil.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSaveDelayMs = 1500;

long MsSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The inode of the one configuration file in the folder (0 when none).
ino_t ConfigInode(const std::string& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".qzv") continue;
        struct stat st {};
        if (stat(entry.path().c_str(), &st) == 0) return st.st_ino;
    }
    return 0;
}

TEST(SlowSaveTest, TheFeedsAnswerWhileAChangeIsWritten) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    KorvelldOptions options;
    options.env = {{"KORVELL_TEST_SAVE_DELAY_MS", std::to_string(kSaveDelayMs)}};
    ASSERT_TRUE(server.Start(options)) << server.NewLog();
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ZOR_KvlMonitorPrt monitor;
    uint32_t id = ZOR_INVALID_ID;
    ASSERT_TRUE(client->AddMonitor("Protocols", &monitor, &id));
    WebConsole web(server.WebPort());
    ASSERT_EQ(web.Login().size(), 32u);
    ino_t before = ConfigInode(server.UserConfigDir());
    ASSERT_NE(before, 0u);

    std::atomic<bool> answered{false};
    long changeMs = 0;
    ino_t atAnswer = 0;
    std::thread change([&] {
        auto start = Clock::now();
        web.GetWithSid("/enable_monitor?mid=" + std::to_string(id));
        changeMs = MsSince(start);
        atAnswer = ConfigInode(server.UserConfigDir());
        answered = true;
    });
    std::vector<long> times;
    auto timed = [&](const std::string& path) {
        auto start = Clock::now();
        std::string body = web.GetWithSid(path).Body();
        times.push_back(MsSince(start));
        return body;
    };
    int asked = 0;
    for (; !answered && asked < 1000; ++asked) {
        EXPECT_NE(timed("/monitors").find("<monitors "), std::string::npos);
        EXPECT_NE(timed("/setup_monitors").find("Protocols"), std::string::npos);
        EXPECT_NE(timed("/setup_monitor?mid=" + std::to_string(id)).find("Setup Monitor - Protocols"),
                  std::string::npos);
    }
    change.join();
    EXPECT_GE(changeMs, kSaveDelayMs);
    EXPECT_NE(atAnswer, before) << "the change answered before its file was written";
    EXPECT_GE(asked, 5);
    // Answers come in well under 100 ms; none waits for the write (a loaded
    // machine may hold up a single one for a moment).
    std::sort(times.begin(), times.end());
    EXPECT_LT(times[times.size() / 2], 100) << "the feeds and pages waited for the write";
    EXPECT_LT(times.back(), kSaveDelayMs / 3) << "a feed or page waited for the write";
    EXPECT_NE(web.GetWithSid("/setup_monitors").Body().find("Enabled"), std::string::npos);
}

// What the command port and the web list say of the monitor: enabled or not.
bool ShownEnabled(KorvelldProcess& server, WebConsole& web, const char* name) {
    auto reader = server.Connect();
    uint32_t status = 0, type = 0, enabled = 0;
    bool port = reader && reader->IsMonitorExists(name, &status, &type, &enabled) && enabled;
    bool page = web.GetWithSid("/setup_monitors").Body().find("Disabled") == std::string::npos;
    return port || page;
}

TEST(SlowSaveTest, OthersSeeAChangeOnlyOnceItIsSaved) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    KorvelldOptions options;
    options.env = {{"KORVELL_TEST_SAVE_DELAY_MS", std::to_string(kSaveDelayMs)}};
    ASSERT_TRUE(server.Start(options)) << server.NewLog();
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ZOR_KvlMonitorPrt monitor;
    monitor.SetEnabled(0);
    uint32_t id = ZOR_INVALID_ID;
    ASSERT_TRUE(client->AddMonitor("Protocols", &monitor, &id));
    WebConsole web(server.WebPort());
    ASSERT_EQ(web.Login().size(), 32u);
    ASSERT_FALSE(ShownEnabled(server, web, "Protocols"));

    // A whole save: nobody sees the monitor enabled before the page answers.
    std::atomic<bool> answered{false};
    std::thread change([&] {
        web.GetWithSid("/enable_monitor?mid=" + std::to_string(id));
        answered = true;
    });
    bool early = WaitUntil([&] { return answered || ShownEnabled(server, web, "Protocols"); }, kSaveDelayMs * 4, 20) &&
                 !answered;
    change.join();
    EXPECT_FALSE(early) << "the change was shown before it was saved";
    EXPECT_TRUE(ShownEnabled(server, web, "Protocols"));

    // A save cut short by a kill: what was shown meanwhile is what the next start has.
    std::thread cut([&] { web.GetWithSid("/disable_monitor?mid=" + std::to_string(id)); });
    bool shownDisabled = WaitUntil([&] { return !ShownEnabled(server, web, "Protocols"); }, kSaveDelayMs / 2, 20);
    EXPECT_FALSE(shownDisabled) << "the change was shown before it was saved";
    ASSERT_TRUE(server.Signal(SIGKILL));
    cut.join();
    server.WaitExit();
    ASSERT_TRUE(server.Start(options)) << server.NewLog();
    WebConsole again(server.WebPort());
    ASSERT_EQ(again.Login().size(), 32u);
    EXPECT_TRUE(ShownEnabled(server, again, "Protocols"));
}

}  // namespace
