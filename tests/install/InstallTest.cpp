// cmake --install into a staging folder (DESTDIR), under a data key of its
// own: the tree holds the programs, versioned libraries found through a
// relative RUNPATH, a product configuration and the classification modules
// for the installed root that everyone may read, written under that key, the
// unit file naming the installed program and the man pages; its korvelld
// starts from there and serves its korvell, also for a plain user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include "base/libixo.h"
#include "classify/ZOR_ClsModule.h"
#include "config/ZOR_ConfigObj.h"
#include "hostroot/ScopedEnv.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "programs/KorvellCliRun.h"
#include "programs/KorvelldProcess.h"
#include "service/ZOR_ServiceInstall.h"
#include "settings/ZOR_IxoConfig.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "/usr";
constexpr const char* kRootDir = "/var/lib/korvell";
// The data key of the installing environment, which every run of the tree
// (and this test) shares; the build wrote its own files under another.
constexpr const char* kInstallKey = "korvell-install-test-key";

// Output and exit code of a shell command line.
std::pair<int, std::string> RunShell(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, ""};
    char buf[4096];
    size_t got = 0;
    while ((got = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, got);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// One install for every test of this file.
class StagedInstall {
public:
    StagedInstall() {
        m_stage = m_dir.File("stage");
        auto [rc, out] = RunShell("DESTDIR=" + Quote(m_stage) + " " + Quote(KORVELL_CMAKE_COMMAND) + " --install " +
                                  Quote(KORVELL_BINARY_DIR) + " --prefix " + kPrefix);
        m_rc = rc;
        m_output = out;
    }
    bool Ok() const { return m_dir.Ok() && m_rc == 0; }
    // Lets every user reach the tree (the staging folder is private at first).
    bool OpenToAll() const { return chmod(m_dir.Path().c_str(), 0755) == 0 && chmod(m_stage.c_str(), 0755) == 0; }
    const std::string& Output() const { return m_output; }
    std::string Path(const std::string& installed) const { return m_stage + installed; }
    std::string Bin(const std::string& name) const { return Path(std::string(kPrefix) + "/bin/" + name); }

private:
    ScopedTempDir m_dir;
    std::string m_stage;
    int m_rc = -1;
    std::string m_output;
};

class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_key = new ScopedEnv("KORVELL_DATA_KEY", kInstallKey);
        s_install = new StagedInstall();
    }
    static void TearDownTestSuite() {
        delete s_install;
        s_install = nullptr;
        delete s_key;
        s_key = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_install->Ok()) << s_install->Output(); }
    const StagedInstall& Stage() const { return *s_install; }
    // The installed korvell -about as the plain user 65534, with the tree and
    // a home of the user's own, as an installed system has them.
    KorvellCliResult AboutAsPlainUser(const ScopedTempDir& home, uint16_t port) const {
        if (!home.Ok() || chown(home.Path().c_str(), 65534, 65534) != 0 || !Stage().OpenToAll()) return {};
        KorvellCliRun client("/usr/bin/setpriv", {{"HOME", home.Path()}, {"XDG_CONFIG_HOME", home.File("xdg")}});
        return client.Run({"--reuid=65534", "--regid=65534", "--clear-groups", Stage().Bin("korvell"), "-about",
                           "-port", std::to_string(port)});
    }

    static StagedInstall* s_install;
    static ScopedEnv* s_key;
};

StagedInstall* InstallTest::s_install = nullptr;
ScopedEnv* InstallTest::s_key = nullptr;

std::string DynamicSection(const std::string& file) { return RunShell("readelf -d " + Quote(file)).second; }

}  // namespace

TEST_F(InstallTest, TreeHoldsProgramsLibrariesUnitAndManPages) {
    for (const char* path :
         {"/usr/bin/korvelld", "/usr/bin/korvell", "/usr/bin/korvelld.qzv", "/usr/lib/systemd/system/korvelld.service",
          "/usr/share/man/man1/korvell.1", "/usr/share/man/man8/korvelld.8"})
        EXPECT_TRUE(fs::is_regular_file(Stage().Path(path))) << path;
    EXPECT_TRUE(fs::is_directory(Stage().Path(std::string(kRootDir) + "/reports")));
    // The web console's files where the installed product configuration looks.
    EXPECT_TRUE(fs::is_regular_file(Stage().Path(std::string(kRootDir) + "/web/favicon.ico")));
    for (const char* lib : {"vos", "ixo", "kvl"}) {
        std::string base = Stage().Path(std::string("/usr/lib/lib") + lib + ".so");
        EXPECT_TRUE(fs::is_symlink(base + ".1")) << lib;
        EXPECT_TRUE(fs::is_regular_file(base + ".1")) << lib;
        EXPECT_FALSE(fs::exists(base)) << "no development link for " << lib;
        std::string dynamic = DynamicSection(base + ".1");
        EXPECT_NE(dynamic.find("Library soname: [lib" + std::string(lib) + ".so.1]"), std::string::npos) << dynamic;
        EXPECT_NE(dynamic.find("Library runpath: [$ORIGIN]"), std::string::npos) << dynamic;
    }
}

TEST_F(InstallTest, ProgramsFindTheirLibrariesInTheTree) {
    for (const char* program : {"korvelld", "korvell"}) {
        std::string dynamic = DynamicSection(Stage().Bin(program));
        EXPECT_NE(dynamic.find("Library runpath: [$ORIGIN/../lib]"), std::string::npos) << dynamic;
        EXPECT_EQ(dynamic.find(KORVELL_BINARY_DIR), std::string::npos) << "build folder in " << program;
        std::string resolved = RunShell("env -u LD_LIBRARY_PATH ldd " + Quote(Stage().Bin(program))).second;
        for (const char* lib : {"libvos.so.1", "libixo.so.1", "libkvl.so.1"}) {
            std::smatch match;
            std::regex line(std::string(lib) + " => (\\S+)");
            ASSERT_TRUE(std::regex_search(resolved, match, line)) << resolved;
            EXPECT_EQ(fs::weakly_canonical(match[1].str()), fs::weakly_canonical(Stage().Path("/usr/lib/") + lib));
        }
    }
}

TEST_F(InstallTest, ProductConfigurationNamesTheInstalledRootAndIsReadableByAll) {
    std::string file = Stage().Bin("korvelld.qzv");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ZOR_InitSystem(ZOR_INFINITE);
    ZOR_IxoConfig config(ZOR_INVALID_ID);
    config.SetConfigFileName(file.c_str());
    ASSERT_EQ(config.LoadConfig(), 1);
    EXPECT_EQ(config.GetProductType(), ZOR_PRODUCT_KORVELL_SERVER);
    EXPECT_STREQ(config.GetRootDir(), kRootDir);
    EXPECT_EQ(std::string(config.GetHttpdDir()), std::string(kRootDir) + "/web");
    EXPECT_EQ(std::string(config.GetRootDir()).find(KORVELL_BINARY_DIR), std::string::npos);
}

TEST_F(InstallTest, UnitNamesTheInstalledProgramAndVerifies) {
    std::string unit = ReadFile(Stage().Path("/usr/lib/systemd/system/korvelld.service"));
    EXPECT_NE(unit.find("\nExecStart=/usr/bin/korvelld "), std::string::npos) << unit;
    // The one unit text, as the service installer writes it too.
    EXPECT_EQ(unit, ZOR_ServiceUnitText("Korvell Server", {"/usr/bin/korvelld", "-conf_name", "korvelld"}));
    for (const char* line : {"NoNewPrivileges=yes", "PrivateTmp=yes", "ProtectKernelTunables=yes",
                             "StateDirectory=korvell", "Type=notify"})
        EXPECT_NE(unit.find(std::string("\n") + line + "\n"), std::string::npos) << line;
    // Nothing in the sandbox may hide what the monitors read.
    for (const char* setting : {"ProtectHome=yes", "ProtectSystem=strict",
                                "ProtectKernelModules=", "PrivateDevices=", "InaccessiblePaths=", "DynamicUser="})
        EXPECT_EQ(unit.find(setting), std::string::npos) << setting;

    // The program path of the tree as the real one, for systemd-analyze.
    ScopedTempDir dir;
    ASSERT_TRUE(dir.Ok());
    std::string staged = unit;
    std::string from = "ExecStart=/usr/bin/korvelld";
    staged.replace(staged.find(from), from.size(), "ExecStart=" + Stage().Bin("korvelld"));
    std::string copy = dir.File("korvelld.service");
    std::ofstream(copy) << staged;
    auto [rc, out] = RunShell("systemd-analyze verify " + Quote(copy));
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "");
}

TEST_F(InstallTest, InstalledServerStartsFromTheTreeAndServesItsClient) {
    // A root of the test's own instead of /var/lib/korvell: the product
    // configuration beside the installed programs is rewritten for it.
    KorvelldProcess server(Stage().Bin("korvelld"));
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.Log();
    KorvellCliRun client(Stage().Bin("korvell"),
                         {{"HOME", server.File("home")}, {"XDG_CONFIG_HOME", server.File("xdg")}});
    KorvellCliResult result = client.Run({"-about", "-port", std::to_string(server.ControlPort())});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.MissingLine({"Connected To: Korvell Server v1.7.18", "Status               Ok"}), "")
        << result.output;
}

TEST_F(InstallTest, PlainUserRunsTheInstalledClient) {
    KorvelldProcess server(Stage().Bin("korvelld"));
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.Log();
    ScopedTempDir home;
    KorvellCliResult result = AboutAsPlainUser(home, server.ControlPort());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.MissingLine({"Connected To: Korvell Server v1.7.18"}), "") << result.output;
    EXPECT_FALSE(result.Contains("Unable to load")) << result.output;
}

TEST_F(InstallTest, ModulesAreWrittenForTheInstalledTreeUnderItsKey) {
    std::string folder = Stage().Path(std::string(kRootDir) + "/plugins");
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        ++count;
        struct stat st {};
        ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << entry.path();
        ZOR_ClsModule module(nullptr);
        EXPECT_EQ(module.Load(entry.path().c_str()), 1) << entry.path();
        EXPECT_EQ(entry.path().filename().string(), std::string(module.GetModuleName()) + ".qzv");
    }
    EXPECT_EQ(count, 14u);
}

// A plain user's first client command registers the fourteen modules of the
// installed root folder in his own configuration, with no error.
TEST_F(InstallTest, PlainUserRegistersTheInstalledModules) {
    KorvelldProcess server(Stage().Bin("korvelld"));
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.Log();
    {
        ZOR_IxoConfig config(ZOR_PRODUCT_KORVELL_SERVER);
        config.SetConfigFileName(Stage().Bin("korvelld.qzv").c_str());
        config.SetRootDir(Stage().Path(kRootDir).c_str());
        ASSERT_EQ(config.SaveConfig(), 1);
    }
    ScopedTempDir home;
    KorvellCliResult result = AboutAsPlainUser(home, server.ControlPort());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_FALSE(result.Contains("Error loading plugin file")) << result.output;
    EXPECT_FALSE(result.Contains("Cannot init default plugins")) << result.output;
    std::string saved;
    for (const auto& entry : fs::recursive_directory_iterator(home.File("xdg")))
        if (entry.path().extension() == ".qzv") saved = entry.path();
    ASSERT_NE(saved, "") << result.output;
    ZOR_ConfigObj config("SyncConf");
    uint32_t err = 0;
    ASSERT_EQ(config.Load(saved.c_str(), ZOR_GetDck(), &err), 1) << saved;
    ZOR_ConfigObj* modules = nullptr;
    ASSERT_EQ(config.GetField("ModuleList", &modules), 1);
    EXPECT_EQ(modules->GetFieldCount(), 14u);
}
