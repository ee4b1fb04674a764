// Files the server cannot read are kept, never replaced, and never stop it: a
// user configuration read under another data key and back again, a damaged
// report index.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "core/ZOR_FdGuard.h"
#include "hostroot/ScopedEnv.h"
#include "hostroot/TestFiles.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvelldProcess.h"

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class KeptFilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Prepared()); }

    // One run of the server under a data key ("" the default): the product
    // configuration is written again under that key, as an install would.
    void Run(const std::string& key, const std::function<void()>& whileUp = {}) {
        ScopedEnv env("KORVELL_DATA_KEY", key.empty() ? nullptr : key.c_str());
        KorvelldOptions options;
        if (!key.empty()) options.env = {{"KORVELL_DATA_KEY", key}};
        RunWith(options, whileUp);
    }

    // One run whose key is the one of the key file.
    void RunWithKeyFile(const std::string& keyFile, const std::function<void()>& whileUp = {}) {
        ScopedEnv noKey("KORVELL_DATA_KEY", nullptr);
        ScopedEnv env("KORVELL_KEY_FILE", keyFile.c_str());
        KorvelldOptions options;
        options.env = {{"KORVELL_KEY_FILE", keyFile}};
        RunWith(options, whileUp);
    }

    void RunWith(const KorvelldOptions& options, const std::function<void()>& whileUp) {
        ASSERT_TRUE(server.WriteProductConfig(ZOR_PRODUCT_KORVELL_SERVER));
        ASSERT_TRUE(server.Start(options)) << server.NewLog();
        if (whileUp) whileUp();
        auto client = server.Connect();
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->StopServer());
        ASSERT_EQ(server.WaitExit(), 0) << server.NewLog();
    }

    KorvelldProcess server;
};

TEST_F(KeptFilesTest, AConfigurationReadUnderAnotherKeyAndBackKeepsEveryFile) {
    std::string file = server.UserConfigDir() + "/korvellsrv.qzv";
    Run("", [&] {
        auto client = server.Connect();
        ZOR_KvlMonitorDrv monitor;
        monitor.SetMode(KVL_DRV_MODE_DRIVERS);
        uint32_t id = 0;
        ASSERT_TRUE(client->AddMonitor("Kept Monitor", &monitor, &id));
    });
    std::string original = ReadFile(file);
    ASSERT_FALSE(original.empty());

    Run("another key");
    EXPECT_TRUE(Contains(server.NewLog(), "kept as " + file + ".bak")) << server.NewLog();
    EXPECT_EQ(ReadFile(file + ".bak"), original);

    // Back under the first key, the defaults written under the other one are
    // kept beside it: the user's own configuration is still there.
    Run("", [&] { EXPECT_TRUE(Contains(server.NewLog(), "kept as " + file + ".bak.1")) << server.NewLog(); });
    EXPECT_EQ(ReadFile(file + ".bak"), original);
    EXPECT_TRUE(fs::exists(file + ".bak.1"));

    // Put back by hand, it is the user's configuration again.
    fs::copy_file(file + ".bak", file, fs::copy_options::overwrite_existing);
    Run("", [&] {
        auto client = server.Connect();
        ZOR_KvlMonitor* monitor = nullptr;
        EXPECT_TRUE(client->GetMonitor("Kept Monitor", &monitor));
        delete monitor;
    });
}

TEST_F(KeptFilesTest, ADamagedReportIndexIsKeptAndTheServerStarts) {
    Run("");
    std::string reports = server.Root() + "/reports";
    if (!fs::exists(reports)) reports = server.UserConfigDir() + "/reports";
    fs::create_directories(reports);
    std::string index = reports + "/report_index.qzv";
    std::ofstream(index, std::ios::trunc) << "damaged";
    Run("", [&] {
        std::string log = server.NewLog();
        EXPECT_TRUE(Contains(log, "unreadable report index kept as " + index + ".bak")) << log;
        EXPECT_TRUE(Contains(log, "report index made again from 0 report files")) << log;
    });
    EXPECT_EQ(ReadFile(index + ".bak"), "damaged");
}

TEST_F(KeptFilesTest, TheKeyFileGoneWhileTheServerRunsChangesNoKey) {
    const std::string keyFile = server.File("data.key");
    std::ofstream(keyFile) << "the key of this host\n";
    std::string file = server.UserConfigDir() + "/korvellsrv.qzv";
    RunWithKeyFile(keyFile, [&] {
        fs::remove(keyFile);
        auto client = server.Connect();
        ZOR_KvlMonitorDrv monitor;
        monitor.SetMode(KVL_DRV_MODE_DRIVERS);
        uint32_t id = 0;
        ASSERT_TRUE(client->AddMonitor("Saved Under The Key", &monitor, &id));
        EXPECT_FALSE(Contains(server.NewLog(), "cannot read key file")) << server.NewLog();
    });
    std::ofstream(keyFile) << "the key of this host\n";
    RunWithKeyFile(keyFile, [&] {
        std::string log = server.NewLog();
        EXPECT_FALSE(Contains(log, "kept as")) << log;
        auto client = server.Connect();
        ZOR_KvlMonitor* monitor = nullptr;
        EXPECT_TRUE(client->GetMonitor("Saved Under The Key", &monitor));
        delete monitor;
    });
    EXPECT_FALSE(fs::exists(file + ".bak"));
}

// What a save cut short by a kill -9 leaves is removed at the next start, at
// once; a temporary file that a write still holds, and any other file, stay.
TEST_F(KeptFilesTest, TheStartRemovesTheTemporaryFilesOfSavesThatDidNotEnd) {
    RunWith({}, {});
    const std::string folder = server.UserConfigDir();
    const std::string stale = folder + "/korvellsrv.qzv.Ab3dE9", held = folder + "/korvellsrv.qzv.Held01";
    const std::vector<std::string> others = {folder + "/korvellsrv.qzv.Ab3dE", folder + "/korvellsrv.qzv.Ab3d-9",
                                             folder + "/notes.qzv.Ab3dE9"};
    for (const std::string& path : others) std::ofstream(path) << "not ours";
    std::ofstream(stale) << "half a save";
    std::ofstream(held) << "a save under way";
    ZOR_FdGuard writer(open(held.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(flock(writer.Get(), LOCK_EX), 0);
    RunWith({}, {});
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(Contains(server.Log(), "stale temporary file removed - " + stale)) << server.Log();
    EXPECT_TRUE(fs::exists(held));
    for (const std::string& path : others) EXPECT_TRUE(fs::exists(path)) << path;
}

}  // namespace
