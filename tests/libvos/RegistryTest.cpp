/*
 * Exercises a registry kept as folders and files under a prepared host root: keys, typed values,
 * enumeration, write times, error codes and writes from several processes. Each test gets a new
 * fixture with its own host root and usually writes through one ZOR_Registry, then reads back
 * through the same or another one. The last tests cover the Uninstall key, whose subkeys come from
 * the dpkg status file instead of from stored keys.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include "core/ZOR_DateTime.h"
#include "host/ZOR_Registry.h"
#include "host/ZOR_RegistryStore.h"
#include "host/ZOR_UninstallView.h"
#include "hostroot/PreparedHostRoot.h"

namespace {

// The size includes the closing NUL, so "abcdef" is stored as 7 bytes.
uint32_t SetText(ZOR_Registry& key, const char* name, const std::string& text, uint32_t type = ZOR_REG_SZ) {
    return key.SetValue(name, type, text.c_str(), uint32_t(text.size() + 1));
}

std::string TextOf(const ZOR_Registry& key, const char* name) {
    tagZOR_REG_VALUE v;
    if (key.QueryValue(name, &v) != ZOR_REG_OK || v.data.empty()) return "<none>";
    return std::string(reinterpret_cast<const char*>(v.data.data()));
}

// Stops at the first result other than ZOR_REG_OK, so an enumeration error looks the same as the
// end of the list.
std::vector<std::string> SubkeyNames(const ZOR_Registry& key) {
    std::vector<std::string> names;
    std::string name;
    for (uint32_t i = 0; key.EnumKey(i, &name, nullptr) == ZOR_REG_OK; ++i) names.push_back(name);
    return names;
}

// The time FixedClock reports. It keeps its value from test to test, so a test sets it before
// relying on it.
time_t g_now = 1000000;
time_t FixedClock(void*) { return g_now; }

// Holds the fixed clock for one scope. The destructor also runs when a failed ASSERT returns
// early, so the fixed clock does not stay installed for later tests.
class ClockGuard {
public:
    ClockGuard() { ZOR_SetClock(&FixedClock, nullptr); }
    ~ClockGuard() { ZOR_SetClock(nullptr, nullptr); }
};

class RegistryTest : public ::testing::Test {
protected:
    PreparedHostRoot host;
};

}  // namespace

TEST_F(RegistryTest, CreateMakesMissingParentsAndNamesMatchWithoutCase) {
    ZOR_Registry key;
    ASSERT_EQ(key.Create(ZOR_HKLM, "Software\\Korvell Test\\Deep Key"), ZOR_REG_OK);
    EXPECT_EQ(key.GetPath(), "Software\\Korvell Test\\Deep Key");

    ZOR_Registry parent;
    ASSERT_EQ(parent.Open(ZOR_HKLM, "SOFTWARE\\korvell test"), ZOR_REG_OK);
    EXPECT_EQ(parent.GetPath(), "Software\\Korvell Test");  // stored case kept
    EXPECT_EQ(SubkeyNames(parent), std::vector<std::string>{"Deep Key"});

    ZOR_Registry again;  // creating an existing key opens it, keeping its case
    ASSERT_EQ(again.Create(ZOR_HKLM, "software\\KORVELL TEST"), ZOR_REG_OK);
    EXPECT_EQ(again.GetPath(), "Software\\Korvell Test");
    EXPECT_EQ(SubkeyNames(again).size(), 1u);
}

TEST_F(RegistryTest, OpenReportsWindowsErrorCodes) {
    ZOR_Registry key;
    EXPECT_EQ(key.Open(ZOR_HKLM, "Software\\Missing"), ZOR_REG_NOT_FOUND);
    EXPECT_FALSE(key.IsOpen());
    // An unknown root number is told apart from a key that is missing under a valid root.
    EXPECT_EQ(key.Open(7, "Software"), ZOR_REG_INVALID_PARAM);
    EXPECT_EQ(key.Open(ZOR_HKCU, ""), ZOR_REG_OK);  // a root always opens
    EXPECT_EQ(ZOR_Registry::IsKeyExists(ZOR_HKLM, "Software\\Missing"), 0);
}

TEST_F(RegistryTest, ValuesOfEveryTypeReadBackAsWritten) {
    ZOR_Registry key;
    ASSERT_EQ(key.Create(ZOR_HKCU, "Software\\Values"), ZOR_REG_OK);
    // A zero, 0xFF and a newline inside the data show that binary values are not cut or altered as
    // text would be.
    const unsigned char binary[] = {0, 1, 2, 0xFF, '\n', 4};
    // sizeof counts 9 bytes: two strings of 4 with their NULs, plus the literal's own NUL, which
    // closes the list.
    const char multi[] = "one\0two\0";
    uint32_t dword = 0x10;
    uint64_t qword = 0x1122334455667788ull;
    ASSERT_EQ(SetText(key, "", "default text"), ZOR_REG_OK);
    ASSERT_EQ(SetText(key, "Path", "%SystemRoot%\\x", ZOR_REG_EXPAND_SZ), ZOR_REG_OK);
    ASSERT_EQ(key.SetValue("Blob", ZOR_REG_BINARY, binary, sizeof binary), ZOR_REG_OK);
    ASSERT_EQ(key.SetValue("Count", ZOR_REG_DWORD, &dword, sizeof dword), ZOR_REG_OK);
    ASSERT_EQ(key.SetValue("List", ZOR_REG_MULTI_SZ, multi, sizeof multi), ZOR_REG_OK);
    ASSERT_EQ(key.SetValue("Big", ZOR_REG_QWORD, &qword, sizeof qword), ZOR_REG_OK);
    ASSERT_EQ(key.SetValue("Empty", ZOR_REG_BINARY, nullptr, 0), ZOR_REG_OK);

    // A second object opens the key under another case, so the values do not come from the object
    // that wrote them.
    ZOR_Registry read;
    ASSERT_EQ(read.Open(ZOR_HKCU, "software\\values"), ZOR_REG_OK);
    // The entries stand in the order the values were written, because the loop below compares them
    // by enumeration index. Numbers are listed as little-endian bytes: 0x10 becomes 10 00 00 00.
    struct Expect {
        const char* name;
        uint32_t type;
        std::vector<unsigned char> data;
    } expected[] = {
        {"", ZOR_REG_SZ, {'d', 'e', 'f', 'a', 'u', 'l', 't', ' ', 't', 'e', 'x', 't', 0}},
        {"Path", ZOR_REG_EXPAND_SZ,
         std::vector<unsigned char>(std::begin("%SystemRoot%\\x"), std::end("%SystemRoot%\\x"))},
        {"Blob", ZOR_REG_BINARY, std::vector<unsigned char>(std::begin(binary), std::end(binary))},
        {"Count", ZOR_REG_DWORD, {0x10, 0, 0, 0}},
        {"List", ZOR_REG_MULTI_SZ, std::vector<unsigned char>(multi, multi + sizeof multi)},
        {"Big", ZOR_REG_QWORD, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
        {"Empty", ZOR_REG_BINARY, {}},
    };
    for (uint32_t i = 0; i < std::size(expected); ++i) {
        tagZOR_REG_VALUE v;
        ASSERT_EQ(read.EnumValue(i, &v), ZOR_REG_OK) << i;
        EXPECT_EQ(v.name, expected[i].name);
        EXPECT_EQ(v.type, expected[i].type) << v.name;
        EXPECT_EQ(v.data, expected[i].data) << v.name;
    }
    tagZOR_REG_VALUE none;
    EXPECT_EQ(read.EnumValue(uint32_t(std::size(expected)), &none), ZOR_REG_NO_MORE_ITEMS);
    // A null name reads the same default value that was written under the empty name.
    EXPECT_EQ(TextOf(read, nullptr), "default text");
}

TEST_F(RegistryTest, SetValueReplacesByNameWithoutCaseAndDeleteValueRemoves) {
    ZOR_Registry key;
    ASSERT_EQ(key.Create(ZOR_HKLM, "Software\\Replace"), ZOR_REG_OK);
    ASSERT_EQ(SetText(key, "Version", "1.0"), ZOR_REG_OK);
    ASSERT_EQ(SetText(key, "VERSION", "2.0"), ZOR_REG_OK);
    tagZOR_REG_KEY_INFO info;
    ASSERT_EQ(key.QueryInfo(&info), ZOR_REG_OK);
    EXPECT_EQ(info.values, 1u);
    tagZOR_REG_VALUE v;
    ASSERT_EQ(key.EnumValue(0, &v), ZOR_REG_OK);
    // The replacement changes the data but keeps the spelling of the first write.
    EXPECT_EQ(v.name, "Version");
    EXPECT_EQ(TextOf(key, "version"), "2.0");

    EXPECT_EQ(key.DeleteValue("version"), ZOR_REG_OK);
    EXPECT_EQ(key.QueryValue("Version", &v), ZOR_REG_NOT_FOUND);
    EXPECT_EQ(key.DeleteValue("Version"), ZOR_REG_NOT_FOUND);
}

TEST_F(RegistryTest, QueryValueIntoSmallBufferGivesMoreData) {
    ZOR_Registry key;
    ASSERT_EQ(key.Create(ZOR_HKLM, "Software\\Buffer"), ZOR_REG_OK);
    ASSERT_EQ(SetText(key, "Name", "abcdef"), ZOR_REG_OK);
    char small[4];
    // On input size is the buffer's capacity, on output the bytes the value needs: 4 goes in and 7
    // comes back, six letters and the NUL. It must be set to the capacity again before the next
    // call.
    uint32_t type = 0, size = sizeof small;
    EXPECT_EQ(key.QueryValue("Name", &type, small, &size), ZOR_REG_MORE_DATA);
    EXPECT_EQ(size, 7u);
    char big[16];
    size = sizeof big;
    EXPECT_EQ(key.QueryValue("Name", &type, big, &size), ZOR_REG_OK);
    EXPECT_EQ(type, ZOR_REG_SZ);
    EXPECT_STREQ(big, "abcdef");
}

TEST_F(RegistryTest, DeleteKeyFailsWhileItHasSubkeys) {
    ZOR_Registry key;
    ASSERT_EQ(key.Create(ZOR_HKLM, "Software\\Parent\\Child"), ZOR_REG_OK);
    // The order matters: the parent is refused while Child exists, goes once Child is gone, and is
    // then reported missing. An empty path names the root itself, which cannot be deleted.
    EXPECT_EQ(ZOR_Registry::DeleteKey(ZOR_HKLM, "Software\\Parent"), ZOR_REG_ACCESS_DENIED);
    EXPECT_EQ(ZOR_Registry::DeleteKey(ZOR_HKLM, "software\\parent\\CHILD"), ZOR_REG_OK);
    EXPECT_EQ(ZOR_Registry::DeleteKey(ZOR_HKLM, "Software\\Parent"), ZOR_REG_OK);
    EXPECT_EQ(ZOR_Registry::DeleteKey(ZOR_HKLM, "Software\\Parent"), ZOR_REG_NOT_FOUND);
    EXPECT_EQ(ZOR_Registry::DeleteKey(ZOR_HKLM, ""), ZOR_REG_ACCESS_DENIED);
    EXPECT_EQ(ZOR_Registry::IsKeyExists(ZOR_HKLM, "Software"), 1);
}

TEST_F(RegistryTest, EveryKeyKeepsItsLastWriteTime) {
    ClockGuard clock;
    g_now = 1000000;
    ZOR_Registry key;
    ASSERT_EQ(key.Create(ZOR_HKLM, "Software\\Times\\A"), ZOR_REG_OK);
    EXPECT_EQ(key.GetLastWriteTime(), 1000000);
    // Moving the clock before each change shows which keys that change stamps: the value at
    // 1000100 marks A only, the new subkey B at 1000200 marks Times.
    g_now = 1000100;
    ASSERT_EQ(SetText(key, "v", "x"), ZOR_REG_OK);
    EXPECT_EQ(key.GetLastWriteTime(), 1000100);

    ZOR_Registry parent;
    ASSERT_EQ(parent.Open(ZOR_HKLM, "Software\\Times"), ZOR_REG_OK);
    time_t sub = 0;
    // A null name asks for the subkey's time alone.
    ASSERT_EQ(parent.EnumKey(0, nullptr, &sub), ZOR_REG_OK);
    EXPECT_EQ(sub, 1000100);
    EXPECT_EQ(parent.GetLastWriteTime(), 1000000);  // a value below does not touch the parent
    g_now = 1000200;
    ZOR_Registry b;
    ASSERT_EQ(b.Create(ZOR_HKLM, "Software\\Times\\B"), ZOR_REG_OK);
    ASSERT_EQ(parent.Open(ZOR_HKLM, "Software\\Times"), ZOR_REG_OK);
    EXPECT_EQ(parent.GetLastWriteTime(), 1000200);  // a new subkey does
}

TEST_F(RegistryTest, SubkeysAreSortedWithoutCase) {
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2"}) {
        ZOR_Registry k;
        ASSERT_EQ(k.Create(ZOR_HKCR, (std::string("Root\\") + name).c_str()), ZOR_REG_OK);
    }
    ZOR_Registry root;
    ASSERT_EQ(root.Open(ZOR_HKCR, "Root"), ZOR_REG_OK);
    // Comparing bytes would put "ALPHA2" before "Alpha", since 'L' sorts below 'l'; without case,
    // "Alpha" is the shorter prefix and comes first.
    EXPECT_EQ(SubkeyNames(root), (std::vector<std::string>{"Alpha", "ALPHA2", "beta", "gamma"}));
    std::string name;
    EXPECT_EQ(root.EnumKey(4, &name, nullptr), ZOR_REG_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, NamesWithAnyCharacterReadBack) {
    // Keys are stored as folders, so these names include ones with a meaning in a path: a slash
    // would split the name and ".." would lead to the parent folder. "%2F literal" must come back
    // as written, not as a slash. Each name serves as both key and value name.
    const std::vector<std::string> names = {"a/b",      ".hidden",        "..",         "50% off",
                                            "quote\"'", "tab\tand\nline", "%2F literal"};
    for (const auto& n : names) {
        ZOR_Registry k;
        ASSERT_EQ(k.Create(ZOR_HKCC, ("Odd\\" + n).c_str()), ZOR_REG_OK) << n;
        ASSERT_EQ(SetText(k, n.c_str(), n), ZOR_REG_OK);
    }
    ZOR_Registry odd;
    ASSERT_EQ(odd.Open(ZOR_HKCC, "Odd"), ZOR_REG_OK);
    // Equal counts show that no two names fell together and none landed outside Odd.
    EXPECT_EQ(SubkeyNames(odd).size(), names.size());
    for (const auto& n : names) {
        ZOR_Registry k;
        // Opens relative to an open key, where the creation above used the full path from the
        // root.
        ASSERT_EQ(k.Open(odd, n.c_str()), ZOR_REG_OK) << n;
        EXPECT_EQ(TextOf(k, n.c_str()), n);
    }
}

TEST_F(RegistryTest, RootsAreSeparateFoldersAndCurrentUserIsPerUser) {
    ZOR_Registry lm, cu;
    ASSERT_EQ(lm.Create(ZOR_HKLM, "Software\\Only Machine"), ZOR_REG_OK);
    ASSERT_EQ(cu.Create(ZOR_HKCU, "Software\\Only User"), ZOR_REG_OK);
    EXPECT_EQ(ZOR_Registry::IsKeyExists(ZOR_HKCU, "Software\\Only Machine"), 0);
    EXPECT_EQ(ZOR_Registry::IsKeyExists(ZOR_HKUS, "Software"), 0);
    std::string store = host.HostPath("var/lib/korvell/registry");
    EXPECT_EQ(ZOR_RegistryStore::GetStoreFolder(), store);
    EXPECT_TRUE(std::filesystem::is_directory(store + "/HKLM/Software"));
    // The current user's keys lie one level deeper, under the effective user id: for id 1000 the
    // folder is HKCU/1000/Software.
    EXPECT_TRUE(std::filesystem::is_directory(store + "/HKCU/" + std::to_string(geteuid()) + "/Software"));
}

TEST_F(RegistryTest, WritesLeaveNoTemporaryFiles) {
    ZOR_Registry key;
    ASSERT_EQ(key.Create(ZOR_HKLM, "Software\\Atomic"), ZOR_REG_OK);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(SetText(key, "v", std::to_string(i)), ZOR_REG_OK);
    std::vector<std::string> files;
    for (const auto& e :
         std::filesystem::directory_iterator(host.HostPath("var/lib/korvell/registry/HKLM/Software/Atomic")))
        files.push_back(e.path().filename().string());
    // After five rewrites the key's folder holds only its value file; a leftover from any write
    // would appear here as a second name.
    EXPECT_EQ(files, std::vector<std::string>{".key"});
    EXPECT_EQ(TextOf(key, "v"), "4");
}

TEST_F(RegistryTest, SeveralProcessesWriteOneKeyWithoutLosingValues) {
    ZOR_Registry key;
    ASSERT_EQ(key.Create(ZOR_HKLM, "Software\\Shared"), ZOR_REG_OK);
    constexpr int kProcesses = 4, kValues = 20;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child counts failures instead of using ASSERT, which would return from the test body
        // and let the child go on as a second test runner. _exit ends it without running the
        // parent's cleanup or flushing copied output buffers.
        if (pid == 0) {
            ZOR_Registry mine;
            int failures = mine.Open(ZOR_HKLM, "Software\\Shared") != ZOR_REG_OK;
            for (int v = 0; v < kValues; ++v) {
                // Names are distinct across processes, "p0v0" to "p3v19", so a write that
                // overwrote another process's change would leave fewer than 80 values.
                std::string name = "p" + std::to_string(p) + "v" + std::to_string(v);
                failures += SetText(mine, name.c_str(), name) != ZOR_REG_OK;
            }
            _exit(failures ? 1 : 0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child that dies from a signal fails here as well, since WIFEXITED is then false.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ZOR_Registry read;
    ASSERT_EQ(read.Open(ZOR_HKLM, "Software\\Shared"), ZOR_REG_OK);
    tagZOR_REG_KEY_INFO info;
    ASSERT_EQ(read.QueryInfo(&info), ZOR_REG_OK);
    EXPECT_EQ(info.values, uint32_t(kProcesses * kValues));
}

TEST_F(RegistryTest, StoreThatCannotBeCreatedGivesAccessDenied) {
    // A plain file takes the place of the folder above the store, so no folder can be made below
    // it. Creating reports that as access denied, while opening just finds no key.
    host.Write("var/lib/korvell", "not a folder");
    ZOR_Registry key;
    EXPECT_EQ(key.Create(ZOR_HKLM, "Software\\X"), ZOR_REG_ACCESS_DENIED);
    EXPECT_EQ(key.Open(ZOR_HKLM, "Software\\X"), ZOR_REG_NOT_FOUND);
}

namespace {

// Three installed entries and one removed package whose configuration files remain. libfoo1 is
// installed for two architectures, so its name alone does not identify one entry.
const char* kDpkgStatus =
    "Package: bash\n"
    "Status: install ok installed\n"
    "Priority: required\n"
    "Maintainer: Bash Team <bash@example.org>\n"
    "Architecture: amd64\n"
    "Version: 5.2.15-2\n"
    "Description: GNU Bourne Again SHell\n"
    " Bash is an sh-compatible command language interpreter.\n"
    "\n"
    "Package: oldtool\n"
    "Status: deinstall ok config-files\n"
    "Version: 1.0\n"
    "\n"
    "Package: libfoo1\n"
    "Status: install ok installed\n"
    "Architecture: amd64\n"
    "Version: 2.0\n"
    "\n"
    "Package: libfoo1\n"
    "Status: install ok installed\n"
    "Architecture: i386\n"
    "Version: 2.0\n";

}  // namespace

TEST_F(RegistryTest, UninstallKeyIsAViewOfThePackageDatabase) {
    host.Write("var/lib/dpkg/status", kDpkgStatus);
    ZOR_Registry view;
    ASSERT_EQ(view.Open(ZOR_HKLM, "software\\microsoft\\windows\\currentversion\\uninstall"), ZOR_REG_OK);
    // oldtool is left out because its status is not installed. Only the name that occurs twice
    // gets its architecture added; bash stays plain although it has one too.
    EXPECT_EQ(SubkeyNames(view), (std::vector<std::string>{"bash", "libfoo1:amd64", "libfoo1:i386"}));

    ZOR_Registry bash;
    ASSERT_EQ(bash.Open(ZOR_HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\bash"), ZOR_REG_OK);
    EXPECT_EQ(TextOf(bash, "DisplayName"), "bash 5.2.15-2");
    EXPECT_EQ(TextOf(bash, "DisplayVersion"), "5.2.15-2");
    EXPECT_EQ(TextOf(bash, "Publisher"), "Bash Team <bash@example.org>");
    EXPECT_EQ(TextOf(bash, "UninstallString"), "apt-get remove bash");
    tagZOR_REG_VALUE v;
    ASSERT_EQ(bash.QueryValue("DisplayName", &v), ZOR_REG_OK);
    EXPECT_EQ(v.type, ZOR_REG_SZ);

    // Relative opening and matching without case also work inside the view.
    ZOR_Registry fromParent;
    ASSERT_EQ(fromParent.Open(view, "LIBFOO1:I386"), ZOR_REG_OK);
    EXPECT_EQ(TextOf(fromParent, "DisplayName"), "libfoo1 2.0");
    EXPECT_EQ(fromParent.Open(view, "oldtool"), ZOR_REG_NOT_FOUND);  // not installed
}

// Inside a snapshot every key is read from one reading of the database, found
// by its name in any case; the next read after it sees the database as it is.
TEST_F(RegistryTest, UninstallViewSnapshotReadsTheDatabaseOnce) {
    host.Write("var/lib/dpkg/status", kDpkgStatus);
    const std::string base = std::string(ZOR_UninstallView::kKeyPath) + "\\";
    {
        ZOR_UninstallView::Snapshot snapshot;
        // Taken after the snapshot begins, so the expected difference of 1 means the database is
        // read when the first key needs it and not again for the later opens.
        const uint64_t before = ZOR_UninstallView::GetBuildCount();
        for (const char* name : {"BASH", "libfoo1:amd64", "LIBFOO1:I386"}) {
            ZOR_Registry key;
            EXPECT_EQ(key.Open(ZOR_HKLM, (base + name).c_str()), ZOR_REG_OK) << name;
        }
        // "a" and "zzz" sort before and after all listed names, and plain "libfoo1" is only the
        // start of two of them; a lookup must accept none of these.
        for (const char* name : {"oldtool", "a", "zzz", "libfoo1"}) {
            ZOR_Registry key;
            EXPECT_EQ(key.Open(ZOR_HKLM, (base + name).c_str()), ZOR_REG_NOT_FOUND) << name;
        }
        // The file now lists only zsh, yet bash must still open with its old version while the
        // snapshot lives. The closing brace ends the snapshot, so the view opened after it shows
        // zsh alone.
        host.Write("var/lib/dpkg/status", "Package: zsh\nStatus: install ok installed\nVersion: 5.9\n");
        ZOR_Registry bash;
        ASSERT_EQ(bash.Open(ZOR_HKLM, (base + "bash").c_str()), ZOR_REG_OK);
        EXPECT_EQ(TextOf(bash, "DisplayName"), "bash 5.2.15-2");
        EXPECT_EQ(ZOR_UninstallView::GetBuildCount() - before, 1u);
    }
    ZOR_Registry view;
    ASSERT_EQ(view.Open(ZOR_HKLM, ZOR_UninstallView::kKeyPath), ZOR_REG_OK);
    EXPECT_EQ(SubkeyNames(view), std::vector<std::string>{"zsh"});
}

TEST_F(RegistryTest, UninstallViewIsReadOnlyAndEmptyWithoutDatabase) {
    ZOR_Registry view;
    // With no status file the key still opens and has no subkeys. Setting a value, creating a key
    // below and deleting the key are each refused with access denied.
    ASSERT_EQ(view.Open(ZOR_HKLM, ZOR_UninstallView::kKeyPath), ZOR_REG_OK);
    EXPECT_TRUE(SubkeyNames(view).empty());
    EXPECT_EQ(SetText(view, "x", "y"), ZOR_REG_ACCESS_DENIED);
    ZOR_Registry below;
    std::string sub = std::string(ZOR_UninstallView::kKeyPath) + "\\newpkg";
    EXPECT_EQ(below.Create(ZOR_HKLM, sub.c_str()), ZOR_REG_ACCESS_DENIED);
    EXPECT_EQ(ZOR_Registry::DeleteKey(ZOR_HKLM, ZOR_UninstallView::kKeyPath), ZOR_REG_ACCESS_DENIED);
    EXPECT_EQ(view.Open(ZOR_HKCU, ZOR_UninstallView::kKeyPath), ZOR_REG_NOT_FOUND);  // HKLM only
}
