// What every monitor kind does the same way, one row per kind: a learn and
// verify of an unchanged host, a verify with nothing learned, a state file of
// another monitor, a learn stopped in the middle, and a learn and verify on
// the host itself.
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "core/ZOR_DateTime.h"
#include "harnesses/MonitorTaskScenarios.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/MonitorKindHosts.h"
#include "hostroot/ScopedEnv.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorPrt.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "model/ZOR_KvlMonitorSft.h"
#include "product/ZOR_KvlTypes.h"
#include "waits/TaskPauseGate.h"

namespace {

using MonitorPtr = std::unique_ptr<ZOR_KvlMonitor>;

// A row holds literals, numbers and plain function pointers, so gtest can copy it as a test
// parameter. The fixture runs prepare before a test body calls make, so a monitor that reads the
// host while it is made finds it ready.
struct MonitorKind {
    const char* name;
    // Names the state file through the harness's StatePath. The rows use 2 to 7, one value each,
    // so id + 10 is always free for a second monitor in the same test.
    uint32_t id;
    // The host the monitor reads, below the prepared root.
    void (*prepare)(const PreparedHostRoot& host);
    // A monitor of the kind watching the prepared host.
    MonitorPtr (*make)(const PreparedHostRoot& host, uint32_t id);
    const char* description;  // of a learn and a verify of the prepared host
    // What may move on the host without being a change; nullptr when nothing does.
    void (*moveNothing)(const PreparedHostRoot& host);
    // New items on the host: a verify against the state learned before reports grownChanges.
    void (*grow)(const PreparedHostRoot& host);
    // Must equal the number of items grow adds, since the learned items have to come through as
    // unchanged: 40 new files beside the 2 learned ones give 40, not 42.
    size_t grownChanges;
    // Refusing a state file of another monitor: the reporting function, and
    // the process-log entry after the state file's path.
    const char* refuser;
    // Takes both ids so that a row can build them into the text; a kind whose text has no ids
    // ignores them.
    std::string (*refusal)(uint32_t expected, uint32_t actual);
    // What is reported, before the state file's path, for a verify that has no learned state.
    const char* notLearned;
    // A monitor of the kind on the host itself (no host root); nullptr when the host's own is not taken.
    MonitorPtr (*onRealHost)();
};

// The registry tree keeps the one time of this clock.
time_t FixedClock(void*) { return 1700000000; }

// Returns the concrete type, not MonitorPtr, so that the callers can still use SetMode, AddDir or
// AddKey before the pointer is turned into the base type.
template <typename Monitor>
std::unique_ptr<Monitor> Named(uint32_t id, const char* name) {
    auto monitor = std::make_unique<Monitor>();
    PrepareMonitor(monitor.get(), id, name);
    return monitor;
}

// The class is the one Services uses as well; the mode and the name are what differ. The mode
// therefore decides whether the task's description counts kernel drivers or system services.
MonitorPtr Drivers(uint32_t id) {
    auto monitor = Named<ZOR_KvlMonitorDrv>(id, "Kernel Drivers");
    monitor->SetMode(11);
    return monitor;
}

MonitorPtr Services(uint32_t id) {
    auto monitor = Named<ZOR_KvlMonitorDrv>(id, "System Services");
    monitor->SetMode(48);
    return monitor;
}

// A null key leaves the monitor with no key at all. The real-host row uses that when no package is
// installed, and its learn and verify must still end with status 1.
MonitorPtr Registry(uint32_t id, const char* key) {
    auto monitor = Named<ZOR_KvlMonitorReg>(id, "Registry Database");
    if (key) monitor->AddKey(0, key);
    return monitor;
}

std::string CannotVerify(uint32_t, uint32_t) { return "Cannot Verify State File"; }

// For the KernelDrivers row the other monitor has id 2 + 10, so this gives "Monitor ID Mismatch:
// expected 12, actual 2". The capitals differ from the wording of the reported message, which the
// test builds by itself.
std::string IdMismatch(uint32_t expected, uint32_t actual) {
    return "Monitor ID Mismatch: expected " + std::to_string(expected) + ", actual " + std::to_string(actual);
}

// The lambdas capture nothing, which is what lets them convert to the function pointers of the
// row. That conversion needs the exact return type, so a lambda returning what Named gives must
// spell out MonitorPtr.
const MonitorKind kKinds[] = {
    {"Files", 7,
     [](const PreparedHostRoot& host) {
         // The sizes make up the expected description: 10 + 20 is its 30 Bytes. Changing a file
         // here means changing that text too.
         host.Write("files/a.txt", std::string(10, 'a'));
         host.Write("files/b.txt", std::string(20, 'b'));
     },
     [](const PreparedHostRoot& host, uint32_t id) -> MonitorPtr {
         auto monitor = Named<ZOR_KvlMonitorFim>(id, "Files");
         monitor->SetFileTypesMode(1);
         monitor->AddDir(host.HostPath("files").c_str());
         return monitor;
     },
     "1 Dir, 2 Files, 30 Bytes", nullptr,
     [](const PreparedHostRoot& host) {
         // The two learned files stay as they are, and the folder that now holds 42 entries must
         // not count as a change itself, or the verify would report more than 40.
         for (int i = 0; i < 40; ++i) host.Write("files/more" + std::to_string(i), "x");
     },
     40, "ZOR_KvlTaskFim::VerifyStateDescriptor", &CannotVerify, "ZOR_KvlStateFile: cannot open state file - ",
     nullptr},
    {"KernelDrivers", 2, &PrepareDrvHost, [](const PreparedHostRoot&, uint32_t id) { return Drivers(id); },
     "2 Kernel Drivers", nullptr,
     [](const PreparedHostRoot& host) {
         // The learned host has 2 drivers and this list has 3. The single expected change holds as
         // long as the two learned ones are repeated here with nothing altered that the monitor
         // compares.
         host.Write("proc/modules",
                    "fuse 139264 3 - Live 0x0000000000000000\n"
                    "nf_tables 286720 1 nft_compat, Live 0x0000000000000000\n"
                    "libcrc32c 16384 1 nf_tables, Live 0x0000000000000000\n");
     },
     1, "ZOR_KvlTaskDrv::DoProcessVerify", &IdMismatch,
     "ZOR_KvlTaskDrv::DoProcessVerify: cannot load DRV state file - ", [] { return Drivers(11); }},
    {"SystemServices", 3, &PrepareDrvHost, [](const PreparedHostRoot&, uint32_t id) { return Services(id); },
     "3 System Services", nullptr,
     [](const PreparedHostRoot& host) {
         host.Write("etc/systemd/system/web.service", "[Unit]\nDescription=Web\n[Service]\nExecStart=/srv/web\n");
     },
     1, "ZOR_KvlTaskDrv::DoProcessVerify", &IdMismatch,
     "ZOR_KvlTaskDrv::DoProcessVerify: cannot load DRV state file - ", [] { return Services(48); }},
    {"Registry", 5,
     [](const PreparedHostRoot&) {
         // The clock has to be set before the tree is written, because the keys take their time
         // from it. TearDown puts the normal clock back.
         ZOR_SetClock(&FixedClock, nullptr);
         PrepareRegTree();
     },
     [](const PreparedHostRoot&, uint32_t id) { return Registry(id, kRegRoot); }, "4 Registry Keys, 8 Values", nullptr,
     [](const PreparedHostRoot&) {
         ZOR_Registry key;
         // A failed ASSERT leaves this function but not the test that called it; the test then
         // goes on and fails again on the number of changes.
         ASSERT_EQ(key.Open(0, kRegRoot), 0u);
         for (int i = 0; i < 3; ++i) SetRegText(key, ("many" + std::to_string(i)).c_str(), "x");
     },
     3, "ZOR_KvlTaskReg::VerifyStateDescriptor", &CannotVerify, "ZOR_KvlStateFile: cannot open state file - ",
     []() -> MonitorPtr {
         // The first installed package's key, when the host has one.
         const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
         ZOR_Registry view;
         // EXPECT and not ASSERT, because ASSERT needs a function returning void and this one
         // returns a monitor.
         EXPECT_EQ(view.Open(0, uninstall.c_str()), 0u);
         std::string first;
         // A result other than 0 for index 0 means that there is no first subkey to watch.
         if (view.EnumKey(0, &first, nullptr) != 0) return Registry(1, nullptr);
         return Registry(1, (uninstall + "\\" + first).c_str());
     }},
    {"Software", 6, &PrepareSftHost,
     [](const PreparedHostRoot&, uint32_t id) -> MonitorPtr {
         return Named<ZOR_KvlMonitorSft>(id, "Installed Software");
     },
     "3 Software Packages", nullptr,
     [](const PreparedHostRoot& host) {
         // Five packages against the 3 learned. The count of 2 relies on the learned three
         // standing here with unchanged versions; a different version would be a change of its
         // own.
         host.Write("var/lib/dpkg/status", SftPackage("bash", "5.2-1") + SftPackage("curl", "7.88-1") +
                                               SftPackage("git", "2.39-1") + SftPackage("vim", "9.0-1") +
                                               SftPackage("zsh", "5.9-4"));
     },
     2, "ZOR_KvlTaskSft::DoProcessVerify", &IdMismatch,
     "ZOR_KvlTaskSft::DoProcessVerify: cannot load SFT state file - ",
     []() -> MonitorPtr { return Named<ZOR_KvlMonitorSft>(1, "Installed Software"); }},
    {"Protocols", 4, &PreparePrtHost,
     [](const PreparedHostRoot&, uint32_t id) -> MonitorPtr {
         return Named<ZOR_KvlMonitorPrt>(id, "Network Protocols");
     },
     "4 Network Protocols",
     [](const PreparedHostRoot& host) {  // only the socket counts move
         host.Write("proc/net/protocols", std::string(kPrtHeader) + PrtRow("TCP", "yyyyyyyyyyyynyyyyy", 37) +
                                              PrtRow("UDP", "yyynyyynyyyynnyyyn", 5) +
                                              PrtRow("UNIX", "ynnnnnnnnnnnnnnnnn", 9) +
                                              PrtRow("PACKET", "nnnnnnnnnnnnnnnnnn"));
     },
     [](const PreparedHostRoot& host) {
         // SCTP and DCCP are the two additions. DCCP has the same flags as PACKET, so the name
         // alone tells these two rows apart.
         host.Write("proc/net/protocols",
                    std::string(kPrtHeader) + PrtRow("TCP", "yyyyyyyyyyyynyyyyy") +
                        PrtRow("UDP", "yyynyyynyyyynnyyyn") + PrtRow("UNIX", "ynnnnnnnnnnnnnnnnn") +
                        PrtRow("PACKET", "nnnnnnnnnnnnnnnnnn") + PrtRow("SCTP", "yynnnnnnnnnnnnnnnn") +
                        PrtRow("DCCP", "nnnnnnnnnnnnnnnnnn"));
     },
     2, "ZOR_KvlTaskPrt::DoProcessVerify", &IdMismatch,
     "ZOR_KvlTaskPrt::DoProcessVerify: cannot load PRT state file - ",
     []() -> MonitorPtr { return Named<ZOR_KvlMonitorPrt>(1, "Network Protocols"); }},
};

// gtest finds this by argument lookup when it prints a parameter. Without it a failure would show
// the struct as raw bytes.
void PrintTo(const MonitorKind& kind, std::ostream* os) { *os << kind.name; }

// The result becomes part of the test's name, so a row's name must be unique and made of letters,
// digits or underscores. That is why it is KernelDrivers, without a space.
std::string KindName(const ::testing::TestParamInfo<MonitorKind>& info) { return info.param.name; }

class MonitorKindBehaviour : public ::testing::TestWithParam<MonitorKind> {
protected:
    // A fatal failure here keeps the test body from running, so no monitor is made on a root that
    // could not be set up.
    void SetUp() override {
        ASSERT_TRUE(host.Ok());
        GetParam().prepare(host);
    }
    // Runs for every kind, also after a failed SetUp, so the registry row's fixed time cannot
    // reach the next test.
    void TearDown() override { ZOR_SetClock(nullptr, nullptr); }
    MonitorPtr Make(uint32_t id) const { return GetParam().make(host, id); }

    PreparedHostRoot host;
    MonitorTaskHarness harness;
};

}  // namespace

TEST_P(MonitorKindBehaviour, LearnsAndVerifiesWithNoChange) {
    const MonitorKind& kind = GetParam();
    MonitorPtr monitor = Make(kind.id);
    TaskRun learn = harness.Learn(monitor.get());
    EXPECT_EQ(learn.status, 1u);
    EXPECT_EQ(learn.description, kind.description);
    // front() is safe on an empty list here: gtest evaluates the streamed part when the check
    // fails, which is when there is an entry.
    EXPECT_TRUE(learn.log.empty()) << learn.log.front();
    if (kind.moveNothing) kind.moveNothing(host);
    // The second round shows that a verify leaves the learned state usable for the next one.
    for (int round = 0; round < 2; ++round) {
        TaskRun verify = harness.Verify(monitor.get());
        EXPECT_EQ(verify.status, 1u);
        EXPECT_EQ(verify.description, kind.description);
        EXPECT_TRUE(verify.changes.empty()) << verify.changes.front();
        EXPECT_TRUE(verify.log.empty()) << verify.log.front();
    }
}

TEST_P(MonitorKindBehaviour, VerifyWithoutALearnFails) {
    const MonitorKind& kind = GetParam();
    MonitorPtr monitor = Make(kind.id);
    // Must exist before the verify to catch its reports. They are apart from verify.log, which
    // holds the task's own process-log entries; the failure has to show in both.
    ReportCapture log;
    TaskRun verify = harness.Verify(monitor.get());
    EXPECT_EQ(verify.status, 0u);
    EXPECT_TRUE(log.Contains(kind.notLearned + harness.StatePath(kind.id)));
    // Comparing the whole vector also proves that there is no second entry.
    EXPECT_EQ(verify.log, std::vector<std::string>{harness.StatePath(kind.id) + ": Cannot Open State File"});
}

TEST_P(MonitorKindBehaviour, RefusesTheStateFileOfAnotherMonitor) {
    const MonitorKind& kind = GetParam();
    const uint32_t otherId = kind.id + 10;
    MonitorPtr learned = Make(kind.id);
    MonitorPtr other = Make(otherId);
    ASSERT_EQ(harness.Learn(learned.get()).status, 1u);
    // The copy bears the other monitor's file name but the learned monitor's id inside. Opening it
    // succeeds, so the refusal can come from nothing but the stored id.
    std::filesystem::copy_file(harness.StatePath(kind.id), harness.StatePath(otherId));
    ReportCapture log;
    TaskRun verify = harness.Verify(other.get());
    EXPECT_EQ(verify.status, 0u);
    EXPECT_TRUE(log.Contains(std::string(kind.refuser) + ": monitor ID mismatch: expected " + std::to_string(otherId) +
                             ", actual " + std::to_string(kind.id)));
    EXPECT_EQ(verify.log, std::vector<std::string>{harness.StatePath(otherId) + ": " + kind.refusal(otherId, kind.id)});
    EXPECT_EQ(harness.Verify(learned.get()).status, 1u);  // its own state still verifies
}

// Held at its first pause point, a learn is stopped, then let go: it ends
// canceled and the state file it would have replaced stays as it was.
TEST_P(MonitorKindBehaviour, StoppedLearnKeepsThePreviousState) {
    const MonitorKind& kind = GetParam();
    MonitorPtr monitor = Make(kind.id);
    ASSERT_EQ(harness.Learn(monitor.get()).status, 1u);
    const std::string state = harness.StatePath(kind.id);
    const std::string before = ReadFile(state);
    // An empty string would make the later comparison with the kept state pass without meaning.
    ASSERT_FALSE(before.empty());
    // The host grows before the learn that is stopped. Had that learn replaced the state, the
    // bytes would differ and the last verify would find no changes.
    kind.grow(host);

    // The gate needs a learn that reaches a pause point, so medium is set for it and full again
    // for the verify, which no gate holds.
    monitor->SetPerfMode(KVL_PERF_MEDIUM);
    // Declared before the task and so destroyed after it, which keeps the gate alive as long as
    // the task attached to it.
    TaskPauseGate gate;
    auto task = harness.Create(monitor.get(), KVL_TASK_LEARN);
    ASSERT_TRUE(task && gate.Attach(task.get()));
    ASSERT_TRUE(MonitorTaskHarness::Start(task.get()));
    ASSERT_TRUE(gate.StopHeld(task.get()));
    TaskRun run = MonitorTaskHarness::Complete(task.get(), 1);
    EXPECT_EQ(run.status, ZOR_PROCESS_CANCELED);
    // Compared inside EXPECT_TRUE so that a failure does not print two binary files.
    EXPECT_TRUE(ReadFile(state) == before) << "the state file was replaced";
    EXPECT_FALSE(std::filesystem::exists(state + ".tmp"));

    monitor->SetPerfMode(KVL_PERF_FULL);
    TaskRun verify = harness.Verify(monitor.get());
    // Changes do not make a verify fail: it ends with 1 and lists them. Their number is right
    // because it compares with the first learn.
    EXPECT_EQ(verify.status, 1u);
    EXPECT_EQ(verify.changes.size(), kind.grownChanges);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MonitorKindBehaviour, ::testing::ValuesIn(kKinds), &KindName);

namespace {

// Leaves out the Files row, whose onRealHost is nullptr, so the test can call the pointer without
// checking it.
std::vector<MonitorKind> TakenOnTheRealHost() {
    std::vector<MonitorKind> kinds;
    for (const MonitorKind& kind : kKinds)
        if (kind.onRealHost) kinds.push_back(kind);
    return kinds;
}

class MonitorKindOnTheRealHost : public ::testing::TestWithParam<MonitorKind> {};

}  // namespace

TEST_P(MonitorKindOnTheRealHost, LearnsAndVerifiesTwiceWithNoChange) {
    // Comes first so that no host root is in force when the harness and the monitor are made, and
    // it outlives both.
    ScopedEnv root("KORVELL_HOST_ROOT", nullptr);
    MonitorTaskHarness harness;
    MonitorPtr monitor = GetParam().onRealHost();
    // A live host may move between the rounds, so each round learns again and its verify compares
    // with the learn just before it.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(harness.Learn(monitor.get()).status, 1u);
        TaskRun verify = harness.Verify(monitor.get());
        EXPECT_EQ(verify.status, 1u);
        EXPECT_TRUE(verify.changes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MonitorKindOnTheRealHost, ::testing::ValuesIn(TakenOnTheRealHost()), &KindName);

TEST(MonitorKindRows, EveryMonitorKindHasARow) {
    PreparedHostRoot host;
    std::vector<bool> seen(KVL_MONITOR_COUNT, false);
    // The hosts are not prepared here, because the monitors are asked for their type and read
    // nothing.
    for (const MonitorKind& kind : kKinds) {
        const uint32_t type = kind.make(host, kind.id)->GetType();
        // Keeps the index below inside the vector; a type at or past the count stops the test.
        ASSERT_LT(type, seen.size()) << kind.name;
        seen[type] = true;
    }
    // Rows may share a type, so the types are checked instead of counting rows. A type added below
    // KVL_MONITOR_COUNT without a row fails here with its number.
    for (uint32_t type = 0; type < KVL_MONITOR_COUNT; ++type) EXPECT_TRUE(seen[type]) << "no row of type " << type;
}
