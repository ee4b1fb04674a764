// User configuration: folders by user, defaults, load/save, repairs, options and tags.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/ScopedEnv.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "programs/RunUnprivileged.h"
#include "settings/ZOR_IxoConfig.h"
#include "settings/ZOR_IxoConfigUser.h"

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The smallest product subclass: saves "SyncConf", declares two advanced options.
class TestConfigUser : public ZOR_IxoConfigUser {
public:
    // The base constructor runs before m_asSystem is set, and a virtual call made there would not
    // reach this class. RunsAsSystem therefore gives the chosen answer only once construction is
    // over; the tests call Init after that.
    TestConfigUser(ZOR_IxoConfig* product, int system) : ZOR_IxoConfigUser(product), m_asSystem(system) {}

    int SaveConfig() override {
        // Counted before the attempt, so a failed save counts too. The tests use this to see how
        // often Init and loading trigger a save.
        ++saves;
        ZOR_ConfigObj obj("SyncConf");
        return Serialize(&obj) && obj.Save(GetConfigFileName(), ZOR_GetDck());
    }
    int InitDefConfig() override { return InitDefaultAdvancedOptions() && InitDefaultExifTags(); }
    // Fills at most max entries and reports how many through count: with max 1 only FastScan is
    // returned. These two entries are the reference set for ValidateAdvancedOptions, so changing
    // them changes the counts expected in the tests.
    int GetDefaultAdvancedOptions(tagZOR_ADVANCED_OPTION* out, uint32_t max, uint32_t* count) override {
        const tagZOR_ADVANCED_OPTION options[] = {{"FastScan", 1}, {"Verbose", 0}};
        *count = 0;
        for (const auto& o : options)
            if (*count < max) out[(*count)++] = o;
        return 1;
    }
    // Deserialize runs only when the file could be read. Loading may call SaveConfig after a
    // repair, so saves can rise here without the test saving anything.
    int Load() {
        ZOR_ConfigObj obj("SyncConf");
        uint32_t err = 0;
        return LoadConfigObj(&obj, &err) && Deserialize(&obj);
    }
    int BaseRunsAsSystem() { return ZOR_IxoConfigUser::RunsAsSystem(); }

    int saves = 0;

protected:
    int RunsAsSystem() override { return m_asSystem; }

private:
    int m_asSystem;
};

// Isolated product root and user folders for one test.
class IxoConfigUserTest : public ::testing::Test {
protected:
    IxoConfigUserTest()
        : xdg("XDG_CONFIG_HOME", (tmp.Path() + "/xdg").c_str()), home("HOME", (tmp.Path() + "/home").c_str()) {}
    // A fatal failure here makes gtest skip the test body, so no test runs without its temp
    // folder. The root must be set before a test calls Init as the system user, whose folder is
    // built from it.
    void SetUp() override {
        ASSERT_TRUE(tmp.Ok());
        product.SetRootDir((tmp.Path() + "/root").c_str());
    }
    std::string UserDir() const { return tmp.Path() + "/xdg/Korvell Server"; }

    // The order of these members matters: xdg and home are initialized from tmp.Path(), and
    // members are initialized in declaration order. Destruction runs the other way, so the
    // environment objects go before the folder they point into.
    ScopedTempDir tmp;
    ScopedEnv xdg;
    ScopedEnv home;
    ZOR_IxoConfig product{200};
};

// Uses EXPECT because gtest's fatal ASSERT needs a function returning void. A failed load is
// reported with the path, and the object is returned all the same.
ZOR_ConfigObj Saved(const std::string& path) {
    ZOR_ConfigObj obj;
    uint32_t err = 0;
    EXPECT_TRUE(obj.Load(path.c_str(), ZOR_GetDck(), &err)) << path;
    return obj;
}

void Resave(const std::string& path, ZOR_ConfigObj& obj) { ASSERT_TRUE(obj.Save(path.c_str(), ZOR_GetDck())); }

}  // namespace

TEST_F(IxoConfigUserTest, SystemUserKeepsItsFilesUnderTheProductRoot) {
    TestConfigUser cfg(&product, 1);
    // No file exists yet, so Init creates the folders and writes the defaults once. A null suffix
    // leaves the base name korvellsrv as it is.
    ASSERT_TRUE(cfg.Init(nullptr));
    EXPECT_TRUE(cfg.IsSystem());
    std::string dir = tmp.Path() + "/root/config";
    EXPECT_EQ(std::string(cfg.GetConfigFileName()), dir + "/korvellsrv.qzv");
    EXPECT_EQ(std::string(cfg.GetDataDirectory()), dir + "/data");
    EXPECT_TRUE(Exists(cfg.GetConfigFileName()));
    EXPECT_TRUE(Exists(cfg.GetDataDirectory()));
    EXPECT_EQ(cfg.saves, 1);
}

TEST_F(IxoConfigUserTest, OtherUsersUseTheirConfigFolder) {
    {
        TestConfigUser cfg(&product, 0);
        ASSERT_TRUE(cfg.Init(nullptr));
        EXPECT_FALSE(cfg.IsSystem());
        EXPECT_EQ(std::string(cfg.GetConfigFileName()), UserDir() + "/korvellsrv.qzv");
        EXPECT_EQ(std::string(cfg.GetDataDirectory()), UserDir() + "/data");
        EXPECT_TRUE(Exists(cfg.GetConfigFileName()));
        struct stat st {};
        ASSERT_EQ(stat(UserDir().c_str(), &st), 0);
        // The folder is closed to other users, unlike the product file, which is saved with 0644
        // for everyone to read.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    {
        // Without XDG_CONFIG_HOME the folder comes from HOME plus /.config. The Init argument goes
        // between the base name and the extension, so "_test" gives korvellsrv_test.qzv.
        ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
        TestConfigUser cfg(&product, 0);
        ASSERT_TRUE(cfg.Init("_test"));
        EXPECT_EQ(std::string(cfg.GetConfigFileName()),
                  tmp.Path() + "/home/.config/Korvell Server/korvellsrv_test.qzv");
    }
    ReportCapture reports;
    TestConfigUser bad(&product, 0);
    EXPECT_FALSE(bad.Init("/../x"));
}

// A system account's home ("/nonexistent") cannot hold the folder: the reason and the way out are told.
TEST_F(IxoConfigUserTest, AUserWithoutAHomeFolderIsToldWhy) {
    std::string file = tmp.Path() + "/not-a-folder";
    { std::ofstream(file) << "x"; }
    ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
    // HOME lies below a plain file, so creating the folder fails with "Not a directory" even for
    // root, whom missing permissions would not stop.
    ScopedEnv noHome("HOME", (file + "/home").c_str());
    ReportCapture reports;
    TestConfigUser cfg(&product, 0);
    EXPECT_FALSE(cfg.Init(nullptr));
    EXPECT_TRUE(reports.Contains("ZOR_IxoConfigUser::Init: Cannot create directory - " + file +
                                 "/home/.config/Korvell Server (Not a directory)"));
    EXPECT_TRUE(
        reports.Contains("this user needs a writable home folder, or XDG_CONFIG_HOME naming a writable folder"));
}

TEST_F(IxoConfigUserTest, TheRealUserDecidesTheFolder) {
    TestConfigUser cfg(&product, 0);
    EXPECT_EQ(cfg.BaseRunsAsSystem(), geteuid() == 0 ? 1 : 0);
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    // A child process that runs as "nobody" gets the folder of its XDG_CONFIG_HOME.
    ASSERT_EQ(chmod(tmp.Path().c_str(), 0777), 0);
    std::string file = RunUnprivileged([&] {
        // Constructed with 1, so the inherited override would answer "system". This one passes the
        // question to the base class, and the user's folder in the result shows that the real user
        // decided.
        class RealUser : public TestConfigUser {
        public:
            using TestConfigUser::TestConfigUser;
            int RunsAsSystem() override { return BaseRunsAsSystem(); }
        } user(&product, 1);
        if (!user.Init(nullptr) || user.IsSystem()) return std::string("runs as the system user");
        return std::string(user.GetConfigFileName());
    });
    EXPECT_EQ(file, UserDir() + "/korvellsrv.qzv");
}

TEST_F(IxoConfigUserTest, DefaultsOfANewConfiguration) {
    TestConfigUser cfg(&product, 0);
    EXPECT_EQ(cfg.GetFirstStart(), 1);
    EXPECT_EQ(cfg.GetMaxLogMessage(), 500u);
    EXPECT_EQ(cfg.GetMaxTotalErrors(), 1000u);
    EXPECT_EQ(cfg.GetMaxConsErrors(), 100u);
    EXPECT_EQ(cfg.GetHttpProxyPort(), 8080);
    EXPECT_EQ(cfg.GetWebAccessPort(), 80);
    EXPECT_EQ(cfg.GetServerControlPort(), 0);
    EXPECT_EQ(cfg.GetEmailServerPort(), 25);
    EXPECT_EQ(cfg.GetEmailSecureConnect(), 1);
    EXPECT_EQ(cfg.GetEmailLogin(), 1);
    EXPECT_EQ(cfg.GetMaxReportFile(), 0xFFFFFFFFu);
    EXPECT_EQ(cfg.GetMaxDatabaseReport(), 0xFFFFFFFFu);
    EXPECT_EQ(cfg.GetProductType(), 200u);
    ASSERT_TRUE(cfg.Init(nullptr));
    EXPECT_EQ(cfg.GetAdvancedOptions()->GetFieldCount(), 2u);
    EXPECT_EQ(cfg.GetExifTags()->GetFieldCount(), 36u);
}

TEST_F(IxoConfigUserTest, SettingsLoadBackEqualAndPasswordsStayEnciphered) {
    ReportCapture reports;
    TestConfigUser cfg(&product, 0);
    // Init comes first because SetAdvancedOption below changes only options that already exist.
    ASSERT_TRUE(cfg.Init(nullptr));
    cfg.SetFirstStart(0);
    cfg.SetHttpConnectMode(2);
    cfg.SetHttpProxyServer("proxy.local");
    cfg.SetHttpProxyPort(3128);
    cfg.SetWebAccessPort(8140);
    cfg.SetUseCustomWebAccessPort(1);
    cfg.SetMaxTotalErrors(7);
    cfg.SetMaxConsErrors(3);
    cfg.SetSaveProcessLogs(1);
    cfg.SetProcessLogsDirectory("/var/log/kv");
    cfg.SetEnableEmail(1);
    cfg.SetEmailServer("smtp.local");
    cfg.SetEmailServerPort(587);
    cfg.SetEmailAccount("mailer");
    cfg.SetEmailPassword("MailSecret#1");
    cfg.SetEmailAddress("a@b.c");
    cfg.SetEmailConnectMode(1);
    cfg.SetEmailSecureConnect(0);
    cfg.SetEmailLogin(0);
    cfg.SetEnableOdbc(1);
    cfg.SetOdbcDataSource("dsn");
    cfg.SetOdbcUser("dbuser");
    cfg.SetOdbcPassword("OdbcSecret#2");
    cfg.SetMaxDatabaseReport(10);
    cfg.SetMaxReportFile(11);
    cfg.SetSaveCompressedReports(1);
    cfg.SetServerUserName("admin");
    cfg.SetServerPassword("ServerSecret#3");
    cfg.SetServerControlPort(9141);
    cfg.SetUseCustomControlPort(1);
    cfg.SetAdvancedOption("Verbose", 1);
    ASSERT_TRUE(cfg.SaveConfig());

    TestConfigUser back(&product, 0);
    // Points at the file without calling Init, so the settings compared below come from Load alone
    // and saves starts at 0.
    back.SetConfigFileName(cfg.GetConfigFileName());
    ASSERT_TRUE(back.Load());
    ZOR_ConfigObj a("SyncConf"), b("SyncConf");
    ASSERT_TRUE(cfg.Serialize(&a));
    ASSERT_TRUE(back.Serialize(&b));
    EXPECT_TRUE(a.IsEqual(&b));
    EXPECT_STREQ(back.GetServerPassword(), "ServerSecret#3");
    EXPECT_EQ(back.saves, 0);  // nothing to repair

    std::string raw = ReadFile(cfg.GetConfigFileName());
    for (const char* secret : {"MailSecret#1", "OdbcSecret#2", "ServerSecret#3"}) {
        // The file is searched as raw bytes for the plain passwords, while the server password
        // check above shows that a load gives the text back. The capture has been open since the
        // start, so reports from each save and load in this test are covered too.
        EXPECT_EQ(raw.find(secret), std::string::npos) << secret;
        EXPECT_FALSE(reports.Contains(secret)) << secret;
    }
}

TEST_F(IxoConfigUserTest, FileLayoutFollowsTheTable) {
    TestConfigUser cfg(&product, 0);
    ZOR_ConfigObj obj("SyncConf");
    ASSERT_TRUE(cfg.Serialize(&obj));
    const char* expected[] = {"FileType",          "ProductType",
                              "Platform",          "Version",
                              "FirstStart",        "HttpConnectMode",
                              "HttpProxyServer",   "HttpProxyPort",
                              "WebAccessPort",     "UseCustomWebAccessPort",
                              "MaxTotalErrors",    "MaxConsErrors",
                              "SaveProcessLogs",   "ProcessLogsDirectory",
                              "EnableEmail",       "EmailServer",
                              "EmailServerPort",   "EmailAccount",
                              "EmailPassword",     "EmailAddress",
                              "EmailConnectMode",  "EmailSecureConnect",
                              "EmailLogin",        "EnableOdbc",
                              "OdbcDataSource",    "OdbcUser",
                              "OdbcPassword",      "MaxDatabaseReport",
                              "MaxReportFile",     "SaveCompressedReports",
                              "ServerUserName",    "ServerPassword",
                              "ServerControlPort", "UseCustomControlPort",
                              "AdvancedOptions",   "ModuleList",
                              "ExifTags"};
    // Fatal, since the loop below indexes by the expected names and a different count would only
    // add follow-up failures. A field added to Serialize needs its name in the list at the same
    // position.
    ASSERT_EQ(obj.GetFieldCount(), std::size(expected));
    for (uint32_t i = 0; i < std::size(expected); ++i) {
        ZOR_Field* f = nullptr;
        ASSERT_TRUE(obj.GetFieldByIndex(i, &f));
        EXPECT_STREQ(f->GetName(), expected[i]);
    }
    int32_t fileType = 0;
    EXPECT_TRUE(obj.GetField("FileType", &fileType));
    EXPECT_EQ(fileType, 2001);
    EXPECT_STREQ(obj.GetField("Version"), "1.7.18");
}

TEST_F(IxoConfigUserTest, RepairsAndResaves) {
    TestConfigUser cfg(&product, 0);
    ASSERT_TRUE(cfg.Init(nullptr));
    std::string path = cfg.GetConfigFileName();
    struct Case {
        const char* what;
        void (*change)(ZOR_ConfigObj&);
        int saved;
    };
    const Case cases[] = {
        {"complete, current version", [](ZOR_ConfigObj&) {}, 0},
        {"no ExifTags", [](ZOR_ConfigObj& o) { o.DeleteField("ExifTags"); }, 1},
        {"empty ExifTags",
         [](ZOR_ConfigObj& o) {
             // Leaves the field present but with no tags in it, which loading must treat like a
             // missing field.
             o.DeleteField("ExifTags");
             o.AddConfigObj("ExifTags");
         },
         1},
        {"no AdvancedOptions", [](ZOR_ConfigObj& o) { o.DeleteField("AdvancedOptions"); }, 1},
        {"foreign option",
         [](ZOR_ConfigObj& o) {
             // The pointer leads to the object nested inside o, so the added option ends up in the
             // file saved from o.
             ZOR_ConfigObj* opts = nullptr;
             o.GetField("AdvancedOptions", &opts);
             opts->AddField("Stale", int32_t(1));
         },
         1},
        {"older version",
         [](ZOR_ConfigObj& o) {
             o.DeleteField("Version");
             // Just below 1.7.18 with nothing else changed, so the save is caused by the version
             // alone.
             o.AddField("Version", "1.7.17");
         },
         1},
    };
    for (const auto& c : cases) {
        ZOR_ConfigObj obj("SyncConf");
        // Each case starts again from the complete cfg, and Resave overwrites the file the
        // previous case left, so changes do not add up.
        ASSERT_TRUE(cfg.Serialize(&obj));
        c.change(obj);
        Resave(path, obj);
        TestConfigUser loaded(&product, 0);
        loaded.SetConfigFileName(path.c_str());
        ASSERT_TRUE(loaded.Load()) << c.what;
        // A repair costs exactly one save, and a complete file of the current version costs none:
        // loading must not rewrite what needs no repair.
        EXPECT_EQ(loaded.saves, c.saved) << c.what;
        EXPECT_EQ(loaded.GetExifTags()->GetFieldCount(), 36u) << c.what;
        EXPECT_EQ(loaded.GetAdvancedOptions()->GetFieldCount(), 2u) << c.what;
        EXPECT_FALSE(loaded.GetAdvancedOptions()->IsFieldExists("Stale")) << c.what;
        if (c.saved) {
            ZOR_ConfigObj onDisk = Saved(path);
            EXPECT_STREQ(onDisk.GetField("Version"), "1.7.18") << c.what;
        }
    }
}

TEST_F(IxoConfigUserTest, AnotherProductsFileIsRefusedAndKept) {
    ReportCapture reports;
    TestConfigUser cfg(&product, 0);
    ASSERT_TRUE(cfg.Init(nullptr));
    std::string path = cfg.GetConfigFileName();
    ZOR_ConfigObj obj = Saved(path);
    obj.DeleteField("ProductType");
    // The product in this fixture is 200, so 202 makes a well-formed file that belongs to another
    // product.
    obj.AddField("ProductType", uint32_t(202));
    Resave(path, obj);
    std::string before = ReadFile(path);

    TestConfigUser loaded(&product, 0);
    loaded.SetConfigFileName(path.c_str());
    EXPECT_FALSE(loaded.Load());
    EXPECT_TRUE(reports.Contains("Product configuration file is invalid."));
    // Unlike the product configuration, whose backup waits for SaveConfig, a refused user file is
    // already in .bak, byte for byte, once the load has failed.
    EXPECT_EQ(ReadFile(path + ".bak"), before);

    ZOR_ConfigObj direct = Saved(path + ".bak");
    EXPECT_FALSE(loaded.Deserialize(&direct));
}

TEST_F(IxoConfigUserTest, UnreadableFileIsKeptAsBakThenDefaultsAreWritten) {
    TestConfigUser cfg(&product, 0);
    ASSERT_TRUE(cfg.Init(nullptr));
    std::string path = cfg.GetConfigFileName();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "garbage that is no configuration";
    }
    TestConfigUser loaded(&product, 0);
    ASSERT_TRUE(loaded.Init(nullptr));
    EXPECT_EQ(loaded.saves, 0);
    EXPECT_FALSE(loaded.Load());
    EXPECT_EQ(ReadFile(path + ".bak"), "garbage that is no configuration");
    // the owner then resets to the defaults and saves: nothing was lost
    TestConfigUser reset(&product, 0);
    ASSERT_TRUE(reset.Init(nullptr));
    // The failed load moved the garbage away from its path, so this Init finds no file and writes
    // the defaults, as on a first start.
    EXPECT_EQ(reset.saves, 1);
    EXPECT_TRUE(reset.Load());
    EXPECT_EQ(ReadFile(path + ".bak"), "garbage that is no configuration");
}

TEST_F(IxoConfigUserTest, AdvancedOptions) {
    TestConfigUser cfg(&product, 0);
    ASSERT_TRUE(cfg.InitDefaultAdvancedOptions());
    EXPECT_EQ(cfg.GetAdvancedOption("FastScan"), 1);
    EXPECT_EQ(cfg.GetAdvancedOption("Verbose"), 0);
    EXPECT_EQ(cfg.GetAdvancedOption(""), 0);
    EXPECT_EQ(cfg.GetAdvancedOption(nullptr), 0);
    EXPECT_TRUE(cfg.ToggleAdvancedOption("Verbose"));
    ZOR_Field* f = nullptr;
    ASSERT_TRUE(cfg.GetAdvancedOptions()->GetFieldByName("Verbose", &f));
    EXPECT_STREQ(f->GetValue(), "1");
    // Toggle and set refuse a name that is not in the list instead of adding it.
    EXPECT_FALSE(cfg.ToggleAdvancedOption("Missing"));
    EXPECT_FALSE(cfg.SetAdvancedOption("Missing", 1));
    EXPECT_TRUE(cfg.SetAdvancedOption("FastScan", 0));
    EXPECT_EQ(cfg.GetAdvancedOption("FastScan"), 0);

    cfg.GetAdvancedOptions()->DeleteField("FastScan");
    cfg.GetAdvancedOptions()->AddField("Old1", int32_t(1));
    // Two unknown entries in a row: a removal loop that steps on after deleting the first would
    // miss this one, giving 2 changes and 3 fields.
    cfg.GetAdvancedOptions()->AddField("Old2", int32_t(1));
    uint32_t changes = 0;
    ASSERT_TRUE(cfg.ValidateAdvancedOptions(&changes));
    // FastScan is added back and Old1 and Old2 are removed: 1 + 2 = 3.
    EXPECT_EQ(changes, 3u);
    EXPECT_EQ(cfg.GetAdvancedOptions()->GetFieldCount(), 2u);
    // The restored option gets its default 1, not the 0 set earlier, while Verbose keeps its
    // toggled 1 although its default is 0.
    EXPECT_EQ(cfg.GetAdvancedOption("FastScan"), 1);
    EXPECT_EQ(cfg.GetAdvancedOption("Verbose"), 1);
}

TEST_F(IxoConfigUserTest, ExifTags) {
    TestConfigUser cfg(&product, 0);
    ASSERT_TRUE(cfg.InitDefaultExifTags());
    EXPECT_EQ(cfg.GetExifTags()->GetFieldCount(), 36u);
    EXPECT_STREQ(cfg.GetExifTagDescription(36864), "EXIF Version");
    EXPECT_STREQ(cfg.GetExifTagDescription(40962), "Image Width");
    EXPECT_STREQ(cfg.GetExifTagDescription(37510), "User Comment");
    EXPECT_STREQ(cfg.GetExifTagDescription(1), "Unknown");
}
