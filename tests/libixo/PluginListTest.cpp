// The user configuration's classification plug-ins: the fourteen default
// modules built from their sources, each classifying a small tree as its name
// says; custom modules; damaged or hostile files and names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "classify/ZOR_ClsClass.h"
#include "classify/ZOR_ClsModule.h"
#include "classify/ZOR_ClsModuleList.h"
#include "config/ZOR_ConfigObj.h"
#include "hostroot/ScopedEnv.h"
#include "hostroot/ScopedTempDir.h"
#include "os/ZOR_Directory.h"
#include "scan/ZOR_FileTask.h"
#include "settings/ZOR_IxoConfig.h"
#include "settings/ZOR_IxoConfigUser.h"

namespace fs = std::filesystem;

namespace {

const std::string kBuiltPlugins = std::string(KORVELL_BINARY_DIR) + "/plugins";

// A product root whose "plugins" holds copies of the built default modules.
struct Root {
    ScopedTempDir dir;
    ZOR_IxoConfig product{200};
    Root() {
        fs::create_directories(dir.File("plugins"));
        for (const auto& e : fs::directory_iterator(kBuiltPlugins))
            if (e.path().extension() == ".qzv")
                fs::copy_file(e.path(), dir.File("plugins") + "/" + e.path().filename().string());
        product.SetRootDir(dir.Path().c_str());
    }
    std::string Plugin(const std::string& name) const { return dir.File("plugins") + "/" + name + ".qzv"; }
};

// The facts of a real file, as a scan would hand them over.
ZOR_FileTask Facts(const std::string& path) {
    ZOR_FileTask t(1);
    tagZOR_DIR_ENTRY e;
    uint32_t err = 0;
    ZOR_GetFileInfo(path.c_str(), 0xFFFFFFFFu, &e, &err);
    t.SetFullName(path.c_str());
    t.SetFileName(fs::path(path).filename().c_str());
    t.SetDirName(fs::path(path).parent_path().c_str());
    t.SetSize(e.size);
    t.SetAttributes(e.attributes);
    t.SetFileDate(&e.date);
    t.ExtractFileExtension();
    return t;
}

std::string ClassOf(const Root& root, const char* module, const std::string& file) {
    ZOR_ClsModule m(nullptr);
    if (!m.Load(root.Plugin(module).c_str())) return "(no module)";
    ZOR_FileTask t = Facts(file);
    std::vector<ZOR_ClsClass*> got;
    if (!m.DoClassify(&t, nullptr, &got) || got.empty()) return "(none)";
    return got[0]->GetClassName();
}

void Write(const std::string& path, size_t size = 1) { std::ofstream(path) << std::string(size, 'x'); }

void Age(const std::string& path, int days) {
    time_t when = time(nullptr) - days * 86400;
    timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The user imports a module of his own (saved in his home folder first).
bool ImportOwnModule(Root& root, const ScopedTempDir& home, ZOR_IxoConfigUser* user, const char* name) {
    ZOR_ClsModule mine(nullptr);
    mine.SetModuleName(name);
    mine.SetModuleVersion("1");
    mine.SetMode(ZOR_CLS_MODE_AUTO_EXTENSION);
    if (!mine.Save(home.File("mine.qzv").c_str())) return false;
    return user->GetPluginList()->ImportModule(&root.product, user, home.File("mine.qzv").c_str());
}

TEST(PluginList, FreshConfigurationRegistersTheFourteenDefaults) {
    Root root;
    ZOR_IxoConfigUser user(&root.product);
    ASSERT_TRUE(user.InitDefaultPlugins());
    ASSERT_EQ(14u, user.GetPluginList()->GetCount());
    ZOR_ClsModuleInfo* info = nullptr;
    ASSERT_TRUE(user.GetPluginList()->GetModule("User-Based Classification Plugin", &info));
    EXPECT_STREQ("user_16px.png", info->GetIconName());
    EXPECT_EQ(root.Plugin("User-Based Classification Plugin"), info->GetFileName());
    EXPECT_EQ(ZOR_CLS_MODE_AUTO_USER, info->GetMode());

    // Saved and loaded again, the register is the same.
    ZOR_ConfigObj stored("Config");
    ASSERT_TRUE(user.GetPluginList()->Serialize(&stored));
    ZOR_ClsModuleList back;
    ASSERT_TRUE(back.Deserialize(&stored));
    ZOR_ConfigObj again("Config");
    back.Serialize(&again);
    EXPECT_TRUE(stored.IsEqual(&again));
}

TEST(PluginList, EachDefaultModuleClassifiesAsItsNameSays) {
    Root root;
    ScopedTempDir tree;
    Write(tree.File("movie.mkv"));
    Write(tree.File(".secret.mkv"));
    Write(tree.File("song.flac"));
    Write(tree.File(".hidden.mp3"));
    Write(tree.File("photo.JPG"));
    Write(tree.File(".private.png"));
    Write(tree.File("empty"), 0);
    Write(tree.File("big.bin"), 200 * 1024);
    Write(tree.File("report.pdf"));
    Write(tree.File("notes.txt"));
    Write(tree.File("old.txt"));
    Age(tree.File("old.txt"), 400);
    Write(tree.File("thing.weird"));

    struct Case {
        const char* module;
        const char* file;
        const char* cls;
    };
    const Case cases[] = {
        {"Movies and Video Files", "movie.mkv", "Video Files"},
        {"Movies and Video Files", "song.flac", "Unknown Files (FLAC)"},
        {"Hidden Movies and Video Files", ".secret.mkv", "Hidden Video Files"},
        {"Hidden Movies and Video Files", "movie.mkv", "Unknown Files (MKV)"},
        {"Music and Audio Files", "song.flac", "Audio Files"},
        {"Hidden Music and Audio Files", ".hidden.mp3", "Hidden Audio Files"},
        {"Pictures and Image Files", "photo.JPG", "Image Files"},
        {"Hidden Pictures and Image Files", ".private.png", "Hidden Image Files"},
        {"Hidden Pictures and Image Files", "photo.JPG", "Unknown Files (JPG)"},
        {"Size-Based Classification Plugin", "empty", "Empty Files"},
        {"Size-Based Classification Plugin", "notes.txt", "Small Files"},
        {"Size-Based Classification Plugin", "big.bin", "Medium Files"},
        {"Modification Time Classification Plugin", "notes.txt", "Modified Today"},
        {"Modification Time Classification Plugin", "old.txt", "Modified Over a Year Ago"},
        {"Access Time Classification Plugin", "old.txt", "Accessed Over a Year Ago"},
        {"Default File Classification Plugin", "report.pdf", "Documents"},
        {"Default File Classification Plugin", "movie.mkv", "Video"},
        {"Default File Classification Plugin", "thing.weird", "Unknown Files (WEIRD)"},
        {"Simple File Classification Plugin", "notes.txt", "Text Files"},
        {"Extension-Based Classification Plugin", "notes.txt", "TXT Files"},
        {"Extension-Based Classification Plugin", "empty", "NOEXT Files"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cls, ClassOf(root, c.module, tree.File(c.file))) << c.module << " " << c.file;
    EXPECT_EQ(ZOR_GetUserNameOf(geteuid()), ClassOf(root, "User-Based Classification Plugin", tree.File("notes.txt")));
    // Created today: the creation time of a new file is now wherever it comes from.
    EXPECT_EQ("Created Today", ClassOf(root, "Creation Time Classification Plugin", tree.File("notes.txt")));
}

TEST(PluginList, DamagedMissingAndHostileModules) {
    Root root;
    std::ofstream(root.Plugin("Music and Audio Files"), std::ios::trunc) << "damaged";
    fs::remove(root.Plugin("Size-Based Classification Plugin"));
    // A link in place of a module file is never read.
    fs::remove(root.Plugin("Pictures and Image Files"));
    fs::create_symlink(root.Plugin("Movies and Video Files"), root.Plugin("Pictures and Image Files"));
    ZOR_IxoConfigUser user(&root.product);
    ASSERT_TRUE(user.InitDefaultPlugins());
    EXPECT_EQ(11u, user.GetPluginList()->GetCount());
    EXPECT_FALSE(user.GetPluginList()->IsModuleExists("Music and Audio Files"));
    EXPECT_FALSE(user.GetPluginList()->IsModuleExists("Pictures and Image Files"));
    for (const char* bad : {"../escape", "a/b", "a\\b", "..", "", "tab\tname"})
        EXPECT_FALSE(user.RegisterPlugin(bad, "x.png", 1)) << bad;

    // No module file at all: the register stays empty and the rest of the configuration loads.
    Root empty;
    fs::remove_all(empty.dir.File("plugins"));
    ZOR_IxoConfigUser bare(&empty.product);
    EXPECT_FALSE(bare.InitDefaultPlugins());
    EXPECT_EQ(0u, bare.GetPluginList()->GetCount());
}

TEST(PluginList, CustomModulesRegisterAndComeBackAfterAnUpdate) {
    Root root;
    ScopedTempDir home;
    ScopedEnv env("HOME", home.Path().c_str());
    ZOR_IxoConfigUser user(&root.product);
    ASSERT_TRUE(user.InitDefaultPlugins());
    ASSERT_TRUE(ImportOwnModule(root, home, &user, "My Module"));
    EXPECT_EQ(15u, user.GetPluginList()->GetCount());
    // An update brings a new default module file: validation rebuilds the
    // register with it and keeps the user's module.
    fs::copy_file(root.Plugin("Movies and Video Files"), root.Plugin("Extra"));
    ZOR_ClsModuleList* list = user.GetPluginList();
    list->DeleteModule("Movies and Video Files");
    std::vector<std::string> unregistered;
    ASSERT_TRUE(user.GetUnregisteredPlugins(&unregistered));
    EXPECT_EQ((std::vector<std::string>{"Extra", "Movies and Video Files"}), unregistered);
    ASSERT_TRUE(user.ValidatePlugins());
    EXPECT_TRUE(list->IsModuleExists("Movies and Video Files"));
    EXPECT_TRUE(list->IsModuleExists("My Module"));
    ZOR_ClsModuleInfo* info = nullptr;
    ASSERT_TRUE(list->GetModule("My Module", &info));
    EXPECT_STREQ("quor_plugin_16px.png", info->GetIconName());
    std::vector<tagZOR_PLUGIN_INFO> defaults;
    user.GetDefaultPlugins(&defaults);
    EXPECT_EQ(14u, defaults.size());
    EXPECT_TRUE(user.AddDefaultPlugin(&defaults, "Default File Classification Plugin", "x"));
    EXPECT_EQ(14u, defaults.size());
}

TEST(PluginList, DefaultModulesAreReadableByEveryUser) {
    size_t count = 0;
    for (const auto& e : fs::directory_iterator(kBuiltPlugins)) {
        if (e.path().extension() != ".qzv") continue;
        ++count;
        EXPECT_EQ(fs::perms(0644), fs::status(e.path()).permissions() & fs::perms::mask) << e.path();
    }
    EXPECT_EQ(14u, count);
}

// An update whose default modules cannot be read (another data key, a damaged
// file) rebuilds the register without them; the user's own modules stay.
TEST(PluginList, CustomModulesStayWhateverHappensToTheDefaults) {
    Root root;
    ScopedTempDir home;
    ScopedEnv env("HOME", home.Path().c_str());
    ZOR_IxoConfigUser user(&root.product);
    ZOR_ClsModuleList* list = user.GetPluginList();
    for (const char* name : {"Mine", "Gone"}) {
        ZOR_ClsModule mine(nullptr);
        mine.SetModuleName(name);
        mine.SetModuleVersion("1");
        mine.SetMode(ZOR_CLS_MODE_AUTO_EXTENSION);
        ASSERT_TRUE(mine.Save(home.File("mine.qzv").c_str()));
        ASSERT_TRUE(list->ImportModule(&root.product, &user, home.File("mine.qzv").c_str())) << name;
    }
    // The file of one custom module is gone: its registration stays as it was.
    ASSERT_TRUE(fs::remove(home.File("Korvell Server/plugins/Gone.qzv")));
    // One default module, unreadable, that the register lacks.
    fs::remove_all(root.dir.File("plugins"));
    fs::create_directories(root.dir.File("plugins"));
    std::ofstream(root.Plugin("Movies and Video Files")) << "damaged";
    EXPECT_FALSE(user.ValidatePlugins());  // no default module could be registered
    EXPECT_EQ(2u, list->GetCount());
    ZOR_ClsModuleInfo* info = nullptr;
    ASSERT_TRUE(list->GetModule("Mine", &info));
    EXPECT_STREQ("quor_plugin_16px.png", info->GetIconName());
    EXPECT_EQ(home.File("Korvell Server/plugins/Mine.qzv"), info->GetFileName());
    EXPECT_TRUE(list->IsModuleExists("Gone"));

    // Saved and read again, the repair keeps them too.
    ZOR_ConfigObj stored("Config");
    ASSERT_TRUE(list->Serialize(&stored));
    ZOR_IxoConfigUser later(&root.product);
    ASSERT_TRUE(later.GetPluginList()->Deserialize(&stored));
    EXPECT_FALSE(later.InitDefaultPlugins());
    EXPECT_EQ(2u, later.GetPluginList()->GetCount());
    EXPECT_TRUE(later.GetPluginList()->IsModuleExists("Mine"));
}

// A rebuild that could not register every default module is remembered in
// the file: the first start after the cause is gone registers them again.
// Lost are all the default modules, or one of them.
class PluginDefaultsLost : public ::testing::TestWithParam<bool> {};

TEST_P(PluginDefaultsLost, ComeBackAtTheNextStart) {
    const bool all = GetParam();
    Root root;
    ScopedTempDir home;
    ScopedEnv env("HOME", home.Path().c_str());
    ZOR_IxoConfigUser user(&root.product);
    ASSERT_TRUE(user.InitDefaultPlugins());
    ASSERT_TRUE(ImportOwnModule(root, home, &user, "Mine"));
    fs::rename(root.dir.File("plugins"), root.dir.File("plugins.away"));
    fs::create_directories(root.dir.File("plugins"));
    if (!all) fs::copy(root.dir.File("plugins.away"), root.dir.File("plugins"));
    std::ofstream(root.Plugin("Movies and Video Files"), std::ios::trunc) << "damaged";
    // A register rebuilt while the modules cannot be read.
    EXPECT_EQ(!all, user.InitDefaultPlugins() == 1);
    EXPECT_EQ(all ? 1u : 14u, user.GetPluginList()->GetCount());
    EXPECT_TRUE(user.AreDefaultPluginsMissing());
    ZOR_ConfigObj stored("Config");
    ASSERT_TRUE(user.Serialize(&stored));

    // Same version, the default modules readable again.
    fs::remove_all(root.dir.File("plugins"));
    fs::rename(root.dir.File("plugins.away"), root.dir.File("plugins"));
    struct SavingUser : ZOR_IxoConfigUser {
        using ZOR_IxoConfigUser::ZOR_IxoConfigUser;
        int saves = 0;
        int SaveConfig() override { return ++saves; }
    } later(&root.product);
    ASSERT_TRUE(later.Deserialize(&stored));
    EXPECT_EQ(1, later.saves);
    EXPECT_EQ(15u, later.GetPluginList()->GetCount());
    EXPECT_TRUE(later.GetPluginList()->IsModuleExists("Mine"));
    EXPECT_TRUE(later.GetPluginList()->IsModuleExists("Movies and Video Files"));
    EXPECT_FALSE(later.AreDefaultPluginsMissing());
}

INSTANTIATE_TEST_SUITE_P(PluginList, PluginDefaultsLost, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "AllOfThem" : "OneOfThem"); });

}  // namespace
