/*
 * Runs the registry monitor through learn and verify on a prepared registry tree and checks the
 * changes, summaries and log lines that come out. A learn writes a state file under the monitor's
 * id, the test then edits keys and values through ZOR_Registry, and a verify compares the live
 * tree with that state. Expected changes are compared as whole vectors, so their order counts as
 * much as their content. Time comes from a settable test clock, which is installed before the tree
 * is made. Other tests drive ZOR_KvlRegKey alone, and the last ones learn and verify the default
 * monitors on prepared hosts.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <map>
#include "base/libixo.h"
#include "core/ZOR_DateTime.h"
#include "harnesses/MonitorTaskHarness.h"
#include "harnesses/ReportCapture.h"
#include "host/ZOR_Registry.h"
#include "hostroot/MonitorKindHosts.h"
#include "hostroot/PreparedHostRoot.h"
#include "hostroot/TestFiles.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorList.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "monitors/registry/ZOR_KvlRegKey.h"
#include "text/ZOR_StringStor.h"

namespace {

// The time the test clock gives. Tests move it forward by hand between learn and verify, so that
// changed keys get a later date without waiting.
time_t g_now = 1700000000;
time_t TestClock(void*) { return g_now; }

// The digest as text: 64 hex digits and the closing null make the 65 bytes. Binary and
// multi-string values are reported by this digest and not by their content.
std::string Sha(const void* data, size_t size) {
    char out[65] = {};
    ZOR_CalcSigSHA256(static_cast<const unsigned char*>(data), uint32_t(size), out, sizeof out);
    return out;
}

// Formats a time with the library's own functions, so the expected date texts follow its format
// instead of fixing one here.
std::string When(time_t t) {
    tagZOR_DATE_TIME dt{};
    ZOR_TimeToDateTime(t, &dt);
    char buf[256] = {};
    ZOR_FormatDateTimeString(&dt, buf, sizeof buf);
    return buf;
}

// The members are built in the order written, so the prepared host root is there before the
// harness and the monitor, and goes away after them.
class RegMonitorTest : public ::testing::Test {
protected:
    // The clock is set before PrepareRegTree, so the keys carry the date 1700000000 that the date
    // test expects as the old value. SetUp also resets g_now, because an earlier test may have
    // moved it.
    void SetUp() override {
        ZOR_SetClock(&TestClock, nullptr);
        g_now = 1700000000;
        // The harness names the state file by this id: StatePath(5) is what the failed learn test
        // looks for.
        monitor.SetId(5);
        monitor.SetName("Registry Database");
        monitor.SetPerfMode(0);
        // Root 0 is shown as HKLM in the log lines checked below.
        monitor.AddKey(0, kRegRoot);
        PrepareRegTree();
    }
    // The clock is global to the process, so it is given back here. Otherwise later suites would
    // run on the frozen time.
    void TearDown() override { ZOR_SetClock(nullptr, nullptr); }

    static void Open(ZOR_Registry& key, const std::string& path) { EXPECT_EQ(key.Open(0, path.c_str()), 0u) << path; }

    PreparedHostRoot host;
    MonitorTaskHarness harness;
    ZOR_KvlMonitorReg monitor;
};

}  // namespace

TEST_F(RegMonitorTest, ReportsChangedAddedAndRemovedValuesOfEveryType) {
    ASSERT_EQ(harness.Learn(&monitor).status, 1u);
    g_now += 100;
    ZOR_Registry key;
    Open(key, kRegRoot);
    SetRegText(key, "Str", "xyz");
    SetRegText(key, "Exp", "%HOME%", ZOR_REG_EXPAND_SZ);
    // Two bytes of 9 replace the learned bytes. The report shows the digests of both, not the
    // bytes.
    const unsigned char bin2[] = {9, 9};
    key.SetValue("Bin", ZOR_REG_BINARY, bin2, sizeof bin2);
    uint32_t num = 17;
    key.SetValue("Num", ZOR_REG_DWORD, &num, sizeof num);
    // The written null and the one the compiler adds make 5 bytes: "one", its end, and the empty
    // string that closes a multi-string list.
    const char multi2[] = "one\0";
    key.SetValue("Multi", ZOR_REG_MULTI_SZ, multi2, sizeof multi2);
    // One above 2 to the power 40, so 1099511627776 becomes 1099511627777. The difference sits in
    // the low half while the high half is in use, so a value cut to 32 bits would give other
    // texts.
    uint64_t big = (1ull << 40) + 1;
    key.SetValue("Big", ZOR_REG_QWORD, &big, sizeof big);
    // The empty name is the default value of the key, which reports show as "(Default)".
    key.DeleteValue("");
    SetRegText(key, "Added", "new");
    TaskRun verify = harness.Verify(&monitor);
    ASSERT_EQ(verify.status, 1u);
    const std::string at = std::string(kRegRoot) + "\\";
    // The learned values come first, in their learned order, and the added one last. In this list
    // 1024 goes with a missing value, 2 with a changed one and 1 with an unexpected one. No date
    // change is expected for the input key itself, although its values were written 100 seconds
    // later.
    std::vector<ChangeText> expected = {
        {1024, "Registry Value is Missing", "", "", at + "(Default)"},
        {2, "Registry Value Changed", "abc", "xyz", at + "Str"},
        {2, "Registry Value Changed", "%PATH%", "%HOME%", at + "Exp"},
        {2, "Registry Value Changed", Sha(kRegBinary, sizeof kRegBinary), Sha(bin2, sizeof bin2), at + "Bin"},
        {2, "Registry Value Changed", "16", "17", at + "Num"},
        {2, "Registry Value Changed", Sha(kRegMulti, sizeof kRegMulti), Sha(multi2, sizeof multi2), at + "Multi"},
        {2, "Registry Value Changed", "1099511627776", "1099511627777", at + "Big"},
        {1, "Unexpected Registry Value Detected", "", "", at + "Added"},
    };
    EXPECT_EQ(verify.changes, expected);
}

TEST_F(RegMonitorTest, ReportsAddedRemovedAndModifiedKeys) {
    ASSERT_EQ(harness.Learn(&monitor).status, 1u);
    time_t learned = g_now;
    // An hour passes before the edits, so Sub A gets the date 1700003600 against the learned
    // 1700000000.
    g_now += 3600;
    ASSERT_EQ(ZOR_Registry::DeleteKey(0, "Software\\Korvell Test\\Sub A\\Deep"), 0u);
    ASSERT_EQ(ZOR_Registry::DeleteKey(0, "Software\\Korvell Test\\Sub B"), 0u);
    ZOR_Registry subC, subA;
    Open(subA, "Software\\Korvell Test\\Sub A");
    ASSERT_EQ(subC.Create(0, "Software\\Korvell Test\\Sub C"), 0u);
    // Adding a value to Sub A gives two entries: the new value w, and the later date of the key
    // that holds it.
    SetRegText(subA, "w", "2");
    TaskRun verify = harness.Verify(&monitor);
    ASSERT_EQ(verify.status, 1u);
    const std::string at = std::string(kRegRoot) + "\\";
    // The keys directly under the root come first, then what lies inside Sub A. That is why Sub
    // A\Deep follows Sub C although its parent heads the list.
    std::vector<ChangeText> expected = {
        {8, "Registry Key Modification Date Changed", When(learned), When(g_now), at + "Sub A"},
        {1024, "Registry Key is Missing", "", "", at + "Sub B"},
        {1, "Unexpected Registry Key Detected", "", "", at + "Sub C"},
        {1024, "Registry Key is Missing", "", "", at + "Sub A\\Deep"},
        {1, "Unexpected Registry Value Detected", "", "", at + "Sub A\\w"},
    };
    EXPECT_EQ(verify.changes, expected);

    // The flags are not the codes in the change list: the date change is reported with 8 but
    // switched by 2. The learned state is still the first one, so the other four changes come
    // again.
    monitor.SetMonitorFlags(1 | 1024);  // without 2 no date change
    verify = harness.Verify(&monitor);
    EXPECT_EQ(verify.changes.size(), expected.size() - 1);
}

TEST_F(RegMonitorTest, VanishedInputKeyReportsItsLearnedItemsWhateverTheFlags) {
    ASSERT_EQ(harness.Learn(&monitor).status, 1u);
    // Children are deleted before their parents. The empty name stands last for the root key
    // itself and adds no backslash to the path.
    for (const char* k : {"Sub A\\Deep", "Sub A", "Sub B", ""}) {
        std::string path = std::string(kRegRoot) + (*k ? std::string("\\") + k : "");
        ASSERT_EQ(ZOR_Registry::DeleteKey(0, path.c_str()), 0u) << path;
    }
    // With no flag set the missing items must still be reported, because here the monitor's own
    // input key is gone and not just something below it.
    monitor.SetMonitorFlags(0);
    TaskRun verify = harness.Verify(&monitor);
    ASSERT_EQ(verify.status, 1u);
    const std::string at = std::string(kRegRoot) + "\\";
    // The texts differ from those of a single missing key, "Registry Key is Missing". The root key
    // gets no entry of its own. Its subkeys come first, then its seven values, and the contents of
    // Sub A last, which makes 11 entries.
    std::vector<ChangeText> expected = {
        {1024, "Registry key does not exist", "", "", at + "Sub A"},
        {1024, "Registry key does not exist", "", "", at + "Sub B"},
    };
    for (const char* v : {"(Default)", "Str", "Exp", "Bin", "Num", "Multi", "Big"})
        expected.push_back({1024, "Registry value does not exist", "", "", at + v});
    expected.push_back({1024, "Registry key does not exist", "", "", at + "Sub A\\Deep"});
    expected.push_back({1024, "Registry value does not exist", "", "", at + "Sub A\\v"});
    EXPECT_EQ(verify.changes, expected);
    // The learned items are still counted: the root, Sub A, Sub B and Deep are 4 keys, and seven
    // root values with the v of Sub A are 8 values.
    EXPECT_EQ(verify.description, "4 Registry Keys, 8 Values");
}

TEST_F(RegMonitorTest, TypeChangeGivesTypeAndValueChanges) {
    ASSERT_EQ(harness.Learn(&monitor).status, 1u);
    ZOR_Registry key;
    Open(key, kRegRoot);
    uint32_t five = 5;
    // The same name now holds a number instead of text. Type 1 is REG_SZ and 4 is REG_DWORD, and
    // the values are compared as texts, "abc" against "5", so one write gives two changes.
    key.SetValue("Str", ZOR_REG_DWORD, &five, sizeof five);
    TaskRun verify = harness.Verify(&monitor);
    const std::string object = std::string(kRegRoot) + "\\Str";
    std::vector<ChangeText> expected = {
        {2, "Registry Value Type Changed", "1", "4", object},
        {2, "Registry Value Changed", "abc", "5", object},
    };
    EXPECT_EQ(verify.changes, expected);
}

TEST_F(RegMonitorTest, NamesAndTextsWithAnyByteReadBackUnchanged) {
    // Quotes, line breaks, control bytes and blanks could break a text state file. A verify
    // without changes proves they were written and read back exactly.
    const std::string odd = "odd \"quoted\" 'key'";
    ZOR_Registry key;
    ASSERT_EQ(key.Create(1, odd.c_str()), 0u);
    SetRegText(key, "line\nbreak", "two\nlines");
    // The literal is cut after \x04 because a hex escape takes in the hex digits that follow.
    // Written in one piece, the b would become part of the escape.
    SetRegText(key, "ctl",
               std::string("a\x04"
                           "b c\\d"));
    SetRegText(key, "blank name", "  ");
    ZOR_KvlMonitorReg m;
    // An id of its own keeps this state file apart from that of the fixture's monitor, which uses
    // 5.
    m.SetId(8);
    m.SetPerfMode(0);
    m.AddKey(1, odd.c_str());
    ASSERT_EQ(harness.Learn(&m).status, 1u);
    TaskRun verify = harness.Verify(&m);
    EXPECT_EQ(verify.status, 1u);
    EXPECT_TRUE(verify.changes.empty());
    EXPECT_EQ(verify.description, "1 Registry Key, 3 Values");
}

TEST(RegKeyTest, SnapshotTextsByType) {
    ZOR_KvlRegKey key;
    uint32_t dword = 0x10;
    uint64_t qword = 7;
    const unsigned char bin[] = {1, 2};
    // Ten bytes are passed, but the text ends at the first null, so "junk" must not show up in the
    // snapshot.
    ASSERT_TRUE(key.AddValue("", ZOR_REG_SZ, reinterpret_cast<const unsigned char*>("text\0junk"), 10));
    ASSERT_TRUE(key.AddValue("d", ZOR_REG_DWORD, reinterpret_cast<const unsigned char*>(&dword), 4));
    ASSERT_TRUE(key.AddValue("b", ZOR_REG_BINARY, bin, sizeof bin));
    ASSERT_TRUE(key.AddValue("q", ZOR_REG_QWORD, reinterpret_cast<const unsigned char*>(&qword), 8));
    // A value of type none is kept in the list but has no text, which hasText tells apart from an
    // empty text.
    ASSERT_TRUE(key.AddValue("n", ZOR_REG_NONE, bin, sizeof bin));
    // The values stand in the order they were added, so the indexes below follow the calls above.
    const auto& v = key.GetValues();
    EXPECT_EQ(v[0].name, "(Default)");
    EXPECT_EQ(v[0].text, "text");
    EXPECT_EQ(v[1].text, "16");
    // A digest has 64 hex digits whatever the size of the data, here 2 bytes.
    EXPECT_EQ(v[2].text.size(), 64u);
    EXPECT_EQ(v[2].text, Sha(bin, sizeof bin));
    EXPECT_EQ(v[3].text, "7");
    EXPECT_FALSE(v[4].hasText);
}

TEST(RegKeyTest, LoadStateRefusesABlockOfAnotherKey) {
    ScopedTempDir dir;
    ZOR_KvlRegKey saved;
    // This key is never given a name, so the block it saves cannot match the name "Other" asked
    // for below.
    ASSERT_TRUE(saved.AddValue("v", ZOR_REG_SZ, "x"));
    {
        // The inner block ends the writer's life before the same file is opened for reading.
        ZOR_StringStor out;
        ASSERT_TRUE(out.Create(dir.File("s").c_str()));
        ASSERT_TRUE(saved.SaveState(&out, nullptr, 0, nullptr));
        ASSERT_TRUE(out.Close());
    }
    ZOR_StringStor in;
    ASSERT_TRUE(in.Open(dir.File("s").c_str()));
    // Made before the load, so that it catches the lines the refusal writes.
    ReportCapture log;
    ZOR_KvlRegKey loaded;
    EXPECT_FALSE(loaded.LoadState(&in, 0xFFFFFFFF, "Other", nullptr));
    EXPECT_TRUE(log.Contains("ZOR_KvlRegKey::LoadState: key name mismatch"));
    EXPECT_TRUE(log.Contains("Expected: Other"));
}

TEST_F(RegMonitorTest, MonitorWithoutKeysLearnsOnlyTheDescriptor) {
    // No keys at all is a valid setup: the learn succeeds with zero counts, and the verify has
    // nothing to report.
    ZOR_KvlMonitorReg empty;
    empty.SetId(11);
    TaskRun learn = harness.Learn(&empty);
    EXPECT_EQ(learn.status, 1u);
    EXPECT_EQ(learn.description, "0 Registry Keys, 0 Values");
    TaskRun verify = harness.Verify(&empty);
    EXPECT_EQ(verify.status, 1u);
    EXPECT_TRUE(verify.changes.empty());
}

TEST_F(RegMonitorTest, ChangedInputKeysFailTheVerify) {
    ASSERT_EQ(harness.Learn(&monitor).status, 1u);
    // The state still holds the block of the old root key, so the first key read does not match
    // the new input. The verify fails as a whole with status 0 instead of listing differences
    // between two unrelated keys.
    monitor.ClearAll();
    monitor.AddKey(0, "Software\\Korvell Test\\Sub A");
    ReportCapture log;
    TaskRun verify = harness.Verify(&monitor);
    EXPECT_EQ(verify.status, 0u);
    EXPECT_TRUE(log.Contains("ZOR_KvlRegKey::LoadState: key name mismatch"));
    EXPECT_EQ(verify.log, std::vector<std::string>{"HKLM:Software\\Korvell Test\\Sub A: Cannot Verify Registry Key"});
}

TEST_F(RegMonitorTest, LearnOfAMissingKeyFails) {
    // The prepared root key is still in the list, so this shows that one missing key fails the
    // entire learn. Root 4 is written as HKUS in the task log.
    monitor.AddKey(4, "Missing");
    ReportCapture log;
    TaskRun learn = harness.Learn(&monitor);
    EXPECT_EQ(learn.status, 0u);
    EXPECT_TRUE(log.Contains("Cannot open REG key 4:Missing (ERR:2)"));
    EXPECT_TRUE(log.Contains("Cannot enumerate REG key - 4:Missing"));
    EXPECT_EQ(learn.log, std::vector<std::string>{"HKUS:Missing: Cannot Learn Key Status"});
    // A failed learn must not leave a state file, since a later verify would take it for a
    // complete one.
    EXPECT_FALSE(std::filesystem::exists(harness.StatePath(5)));
}

namespace {

// Learns and verifies every default monitor, each with its learn summary in
// learned. The file monitor runs only with filesRoot, the prepared root that
// its system folders lie under.
void LearnAndVerifyDefaults(MonitorTaskHarness& harness, uint32_t* runs, const PreparedHostRoot* filesRoot = nullptr,
                            std::map<std::string, std::string>* learned = nullptr) {
    uint32_t count = 0;
    ZOR_KvlMonitorList* list = harness.User()->GetMonitorList();
    // ASSERT only leaves this helper and not the test that called it, so callers check runs or the
    // monitors themselves afterwards.
    ASSERT_TRUE(list->AddDefaultMonitors(&count));
    *runs = 0;
    for (auto* it = list->head; it; it = it->next) {
        ZOR_KvlMonitor* m = it->item;
        if (m->GetType() == KVL_MONITOR_FIM) {
            // Without a prepared root the file monitor would scan the system folders of the
            // machine that runs the test.
            if (!filesRoot) continue;
            auto* fim = static_cast<ZOR_KvlMonitorFim*>(m);
            std::vector<std::string> dirs;
            for (auto* input = fim->GetInputs()->head; input; input = input->next) dirs.push_back(input->GetKey());
            // Checked before the learn, so a default folder outside the prepared root stops the
            // run before it is read.
            ASSERT_EQ(dirs,
                      (std::vector<std::string>{filesRoot->HostPath("etc"), filesRoot->HostPath("usr/lib"),
                                                filesRoot->HostPath("usr/bin"), filesRoot->HostPath("usr/sbin")}));
        }
        m->SetPerfMode(0);
        TaskRun learn = harness.Learn(m);
        // A failed learn ends the run, as a verify without state proves nothing. The verify checks
        // below let the remaining monitors go on.
        ASSERT_EQ(learn.status, 1u) << m->GetName();
        if (learned) (*learned)[m->GetName()] = learn.description;
        TaskRun verify = harness.Verify(m);
        EXPECT_EQ(verify.status, 1u) << m->GetName();
        EXPECT_TRUE(verify.changes.empty()) << m->GetName();
        ++*runs;
    }
}

// A small host: files in the system folders, two kernel modules, a service,
// two protocols, a package and a Run key.
void PrepareSmallHost(const PreparedHostRoot& host) {
    // These five files give the "31 Bytes" of the file monitor: 4 + 8 + 10 + 6 + 3. Its 6 folders
    // are the four system folders, etc/ssh and usr/lib/x86_64-linux-gnu. The files under proc, lib
    // and var lie outside those folders and are not counted.
    host.Write("etc/hostname", "box\n");
    host.Write("etc/ssh/sshd_config", "Port 22\n");
    host.Write("usr/bin/tool", "#!/bin/sh\n");
    host.Write("usr/sbin/daemond", "binary");
    host.Write("usr/lib/x86_64-linux-gnu/libc.so.6", "elf");
    host.Write("proc/modules",
               "alpha 16384 0 - Live 0x0000000000000000\nbeta 20480 1 alpha, Live 0x0000000000000000\n");
    host.Write("lib/systemd/system/demo.service", "[Unit]\nDescription=Demo\n[Service]\nExecStart=/usr/sbin/daemond\n");
    // The first row holds the column names, so these three rows count as 2 protocols.
    host.Write("proc/net/protocols",
               "protocol  size sockets  memory press maxhdr  slab module     cl co di ac io in de sh ss gs se re bi br "
               "ha uh gp em\n"
               "TCP 1000 3 -1 NI 0 yes kernel  y  y  y  y  y  y  y  y  y  y  y  y  n  y  y  y  y  y\n"
               "UDP 1000 1 -1 NI 0 yes kernel  y  y  y  n  y  y  y  n  y  y  y  y  n  n  y  y  y  n\n");
    host.Write("var/lib/dpkg/status",
               "Package: bash\nStatus: install ok installed\nMaintainer: Team <t@example.org>\n"
               "Version: 5.2-1\nDescription: shell\n\n");
    ZOR_Registry run;
    ASSERT_EQ(run.Create(0, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"), 0u);
    std::string cmd = "/usr/bin/tool --start";
    // The size takes in the closing null, which belongs to the data of a REG_SZ value.
    ASSERT_EQ(run.SetValue("Tool", ZOR_REG_SZ, cmd.c_str(), uint32_t(cmd.size() + 1)), 0u);
}

}  // namespace

TEST(DefaultMonitors, FreshConfigurationLearnsAndVerifiesWithNoChange) {
    PreparedHostRoot host;
    PrepareSmallHost(host);
    MonitorTaskHarness harness;
    uint32_t runs = 0;
    std::map<std::string, std::string> learned;
    LearnAndVerifyDefaults(harness, &runs, &host, &learned);
    EXPECT_EQ(runs, 6u);  // system files, drivers, services, protocols, registry, software
    // What each learned is the prepared host, not the machine the test runs on.
    std::map<std::string, std::string> expected = {
        {"System Files", "6 Dirs, 5 Files, 31 Bytes"},    {"Kernel Drivers", "2 Kernel Drivers"},
        {"System Services", "1 System Service"},          {"Network Protocols", "2 Network Protocols"},
        {"Registry Database", "1 Registry Key, 1 Value"}, {"Installed Software", "1 Software Package"}};
    EXPECT_EQ(learned, expected);
}

TEST(DefaultMonitors, RegistryDefaultTakesTheRunKeysThatExist) {
    PreparedHostRoot host;
    ZOR_Registry run;
    ASSERT_EQ(run.Create(0, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"), 0u);
    std::string cmd = "/usr/bin/agent --start";
    ASSERT_EQ(run.SetValue("Agent", ZOR_REG_SZ, cmd.c_str(), uint32_t(cmd.size() + 1)), 0u);
    MonitorTaskHarness harness;
    uint32_t runs = 0;
    // No files root is passed, so the file monitor is skipped and the other defaults run.
    LearnAndVerifyDefaults(harness, &runs);
    ZOR_KvlMonitor* reg = nullptr;
    ASSERT_TRUE(harness.User()->GetMonitorList()->GetMonitor("Registry Database", &reg));
    ZOR_List<uint32_t>* keys = static_cast<ZOR_KvlMonitorReg*>(reg)->GetRegKeys();
    ASSERT_EQ(keys->Count(), 1u);  // HKLM only: HKCU has no Run key
    // The list holds root numbers, and 0 is HKLM.
    EXPECT_EQ(keys->head->item, 0u);
}
