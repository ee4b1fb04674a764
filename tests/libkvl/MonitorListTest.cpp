// The monitor list: ids, unique names, rename, copy, moves, delete (with the
// state file), the configuration-object form and the default monitors.
#include <gtest/gtest.h>
#include <fstream>
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "harnesses/LeveledReportCapture.h"
#include "host/ZOR_RegData.h"
#include "host/ZOR_Registry.h"
#include "hostroot/PreparedHostRoot.h"
#include "hostroot/ScopedEnv.h"
#include "hostroot/ScopedTempDir.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorList.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "model/ZOR_KvlRegistryProbe.h"
#include "os/ZOR_Path.h"

namespace {

// Walks the links from the head, so the result is in list order and a comparison with it checks
// the order as well as the names.
std::vector<std::string> Names(ZOR_KvlMonitorList& list) {
    std::vector<std::string> names;
    for (auto* it = list.head; it; it = it->next) names.push_back(it->item->GetName());
    return names;
}

// The id starts as 0xDEAD, so an add that failed to write it shows up when the caller compares the
// result. EXPECT is used because the fatal ASSERT macros cannot stand in a function that returns a
// value.
uint32_t Add(ZOR_KvlMonitorList& list, const char* name, uint32_t type = 4) {
    uint32_t id = 0xDEAD;
    EXPECT_EQ(list.AddMonitor(name, type, &id), 1) << name;
    return id;
}

// True when the file can be opened for reading; the temporary stream closes it again at once.
bool Exists(const std::string& path) { return std::ifstream(path).good(); }

}  // namespace

// An id is not given out again while the list lives on: A gets 0 and B gets 1, and after A is
// deleted C gets 2, not the free 0.
TEST(KvlMonitorList, IdsComeFromTheListCounter) {
    ZOR_KvlMonitorList list;
    EXPECT_EQ(Add(list, "A"), 0u);
    EXPECT_EQ(Add(list, "B"), 1u);
    // The u suffix selects the overload that takes an id. A plain 0 would also convert to a null
    // name pointer and make the call ambiguous.
    ASSERT_EQ(list.DeleteMonitor(0u), 1);
    EXPECT_EQ(Add(list, "C"), 2u);
    ZOR_KvlMonitor* m = nullptr;
    ASSERT_EQ(list.GetMonitor(2u, &m), 1);
    EXPECT_STREQ(m->GetName(), "C");
    EXPECT_EQ(m->GetId(), 2u);
    EXPECT_EQ(list.GetMonitor(0u, &m), 0);
    EXPECT_EQ(list.ClearAll(), 1);
    EXPECT_EQ(list.Count(), 0u);
    // ClearAll starts the counter over as well as emptying the list, so the first monitor added
    // afterwards has id 0 again.
    EXPECT_EQ(Add(list, "D"), 0u);
}

TEST(KvlMonitorList, NamesAreUniqueWithCase) {
    LeveledReportCapture log;
    ZOR_KvlMonitorList list;
    Add(list, "files");
    uint32_t id = 0;
    // "files" is already there, but a name that differs only in case counts as another name. The
    // second add of "Files" is the duplicate.
    EXPECT_EQ(list.AddMonitor("Files", 0, &id), 1);
    EXPECT_EQ(list.AddMonitor("Files", 0, &id), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlMonitorList::AddMonitor: duplicate monitor name - Files"));
    EXPECT_EQ(list.AddMonitor("", 0, &id), 0);
    EXPECT_TRUE(log.Has("5:ZOR_KvlMonitorList::AddMonitor: monitor name is empty."));
    // The kinds have codes 0 to 4, so 5 is the first one for which no monitor can be created. The
    // name is fine here, so the refusal comes from the type alone.
    EXPECT_EQ(list.AddMonitor("Bad", 5, &id), 0);
    EXPECT_TRUE(log.Has("5:Cannot create monitor (5) - Bad"));
    // The three refused adds left nothing behind: only "files" and "Files" are counted.
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.IsMonitorExists("Files"), 1);
    EXPECT_EQ(list.IsMonitorExists("FILES"), 0);
}

// The list can also take over a monitor made by the caller. It keeps the very object it was given,
// as the comparison of found with drv shows, and writes the new id both into the monitor and to
// the caller.
TEST(KvlMonitorList, AddOwnMonitorAndStatusCounter) {
    ZOR_KvlMonitorList list;
    // Made with new and not deleted in this test, since the list owns the monitor once the add
    // succeeds.
    auto* drv = new ZOR_KvlMonitorDrv();
    drv->SetName("Drivers");
    uint32_t id = 99;
    // The counter is read first and compared as a difference, so the test doesn't depend on its
    // starting value.
    uint32_t status = list.GetMonitorsStatus();
    ASSERT_EQ(list.AddMonitor(drv, &id), 1);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(drv->GetId(), 0u);
    EXPECT_EQ(list.GetMonitorsStatus(), status + 1);
    ZOR_KvlMonitor* found = nullptr;
    ASSERT_EQ(list.GetMonitor("Drivers", &found), 1);
    EXPECT_EQ(found, drv);

    // This one may live on the stack only because the add is refused. Had the list accepted it,
    // two owners would destroy the same object.
    ZOR_KvlMonitorDrv twin;
    twin.SetName("Drivers");
    EXPECT_EQ(list.AddMonitor(&twin, &id), 0);  // refused: stays the caller's
    EXPECT_EQ(list.GetMonitorsStatus(), status + 1);
}

// The new name is checked against the whole list, the monitor being renamed included, so renaming
// "A" to "A" is refused as a duplicate. A rename that succeeds changes neither the id nor the
// place in the list.
TEST(KvlMonitorList, Rename) {
    LeveledReportCapture log;
    ZOR_KvlMonitorList list;
    Add(list, "A");
    Add(list, "B");
    EXPECT_EQ(list.RenameMonitor("A", "A"), 0);
    EXPECT_TRUE(log.Has("5:Duplicate monitor name - A"));
    EXPECT_EQ(list.RenameMonitor("A", "B"), 0);
    EXPECT_EQ(list.RenameMonitor("Z", "Y"), 0);
    EXPECT_TRUE(log.Has("5:Invalid monitor name - Z"));
    ASSERT_EQ(list.RenameMonitor("A", "New"), 1);
    EXPECT_EQ(list.IsMonitorExists("A"), 0);
    ZOR_KvlMonitor* m = nullptr;
    ASSERT_EQ(list.GetMonitor("New", &m), 1);
    EXPECT_EQ(m->GetId(), 0u);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"New", "B"}));
}

TEST(KvlMonitorList, CopyKeepsSettingsWithNewIdAndName) {
    LeveledReportCapture log;
    ZOR_KvlMonitorList list;
    // Type 0, a file monitor, because it has directories and flags of its own that a copy of just
    // the shared fields would lose.
    Add(list, "Src", 0);
    ZOR_KvlMonitor* src = nullptr;
    ASSERT_EQ(list.GetMonitor("Src", &src), 1);
    // The cast has no runtime check; it holds because the monitor was added with type 0.
    auto* fim = static_cast<ZOR_KvlMonitorFim*>(src);
    fim->SetEnabled(1);
    fim->AddDir("/srv");
    fim->SetMonitorFlags(7);

    ASSERT_EQ(list.CopyMonitor("Src", "Copy"), 1);
    ZOR_KvlMonitor* copy = nullptr;
    ASSERT_EQ(list.GetMonitor("Copy", &copy), 1);
    EXPECT_EQ(copy->GetId(), 1u);
    // The two zeros leave the id and the name out of the comparison, as these are exactly what
    // must differ between a copy and its source.
    EXPECT_EQ(copy->IsEqual(src, 0, 0), 1);
    EXPECT_EQ(copy->IsEnabled(), 1);
    EXPECT_EQ(static_cast<ZOR_KvlMonitorFim*>(copy)->GetMonitorFlags(), 7u);
    // The source must not pick up the name or the id of its copy.
    EXPECT_STREQ(src->GetName(), "Src");
    EXPECT_EQ(src->GetId(), 0u);

    EXPECT_EQ(list.CopyMonitor("Src", "Copy"), 0);
    EXPECT_TRUE(log.Has("5:Duplicate monitor name - Copy"));
    EXPECT_EQ(list.CopyMonitor("Nope", "X"), 0);
    EXPECT_TRUE(log.Has("5:Invalid monitor name - Nope"));
}

TEST(KvlMonitorList, MovesUpAndDown) {
    ZOR_KvlMonitorList list;
    Add(list, "A");
    Add(list, "B");
    Add(list, "C");
    // Taken after the three adds, which move the counter too, so that the difference below comes
    // from the moves alone.
    uint32_t status = list.GetMonitorsStatus();
    // A is already first, so nothing moves, yet the call succeeds. The same holds for moving A
    // down once it is last.
    EXPECT_EQ(list.MoveMonitorUp("A"), 1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(list.MoveMonitorDown("A"), 1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(list.MoveMonitorUp("C"), 1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(list.MoveMonitorDown("A"), 1);
    // All four moves count, including the two that left the order as it was.
    EXPECT_EQ(list.GetMonitorsStatus(), status + 4);
    // A name that isn't in the list is a failure, unlike a move that has nowhere to go.
    EXPECT_EQ(list.MoveMonitorUp("Missing"), 0);
    // Ids and names travel with their monitors.
    ZOR_KvlMonitor* m = nullptr;
    ASSERT_EQ(list.GetMonitor(0u, &m), 1);
    EXPECT_STREQ(m->GetName(), "A");
    ASSERT_EQ(list.GetMonitor("C", &m), 1);
    EXPECT_EQ(m->GetId(), 2u);
}

// A delete leaves the state files: the server removes them once the change is saved.
TEST(KvlMonitorList, DeleteByNameAndIdLeavesTheStateFileToTheServer) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.Ok());
    LeveledReportCapture log;
    ZOR_KvlMonitorList list;
    list.SetStateDirectory(dir.Path().c_str());
    Add(list, "A");
    Add(list, "B");
    Add(list, "C");
    // The files carry the ids of the three monitors in six digits: A has 0, B has 1 and C has 2.
    // The files must exist beforehand, or the checks that they survive would prove nothing.
    for (const char* name : {"000000.bin", "000001.bin", "000002.bin"}) std::ofstream(dir.File(name)) << "state";

    ASSERT_EQ(list.DeleteMonitor("B"), 1);
    EXPECT_TRUE(Exists(dir.File("000001.bin")));
    // The first delete went by name and this one goes by id; both overloads must leave the files
    // alone.
    ASSERT_EQ(list.DeleteMonitor(0u), 1);
    EXPECT_TRUE(Exists(dir.File("000000.bin")));
    EXPECT_TRUE(Exists(dir.File("000002.bin")));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"C"}));

    // B was there before, so this shows that a deleted name is really gone and not just hidden
    // from the listing.
    EXPECT_EQ(list.DeleteMonitor("B"), 0);
    EXPECT_TRUE(log.Has("5:Invalid monitor name - B"));
    EXPECT_EQ(list.DeleteMonitor(42u), 0);
    EXPECT_TRUE(log.Has("5:Invalid monitor ID - 42"));

    // Without a state folder nothing on disk is touched; a reload keeps files too.
    ZOR_KvlMonitorList other;
    // The second list counts its ids from 0 too, so Z gets id 2, the number of the file
    // 000002.bin. A delete that went to disk anyway would have that name to look for.
    Add(other, "X");
    Add(other, "Y");
    Add(other, "Z");
    ASSERT_EQ(other.DeleteMonitor("Z"), 1);
    EXPECT_TRUE(Exists(dir.File("000002.bin")));
    list.ClearAll();
    EXPECT_TRUE(Exists(dir.File("000002.bin")));
}

TEST(KvlMonitorList, SerialiseAndLoad) {
    ZOR_KvlMonitorList list;
    for (uint32_t type = 0; type < 5; ++type) Add(list, ("M" + std::to_string(type)).c_str(), type);
    // The deletion leaves a gap in the ids, 0, 2, 3 and 4, so that an id and a position in the
    // list no longer agree.
    ASSERT_EQ(list.DeleteMonitor("M1"), 1);
    ZOR_ConfigObj form("MonitorList");
    // A leftover from an earlier use of the form. Serialize must drop it: the form then holds four
    // fields, one for each monitor left, and the first of them is M0.
    form.AddField("Stale", 1u);
    ASSERT_EQ(list.Serialize(&form), 1);
    ASSERT_EQ(form.GetFieldCount(), 4u);
    EXPECT_STREQ(form.GetFieldList()->GetNameByPos(0), "M0");

    ZOR_KvlMonitorList read;
    // Loading replaces the content of the list instead of adding to it, so "Old" must not appear
    // among the names below.
    Add(read, "Old");
    ASSERT_EQ(read.Deserialize(&form), 1);
    EXPECT_EQ(Names(read), (std::vector<std::string>{"M0", "M2", "M3", "M4"}));
    ZOR_KvlMonitor* m = nullptr;
    // M3 stands third in the list but is still found under id 3, so the ids come from the form and
    // are not dealt out anew.
    ASSERT_EQ(read.GetMonitor(3u, &m), 1);
    EXPECT_STREQ(m->GetName(), "M3");
    EXPECT_EQ(m->GetType(), 3u);
    // The highest id read is 4, so the next one is 5.
    EXPECT_EQ(read.GetNextMonitorId(), 5u);
}

// The next id follows the highest id read and not the number of monitors: ids 3 and 7 give 8,
// although only two monitors are there. Counting them would give 2 and later run into the 3 that
// is already taken.
TEST(KvlMonitorList, LoadSetsNextIdAboveTheHighest) {
    ZOR_ConfigObj form("MonitorList");
    for (uint32_t id : {3u, 7u}) {
        ZOR_ConfigObj* child = form.AddConfigObj(("M" + std::to_string(id)).c_str());
        child->AddField("Id", id);
        child->AddField("Name", ("M" + std::to_string(id)).c_str());
        child->AddField("Type", 4u);
    }
    ZOR_KvlMonitorList list;
    ASSERT_EQ(list.Deserialize(&form), 1);
    EXPECT_EQ(list.GetNextMonitorId(), 8u);
    EXPECT_EQ(Add(list, "Next"), 8u);

    LeveledReportCapture log;
    ZOR_ConfigObj* untyped = form.AddConfigObj("NoType");
    untyped->AddField("Name", "NoType");
    // The load fails at the third child, after M3 and M7 have been read. "Next", added above, is
    // gone because the list was replaced, which leaves a count of 2.
    EXPECT_EQ(list.Deserialize(&form), 0);
    EXPECT_TRUE(log.Has("5:Cannot access monitor type"));
    EXPECT_EQ(list.Count(), 2u);  // the monitors read before stay
}

// On a prepared host whose registry store holds what a self-test leaves
// ("SOFTWARE\Quorvane") and, in the second case, the Run key.
TEST(KvlMonitorList, DefaultMonitorsOnThisPlatform) {
    const std::string run = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    struct Case {
        const char* title;
        std::vector<std::string> storeKeys;
        std::vector<std::string> registryKeys;  // of the default registry monitor
    };
    const std::vector<Case> cases = {
        {"no Run key", {"SOFTWARE\\Quorvane\\KorvellRegTest"}, {}},
        {"the Run key of the machine", {"SOFTWARE\\Quorvane", run}, {run}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A new host for each case, so the keys stored for one case are not there for the next.
        PreparedHostRoot host;
        // Only this folder is made here; the exclusion checks below compare it with
        // usr/lib/config, which must not count as excluded.
        host.MakeDir("usr/lib/wdi");
        for (const std::string& key : c.storeKeys) {
            // The keys must be in the store before AddDefaultMonitors runs, because it looks there
            // to decide which keys the registry monitor gets.
            ZOR_Registry reg;
            ASSERT_EQ(reg.Create(ZOR_HKLM, key.c_str()), ZOR_REG_OK) << key;
        }
        ZOR_KvlMonitorList list;
        uint32_t count = 0;
        uint32_t status = list.GetMonitorsStatus();
        ASSERT_EQ(list.AddDefaultMonitors(&count), 1);
        // Six monitors from five kinds: the drivers and the services are two monitors of the same
        // kind, told apart by their mode.
        EXPECT_EQ(count, 6u);
        EXPECT_GT(list.GetMonitorsStatus(), status);
        EXPECT_EQ(Names(list),
                  (std::vector<std::string>{"System Files", "Kernel Drivers", "System Services", "Network Protocols",
                                            "Registry Database", "Installed Software"}));
        uint32_t types[] = {0, 1, 1, 4, 2, 3};
        uint32_t id = 0;
        // The id moves along with the list. The list was empty before, so ids and places agree,
        // and the id also picks the expected type.
        for (auto* it = list.head; it; it = it->next, ++id) {
            EXPECT_EQ(it->item->GetId(), id);
            EXPECT_EQ(it->item->GetType(), types[id]);
            EXPECT_EQ(it->item->IsEnabled(), 1);
        }

        ZOR_KvlMonitor* m = nullptr;
        ASSERT_EQ(list.GetMonitor("System Files", &m), 1);
        auto* fim = static_cast<ZOR_KvlMonitorFim*>(m);
        EXPECT_EQ(fim->GetFileTypesMode(), 1u);
        std::vector<std::string> inputs;
        for (auto* it = fim->GetInputs()->head; it; it = it->next) inputs.push_back(it->GetKey());
        EXPECT_EQ(inputs, (std::vector<std::string>{host.HostPath("etc"), host.HostPath("usr/lib"),
                                                    host.HostPath("usr/bin"), host.HostPath("usr/sbin")}));
        EXPECT_EQ(fim->IsDirExcluded(host.HostPath("etc/assembly").c_str()), 1);
        EXPECT_EQ(fim->IsDirExcluded(host.HostPath("etc/winsxs").c_str()), 1);
        // Folders of the system folder are excluded only when they exist.
        EXPECT_EQ(fim->IsDirExcluded(host.HostPath("usr/lib/wdi").c_str()), 1);
        EXPECT_EQ(fim->IsDirExcluded(host.HostPath("usr/lib/config").c_str()), 0);

        ASSERT_EQ(list.GetMonitor("Kernel Drivers", &m), 1);
        EXPECT_EQ(static_cast<ZOR_KvlMonitorDrv*>(m)->GetMode(), 11u);
        ASSERT_EQ(list.GetMonitor("System Services", &m), 1);
        EXPECT_EQ(static_cast<ZOR_KvlMonitorDrv*>(m)->GetMode(), 48u);
        ASSERT_EQ(list.GetMonitor("Registry Database", &m), 1);
        std::vector<std::string> keys;
        for (auto* it = static_cast<ZOR_KvlMonitorReg*>(m)->GetRegKeys()->head; it; it = it->next) {
            // The item of a node is the code of the root key and its key is the path; 0 is HKLM.
            EXPECT_EQ(it->item, 0u);
            keys.push_back(it->GetKey());
        }
        EXPECT_EQ(keys, c.registryKeys);
    }
}

TEST(KvlMonitorList, DefaultSystemFilesLieUnderTheHostRoot) {
    ScopedTempDir host;
    // Must be set before the default monitors are made, since their paths are built from it.
    ScopedEnv root("KORVELL_HOST_ROOT", host.Path().c_str());
    ZOR_KvlMonitorList list;
    // The count is optional; a null pointer is accepted.
    ASSERT_EQ(list.AddDefaultMonitors(nullptr), 1);
    ZOR_KvlMonitor* m = nullptr;
    ASSERT_EQ(list.GetMonitor("System Files", &m), 1);
    auto* fim = static_cast<ZOR_KvlMonitorFim*>(m);
    std::vector<std::string> inputs;
    for (auto* it = fim->GetInputs()->head; it; it = it->next) inputs.push_back(it->GetKey());
    EXPECT_EQ(inputs, (std::vector<std::string>{host.File("etc"), host.File("usr/lib"), host.File("usr/bin"),
                                                host.File("usr/sbin")}));
    // The test creates nothing under the host root, so this exclusion doesn't depend on the folder
    // being there.
    EXPECT_EQ(fim->IsDirExcluded(host.File("etc/winsxs").c_str()), 1);
}

TEST(KvlMonitorList, DefaultRegistryKeysThatExist) {
    // The probe answers in place of the registry store: whatever is asked under root 3 exists and
    // nothing under root 0 does. The Run key is therefore expected once, for root 3 (HKCU), and
    // not for the machine.
    ZOR_KvlRegistryProbe::SetKeyProbe([](uint32_t root, const char*) { return int(root == 3); });
    ZOR_KvlMonitorList list;
    uint32_t count = 0;
    ASSERT_EQ(list.AddDefaultMonitors(&count), 1);
    // The probe is shared by the whole program and outlives the list, so the store is put back
    // before the results are examined.
    ZOR_KvlRegistryProbe::SetKeyProbe(nullptr);
    ZOR_KvlMonitor* m = nullptr;
    ASSERT_EQ(list.GetMonitor("Registry Database", &m), 1);
    auto* keys = static_cast<ZOR_KvlMonitorReg*>(m)->GetRegKeys();
    ASSERT_EQ(keys->Count(), 1u);
    EXPECT_EQ(keys->head->item, 3u);
    EXPECT_STREQ(keys->head->GetKey(), "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
}

// The defaults are all or nothing. System Files, Kernel Drivers and System Services go in first,
// the fourth name is taken, and the three are removed again while the two monitors from before
// stay.
TEST(KvlMonitorList, FailedDefaultMonitorsTakeBackOnlyWhatTheyAdded) {
    LeveledReportCapture log;
    ZOR_KvlMonitorList list;
    uint32_t count = 0;
    EXPECT_EQ(Add(list, "Mine"), 0u);
    EXPECT_EQ(Add(list, "Network Protocols"), 1u);  // the fourth default's name is taken
    EXPECT_EQ(list.AddDefaultMonitors(&count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Mine", "Network Protocols"}));
    EXPECT_TRUE(log.Has("5:ZOR_KvlMonitorList::AddMonitor: duplicate monitor name - Network Protocols"));
    // The id counter is put back too. The three monitors taken back had used 2, 3 and 4, yet the
    // next monitor gets 2.
    EXPECT_EQ(Add(list, "Fresh"), 2u);
}
