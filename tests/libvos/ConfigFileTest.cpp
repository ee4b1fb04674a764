/*
 * Checks how config trees are kept on disk under a key, and where that key comes from. Save must
 * write an enciphered file only its owner can read, and Load must give back the same tree or
 * refuse and leave the object alone. The DataKey tests then change environment variables to see
 * which source ZOR_GetDck picks. Those variables belong to the whole process, so each of these
 * tests unsets what it set.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "config/ZOR_ConfigObj.h"
#include "data/ConfigTreeSample.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"

namespace {
// Truncates first, so a short damaged version keeps no tail of a longer one written before it.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// An object that must survive a refused load untouched.
std::unique_ptr<ZOR_ConfigObj> Bystander() {
    // Each call builds an equal object, so a second one serves as the picture of the untouched
    // state.
    auto obj = std::make_unique<ZOR_ConfigObj>("Before");
    obj->AddField("Keep", "me");
    return obj;
}

// Gives each test its own folder and a path in it at which no file exists yet.
class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(dir.Ok());
        path = dir.File("korvelld.qzv");
    }
    ScopedTempDir dir;
    std::string path;
};
}  // namespace

TEST_F(ConfigFile, SavedTreeLoadsBackWhole) {
    auto tree = MakeSampleTree();
    ASSERT_EQ(tree->Save(path.c_str(), "secret"), 1);
    ZOR_ConfigObj back("Empty");
    back.AddField("stale", "x");
    uint32_t err = 0;
    ASSERT_EQ(back.Load(path.c_str(), "secret", &err), 1);
    EXPECT_TRUE(back.IsEqual(tree.get()));
    uint32_t fileType = 0;
    EXPECT_EQ(back.GetField("FileType", &fileType), 1);
    EXPECT_EQ(fileType, 2000u);
}

TEST_F(ConfigFile, FileIsPrivateEncipheredAndWrittenWithoutLeftovers) {
    ZOR_ConfigObj obj("SyncConf");
    obj.AddField("ServerPassword", "quill-password-in-clear");
    ASSERT_EQ(obj.Save(path.c_str(), "k"), 1);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string bytes = ReadFile(path);
    // Only part of the password, so a partly readable value is found too. The search covers raw
    // bytes, which may include NULs, and returns the end when there is no match.
    std::string needle = "quill-password";
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()), bytes.end());

    // Saving again replaces the file; the folder holds nothing else.
    obj.AddField("More", uint32_t(1));
    ASSERT_EQ(obj.Save(path.c_str(), "k"), 1);
    int entries = 0;
    // A temporary file left behind by either save would turn up here as a second entry.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        EXPECT_EQ(e.path().string(), path);
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    ZOR_ConfigObj back;
    ASSERT_EQ(back.Load(path.c_str(), "k", nullptr), 1);
    EXPECT_TRUE(back.IsEqual(&obj));
}

TEST_F(ConfigFile, SameTreeSavedTwiceUsesFreshNonces) {
    ZOR_ConfigObj obj("X");
    obj.AddField("A", "1");
    ASSERT_EQ(obj.Save(path.c_str(), "k"), 1);
    std::string first = ReadFile(path);
    // Tree, path and key are unchanged, so only something drawn anew for each save can make the
    // files differ.
    ASSERT_EQ(obj.Save(path.c_str(), "k"), 1);
    EXPECT_NE(ReadFile(path), first);
}

TEST_F(ConfigFile, WrongKeyIsRefusedAndObjectUnchanged) {
    auto tree = MakeSampleTree();
    ASSERT_EQ(tree->Save(path.c_str(), "right"), 1);
    auto obj = Bystander();
    uint32_t err = 0;
    EXPECT_EQ(obj->Load(path.c_str(), "wrong", &err), 0);
    // Damaged files give the same code 102 in the next test, so a caller can't tell a wrong key
    // from a broken file.
    EXPECT_EQ(err, 102u);
    EXPECT_TRUE(obj->IsEqual(Bystander().get()));
}

TEST_F(ConfigFile, TruncatedOrTamperedFilesAreRefused) {
    auto tree = MakeSampleTree();
    ASSERT_EQ(tree->Save(path.c_str(), "k"), 1);
    const std::string good = ReadFile(path);
    std::vector<std::string> damaged;
    // Ranges from an empty file to one that lacks only its last byte. The intact file must be at
    // least 36 bytes long for these cuts to be valid.
    for (size_t len : {size_t(0), size_t(1), size_t(19), size_t(20), size_t(35), size_t(36), good.size() - 1})
        damaged.emplace_back(good.begin(), good.begin() + len);
    for (size_t at : {size_t(0), size_t(4), size_t(6), size_t(10), size_t(25), good.size() / 2, good.size() - 1}) {
        std::string bad = good;
        // Flipping one bit is sure to change the byte, which writing a fixed value would not be.
        bad[at] ^= 0x01;
        damaged.push_back(bad);
    }
    std::string longer = good;
    longer.push_back('x');
    damaged.push_back(longer);
    // The index shown on failure tells the damage: 0 to 6 are cuts, 7 to 13 are flipped bits and
    // 14 is the extra byte.
    for (size_t i = 0; i < damaged.size(); ++i) {
        WriteFile(path, damaged[i]);
        auto obj = Bystander();
        uint32_t err = 0;
        EXPECT_EQ(obj->Load(path.c_str(), "k", &err), 0) << i;
        EXPECT_EQ(err, 102u) << i;
        EXPECT_TRUE(obj->IsEqual(Bystander().get())) << i;
    }
}

TEST_F(ConfigFile, OpenAndWriteFailuresGiveTheirCodes) {
    auto obj = Bystander();
    uint32_t err = 0;
    EXPECT_EQ(obj->Load(dir.File("missing.qzv").c_str(), "k", &err), 0);
    EXPECT_EQ(err, 113u);
    EXPECT_EQ(obj->Load(dir.Path().c_str(), "k", &err), 0);  // a folder is no file
    // A null key is refused with 119, the code for bad arguments, and not with the 102 of a wrong
    // key.
    EXPECT_EQ(obj->Load(path.c_str(), nullptr, &err), 0);
    EXPECT_EQ(err, 119u);
    EXPECT_TRUE(obj->IsEqual(Bystander().get()));

    std::string nowhere = dir.File("no/such/folder/x.qzv");
    EXPECT_EQ(obj->Save(nowhere.c_str(), "k", &err), 0);
    EXPECT_EQ(err, 107u);
    EXPECT_EQ(obj->Save(path.c_str(), nullptr), 0);
    // Nothing was saved to this path earlier in the test, so a file here would mean that the
    // refused save had created one.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ConfigFile, FailedSaveKeepsThePreviousFile) {
    auto obj = Bystander();
    ASSERT_EQ(obj->Save(path.c_str(), "k"), 1);
    const std::string before = ReadFile(path);
    ZOR_ConfigObj unsaveable("x");
    unsaveable.AddField(std::string(70000, 'n').c_str(), "v");  // name too long for the file form
    // The tree can't be turned into a record, and that must come to light before the existing file
    // is replaced.
    EXPECT_EQ(unsaveable.Save(path.c_str(), "k"), 0);
    EXPECT_EQ(ReadFile(path), before);
}

TEST(DataKey, EnvironmentThenKeyFileThenDefault) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.Ok());
    // Clears whatever the surrounding shell has set, so the first call gives the built-in default.
    unsetenv("KORVELL_DATA_KEY");
    unsetenv("KORVELL_KEY_FILE");
    std::string builtIn = ZOR_GetDck();
    EXPECT_FALSE(builtIn.empty());

    std::string keyFile = dir.File("key");
    // The blank in front and both newlines behind must be trimmed from the key.
    WriteFile(keyFile, {' ', 's', '3', 'c', 'r', 'e', 't', '\n', '\n'});
    setenv("KORVELL_KEY_FILE", keyFile.c_str(), 1);
    // Kept as a raw pointer, so the check after the next switch reads the returned memory itself
    // and not a copy.
    const char* fromFile = ZOR_GetDck();
    EXPECT_STREQ(fromFile, "s3cret");

    setenv("KORVELL_DATA_KEY", "from-env", 1);
    EXPECT_STREQ(ZOR_GetDck(), "from-env");
    EXPECT_STREQ(fromFile, "s3cret");  // earlier texts stay valid

    setenv("KORVELL_DATA_KEY", "", 1);  // empty counts as unset
    EXPECT_STREQ(ZOR_GetDck(), "s3cret");
    // A key file that can't be found leads back to the default rather than to an empty key.
    setenv("KORVELL_KEY_FILE", dir.File("absent").c_str(), 1);
    EXPECT_EQ(ZOR_GetDck(), builtIn);
    unsetenv("KORVELL_DATA_KEY");
    unsetenv("KORVELL_KEY_FILE");
}

TEST(DataKey, FilesSavedUnderOneKeyAreRefusedUnderAnother) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.Ok());
    std::string path = dir.File("user.qzv");
    setenv("KORVELL_DATA_KEY", "first", 1);
    ZOR_ConfigObj obj("SyncConf");
    obj.AddField("FileType", int32_t(2001));
    ASSERT_EQ(obj.Save(path.c_str(), ZOR_GetDck()), 1);
    ZOR_ConfigObj back;
    EXPECT_EQ(back.Load(path.c_str(), ZOR_GetDck(), nullptr), 1);
    // ZOR_GetDck looks at the environment on each call, so the same expression now gives another
    // key.
    setenv("KORVELL_DATA_KEY", "second", 1);
    ZOR_ConfigObj refused;
    EXPECT_EQ(refused.Load(path.c_str(), ZOR_GetDck(), nullptr), 0);
    unsetenv("KORVELL_DATA_KEY");
}
