// Product configuration: file name, defaults, load/save, repair and the build's default file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "os/ZOR_Path.h"
#include "programs/RunUnprivileged.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

void WriteAll(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

// A valid "IxoCfg" object with the given changes applied.
ZOR_ConfigObj MakeFile(int32_t fileType, bool withProductType, bool withControlPort) {
    ZOR_ConfigObj obj("IxoCfg");
    // FileType decides whether Deserialize takes the object: 2000 is the product configuration's
    // type, while 2001, the type the user configuration writes, is refused.
    obj.AddField("FileType", fileType);
    if (withProductType) obj.AddField("ProductType", uint32_t(201));
    // Differs from the 1.7.18 that Serialize writes, so the version read from a file can be told
    // apart from the version written to one.
    obj.AddField("Version", "1.0.0");
    obj.AddField("RootDir", "/opt/product");
    if (withControlPort) obj.AddField("ControlPort", uint16_t(9999));
    return obj;
}

}  // namespace

TEST(IxoConfig, DefaultsOfANewConfiguration) {
    ZOR_IxoConfig cfg(200);
    ASSERT_TRUE(cfg.IsValid());
    EXPECT_EQ(cfg.GetProductType(), 200u);
    EXPECT_EQ(cfg.GetControlPort(), 9140);
    EXPECT_EQ(cfg.GetWebAccessPort(), 80);
    EXPECT_EQ(cfg.GetWebPortNumber(), 0);
    EXPECT_STREQ(cfg.GetRootDir(), "");
    EXPECT_STREQ(cfg.GetConfigFileName(), "");
    EXPECT_EQ(cfg.GetCommandMode(), 0);
}

TEST(IxoConfig, InitNamesTheFileBesideTheProgram) {
    ZOR_IxoConfig cfg(200);
    // Init takes a bare name: it puts the program folder in front and ".qzv" behind.
    ASSERT_TRUE(cfg.Init("korvelld"));
    EXPECT_EQ(std::string(cfg.GetConfigFileName()), ZOR_GetProgramFolder() + "/korvelld.qzv");
    ReportCapture reports;
    for (const char* bad : {"", ".", "..", "../etc/x", "a/b"}) {
        // A fresh object for each name means the empty file name checked below shows that the
        // refused Init stored nothing. Empty names, dot entries and names with a slash are
        // refused, since the name is joined to the program folder.
        ZOR_IxoConfig other(200);
        EXPECT_FALSE(other.Init(bad)) << bad;
        EXPECT_STREQ(other.GetConfigFileName(), "") << bad;
    }
    EXPECT_TRUE(reports.Contains("Invalid configuration name"));
}

TEST(IxoConfig, SavedFileLoadsBackEqual) {
    ScopedTempDir dir;
    std::string path = dir.File("korvelld.qzv");
    ZOR_IxoConfig cfg(203);
    cfg.SetConfigFileName(path.c_str());
    // The space and the quotes have to survive the file format; the same text comes back below
    // inside the plugins folder.
    cfg.SetRootDir("/opt/kv 'root'");
    cfg.SetHttpdDir("/opt/kv/httpd");
    cfg.SetWebServerName("help.example");
    cfg.SetWebDirectory("/help");
    cfg.SetWebPortNumber(8080);
    cfg.SetOnlineHelpUrl("http://h/?a=1&b=2");
    cfg.SetReleaseNotesUrl("http://r");
    cfg.SetProductPageUrl("http://p");
    cfg.SetControlPort(9141);
    cfg.SetWebAccessPort(8140);
    ASSERT_TRUE(cfg.SaveConfig());

    // Starts from a product type other than 203, so the 203 expected after the load can only have
    // come from the file.
    ZOR_IxoConfig back(0xFFFFFFFFu);
    back.SetConfigFileName(path.c_str());
    ASSERT_TRUE(back.LoadConfig());
    // Both configurations are serialized into objects of the same name and compared as a whole,
    // which covers every field Serialize writes. A new setting is tested here once it is
    // serialized and given a value above.
    ZOR_ConfigObj a("IxoCfg"), b("IxoCfg");
    cfg.Serialize(&a);
    back.Serialize(&b);
    EXPECT_TRUE(a.IsEqual(&b));
    EXPECT_EQ(back.GetProductType(), 203u);
    // cfg was never loaded, so 1.7.18 is the version SaveConfig itself put into the file.
    EXPECT_STREQ(back.GetSavedProductVersion(), "1.7.18");
    EXPECT_STREQ(back.GetPluginsDir(), "/opt/kv 'root'/plugins");

    ZOR_Field* first = nullptr;
    ASSERT_TRUE(a.GetFieldByIndex(0, &first));
    EXPECT_STREQ(first->GetName(), "FileType");
    EXPECT_STREQ(a.GetField("Platform"), "IXO");
}

TEST(IxoConfig, DeserializeRules) {
    ReportCapture reports;
    {
        ZOR_IxoConfig cfg(200);
        ZOR_ConfigObj obj = MakeFile(2001, true, true);
        EXPECT_FALSE(cfg.Deserialize(&obj));
        EXPECT_TRUE(reports.Contains("Product configuration file is invalid."));
    }
    {
        // The previous block's message ends in "invalid." and would fail the check for its absence
        // below if it stayed in the capture.
        reports.Clear();
        ZOR_IxoConfig cfg(200);
        ZOR_ConfigObj obj = MakeFile(2000, false, true);
        EXPECT_FALSE(cfg.Deserialize(&obj));
        EXPECT_TRUE(reports.Contains("Product configuration file is invalid"));
        // The two refusals differ only in the final full stop: a wrong FileType is reported with
        // it, a missing ProductType without. The check above matches both texts, so this one tells
        // them apart.
        EXPECT_FALSE(reports.Contains("invalid."));
        EXPECT_EQ(cfg.GetProductType(), 200u);
    }
    {
        ZOR_IxoConfig cfg(200);
        cfg.SetControlPort(1234);
        ZOR_ConfigObj obj = MakeFile(2000, true, false);
        ASSERT_TRUE(cfg.Deserialize(&obj));
        EXPECT_EQ(cfg.GetControlPort(), 1234);  // absent keys keep their values
        EXPECT_EQ(cfg.GetProductType(), 201u);
        EXPECT_STREQ(cfg.GetPluginsDir(), "/opt/product/plugins");
        // The version read is kept apart from the version written: 1.0.0 stays visible as the
        // saved one while Serialize puts out 1.7.18.
        EXPECT_STREQ(cfg.GetSavedProductVersion(), "1.0.0");
        ZOR_ConfigObj out("IxoCfg");
        cfg.Serialize(&out);
        EXPECT_STREQ(out.GetField("Version"), "1.7.18");
    }
    {
        ZOR_IxoConfig cfg(200);
        ZOR_ConfigObj obj = MakeFile(2000, true, true);
        obj.AddField("WebServerName", std::string(300, 'w'));
        ASSERT_TRUE(cfg.Deserialize(&obj));
        // An overlong value is cut, not refused: of 300 characters 255 remain, and the load still
        // succeeds.
        EXPECT_EQ(strlen(cfg.GetWebServerName()), 255u);
        EXPECT_EQ(cfg.GetControlPort(), 9999);
    }
}

TEST(IxoConfig, MissingFileFailsAndLeavesNoBackup) {
    ScopedTempDir dir;
    ZOR_IxoConfig cfg(200);
    cfg.SetConfigFileName(dir.File("none.qzv").c_str());
    EXPECT_FALSE(cfg.LoadConfig());
    // The failed load leaves cfg usable, so its defaults can be saved. With no earlier file at
    // that path there is nothing to set aside, hence no .bak.
    ASSERT_TRUE(cfg.SaveConfig());
    EXPECT_NE(access(dir.File("none.qzv.bak").c_str(), F_OK), 0);
    EXPECT_TRUE(cfg.LoadConfig());
}

TEST(IxoConfig, UnreadableFileIsKeptAsBakBeforeDefaultsAreWritten) {
    ScopedTempDir dir;
    std::string path = dir.File("korvelld.qzv");
    WriteAll(path, "not a configuration file");
    ZOR_IxoConfig cfg(200);
    cfg.SetConfigFileName(path.c_str());
    EXPECT_FALSE(cfg.LoadConfig());
    EXPECT_EQ(ReadFile(path), "not a configuration file");  // a failed load changes nothing
    // Here the backup is made by SaveConfig, not by the failed load. Writing the defaults without
    // it would lose the only copy of the old contents.
    ASSERT_TRUE(cfg.SaveConfig());
    EXPECT_EQ(ReadFile(path + ".bak"), "not a configuration file");
    ZOR_IxoConfig back(200);
    back.SetConfigFileName(path.c_str());
    EXPECT_TRUE(back.LoadConfig());
}

TEST(IxoConfig, SaveAsWritesAnotherObjectName) {
    ScopedTempDir dir;
    ZOR_IxoConfig cfg(200);
    ASSERT_TRUE(cfg.SaveAs(dir.File("copy.qzv").c_str()));
    ZOR_ConfigObj obj;
    uint32_t err = 0;
    ASSERT_TRUE(obj.Load(dir.File("copy.qzv").c_str(), ZOR_GetDck(), &err));
    EXPECT_STREQ(obj.GetName(), "QuorCfg");
}

TEST(IxoConfig, BuildWritesTheDefaultProductConfiguration) {
    std::string path = std::string(KORVELL_BINARY_DIR) + "/bin/korvelld.qzv";
    if (access(path.c_str(), F_OK) != 0) GTEST_SKIP() << "product-config target not built";
    ZOR_IxoConfig cfg(0xFFFFFFFFu);
    cfg.SetConfigFileName(path.c_str());
    ASSERT_TRUE(cfg.LoadConfig());
    EXPECT_EQ(cfg.GetProductType(), 200u);
    EXPECT_STREQ(cfg.GetRootDir(), KORVELL_BINARY_DIR);
    EXPECT_EQ(std::string(cfg.GetHttpdDir()), std::string(KORVELL_BINARY_DIR) + "/web");
    EXPECT_EQ(cfg.GetControlPort(), 9140);
    EXPECT_EQ(cfg.GetWebAccessPort(), 80);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "readable by whoever may run the programs";
}

namespace {

// Loads the file as an unprivileged user: "loaded", "not loaded" with a
// message naming the file, or what else happened.
std::string LoadAsPlainUser(const std::string& path) {
    // The load runs in a child process, where a failed gtest check would not count in the parent,
    // so the outcome comes back as text and the caller compares it.
    return RunUnprivileged([&] {
        ReportCapture reports;
        ZOR_IxoConfig cfg(0xFFFFFFFFu);
        cfg.SetConfigFileName(path.c_str());
        if (cfg.LoadConfig()) return std::string("loaded");
        // The third result, "no message", keeps a silent failure apart from one that names the
        // file.
        return std::string(reports.Contains("Cannot load product configuration file - " + path) ? "not loaded"
                                                                                                : "no message");
    });
}

}  // namespace

TEST(IxoConfig, SavedFileIsReadableByEveryUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
    ScopedTempDir dir;
    // Another user needs search permission on the folder before the file's own mode can matter.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    std::string path = dir.File("korvelld.qzv");
    ZOR_IxoConfig cfg(200);
    cfg.SetConfigFileName(path.c_str());
    cfg.SetRootDir("/opt/product");
    ASSERT_TRUE(cfg.SaveConfig());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(LoadAsPlainUser(path), "loaded");

    // A file that user may not read fails with its name, and is not set aside.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(LoadAsPlainUser(path), "not loaded");
    EXPECT_NE(access((path + ".bak").c_str(), F_OK), 0);
}

TEST(IxoConfig, LoadFailuresNameTheFile) {
    ScopedTempDir dir;
    struct Case {
        const char* name;
        const char* contents;  // nullptr: no file
    };
    for (const Case& c : {Case{"missing.qzv", nullptr}, Case{"garbage.qzv", "not a configuration file"}}) {
        std::string path = dir.File(c.name);
        // A null pointer means the file is not created, so the first case meets an absent path and
        // the second an existing file that cannot be parsed.
        if (c.contents) WriteAll(path, c.contents);
        ReportCapture reports;
        ZOR_IxoConfig cfg(200);
        cfg.SetConfigFileName(path.c_str());
        EXPECT_FALSE(cfg.LoadConfig());
        EXPECT_TRUE(reports.Contains("Cannot load product configuration file - " + path)) << c.name;
    }
}
