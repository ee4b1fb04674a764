// A file monitor's XML file through the korvell program and a real korvelld:
// an import over the monitor of the same name changes only what the file
// carries, and a file or folder that a typed value would not pass is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "hostroot/TestFiles.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "programs/FolderSwapper.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"
#include "programs/RunUnprivileged.h"

namespace fs = std::filesystem;

namespace {

// The line a run prints once the server has let it in. A test that expects it absent shows that
// the run ended before the login.
const char* const kConnected = "Connected To: Korvell Server v1.7.18";

// Binary mode keeps bytes such as \xE9 and bare newlines as given. The stream closes on return, so
// the next program run reads the whole text. Truncation means a test can write one path again and
// again without leftovers of a longer text.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Replaces the first match only. A text without the pattern comes back unchanged and without an
// error, so a caller that depends on the change must check for the pattern first.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class MonitorXmlTest : public ::testing::Test {
protected:
    // The tree is filled before the server starts, and a fatal failure here keeps the test body
    // from running. The server's log goes with a failed start, as it is the only hint to the
    // cause.
    void SetUp() override {
        ASSERT_TRUE(m_server.Prepared());
        ASSERT_TRUE(m_client.Prepare());
        fs::create_directories(Tree());
        // Web pages are no system files: only a monitor of every file type sees them.
        WriteFile(Tree() + "/index.html", "<p>home</p>");
        WriteFile(Tree() + "/lib.so", "library");
        fs::create_directories(Tree() + "/cache");
        ASSERT_TRUE(m_server.Start()) << m_server.Log();
    }

    std::string Tree() const { return m_server.File("tree"); }
    // One path for the whole test, so an export or WriteFile here replaces the file that an
    // earlier step imported.
    std::string Xml() const { return m_server.File("monitor.xml"); }

    // The default input is an empty text, which is not the same as std::nullopt, a run given no
    // input text. The learn runs pass "YES\n" as their answer.
    KorvellCliResult Run(const std::vector<std::string>& args, const std::optional<std::string>& input = "") {
        return m_client.Run(args, input);
    }

    // A private folder of root's holding a private "web.xml" (its path), and
    // a folder everyone may write, as /tmp.
    std::string MakePrivateAndPublic() {
        // The folders are made first and their modes set afterwards, because the umask cuts the
        // mode that create_directories asks for.
        const std::string priv = m_server.File("private"), pub = m_server.File("pub");
        fs::create_directories(priv);
        fs::create_directories(pub);
        // Another user needs search permission on the parent folder to reach "pub" at all. The add
        // option leaves the other mode bits as they are.
        fs::permissions(m_server.File("."), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
        fs::permissions(priv, fs::perms::owner_all);
        // Mode 1777: anyone may create entries, but the sticky bit lets only the owner of an
        // entry, of the folder, or root rename or remove it.
        fs::permissions(pub, fs::perms::all | fs::perms::sticky_bit);
        const std::string secret = priv + "/web.xml";
        WriteFile(secret, "keep me");
        // Mode 0600. The tests that export over this file compare its mode with exactly this value
        // afterwards.
        fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
        return secret;
    }

    // The server's monitor in its stored form.
    std::unique_ptr<ZOR_ConfigObj> Stored(const char* name) {
        // Each call opens its own connection and reads the monitor afresh, so two results can be
        // compared as before and after. A null result may mean no connection, no such monitor or a
        // failed Serialize; a test that expects null cannot tell these apart by itself.
        auto connection = m_server.Connect();
        if (!connection) return nullptr;
        ZOR_KvlMonitor* raw = nullptr;
        if (!connection->GetMonitor(name, &raw) || !raw) return nullptr;
        // GetMonitor hands out a raw pointer that the caller must free. Owning it at once covers
        // the early return below as well.
        std::unique_ptr<ZOR_KvlMonitor> monitor(raw);
        auto obj = std::make_unique<ZOR_ConfigObj>("Monitor");
        if (!monitor->Serialize(obj.get())) return nullptr;
        return obj;
    }

    // Declared before the client, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse, so the server outlives its client.
    KorvelldProcess m_server;
    KorvellClientSandbox m_client{&m_server};
};

}  // namespace

TEST_F(MonitorXmlTest, ImportOfItsOwnExportKeepsWhatTheFormDoesNotCarry) {
    KorvellCliResult added = Run({"-add_monitor", "Web", "-type", "FIM", "-dir", Tree()});
    ASSERT_EQ(added.exitCode, 0) << added.output;
    {
        // Settings the web console sets, which the XML form does not hold.
        auto connection = m_server.Connect();
        ASSERT_TRUE(connection);
        // A fresh object that takes nothing over from the monitor added above, so the folder has
        // to be given again. SetMonitor then stores it under the same name.
        ZOR_KvlMonitorFim monitor;
        monitor.SetName("Web");
        monitor.AddDir(Tree().c_str());
        monitor.AddExcludeDir((Tree() + "/cache").c_str());
        monitor.SetEnabled(1);
        monitor.SetFileTypesMode(1);
        monitor.AddExtension("HTML");
        monitor.SetPerfMode(KVL_PERF_LOW);
        monitor.SetMaxChange(77);
        ASSERT_TRUE(connection->SetMonitor("Web", &monitor));
    }
    KorvellCliResult learned = Run({"-learn", "Web"}, "YES\n");
    ASSERT_EQ(learned.exitCode, 0) << learned.output;
    // Taken after the learn, so that anything the learn itself changes in the stored monitor is
    // already part of the comparison.
    std::unique_ptr<ZOR_ConfigObj> before = Stored("Web");
    ASSERT_TRUE(before);

    KorvellCliResult exported = Run({"-export_monitor", "Web", "-xml_file", Xml()});
    ASSERT_EQ(exported.exitCode, 0) << exported.output;
    KorvellCliResult imported = Run({"-import_monitor", Xml()});
    EXPECT_EQ(imported.exitCode, 0) << imported.output;
    EXPECT_EQ(imported.MissingLine({kConnected, "Web - monitor updated."}), "") << imported.output;
    std::unique_ptr<ZOR_ConfigObj> after = Stored("Web");
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->IsEqual(before.get()));
    uint32_t enabled = 0;
    uint32_t fileTypes = 0;
    // Equality alone would also hold if a setting had been lost before the first snapshot.
    // Checking two fields against the values set above rules that out for them.
    EXPECT_TRUE(after->GetField("Enabled", &enabled) && enabled == 1);
    EXPECT_TRUE(after->GetField("FileTypesMode", &fileTypes) && fileTypes == 1);

    // The tree has not changed since the learn, so a difference reported here could only come from
    // the monitor. An import that dropped the file type mode or disturbed the learned state could
    // show up this way.
    KorvellCliResult verified = Run({"-verify", "Web"}, std::nullopt);
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    EXPECT_EQ(verified.MissingLine({"No Changes Detected"}), "") << verified.output;
    EXPECT_FALSE(verified.Contains("File is Missing")) << verified.output;

    // What the file does carry is taken: here the reported changes and the limit.
    std::string xml = ReadFile(Xml());
    // 4294967295 is 2^32 - 1, all 32 flag bits set. Without this check a different export would
    // pass through Replaced unchanged, and the checks below would fail with no hint of the reason.
    ASSERT_NE(xml.find("<flags>4294967295</flags>"), std::string::npos) << xml;
    // Two elements take the place of one: the flags go from all bits to 3, and the limit goes from
    // the 77 set over the connection to 9. UseMaxChange must then read 1, while Enabled and
    // FileTypesMode, which this edit does not touch, keep their values.
    WriteFile(Xml(), Replaced(xml, "<flags>4294967295</flags>", "<flags>3</flags><max-change>9</max-change>"));
    imported = Run({"-import_monitor", Xml()});
    EXPECT_EQ(imported.exitCode, 0) << imported.output;
    after = Stored("Web");
    ASSERT_TRUE(after);
    uint32_t flags = 0;
    uint32_t limit = 0;
    int32_t useLimit = 0;
    EXPECT_TRUE(after->GetField("MonitorFlags", &flags) && flags == 3);
    EXPECT_TRUE(after->GetField("UseMaxChange", &useLimit) && useLimit == 1);
    EXPECT_TRUE(after->GetField("MaxChange", &limit) && limit == 9);
    EXPECT_TRUE(after->GetField("Enabled", &enabled) && enabled == 1);
    EXPECT_TRUE(after->GetField("FileTypesMode", &fileTypes) && fileTypes == 1);
}

// A monitor whose name holds U+FFFF, of a folder whose name holds a byte that
// is not UTF-8: its export imported again is the same monitor, and it still
// verifies clean.
TEST_F(MonitorXmlTest, AnExportOfBytesXmlCannotHoldImportsAsTheSameMonitor) {
    // EF BF BF is the UTF-8 form of U+FFFF, a character XML 1.0 excludes even when written as a
    // reference, and FF occurs in no UTF-8 text. The hex escapes end where they should because
    // neither z nor y is a hex digit.
    const std::string name = "NC\xEF\xBF\xBFz", folder = Tree() + "/x\xFFy";
    fs::create_directories(folder);
    WriteFile(folder + "/page.html", "<p>bytes</p>");
    KorvellCliResult added = Run({"-add_monitor", name, "-type", "FIM", "-dir", folder});
    ASSERT_EQ(added.exitCode, 0) << added.output;
    KorvellCliResult learned = Run({"-learn", name}, "YES\n");
    ASSERT_EQ(learned.exitCode, 0) << learned.output;
    std::unique_ptr<ZOR_ConfigObj> before = Stored(name.c_str());
    ASSERT_TRUE(before);

    KorvellCliResult exported = Run({"-export_monitor", name, "-xml_file", Xml()});
    ASSERT_EQ(exported.exitCode, 0) << exported.output;
    KorvellCliResult imported = Run({"-import_monitor", Xml()});
    EXPECT_EQ(imported.exitCode, 0) << imported.output;
    // The double backslashes are meant: the program prints each of the three bytes as visible text
    // such as \xEF, not as the raw byte.
    EXPECT_EQ(imported.MissingLine({"NC\\xEF\\xBF\\xBFz - monitor updated."}), "") << imported.output;
    std::unique_ptr<ZOR_ConfigObj> after = Stored(name.c_str());
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->IsEqual(before.get()));

    KorvellCliResult verified = Run({"-verify", name}, std::nullopt);
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    EXPECT_EQ(verified.MissingLine({"No Changes Detected"}), "") << verified.output;
    // A folder name altered on its way through the XML would lead to a folder that is not on disk.
    EXPECT_FALSE(verified.Contains("Does Not Exist")) << verified.output;
}

TEST_F(MonitorXmlTest, ImportRefusesWhatATypedValueWouldNotPass) {
    // A valid file with three placeholders. Each case spoils one value and leaves the rest valid,
    // so the reported reason can only belong to that value.
    const std::string good =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fim name='{name}'>\n"
        "\t<directories><directory>" +
        Tree() +
        "</directory></directories>\n"
        "\t<flags>{flags}</flags>\n\t<signature>SHA256</signature>\n{more}</fim>\n";
    // Each placeholder stands once in the template, which suits Replaced. With no extra element,
    // {more} is replaced by nothing and leaves no trace.
    auto file = [&](const std::string& name, const std::string& flags, const std::string& more = "") {
        return Replaced(Replaced(Replaced(good, "{name}", name), "{flags}", flags), "{more}", more);
    };
    struct Case {
        std::string title;
        std::string xml;
        std::string reason;  // the line that names the element, without the function that reported it
    };
    // The numeric cases sit at the edges: 4294967296 is 2^32, one more than 32 bits hold, and "9x"
    // begins with a valid digit, so a parser that stops at the first bad character would accept
    // it. In "caf\xE9" the last byte opens a three-byte UTF-8 sequence that never follows.
    const std::vector<Case> cases = {
        {"flags not a number", file("A", "abc"), "Invalid FLAGS value - abc"},
        {"flags with a sign", file("A", "-1"), "Invalid FLAGS value - -1"},
        {"flags over 32 bits", file("A", "4294967296"), "Invalid FLAGS value - 4294967296"},
        {"change limit not a number", file("A", "1", "<max-change>9x</max-change>"), "Invalid MAX-CHANGE value - 9x"},
        {"name of 300 characters", file(std::string(300, 'n'), "1"),
         "FIM.NAME: Monitor name is longer than 255 bytes."},
        {"name not UTF-8", file("caf\xE9", "1"), "FIM.NAME: Monitor name is not valid UTF-8."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        WriteFile(Xml(), c.xml);
        KorvellCliResult result = Run({"-import_monitor", Xml()});
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_EQ(result.MissingLine({c.reason}), "") << result.output;
        EXPECT_EQ(result.MissingLine({"Cannot load monitor XML file - " + Xml()}), "") << result.output;
        // The file is judged before any login, so a bad one is refused without the server taking
        // part.
        EXPECT_FALSE(result.Contains(kConnected)) << result.output;
        EXPECT_FALSE(result.Contains("::")) << "a function name reached the user\n" << result.output;
    }
    // Blanks around a number are no fault; the monitor is added.
    WriteFile(Xml(), file("A", " 7\n"));
    KorvellCliResult result = Run({"-import_monitor", Xml()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.MissingLine({"A - monitor added."}), "") << result.output;
}

TEST_F(MonitorXmlTest, AddMonitorRefusesWhatTheWebFormRefuses) {
    struct Case {
        std::string title;
        std::vector<std::string> args;
        std::string line;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"relative folder",
         {"-add_monitor", "Rel", "-type", "FIM", "-dir", "srv/www"},
         "Invalid directory - srv/www",
         1},
        {"name not UTF-8",
         {"-add_monitor", "caf\xE9", "-type", "FIM", "-dir", Tree()},
         "Monitor name is not valid UTF-8.",
         1},
        {"absolute folder", {"-add_monitor", "Abs", "-type", "FIM", "-dir", Tree()}, "0 - FIM monitor added.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        KorvellCliResult result = Run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_EQ(result.MissingLine({c.line}), "") << result.output;
    }
    // Stored also returns null when it cannot connect. The monitor found under "Abs" on the next
    // line shows that the server does answer.
    EXPECT_EQ(Stored("Rel"), nullptr);
    EXPECT_NE(Stored("Abs"), nullptr);
}

TEST_F(MonitorXmlTest, AnExportIsWrittenByRenameNeverThroughALink) {
    ASSERT_EQ(Run({"-add_monitor", "Web", "-type", "FIM", "-dir", Tree()}).exitCode, 0);
    const std::string out = m_server.File("out");
    fs::create_directories(out);
    // Another user's link in the way of the export, to a file only its owner reads.
    const std::string secret = m_server.File("secret");
    WriteFile(secret, "keep me");
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    const std::string link = out + "/web.xml";
    // The link's target has a text of its own, so a write through the link would show in that
    // file.
    fs::create_symlink(secret, link);
    KorvellCliResult linked = Run({"-export_monitor", "Web", "-xml_file", link});
    EXPECT_EQ(linked.exitCode, 1) << linked.output;
    EXPECT_EQ(linked.MissingLine({"Cannot export monitor - Web"}), "") << linked.output;
    EXPECT_TRUE(linked.Contains("a symbolic link is not written through - " + link)) << linked.output;
    EXPECT_EQ(ReadFile(secret), "keep me");
    // A rename onto the link would leave the secret intact but put a plain file in the link's
    // place. The content check alone would miss that, so the link itself must still be there.
    EXPECT_TRUE(fs::is_symlink(link));

    // A file that is there is replaced by a new one, and nothing else is left.
    const std::string given = out + "/given.xml";
    WriteFile(given, "old");
    const std::string hardLink = out + "/other-name";
    // A second name for the same inode. Writing into given.xml in place would change both names;
    // putting a new file there by rename leaves "old" under this one.
    fs::create_hard_link(given, hardLink);
    KorvellCliResult replaced = Run({"-export_monitor", "Web", "-xml_file", given});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.output;
    EXPECT_NE(ReadFile(given).find("<fim name='Web'>"), std::string::npos) << ReadFile(given);
    EXPECT_EQ(ReadFile(hardLink), "old");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order. A temporary file left behind by either export would
    // appear as a fourth name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"given.xml", "other-name", "web.xml"}));
}

TEST_F(MonitorXmlTest, ANewMonitorTheServerRefusesIsNotAdded) {
    // The XML is well formed and its values parse, so loading succeeds and the relative folder is
    // refused only when the monitor is added. No "Rel" exists yet, so the message must speak of
    // adding, not updating.
    WriteFile(Xml(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fim name='Rel'>\n"
              "\t<directories><directory>srv/www</directory></directories>\n"
              "\t<flags>1</flags>\n\t<signature>SHA256</signature>\n</fim>\n");
    KorvellCliResult result = Run({"-import_monitor", Xml()});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_EQ(result.MissingLine({"Cannot add monitor - Rel: Invalid directory - srv/www"}), "") << result.output;
    EXPECT_FALSE(result.Contains("Cannot update monitor")) << result.output;
    EXPECT_EQ(Stored("Rel"), nullptr);
}

TEST_F(MonitorXmlTest, AnExportGoesThroughNoLinkAnotherUserPlantedAndKeepsAPrivateFilePrivate) {
    // Making a link as another user takes root's right to change identity, and the refusal depends
    // on the link's owner differing from the exporting user.
    if (geteuid() != 0) GTEST_SKIP() << "runs as root only: another user makes the link";
    ASSERT_EQ(Run({"-add_monitor", "Web", "-type", "FIM", "-dir", Tree()}).exitCode, 0);
    const std::string priv = m_server.File("private"), pub = m_server.File("pub");
    const std::string secret = MakePrivateAndPublic();
    const std::string link = pub + "/dirlink";
    // The link is made under the other identity, since root's own link would not be another
    // user's. The lambda returns an empty text or the errno message, so a failure prints its
    // cause.
    EXPECT_EQ(RunUnprivileged([&] { return symlink(priv.c_str(), link.c_str()) == 0 ? "" : strerror(errno); }), "");

    // This path resolves to the private web.xml, which root may write. File permissions would not
    // stop the export, so the refusal has to come from the program's own check of the folder.
    KorvellCliResult linked = Run({"-export_monitor", "Web", "-xml_file", link + "/web.xml"});
    EXPECT_EQ(linked.exitCode, 1) << linked.output;
    EXPECT_TRUE(
        linked.Contains("the folder " + link + " is a symbolic link of another user in a folder others may write"))
        << linked.output;
    EXPECT_EQ(ReadFile(secret), "keep me");

    // Root's own export over its private file leaves it private.
    KorvellCliResult own = Run({"-export_monitor", "Web", "-xml_file", secret});
    EXPECT_EQ(own.exitCode, 0) << own.output;
    EXPECT_NE(ReadFile(secret).find("<fim name='Web'>"), std::string::npos);
    // The export puts a new file in place of the old one, so the mode 0600 does not carry over by
    // itself.
    EXPECT_EQ(fs::status(secret).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(MonitorXmlTest, AnExportWhileAnotherUserSwapsItsFolderForALinkIsWrittenThereOrRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "runs as root only: another user swaps the folder";
    ASSERT_EQ(Run({"-add_monitor", "Web", "-type", "FIM", "-dir", Tree()}).exitCode, 0);
    const std::string priv = m_server.File("private"), pub = m_server.File("pub");
    const std::string secret = MakePrivateAndPublic();
    // Another user's folder and link to the private folder, exchanged in a loop while root exports.
    const std::string mine = pub + "/mine";
    EXPECT_EQ(PlantFolderAndLink(pub, "mine", "link", priv), "");
    // Opened before the swapping starts, while "mine" still names the real folder. The descriptor
    // stays with that folder whatever name it bears later, so /proc/self/fd can list it even if
    // the last swap left the link under "mine".
    const int real = open(mine.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(real, 0);
    const std::string realPath = "/proc/self/fd/" + std::to_string(real);
    const std::string refusal = "the folder " + mine +
                                " is a symbolic link of another user in a folder others may write";

    FolderSwapper swapper;
    ASSERT_TRUE(swapper.Start(pub, "mine", "link", std::chrono::seconds(3)));
    int written = 0, refused = 0;
    std::vector<std::string> others;
    // Ends after 30 exports or as soon as the swapper stops, since an export without swapping
    // would test nothing here.
    for (int n = 0; n < 30 && swapper.Running(); ++n) {
        KorvellCliResult result = Run({"-export_monitor", "Web", "-xml_file", mine + "/web.xml"});
        // Exactly two outcomes are accepted. The output of any other run is kept whole, so the
        // comparison with an empty list prints it.
        if (result.exitCode == 0) ++written;
        else if (result.exitCode == 1 && result.Contains(refusal)) ++refused;
        else others.push_back(result.output);
    }
    EXPECT_GT(swapper.Stop(), 0);
    // Both counts must be above zero: otherwise the exports met only one state of the swapped
    // name, and the other went untested.
    EXPECT_GT(written, 0);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(others, std::vector<std::string>{});
    EXPECT_EQ(ReadFile(secret), "keep me");
    EXPECT_EQ(fs::status(secret).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    std::vector<std::string> inPrivate, inMine;
    for (const auto& entry : fs::directory_iterator(priv)) inPrivate.push_back(entry.path().filename().string());
    for (const auto& entry : fs::directory_iterator(realPath)) inMine.push_back(entry.path().filename().string());
    // Closed only after the listing above, because realPath leads through this descriptor.
    close(real);
    // The private folder may hold just the file it began with, so not even a temporary file was
    // made there. The real folder holds the export alone, with nothing left over from the refused
    // runs.
    EXPECT_EQ(inPrivate, std::vector<std::string>{"web.xml"});
    EXPECT_EQ(inMine, std::vector<std::string>{"web.xml"});
}
