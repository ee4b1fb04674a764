// The product user configuration: defaults, the file round trip, repairs on
// load (ids, names and each rule a route keeps), re-saving of older versions,
// load failures and independent copies.
#include <gtest/gtest.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "harnesses/LeveledReportCapture.h"
#include "hostroot/ScopedEnv.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "model/ZOR_KvlStoredRules.h"
#include "os/ZOR_Path.h"
#include "product/ZOR_KvlTypes.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

// A product configuration rooted in a private folder, and the user folder
// of the process pointed there too.
class KvlConfigUserTest : public ::testing::Test {
protected:
    // The product's ports 9555 and 8088 are set apart from the control port 9140 a bare
    // ZOR_KvlConfigUser starts with, so a test can tell whether that port came from the product. A
    // fatal failure here keeps the test body from running without a folder.
    void SetUp() override {
        ASSERT_TRUE(m_dir.Ok());
        m_product.SetRootDir(m_dir.Path().c_str());
        m_product.SetControlPort(9555);
        m_product.SetWebAccessPort(8088);
    }

    std::string Reports() const { return m_dir.File("reports"); }

    // A configuration after Init and LoadConfig, as its owners set it up.
    std::unique_ptr<ZOR_KvlConfigUser> Open(int expectLoad = 1) {
        // Init comes before LoadConfig. The configurations of one test share m_dir, so a second
        // Open reads the file the first one saved. EXPECT is used since ASSERT cannot return from
        // a function with a result.
        auto cfg = std::make_unique<ZOR_KvlConfigUser>(&m_product);
        EXPECT_EQ(cfg->Init(), 1);
        EXPECT_EQ(cfg->LoadConfig(&m_product), expectLoad);
        return cfg;
    }

    // Rewrites one text field of the saved file.
    void Patch(const std::string& path, const char* field, const char* value) {
        // The file is changed through ZOR_ConfigObj and not as text, so it stays a loadable
        // configuration with one field altered. A failed ASSERT leaves this helper but not the
        // calling test.
        ZOR_ConfigObj obj("SyncConf");
        uint32_t err = 0;
        ASSERT_EQ(obj.Load(path.c_str(), ZOR_GetDck(), &err), 1);
        ZOR_Field* f = nullptr;
        ASSERT_EQ(obj.GetFieldByName(field, &f), 1);
        f->SetValue(value);
        ASSERT_EQ(obj.Save(path.c_str(), ZOR_GetDck()), 1);
    }

    // The order of these members matters: m_xdg is built from the path of m_dir, so m_dir must
    // come first. Destruction runs the other way round, and the folder outlives both the variable
    // and the product configuration.
    ScopedTempDir m_dir;
    ScopedEnv m_xdg{"XDG_CONFIG_HOME", m_dir.Path().c_str()};
    ZOR_IxoConfig m_product{200};
};

}  // namespace

TEST_F(KvlConfigUserTest, ConstructorDefaults) {
    // Neither Init nor LoadConfig is called, so the values are the constructor's own: port 9140
    // although the product given to it says 9555, and no reports folder.
    ZOR_KvlConfigUser cfg(&m_product);
    EXPECT_EQ(cfg.IsValid(), 1);
    EXPECT_EQ(cfg.GetServerControlPort(), 9140);
    EXPECT_STREQ(cfg.GetServerUserName(), "quill");
    EXPECT_STREQ(cfg.GetServerPassword(), "quill");
    EXPECT_STREQ(cfg.GetReportsDir(), "");
    EXPECT_EQ(cfg.GetMonitorList()->Count(), 0u);
    EXPECT_EQ(cfg.GetPeriodicJobs()->Count(), 0u);
    EXPECT_EQ(cfg.GetActionList()->Count(), 0u);
    tagZOR_ADVANCED_OPTION options[4];
    uint32_t count = 0;
    EXPECT_EQ(cfg.GetDefaultAdvancedOptions(options, 4, &count), 1);
    EXPECT_EQ(count, 0u);
}

TEST_F(KvlConfigUserTest, NewFileGetsDefaults) {
    // The folder is new, so there is no file to read, and Open still expects success: the ports
    // come from the product, the reports folder is created and the file is written.
    auto cfg = Open();
    EXPECT_EQ(cfg->GetServerControlPort(), 9555);
    EXPECT_EQ(cfg->GetWebAccessPort(), 8088);
    EXPECT_EQ(cfg->GetReportsDir(), Reports());
    EXPECT_TRUE(ZOR_IsPathExists(Reports().c_str()));
    EXPECT_TRUE(ZOR_IsFileExists(cfg->GetConfigFileName()));
    EXPECT_EQ(cfg->GetAdvancedOptions()->GetFieldCount(), 0u);
    EXPECT_EQ(cfg->GetMonitorList()->Count(), 0u);
}

TEST_F(KvlConfigUserTest, SavedContentLoadsBack) {
    {
        auto cfg = Open();
        uint32_t count = 0;
        ASSERT_EQ(cfg->GetMonitorList()->AddDefaultMonitors(&count), 1);
        ZOR_KvlPeriodicJob* job = nullptr;
        ASSERT_EQ(cfg->GetPeriodicJobs()->AddJob("Daily System Test", &job), 1);
        job->AddMonitor("System Files");
        job->SetTimeUnits(3);
        ZOR_KvlAction* action = nullptr;
        ASSERT_EQ(cfg->GetActionList()->AddAction(&action), 1);
        action->SetActionType(6);
        action->SetActionValue("/srv/out");
        cfg->GetActionList()->SetActionsMode(2);
        cfg->SetServerPassword("changed");
        ASSERT_EQ(cfg->SaveConfig(), 1);
    }
    auto cfg = Open();
    EXPECT_EQ(cfg->GetMonitorList()->Count(), 6u);
    ZOR_KvlMonitor* m = nullptr;
    ASSERT_EQ(cfg->GetMonitorList()->GetMonitor("System Files", &m), 1);
    EXPECT_EQ(static_cast<ZOR_KvlMonitorFim*>(m)->GetInputs()->Count(), 4u);  // etc, usr/lib, usr/bin, usr/sbin
    ZOR_KvlPeriodicJob* job = nullptr;
    ASSERT_EQ(cfg->GetPeriodicJobs()->GetJob("Daily System Test", &job), 1);
    EXPECT_EQ(job->GetTimeUnits(), 3u);
    EXPECT_EQ(job->GetMonitors()->IsFieldExists("System Files"), 1);
    ZOR_KvlAction* action = nullptr;
    ASSERT_EQ(cfg->GetActionList()->GetAction(0u, &action), 1);
    EXPECT_STREQ(action->GetActionValue(), "/srv/out");
    EXPECT_EQ(cfg->GetActionList()->GetActionsMode(), 2u);
    EXPECT_STREQ(cfg->GetServerPassword(), "changed");
}

TEST_F(KvlConfigUserTest, FileLayoutOfTheProductPart) {
    auto cfg = Open();
    ZOR_ConfigObj obj("SyncConf");
    ASSERT_EQ(cfg->Serialize(&obj), 1);
    EXPECT_STREQ(obj.GetField("ReportsDir"), Reports().c_str());
    ZOR_ConfigObj* child = nullptr;
    EXPECT_EQ(obj.GetField("MonitorList", &child), 1);
    EXPECT_EQ(obj.GetField("PeriodicJobs", &child), 1);
    // child is overwritten by each lookup and ActionList has to be the last, since the lines below
    // read from it. The list is nested under its own name, ActionList inside ActionList, with
    // ActionsMode beside the inner one.
    ASSERT_EQ(obj.GetField("ActionList", &child), 1);
    ZOR_ConfigObj* inner = nullptr;
    EXPECT_EQ(child->GetField("ActionList", &inner), 1);
    uint32_t mode = 9;
    EXPECT_EQ(child->GetField("ActionsMode", &mode), 1);
    EXPECT_EQ(mode, 0u);
}

TEST_F(KvlConfigUserTest, MissingReportsFolderIsRecreatedAndSaved) {
    std::string file;
    {
        auto cfg = Open();
        file = cfg->GetConfigFileName();
        std::string gone = m_dir.File("gone");
        // Nothing in the test creates this folder, so the saved file names a reports folder that
        // does not exist.
        cfg->SetReportsDir(gone.c_str());
        ASSERT_EQ(cfg->SaveConfig(), 1);
    }
    // The default folder goes too. Its presence after the load then shows that loading created it,
    // and not that it was left from the first Open.
    ZOR_DeleteTree(Reports());
    auto cfg = Open();
    EXPECT_EQ(cfg->GetReportsDir(), Reports());
    EXPECT_TRUE(ZOR_IsPathExists(Reports().c_str()));
    // The file is read apart from cfg: the folder must be replaced on disk as well, or each later
    // load would have to repair it again.
    ZOR_ConfigObj saved("SyncConf");
    uint32_t err = 0;
    ASSERT_EQ(saved.Load(file.c_str(), ZOR_GetDck(), &err), 1);
    EXPECT_STREQ(saved.GetField("ReportsDir"), Reports().c_str());
}

TEST_F(KvlConfigUserTest, BrokenPeriodicJobsLoadWithTheRestIntact) {
    std::string file;
    {
        auto cfg = Open();
        file = cfg->GetConfigFileName();
        uint32_t id = 0;
        ASSERT_EQ(cfg->GetMonitorList()->AddMonitor("Files", 0, &id), 1);
        ZOR_KvlAction* action = nullptr;
        ASSERT_EQ(cfg->GetActionList()->AddAction(&action), 1);
        ZOR_KvlPeriodicJob* job = nullptr;
        ASSERT_EQ(cfg->GetPeriodicJobs()->AddJob("Job", &job), 1);
        ASSERT_EQ(cfg->SaveConfig(), 1);
    }
    {
        ZOR_ConfigObj obj("SyncConf");
        uint32_t err = 0;
        ASSERT_EQ(obj.Load(file.c_str(), ZOR_GetDck(), &err), 1);
        ZOR_ConfigObj* jobs = nullptr;
        ASSERT_EQ(obj.GetField("PeriodicJobs", &jobs), 1);
        // A text where a job object is expected spoils the list. The good entry Job is dropped
        // with it: the count below is 0, not 1, while monitors and actions load as saved.
        jobs->AddField("garbage", "not a job");
        ASSERT_EQ(obj.Save(file.c_str(), ZOR_GetDck()), 1);
    }
    LeveledReportCapture log;
    auto cfg = Open();
    EXPECT_TRUE(log.Has("5:Cannot deserialize periodic jobs"));
    EXPECT_EQ(cfg->GetPeriodicJobs()->Count(), 0u);
    EXPECT_EQ(cfg->GetMonitorList()->IsMonitorExists("Files"), 1);
    EXPECT_EQ(cfg->GetActionList()->Count(), 1u);
}

TEST_F(KvlConfigUserTest, OlderVersionIsSavedAgainWhole) {
    std::string file;
    {
        auto cfg = Open();
        file = cfg->GetConfigFileName();
        uint32_t id = 0;
        ASSERT_EQ(cfg->GetMonitorList()->AddMonitor("Kept", 3, &id), 1);
        ASSERT_EQ(cfg->SaveConfig(), 1);
    }
    std::string current = ReadFile(file);
    {
        auto cfg = Open();
        EXPECT_EQ(ReadFile(file), current);  // 1.7.18 with a valid reports folder: not written
    }
    Patch(file, "Version", "1.7.17");
    // Read after Patch, which rewrites the file itself; compared with the content before it, the
    // test would pass without any save by Open.
    std::string older = ReadFile(file);
    auto cfg = Open();
    EXPECT_NE(ReadFile(file), older);
    ZOR_ConfigObj saved("SyncConf");
    uint32_t err = 0;
    ASSERT_EQ(saved.Load(file.c_str(), ZOR_GetDck(), &err), 1);
    EXPECT_STREQ(saved.GetField("Version"), "1.7.18");
    ZOR_ConfigObj* monitors = nullptr;
    ASSERT_EQ(saved.GetField("MonitorList", &monitors), 1);
    EXPECT_EQ(monitors->IsFieldExists("Kept"), 1);  // never written half-read
}

TEST_F(KvlConfigUserTest, SaveWithoutFileWritesNothing) {
    ZOR_KvlConfigUser cfg(&m_product);
    EXPECT_EQ(cfg.SaveConfig(), 1);
    EXPECT_FALSE(ZOR_IsPathExists(m_dir.File("config").c_str()));
}

TEST_F(KvlConfigUserTest, LoadFailureKeepsContentAndFile) {
    auto cfg = Open();
    uint32_t id = 0;
    ASSERT_EQ(cfg->GetMonitorList()->AddMonitor("InMemory", 4, &id), 1);
    std::string file = cfg->GetConfigFileName();
    // The unnamed stream is closed at the end of this statement, so the bytes are on disk before
    // LoadConfig reads them.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "not a configuration";
    LeveledReportCapture log;
    EXPECT_EQ(cfg->LoadConfig(&m_product), 0);
    bool reported = false;
    // rfind with position 0 tests for a prefix. The error number in the parentheses is left open;
    // the text after it and the path of the file are required.
    for (const std::string& m : log.Messages())
        if (m.rfind("3:Error (", 0) == 0 && m.find("loading user config file - " + file) != std::string::npos)
            reported = true;
    EXPECT_TRUE(reported);
    EXPECT_EQ(cfg->GetMonitorList()->IsMonitorExists("InMemory"), 1);
    EXPECT_EQ(ReadFile(file + ".bak"), "not a configuration");
}

// An object of another file type is refused before anything is taken from it.
TEST_F(KvlConfigUserTest, RefusedObjectKeepsTheReportsFolder) {
    auto cfg = Open();
    std::string custom = m_dir.File("custom-reports");
    ASSERT_TRUE(ZOR_CreateDirectoryTree(custom, 0700));
    cfg->SetReportsDir(custom.c_str());
    ZOR_ConfigObj foreign("UserConfig");
    foreign.AddField("FileType", uint32_t(1234), 0);
    foreign.AddField("ReportsDir", "/elsewhere", 0);
    LeveledReportCapture log;
    EXPECT_EQ(cfg->Deserialize(&m_product, &foreign), 0);
    EXPECT_EQ(cfg->GetReportsDir(), custom);
}

TEST_F(KvlConfigUserTest, CloneIsIndependent) {
    auto cfg = Open();
    uint32_t count = 0;
    ASSERT_EQ(cfg->GetMonitorList()->AddDefaultMonitors(&count), 1);
    ZOR_KvlPeriodicJob* job = nullptr;
    ASSERT_EQ(cfg->GetPeriodicJobs()->AddJob("J", &job), 1);
    std::string state = std::string(cfg->GetDataDirectory()) + "/000000.bin";
    std::ofstream(state) << "learned";

    std::unique_ptr<ZOR_KvlConfigUser> copy(cfg->Clone(&m_product));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetMonitorList()->Count(), 6u);
    EXPECT_EQ(copy->GetPeriodicJobs()->Count(), 1u);
    EXPECT_STREQ(copy->GetReportsDir(), cfg->GetReportsDir());
    ASSERT_EQ(copy->GetMonitorList()->DeleteMonitor("System Files"), 1);
    EXPECT_EQ(cfg->GetMonitorList()->Count(), 6u);
    EXPECT_TRUE(ZOR_IsFileExists(state.c_str()));  // a copy never deletes the owner's state files

    // The loaded configuration's own delete leaves the state file to the server, for after its save.
    ASSERT_EQ(cfg->GetMonitorList()->DeleteMonitor("System Files"), 1);
    EXPECT_TRUE(ZOR_IsFileExists(state.c_str()));

    // SetConfig takes over the state at the time of the call: 6 default monitors less the one just
    // deleted are 5.
    ZOR_KvlConfigUser target(&m_product);
    ASSERT_EQ(target.SetConfig(&m_product, cfg.get()), 1);
    EXPECT_EQ(target.GetMonitorList()->Count(), 5u);
}

namespace {

// rule must equal the name of a row of ZOR_KvlStoredRules exactly, as the test pairs them by text.
// logged is the message without its "4:" prefix, which the test puts in front.
struct RuleCase {
    const char* rule;
    // Puts the one bad value into the configuration.
    std::function<void(ZOR_KvlConfigUser*)> spoil;
    // The configuration loaded again holds the value mended.
    std::function<void(ZOR_KvlConfigUser*)> expectMended;
    const char* logged;
};

// An unknown name fails the test and yields a null pointer, and the cases below use the result at
// once: a case has to add its monitor before asking for it.
ZOR_KvlMonitor* Monitor(ZOR_KvlConfigUser* cfg, const char* name) {
    ZOR_KvlMonitor* monitor = nullptr;
    EXPECT_EQ(cfg->GetMonitorList()->GetMonitor(name, &monitor), 1) << name;
    return monitor;
}

const std::vector<RuleCase>& Cases() {
    static const std::vector<RuleCase> cases = {
        {"custom control port",
         [](ZOR_KvlConfigUser* c) {
             // The custom flag is set with the port, as the rule is about custom ports. The mended
             // value 9555 is the product's port from SetUp, not the constructor's 9140.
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
             // Switched on because the mend switches it off: the monitor itself stays in the list,
             // and without this line the expected 0 could be its state from the start.
             Monitor(c, "No Folder")->SetEnabled(1);
         },
         [](ZOR_KvlConfigUser* c) { EXPECT_EQ(Monitor(c, "No Folder")->IsEnabled(), 0); },
         "File monitor No Folder has no folder: it is disabled"},
        {"registry key path",
         [](ZOR_KvlConfigUser* c) {
             uint32_t id = 0;
             ASSERT_EQ(c->GetMonitorList()->AddMonitor("Keys", KVL_MONITOR_REG, &id), 1);
             auto* reg = static_cast<ZOR_KvlMonitorReg*>(Monitor(c, "Keys"));
             // One good key beside the empty one shows that the mend takes out the bad key and
             // leaves the rest. AddKey itself returns 1 for an empty path, so the rule has to
             // catch it at load.
             ASSERT_EQ(reg->AddKey(0, "SOFTWARE\\Kept"), 1);
             ASSERT_EQ(reg->AddKey(0, ""), 1);
         },
         [](ZOR_KvlConfigUser* c) {
             auto* keys = static_cast<ZOR_KvlMonitorReg*>(Monitor(c, "Keys"))->GetRegKeys();
             ASSERT_EQ(keys->Count(), 1u);
             EXPECT_EQ(std::string(keys->head->key), "SOFTWARE\\Kept");
         },
         "Registry monitor Keys: a key is removed (Registry key path is missing.)"},
    };
    return cases;
}

}  // namespace

TEST_F(KvlConfigUserTest, EachRuleARouteKeepsIsMendedAtLoad) {
    size_t count = 0;
    // The loop runs over the product's rows and not over Cases, so a new rule without a case here
    // stops at the ASSERT_NE below. A count of 0 would pass without testing anything, hence the
    // check.
    const tagKVL_STORED_RULE* rows = ZOR_KvlStoredRules::Rows(&count);
    ASSERT_GT(count, 0u);
    for (size_t i = 0; i < count; ++i) {
        const std::string rule = rows[i].name;
        SCOPED_TRACE(rule);
        const RuleCase* c = nullptr;
        for (const RuleCase& candidate : Cases())
            if (rule == candidate.rule) c = &candidate;
        ASSERT_NE(c, nullptr) << "no stored file spoils this rule";
        {
            // The rounds share one file: monitors added for an earlier rule are still in it, so
            // cases need monitor names of their own to be told apart, and a value left unmended
            // would show up in later rounds.
            auto cfg = Open();
            c->spoil(cfg.get());
            std::string message;
            // The row must refuse the value while it is still in memory, and SaveConfig must store
            // it as it is; otherwise the next load would have nothing to mend.
            EXPECT_EQ(rows[i].check(cfg->Parts(), nullptr, &message), 0);
            EXPECT_FALSE(message.empty());
            ASSERT_EQ(cfg->SaveConfig(), 1);
        }
        {
            LeveledReportCapture log;
            auto cfg = Open();
            c->expectMended(cfg.get());
            EXPECT_TRUE(log.Has("4:" + std::string(c->logged))) << ::testing::PrintToString(log.Messages());
            std::string message;
            // Asks the rules together and not the one row, so a mend that breaks another rule is
            // noticed.
            EXPECT_EQ(ZOR_KvlStoredRules::Check(cfg->Parts(), nullptr, &message), 1) << message;
        }
        // The mend was saved: the next load finds nothing to mend.
        LeveledReportCapture log;
        auto cfg = Open();
        EXPECT_FALSE(log.Has("4:" + std::string(c->logged)));
    }
}
