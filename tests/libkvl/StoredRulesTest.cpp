// A stored user configuration holding a value that a route refuses: for each
// row of the rules, the check refuses it, and the load mends it (the value
// to its default, or its item disabled), logs the mend and saves the file.
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "harnesses/LeveledReportCapture.h"
#include "hostroot/ScopedEnv.h"
#include "hostroot/ScopedTempDir.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "model/ZOR_KvlStoredRules.h"
#include "product/ZOR_KvlTypes.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

// The fixture gives each test its own directory and product configuration. 9555 and 8088, set in
// SetUp, are the defaults that the two custom port cases expect after a mend, so changing them
// here means changing both the expectation and the logged text in Cases().
class StoredRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.Ok());
        m_product.SetRootDir(m_dir.Path().c_str());
        m_product.SetControlPort(9555);
        m_product.SetWebAccessPort(8088);
    }

    // Each call builds a new configuration object over the same directory, so a later Open() reads
    // what an earlier one left on disk. The checks are EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    std::unique_ptr<ZOR_KvlConfigUser> Open() {
        auto cfg = std::make_unique<ZOR_KvlConfigUser>(&m_product);
        EXPECT_EQ(cfg->Init(), 1);
        EXPECT_EQ(cfg->LoadConfig(&m_product), 1);
        return cfg;
    }

    // Declaration order matters: the initializer of m_xdg reads m_dir.Path(), so m_dir has to be
    // constructed first.
    ScopedTempDir m_dir;
    ScopedEnv m_xdg{"XDG_CONFIG_HOME", m_dir.Path().c_str()};
    ZOR_IxoConfig m_product{200};
};

// One row of the rules paired with a way to break it. The rule text must equal the row's name
// exactly, since the test finds the case by string comparison.
struct RuleCase {
    const char* rule;
    // Puts the one bad value into the configuration.
    std::function<void(ZOR_KvlConfigUser*)> spoil;
    // The configuration loaded again holds the value mended.
    std::function<void(ZOR_KvlConfigUser*)> expectMended;
    const char* logged;
};

ZOR_KvlMonitor* Monitor(ZOR_KvlConfigUser* cfg, const char* name) {
    ZOR_KvlMonitor* monitor = nullptr;
    EXPECT_EQ(cfg->GetMonitorList()->GetMonitor(name, &monitor), 1) << name;
    return monitor;
}

// The vector is a function static, built on the first call and kept, so the test can hold a
// pointer to an element across later calls.
const std::vector<RuleCase>& Cases() {
    static const std::vector<RuleCase> cases = {
        {"custom control port",
         [](ZOR_KvlConfigUser* c) {
             c->SetUseCustomControlPort(1);
             c->SetServerControlPort(0);
         },
         [](ZOR_KvlConfigUser* c) { EXPECT_EQ(c->GetServerControlPort(), 9555); },
         "The custom control port 0 is no port: it is set to the default port 9555"},
        {"custom web access port",
         [](ZOR_KvlConfigUser* c) {
             c->SetUseCustomWebAccessPort(1);
             c->SetWebAccessPort(0);
         },
         [](ZOR_KvlConfigUser* c) { EXPECT_EQ(c->GetWebAccessPort(), 8088); },
         "The custom web access port 0 is no port: it is set to the default port 8088"},
        {"SMTP server port", [](ZOR_KvlConfigUser* c) { c->SetEmailServerPort(0); },
         [](ZOR_KvlConfigUser* c) { EXPECT_EQ(c->GetEmailServerPort(), 25); },
         "The SMTP server port 0 is no port: it is set to the default port 25"},
        {"file monitor folder",
         [](ZOR_KvlConfigUser* c) {
             uint32_t id = 0;
             ASSERT_EQ(c->GetMonitorList()->AddMonitor("No Folder", KVL_MONITOR_FIM, &id), 1);
             // Enabled on purpose: the expected 0 after the load then shows that the mend switched
             // the monitor off.
             Monitor(c, "No Folder")->SetEnabled(1);
         },
         [](ZOR_KvlConfigUser* c) { EXPECT_EQ(Monitor(c, "No Folder")->IsEnabled(), 0); },
         "File monitor No Folder has no folder: it is disabled"},
        {"registry key path",
         [](ZOR_KvlConfigUser* c) {
             uint32_t id = 0;
             ASSERT_EQ(c->GetMonitorList()->AddMonitor("Keys", KVL_MONITOR_REG, &id), 1);
             auto* reg = static_cast<ZOR_KvlMonitorReg*>(Monitor(c, "Keys"));
             // A good key is stored beside the empty one, to show that the mend removes just the
             // bad entry and leaves the monitor's other key in place.
             ASSERT_EQ(reg->AddKey(0, "SOFTWARE\\Kept"), 1);
             ASSERT_EQ(reg->AddKey(0, ""), 1);
         },
         [](ZOR_KvlConfigUser* c) {
             auto* keys = static_cast<ZOR_KvlMonitorReg*>(Monitor(c, "Keys"))->GetRegKeys();
             // This must stay an ASSERT: it leaves the lambda before head is read if the list came
             // back empty.
             ASSERT_EQ(keys->Count(), 1u);
             EXPECT_EQ(std::string(keys->head->key), "SOFTWARE\\Kept");
         },
         "Registry monitor Keys: a key is removed (Registry key path is missing.)"},
    };
    return cases;
}

}  // namespace

TEST_F(StoredRulesTest, EachRuleARouteKeepsIsMendedAtLoad) {
    size_t count = 0;
    const tagKVL_STORED_RULE* rows = ZOR_KvlStoredRules::Rows(&count);
    // Without this check an empty table would skip the loop and the test would pass having tested
    // nothing.
    ASSERT_GT(count, 0u);
    for (size_t i = 0; i < count; ++i) {
        const std::string rule = rows[i].name;
        SCOPED_TRACE(rule);
        const RuleCase* c = nullptr;
        for (const RuleCase& candidate : Cases())
            if (rule == candidate.rule) c = &candidate;
        // A rule added to the table without a case in Cases() stops the test here.
        ASSERT_NE(c, nullptr) << "no stored file spoils this rule";
        {
            // All rows share one directory, so this load starts from the file the previous row
            // left, including monitors added by earlier cases. The inner braces destroy this
            // object before the file is loaded again.
            auto cfg = Open();
            c->spoil(cfg.get());
            std::string message;
            // The row's own check is called, not the check over the whole table, so the refusal is
            // tied to this one rule.
            EXPECT_EQ(rows[i].check(cfg->Parts(), nullptr, &message), 0);
            EXPECT_FALSE(message.empty());
            ASSERT_EQ(cfg->SaveConfig(), 1);
        }
        {
            // The capture has to exist before Open(), because the mend is logged during the load.
            LeveledReportCapture log;
            auto cfg = Open();
            c->expectMended(cfg.get());
            EXPECT_TRUE(log.Has("4:" + std::string(c->logged))) << ::testing::PrintToString(log.Messages());
            std::string message;
            EXPECT_EQ(ZOR_KvlStoredRules::Check(cfg->Parts(), nullptr, &message), 1) << message;
        }
        // The mend was saved: the next load finds nothing to mend.
        LeveledReportCapture log;
        // The test never calls SaveConfig on the mended configuration, so a missing message here
        // shows that the load itself wrote the file. The capture is a new one, without the message
        // from the block above.
        auto cfg = Open();
        EXPECT_FALSE(log.Has("4:" + std::string(c->logged)));
    }
}
