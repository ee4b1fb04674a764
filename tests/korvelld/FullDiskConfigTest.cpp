// A real korvelld whose user configuration lies on a small file system that
// fills up: a change that cannot be saved is answered as failed and put back,
// through the command protocol and the web pages alike, so that neither the
// running server nor a later save keeps it.
#include <gtest/gtest.h>
#include <signal.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "browser/WebConsole.h"
#include "browser/WebTestData.h"
#include "hostroot/SmallFileSystem.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvelldProcess.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

constexpr const char* kCannotSave = "Cannot save the user configuration file.";

class FullDiskConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_disk.Mounted()) GTEST_SKIP() << m_disk.Reason();
        ASSERT_TRUE(m_server.Prepared());
        // The user configuration's folder is the small file system.
        std::filesystem::create_symlink(m_disk.Path(), m_server.UserConfigDir());
        StartServer();
    }

    void StartServer() {
        ASSERT_TRUE(m_server.Start()) << m_server.NewLog();
        ASSERT_EQ(m_web.Login().size(), 32u);
        m_client = m_server.Connect();
        ASSERT_TRUE(m_client);
    }

    // The actions' values and enabled flags, as the server holds them.
    std::vector<std::string> Actions() {
        std::vector<std::string> actions;
        uint32_t count = 0;
        EXPECT_TRUE(m_client->GetActionCount(&count));
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t id = 0, type = 0, trigger = 0, enabled = 0;
            char value[256] = {};
            EXPECT_TRUE(m_client->GetActionInfo(i, &id, &type, &trigger, &enabled, value));
            actions.push_back(std::string(value) + (enabled ? "" : " (disabled)"));
        }
        return actions;
    }

    uint32_t TimeUnits(const char* job) {
        uint32_t units = 99, value = 0, day = 0;
        char timeOfDay[256] = {};
        EXPECT_TRUE(m_client->GetPeriodicJobSetup(job, &units, &value, &day, timeOfDay));
        return units;
    }

    SmallFileSystem m_disk{256 * 1024};
    KorvelldProcess m_server;
    WebConsole m_web{m_server.WebPort()};
    std::unique_ptr<ZOR_KorvellInterface> m_client;
};

}  // namespace

TEST_F(FullDiskConfigTest, AChangeThatCannotBeSavedIsPutBack) {
    uint32_t id = 0;
    ASSERT_TRUE(m_client->AddAction(KVL_ACTION_EVENT_LOG_WARNING, 1, "kept", &id));
    ASSERT_TRUE(m_client->AddPeriodicJob("Nightly", &id));
    const std::vector<std::string> kept = {"kept"};
    ASSERT_TRUE(m_disk.Fill());
    const std::string before = UserConfigBytes(m_server);

    // The command protocol answers each change as failed ...
    EXPECT_FALSE(m_client->AddAction(KVL_ACTION_EVENT_LOG_WARNING, 1, "lost by a command", &id));
    EXPECT_FALSE(m_client->DisableAction(0));
    EXPECT_FALSE(m_client->SetupPeriodicJob("Nightly", KVL_TIME_MINUTES, 5, 0, "10:00"));
    // ... and so do the web pages.
    EXPECT_TRUE(Contains(m_web
                             .PostWithSid("/add_action",
                                          "aenable=1&action_type=3&action_value=lost+by+a+page&"
                                          "action_trigger=1")
                             .Body(),
                         kCannotSave));
    EXPECT_TRUE(Contains(m_web.GetWithSid("/disable_action?aid=0").Body(), kCannotSave));
    EXPECT_TRUE(Contains(m_web.PostWithSid("/delete_ptests", "").Body(), kCannotSave));
    EXPECT_TRUE(Contains(m_server.NewLog(), "Unable to save user configuration file")) << m_server.NewLog();

    // None of them took effect.
    EXPECT_EQ(Actions(), kept);
    EXPECT_EQ(TimeUnits("Nightly"), KVL_TIME_HOURS);
    EXPECT_EQ(UserConfigBytes(m_server), before);

    // With room again, the next change saves itself alone, and a restart finds only what was confirmed.
    m_disk.Free();
    ASSERT_TRUE(m_client->AddAction(KVL_ACTION_EVENT_LOG_MESSAGE, 1, "saved", &id));
    m_client.reset();
    ASSERT_TRUE(m_server.Signal(SIGKILL));
    m_server.WaitExit();
    StartServer();
    EXPECT_EQ(Actions(), (std::vector<std::string>{"kept", "saved"}));
    EXPECT_EQ(TimeUnits("Nightly"), KVL_TIME_HOURS);
}
