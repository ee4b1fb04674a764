// The management tests: monitors of each kind covered (add, store, copy, list,
// rename, enable, disable, delete), periodic jobs (setup, read back, monitor
// list) and actions (add, setup, enable, disable, delete).
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorKinds.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "os/ZOR_Path.h"
#include "product/libkvl.h"
#include "protocol/ZOR_KorvellFields.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "selftest/ZOR_KvlTest.h"

namespace {

using ulong = unsigned long;

// The registry key of the registry test monitor (root 0, HKEY_LOCAL_MACHINE).
constexpr const char* kMonitorRegKey = "SOFTWARE\\Quorvane";
// The configuration folder ("/etc").
constexpr uint32_t kConfigFolder = 0;

// The name by which the periodic job test addresses its job in each call.
constexpr const char* kPeriodicJobName = "Test Periodic Job";
constexpr uint32_t kPeriodicJobMonitors = 3;

struct tagKVL_TEST_SETUP {
    uint32_t TimeUnits;
    uint32_t TimeValue;
    uint32_t DayOfWeek;
    const char* TimeOfDay;
};
// The two setups differ in all four fields, so a field that the second store failed to replace
// shows up as a mismatch.
const tagKVL_TEST_SETUP kFirstSetup = {KVL_TIME_WEEKS, 2, 3, "13:45"};
const tagKVL_TEST_SETUP kSecondSetup = {KVL_TIME_DAYS, 10, 7, "14:56"};

struct tagKVL_TEST_ACTION {
    uint32_t Type;
    uint32_t Trigger;
    const char* Value;
};
// The two actions differ in type, trigger and value, so a setup call that leaves one of the three
// unchanged is noticed.
const tagKVL_TEST_ACTION kAddedAction = {KVL_ACTION_REPORT_HTML, 1, "/var/tmp/kor_vell_report.html"};
const tagKVL_TEST_ACTION kSetupAction = {KVL_ACTION_REPORT_XML, 100, "/var/tmp/kor_vell_reports"};

// Type 2 with " Copy" gives "Test Monitor 2 Copy". The number need not be a type:
// ValidatePeriodicJobMonitors passes its loop counter to get distinct names.
std::string MonitorName(uint32_t type, const char* suffix) {
    char name[256];
    snprintf(name, sizeof name, "Test Monitor %lu%s", static_cast<ulong>(type), suffix);
    return name;
}

// The file monitor watches "/" but the system folder; its change drops the exclusion.
int PrepareFim(ZOR_KvlMonitor* monitor) {
    // The cast is unchecked; it holds because the table below pairs this function with the file
    // monitor row.
    auto* fim = static_cast<ZOR_KvlMonitorFim*>(monitor);
    return fim->AddDir("/") && fim->AddExcludeDir(ZOR_GetSysDirectory(kConfigFolder).c_str());
}
// Empties the list of excluded directories and leaves the watched "/" in place, so the second
// store differs from the first in the exclusion alone.
int ChangeFim(ZOR_KvlMonitor* monitor) { return static_cast<ZOR_KvlMonitorFim*>(monitor)->GetExcludeDirs()->Clear(); }

// The registry monitor watches one key; its change drops the key.
int PrepareReg(ZOR_KvlMonitor* monitor) { return static_cast<ZOR_KvlMonitorReg*>(monitor)->AddKey(0, kMonitorRegKey); }
// Leaves the monitor without a registry key, which makes the second store carry an empty list.
int ChangeReg(ZOR_KvlMonitor* monitor) { return static_cast<ZOR_KvlMonitorReg*>(monitor)->GetRegKeys()->Clear(); }

// The test monitor of each kind, one row per kind in type order: whether the
// management test covers the kind, the settings before the first store
// (none: the defaults) and the change before a second store (none: no
// second store).
struct tagKVL_TEST_MONITOR_KIND {
    KVL_MONITOR_TYPE Type;
    // A false value makes TestMonitorsManagement pass over the kind and FindTested refuse it.
    bool Tested;
    // A result of 0 from Prepare or Change ends the creation of the monitor as a failure.
    int (*Prepare)(ZOR_KvlMonitor* monitor);
    int (*Change)(ZOR_KvlMonitor* monitor);
};
// FindTested uses the type as an index into this table, so the rows must stay in the order of the
// type values. A kind that is not tested still needs its row, or the rows after it would shift.
constexpr tagKVL_TEST_MONITOR_KIND kTestKinds[] = {
    {KVL_MONITOR_FIM, true, &PrepareFim, &ChangeFim}, {KVL_MONITOR_DRV, true, nullptr, nullptr},
    {KVL_MONITOR_REG, true, &PrepareReg, &ChangeReg}, {KVL_MONITOR_SFT, true, nullptr, nullptr},
    {KVL_MONITOR_PRT, false, nullptr, nullptr},
};
// Stops the build when the table and the monitor types get out of step, for instance when a type
// is added without a row.
static_assert(ZOR_KvlMonitorKinds::OneRowEach(kTestKinds, &tagKVL_TEST_MONITOR_KIND::Type), "one row per monitor type");

// The row of a kind the management test covers; NULL for another type.
const tagKVL_TEST_MONITOR_KIND* FindTested(uint32_t type) {
    // The bounds test has to come first, as the type indexes the table right after it.
    if (type >= std::size(kTestKinds) || !kTestKinds[type].Tested) return nullptr;
    return &kTestKinds[type];
}

// A new local monitor of a tested kind, with the test's settings.
std::unique_ptr<ZOR_KvlMonitor> NewTestMonitor(const tagKVL_MONITOR_KIND& kind, const tagKVL_TEST_MONITOR_KIND& test,
                                               const char* name) {
    // The smart pointer owns the monitor from the start, so it is released if Prepare fails.
    std::unique_ptr<ZOR_KvlMonitor> monitor(kind.create());
    if (!monitor) return nullptr;
    if (test.Prepare && !test.Prepare(monitor.get())) return nullptr;
    monitor->SetName(name);
    return monitor;
}

// One kind of item of the enable and disable check: its calls and texts.
struct tagKVL_TEST_ENABLE_FAMILY {
    // The calls are stored as functions without arguments: the connection and the name or id are
    // bound by the caller, which lets one check serve monitors, periodic jobs and actions alike.
    std::function<int()> Disable;
    std::function<int()> Enable;
    std::function<int()> DisableAll;
    std::function<int()> EnableAll;
    // Returns whether the query itself worked; whether the item exists comes back in status, where
    // 1 is the value wanted.
    std::function<int(uint32_t* status, uint32_t* enabled)> Exists;
    // These two texts hold the item's name or id and are built at run time, so they are owned
    // strings; the ones below are fixed literals.
    std::string DisableFailed;
    std::string EnableFailed;
    const char* StatusFailed;
    const char* DisableAllFailed;
    const char* EnableAllFailed;
    const char* Kind;  // "Monitor", "PeriodicJob", "Action"
};

// Disable, enable, disable all, enable all; after each the item must exist
// with the enabled flag that the step set.
int RunEnableCheck(const tagKVL_TEST_ENABLE_FAMILY& family) {
    // Tells three failures apart: the query failed, the item does not exist, or it exists with the
    // wrong flag.
    auto expect = [&](uint32_t wantEnabled) {
        uint32_t status = 0;
        uint32_t enabled = 0;
        if (!family.Exists(&status, &enabled)) {
            printf("%s", family.StatusFailed);
            return 0;
        }
        if (status != 1) {
            printf("%s status mismatch: expected %lu, actual %lu\n", family.Kind, 1ul, static_cast<ulong>(status));
            return 0;
        }
        if (enabled == wantEnabled) return 1;
        printf("%s enable status mismatch: expected %lu, actual %lu\n", family.Kind, static_cast<ulong>(wantEnabled),
               static_cast<ulong>(enabled));
        return 0;
    };
    // Call is a reference into the family and Failed may point into its strings, so the steps must
    // not outlive the family. They live inside this function, while the caller still holds it.
    struct Step {
        const std::function<int()>& Call;
        const char* Failed;
        uint32_t Enabled;
    };
    // The wanted flag goes 0, 1, 0, 1, so each step has to turn over what the one before it set.
    // An enabling call that did nothing, for example, would leave 0 where 1 is wanted.
    const Step steps[] = {{family.Disable, family.DisableFailed.c_str(), 0},
                          {family.Enable, family.EnableFailed.c_str(), 1},
                          {family.DisableAll, family.DisableAllFailed, 0},
                          {family.EnableAll, family.EnableAllFailed, 1}};
    for (const Step& step : steps) {
        if (!step.Call()) {
            printf("%s", step.Failed);
            return 0;
        }
        if (!expect(step.Enabled)) return 0;
    }
    return 1;
}

}  // namespace

// Starts by deleting the monitors, because the checks per type compare absolute counts.
// TestMonitorType ends with a count of 0, so each type finds the server empty again. The info
// message gets the name of each kind that passed.
int ZOR_KvlTest::TestMonitorsManagement(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info) {
    if (!connection->DeleteAllMonitors()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot delete monitors");
        return 0;
    }
    for (const tagKVL_TEST_MONITOR_KIND& test : kTestKinds) {
        // Untested kinds must be skipped here, as CreateMonitor reports them as an invalid type.
        if (!test.Tested) continue;
        uint32_t type = test.Type;
        if (!TestMonitorType(connection, type)) return 0;
        AppendMessage(info, ZOR_KvlGetMonitorName(type));
        AppendMessage(info, " ");
    }
    return 1;
}

// Takes one kind through its whole life and checks the server after the steps. The order matters,
// since the counts are absolute: 1 after the creation, 2 after the copy, 1 after deleting the
// first monitor and 0 at the end. The first name stays in use until its deletion; the copy goes on
// under its new name.
int ZOR_KvlTest::TestMonitorType(ZOR_KorvellInterface* connection, uint32_t type) {
    const std::string nameA = MonitorName(type, "");
    const std::string nameB = MonitorName(type, " Copy");
    const std::string nameC = MonitorName(type, " Rename");
    uint32_t id = 0;
    if (!CreateMonitor(connection, nameA.c_str(), type, &id)) return 0;
    // The status list check wants exactly one entry and a monitor that was never verified, so it
    // has to run before the copy is made.
    if (!CheckMonitorCount(connection, 1) || !CheckMonitorExists(connection, nameA.c_str(), type) ||
        !CheckMonitorStatusList(connection, nameA.c_str(), type, id))
        return 0;
    if (!connection->CopyMonitor(nameA.c_str(), nameB.c_str())) {
        printf("Cannot copy monitor.\n");
        return 0;
    }
    if (!CheckMonitorCount(connection, 2)) return 0;
    // CheckMonitorInfo wants both monitors enabled, so the flag is set here and not left to what
    // creating and copying give.
    if (!connection->EnableAllMonitors()) {
        printf("Cannot enable all monitors.\n");
        return 0;
    }
    // Must run before the rename, since both checks look for the copy under its first name.
    if (!CheckMonitorInfo(connection, nameA.c_str(), nameB.c_str(), type) ||
        !CheckMonitorCopy(connection, nameA.c_str(), nameB.c_str()))
        return 0;
    if (!connection->RenameMonitor(nameB.c_str(), nameC.c_str())) {
        printf("Cannot rename monitor - %s\n", nameB.c_str());
        return 0;
    }
    // Looks up the new name to see that the rename took hold, then runs the enable check on the
    // first monitor, which still exists.
    if (!CheckMonitorExists(connection, nameC.c_str(), type) || !CheckMonitorEnable(connection, nameA.c_str()))
        return 0;
    if (!connection->DeleteMonitor(nameA.c_str())) {
        printf("Cannot delete monitor - %s\n", nameA.c_str());
        return 0;
    }
    // One monitor must be left, the renamed copy: deleting the original must not take it along.
    if (!CheckMonitorCount(connection, 1)) return 0;
    // One monitor remains at this point, so the count of 0 checked below shows that the call
    // deleted something.
    if (!connection->DeleteAllMonitors()) {
        printf("Cannot delete all monitors.\n");
        return 0;
    }
    return CheckMonitorCount(connection, 0);
}

// Stores a monitor and reads it back for comparison, and does so a second time after a change for
// kinds that have one. The periodic job test uses it too, to make its file monitors. The id is
// handed out after the last check has passed, so on failure the caller's value is untouched.
int ZOR_KvlTest::CreateMonitor(ZOR_KorvellInterface* connection, const char* name, uint32_t type, uint32_t* monitorId) {
    const tagKVL_TEST_MONITOR_KIND* test = FindTested(type);
    if (!test) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTest::CreateMonitor: invalid monitor type - %lu", static_cast<ulong>(type));
        return 0;
    }
    // The result is used without a null check: FindTested has already turned away types outside
    // the table.
    const tagKVL_MONITOR_KIND& kind = *ZOR_KvlMonitorKinds::Find(type);
    // Both texts carry the tag of the kind and are built once, as the first and the second store
    // use the same ones.
    const std::string getFailed = std::string("Cannot get ") + kind.tag + " monitor.\n";
    const std::string compareFailed = std::string(kind.tag) + " monitor compare error.\n";
    std::unique_ptr<ZOR_KvlMonitor> local = NewTestMonitor(kind, *test, name);
    if (!local) return 0;
    uint32_t id = 0;
    if (!connection->AddMonitor(name, local.get(), &id)) {
        printf("Cannot add %s monitor.\n", kind.tag);
        return 0;
    }
    // The server gives out the id, so the local monitor must take it over before it is compared
    // with the stored one.
    local->SetId(id);
    if (!CheckStoredMonitor(connection, local.get(), getFailed.c_str(), compareFailed.c_str())) return 0;
    // The change is made to the local monitor and then sent under the same name. The second
    // comparison shows that the server replaced the old settings: a file monitor that kept its
    // excluded folder would no longer match.
    if (test->Change) {
        if (!test->Change(local.get())) return 0;
        if (!connection->SetMonitor(name, local.get())) {
            printf("Cannot set %s monitor.\n", kind.tag);
            return 0;
        }
        if (!CheckStoredMonitor(connection, local.get(), getFailed.c_str(), compareFailed.c_str())) return 0;
    }
    *monitorId = id;
    return 1;
}

// Fetches the monitor by the local one's name and compares the two objects. The texts come from
// the caller, so the messages name the kind being tested.
int ZOR_KvlTest::CheckStoredMonitor(ZOR_KorvellInterface* connection, ZOR_KvlMonitor* local, const char* getFailed,
                                    const char* compareFailed) {
    ZOR_KvlMonitor* raw = nullptr;
    if (!connection->GetMonitor(local->GetName(), &raw) || !raw) {
        printf("%s", getFailed);
        return 0;
    }
    // The fetched monitor belongs to this function, and the smart pointer releases it on both ways
    // out.
    std::unique_ptr<ZOR_KvlMonitor> stored(raw);
    // Both flags are 1 here and 0 in CheckMonitorCopy, where the two monitors bear different
    // names.
    if (!local->IsEqual(stored.get(), 1, 1)) {
        printf("%s", compareFailed);
        return 0;
    }
    return 1;
}

// Compares the total number of monitors on the server, so it makes sense only when the test knows
// of each one. A failed query and a wrong number give different messages.
int ZOR_KvlTest::CheckMonitorCount(ZOR_KorvellInterface* connection, uint32_t expected) {
    uint32_t count = 0;
    if (!connection->GetMonitorCount(&count)) {
        printf("Cannot inquire monitor count.\n");
        return 0;
    }
    if (count == expected) return 1;
    printf("Monitor count mismatch: expected %lu, actual %lu\n", static_cast<ulong>(expected),
           static_cast<ulong>(count));
    return 0;
}

// Checks that the name is known and has the right type. The enabled flag is fetched because the
// call returns it, but it is not compared here; CheckMonitorEnable does that.
int ZOR_KvlTest::CheckMonitorExists(ZOR_KorvellInterface* connection, const char* name, uint32_t type) {
    uint32_t status = 0;
    uint32_t actualType = 0;
    uint32_t enabled = 0;
    if (!connection->IsMonitorExists(name, &status, &actualType, &enabled)) {
        printf("Cannot get monitor status.\n");
        return 0;
    }
    // A query that works can still report a monitor that is not there, so the status is checked
    // apart from the return value.
    if (status != 1) {
        printf("Monitor status mismatch: expected %lu, actual %lu\n", 1ul, static_cast<ulong>(status));
        return 0;
    }
    if (actualType != type) {
        printf("Monitor type mismatch: expected %lu, actual %lu\n", static_cast<ulong>(type),
               static_cast<ulong>(actualType));
        return 0;
    }
    return 1;
}

// Checks the entry of a monitor that was just created and has taken part in no job. Other monitors
// on the server make it fail, as the list must have exactly one entry.
int ZOR_KvlTest::CheckMonitorStatusList(ZOR_KorvellInterface* connection, const char* name, uint32_t type,
                                        uint32_t id) {
    ZOR_ConfigObj* raw = nullptr;
    if (!connection->GetMonitorStatusList(&raw) || !raw) {
        printf("ZOR_KvlTest::TestMonitorsManagement: cannot get monitor status list.\n");
        return 0;
    }
    // Owns the whole list. The entry fetched from it below is only read, while the list is still
    // alive.
    std::unique_ptr<ZOR_ConfigObj> list(raw);
    if (list->GetFieldCount() != 1) {
        printf("Monitor status list count mismatch: expected 1, actual %lu\n",
               static_cast<ulong>(list->GetFieldCount()));
        return 0;
    }
    // The entries are looked up by monitor name, and each one is itself an object with fields.
    ZOR_ConfigObj* entry = nullptr;
    if (!list->GetField(name, &entry) || !entry) {
        printf("%s - Cannot get monitor status from status list.\n", name);
        return 0;
    }
    // Number and Text pair a field with its wanted value, so that the two lambdas below can share
    // the reading, the comparing and the message for each field type.
    struct Number {
        const char* Field;
        uint32_t Expected;
    };
    struct Text {
        const char* Field;
        const char* Expected;
    };
    // The fields in their order: Id, Type, Name, LastTaskId, TaskStatus,
    // TaskStatusString, Changes, Errors.
    auto number = [&](const Number& want) {
        uint32_t actual = 0;
        if (!entry->GetField(want.Field, &actual)) {
            printf("Cannot access field '%s' in the monitor status object\n", want.Field);
            return 0;
        }
        if (actual == want.Expected) return 1;
        printf("Monitor %s status field mismatch: expected %lu, actual %lu\n", want.Field,
               static_cast<ulong>(want.Expected), static_cast<ulong>(actual));
        return 0;
    };
    // The comparison is exact, including upper and lower case.
    auto text = [&](const Text& want) {
        char actual[256] = "";
        if (!entry->GetField(want.Field, actual, sizeof actual)) {
            printf("Cannot access field '%s' in the monitor status object\n", want.Field);
            return 0;
        }
        if (strcmp(actual, want.Expected) == 0) return 1;
        printf("Monitor %s status field mismatch: expected '%s', actual '%s'\n", want.Field, want.Expected, actual);
        return 0;
    };
    namespace F = ZOR_KorvellFields::MonitorStatus;
    // The first mismatch ends the chain, so at most one message is printed. The last five fields
    // describe a monitor with no history: no last task, a stopped status, the text "Not Verified",
    // and no changes or errors.
    return number({F::kId, id}) && number({F::kType, type}) && text({F::kName, name}) &&
           number({F::kLastTaskId, ZOR_INVALID_ID}) && number({F::kTaskStatus, ZOR_STATUS_STOPPED}) &&
           text({F::kTaskStatusString, "Not Verified"}) && number({F::kChanges, 0}) && number({F::kErrors, 0});
}

// Reads the monitors by position: the original must be at index 0 and its copy at index 1, so the
// server has to list them in the order they were made. Both must be enabled, which the caller sees
// to beforehand.
int ZOR_KvlTest::CheckMonitorInfo(ZOR_KorvellInterface* connection, const char* nameA, const char* nameB,
                                  uint32_t type) {
    const char* names[] = {nameA, nameB};
    for (uint32_t i = 0; i < 2; ++i) {
        char name[256] = "";
        uint32_t actualType = 0;
        uint32_t enabled = 0;
        if (!connection->GetMonitorInfo(i, name, &actualType, &enabled)) {
            printf("Cannot get monitor info by index - %lu\n", static_cast<ulong>(i));
            return 0;
        }
        if (strcmp(name, names[i]) != 0) {
            printf("Invalid monitor name for index - %lu\n", static_cast<ulong>(i));
            return 0;
        }
        if (actualType != type) {
            printf("Invalid monitor type for index - %lu\n", static_cast<ulong>(i));
            return 0;
        }
        if (enabled != 1) {
            printf("Invalid monitor enable status for index - %lu\n", static_cast<ulong>(i));
            return 0;
        }
    }
    return 1;
}

// Fetches both monitors from the server and compares them with each other, not with the local
// object that CreateMonitor used.
int ZOR_KvlTest::CheckMonitorCopy(ZOR_KorvellInterface* connection, const char* nameA, const char* nameB) {
    ZOR_KvlMonitor* rawA = nullptr;
    ZOR_KvlMonitor* rawB = nullptr;
    // Each pointer goes to an owner right after its call, so the first monitor is released even if
    // the second cannot be fetched. If the first call fails, the second is not made and rawB stays
    // null.
    int gotA = connection->GetMonitor(nameA, &rawA);
    std::unique_ptr<ZOR_KvlMonitor> a(rawA);
    int gotB = gotA && connection->GetMonitor(nameB, &rawB);
    std::unique_ptr<ZOR_KvlMonitor> b(rawB);
    if (!gotA || !gotB || !a || !b) {
        printf("Cannot get monitor object.\n");
        return 0;
    }
    // Both flags are 0, as an original and its copy cannot agree in name.
    if (a->IsEqual(b.get(), 0, 0)) return 1;
    printf("Monitor copy mismatch.\n");
    return 0;
}

// Writes and reads the setup by two crossing ways: the first is stored as single values and read
// back as an object, the second is stored as an object and read back as single values. A field
// handled differently by the two ways shows up as a mismatch. The monitor list, the enable check
// and the deletion follow on the same job.
int ZOR_KvlTest::TestPeriodicJobsManagement(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info) {
    const char* name = kPeriodicJobName;
    if (!connection->DeleteAllPeriodicJobs()) {
        printf("Cannot delete all periodic jobs.\n");
        return 0;
    }
    if (!CheckPeriodicJobCount(connection, 0)) return 0;
    uint32_t jobId = 0;
    if (!connection->AddPeriodicJob(name, &jobId)) {
        printf("Cannot add periodic job - %s\n", name);
        return 0;
    }
    AppendMessage(info, "Add ");
    uint32_t status = 0;
    uint32_t enabled = 0;
    // Success of the query is enough at this point; the status and the enabled flag are compared
    // later, in CheckPeriodicJobEnable.
    if (!connection->IsPeriodicJobExists(name, &status, &enabled)) {
        printf("Cannot get status for periodic job - %s\n", name);
        return 0;
    }
    if (!CheckPeriodicJobCount(connection, 1)) return 0;
    const tagKVL_TEST_SETUP& first = kFirstSetup;
    if (!connection->SetupPeriodicJob(name, first.TimeUnits, first.TimeValue, first.DayOfWeek, first.TimeOfDay)) {
        printf("Cannot setup periodic job - %s\n", name);
        return 0;
    }
    // Created with the job's name and then filled by the server. The same object is changed below
    // and sent back for the second setup.
    ZOR_KvlPeriodicJob job(name);
    if (!job.IsValid() || !connection->GetPeriodicJob(name, &job)) {
        printf("Cannot get periodic job object.\n");
        return 0;
    }
    // Used for both rounds. The suffix tells them apart in the output: in the second round, a
    // value left over from the first reads "Periodic job time value mismatch2: expected 10, actual
    // 2".
    auto compare = [](const tagKVL_TEST_SETUP& want, uint32_t units, uint32_t value, uint32_t day, const char* time,
                      const char* suffix) {
        auto number = [&](const char* what, uint32_t expected, uint32_t actual) {
            if (expected == actual) return 1;
            printf("Periodic job %s mismatch%s: expected %lu, actual %lu\n", what, suffix, static_cast<ulong>(expected),
                   static_cast<ulong>(actual));
            return 0;
        };
        if (!number("time units", want.TimeUnits, units) || !number("time value", want.TimeValue, value) ||
            !number("day of week", want.DayOfWeek, day))
            return 0;
        if (strcmp(want.TimeOfDay, time) == 0) return 1;
        printf("Periodic job time of day mismatch%s: expected %s, actual %s\n", suffix, want.TimeOfDay, time);
        return 0;
    };
    if (!compare(first, job.GetTimeUnits(), job.GetTimeValue(), job.GetDayOfWeek(), job.GetTimeOfDay(), "")) return 0;
    AppendMessage(info, "Get ");
    const tagKVL_TEST_SETUP& second = kSecondSetup;
    // Replaces all four setup fields of the object fetched above; whatever else the object holds
    // goes back as it came.
    job.SetTimeUnits(second.TimeUnits);
    job.SetTimeValue(second.TimeValue);
    job.SetDayOfWeek(second.DayOfWeek);
    job.SetTimeOfDay(second.TimeOfDay);
    if (!connection->SetPeriodicJob(name, &job)) {
        printf("Cannot set periodic job.\n");
        return 0;
    }
    AppendMessage(info, "Set ");
    uint32_t units = 0;
    uint32_t value = 0;
    uint32_t day = 0;
    char timeOfDay[256] = "";
    if (!connection->GetPeriodicJobSetup(name, &units, &value, &day, timeOfDay)) {
        printf("Cannot get periodic job setup\n");
        return 0;
    }
    // Must run before the steps below, while the setup just stored is the last thing done to the
    // job.
    if (!compare(second, units, value, day, timeOfDay, "2")) return 0;
    AppendMessage(info, "Verify ");
    // Deletes the monitors on the server, so nothing after this line may count on monitors from
    // before.
    if (!ValidatePeriodicJobMonitors(connection, name)) return 0;
    AppendMessage(info, "Monitors ");
    if (!CheckPeriodicJobEnable(connection, name)) return 0;
    // The job still exists here, so the count of 0 below shows that the deletion worked.
    if (!connection->DeleteAllPeriodicJobs()) {
        printf("Cannot delete all periodic jobs.\n");
        return 0;
    }
    return CheckPeriodicJobCount(connection, 0);
}

// Counts the periodic jobs on the server as a whole, which is why the test begins by deleting
// them.
int ZOR_KvlTest::CheckPeriodicJobCount(ZOR_KorvellInterface* connection, uint32_t expected) {
    uint32_t count = 0;
    if (!connection->GetPeriodicJobCount(&count)) {
        printf("Cannot get periodic job count.\n");
        return 0;
    }
    if (count == expected) return 1;
    printf("Periodic job count mismatch: expected %lu, actual %lu\n", static_cast<ulong>(expected),
           static_cast<ulong>(count));
    return 0;
}

// Checks the job's monitor list while it is empty, filled and emptied again. It deletes the
// monitors on the server at the start, so that the names used here are free, and again at the end,
// so that none are left over.
int ZOR_KvlTest::ValidatePeriodicJobMonitors(ZOR_KorvellInterface* connection, const char* jobName) {
    if (!connection->DeleteAllMonitors()) {
        printf("Cannot delete all monitors.\n");
        return 0;
    }
    if (!connection->PeriodicJobDeleteAllMonitors(jobName)) {
        printf("Cannot delete all monitors from periodic job - %s\n", jobName);
        return 0;
    }
    // The empty list must be seen before monitors are added, or leftovers could pass for the ones
    // added below.
    if (!CheckPeriodicJobMonitors(connection, jobName, {})) return 0;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < kPeriodicJobMonitors; ++i) {
        // Gives "Test Monitor 0" to "Test Monitor 2". The number only keeps the names apart: the
        // three are file monitors, whatever type a number would stand for elsewhere.
        std::string name = MonitorName(i, "");
        uint32_t id = 0;
        // The monitor is created on the server first, as the job is then given no more than its
        // name.
        if (!CreateMonitor(connection, name.c_str(), KVL_MONITOR_FIM, &id)) {
            printf("ZOR_KvlTest::ValidatePeriodicJobMonitors: cannot create monitor - %s\n", name.c_str());
            return 0;
        }
        if (!connection->PeriodicJobAddMonitor(jobName, name.c_str())) {
            printf("Cannot add monitor to periodic job - %s\n", jobName);
            return 0;
        }
        names.push_back(name);
    }
    if (!CheckPeriodicJobMonitors(connection, jobName, names)) return 0;
    if (!connection->PeriodicJobDeleteAllMonitors(jobName)) {
        printf("Cannot delete all monitors from periodic job - %s\n", jobName);
        return 0;
    }
    // Checked while the three monitors still exist, so the empty list comes from taking them off
    // the job and not from their deletion.
    if (!CheckPeriodicJobMonitors(connection, jobName, {})) return 0;
    if (!connection->DeleteAllMonitors()) {
        printf("Cannot delete all monitors.\n");
        return 0;
    }
    return 1;
}

// Equal counts and the presence of each wanted name together mean that the list holds exactly
// these names, as long as the names are distinct. The order is not checked. With no names given,
// the count alone decides.
int ZOR_KvlTest::CheckPeriodicJobMonitors(ZOR_KorvellInterface* connection, const char* jobName,
                                          const std::vector<std::string>& names) {
    ZOR_ConfigObj* raw = nullptr;
    if (!connection->GetPeriodicJobMonitors(jobName, &raw) || !raw) {
        printf("Cannot get monitors from periodic job - %s\n", jobName);
        return 0;
    }
    // The list belongs to this function and is released on each way out.
    std::unique_ptr<ZOR_ConfigObj> monitors(raw);
    uint32_t count = monitors->GetFieldCount();
    if (count != names.size()) {
        if (names.empty())
            printf("Periodic job monitor count mismatch: expected 0, actual %lu\n", static_cast<ulong>(count));
        else
            printf("Periodic job monitor count mismatch: expected MonitorCount, actual %lu\n",
                   static_cast<ulong>(count));
        return 0;
    }
    for (const std::string& name : names) {
        if (monitors->IsFieldExists(name.c_str())) continue;
        printf("Missing monitor '%s' in periodic job - %s\n", name.c_str(), jobName);
        return 0;
    }
    return 1;
}

// Takes a single action through adding, setup, enabling and deletion. The id from AddAction
// addresses it throughout, while CheckActionInfo reads by position, so the server must hold no
// other action; that is why they are deleted and counted first.
int ZOR_KvlTest::TestActionsManagement(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info) {
    if (!connection->DeleteAllActions()) {
        printf("Cannot delete all actions.\n");
        return 0;
    }
    if (!CheckActionCount(connection, 0)) return 0;
    const tagKVL_TEST_ACTION& added = kAddedAction;
    uint32_t id = 0;
    if (!connection->AddAction(added.Type, added.Trigger, added.Value, &id)) {
        printf("Cannot add action.\n");
        return 0;
    }
    // The count is checked before the details, because reading index 0 finds the right action only
    // if there is just one.
    if (!CheckActionCount(connection, 1) || !CheckActionInfo(connection, id, added.Type, added.Trigger, added.Value))
        return 0;
    AppendMessage(info, "Add ");
    const tagKVL_TEST_ACTION& setup = kSetupAction;
    if (!connection->SetupAction(id, setup.Type, setup.Trigger, setup.Value)) {
        printf("Cannot setup action - %lu\n", static_cast<ulong>(id));
        return 0;
    }
    AppendMessage(info, "Setup ");
    // The same id is wanted again: the setup has to alter the action in place and not put a new
    // one there.
    if (!CheckActionInfo(connection, id, setup.Type, setup.Trigger, setup.Value)) return 0;
    AppendMessage(info, "Verify ");
    if (!CheckActionEnable(connection, id)) return 0;
    if (!connection->DeleteAction(id)) {
        printf("Cannot delete action - %lu\n", static_cast<ulong>(id));
        return 0;
    }
    AppendMessage(info, "Delete");
    // A count of 0 after deleting by id also shows that the steps before made no second action.
    return CheckActionCount(connection, 0);
}

// Counts the actions on the server as a whole, like the counting checks for monitors and periodic
// jobs.
int ZOR_KvlTest::CheckActionCount(ZOR_KorvellInterface* connection, uint32_t expected) {
    uint32_t count = 0;
    if (!connection->GetActionCount(&count)) {
        printf("Cannot get action count.\n");
        return 0;
    }
    if (count == expected) return 1;
    printf("Action count mismatch: expected %lu, actual %lu\n", static_cast<ulong>(expected),
           static_cast<ulong>(count));
    return 0;
}

// Reads the action at index 0 and compares its id, type, trigger and value, in that order,
// stopping at the first mismatch. The enabled flag is received but not compared; CheckActionEnable
// covers it.
int ZOR_KvlTest::CheckActionInfo(ZOR_KorvellInterface* connection, uint32_t id, uint32_t type, uint32_t trigger,
                                 const char* value) {
    uint32_t actualId = 0;
    uint32_t actualType = 0;
    uint32_t actualTrigger = 0;
    uint32_t enabled = 0;
    char actualValue[4096] = "";
    if (!connection->GetActionInfo(0, &actualId, &actualType, &actualTrigger, &enabled, actualValue)) {
        printf("Cannot get action info by index - %lu\n", 0ul);
        return 0;
    }
    auto number = [](const char* what, uint32_t expected, uint32_t actual) {
        if (expected == actual) return 1;
        printf("Action %s mismatch: expected %lu, actual %lu\n", what, static_cast<ulong>(expected),
               static_cast<ulong>(actual));
        return 0;
    };
    if (!number("ID", id, actualId) || !number("type", type, actualType) || !number("trigger", trigger, actualTrigger))
        return 0;
    if (strcmp(value, actualValue) == 0) return 1;
    printf("Action value mismatch: expected '%s', actual '%s'\n", value, actualValue);
    return 0;
}

// Binds the monitor calls for RunEnableCheck. The lambdas capture by reference, which is fine
// because the family is used and dropped before this function returns.
int ZOR_KvlTest::CheckMonitorEnable(ZOR_KorvellInterface* connection, const char* name) {
    tagKVL_TEST_ENABLE_FAMILY family;
    // One call serves both directions for a single monitor: 0 disables it and 1 enables it.
    // Periodic jobs and actions have two separate calls instead.
    family.Disable = [&] { return connection->EnableMonitor(name, 0); };
    family.Enable = [&] { return connection->EnableMonitor(name, 1); };
    family.DisableAll = [&] { return connection->DisableAllMonitors(); };
    family.EnableAll = [&] { return connection->EnableAllMonitors(); };
    family.Exists = [&](uint32_t* status, uint32_t* enabled) {
        // The query also returns the type, which this check has no use for; CheckMonitorExists
        // compares it.
        uint32_t type = 0;
        return connection->IsMonitorExists(name, status, &type, enabled);
    };
    family.DisableFailed = std::string("Cannot disable monitor - ") + name + "\n";
    family.EnableFailed = std::string("Cannot enable monitor - ") + name + "\n";
    family.StatusFailed = "Cannot get monitor status.\n";
    family.DisableAllFailed = "Cannot disable all monitors.\n";
    family.EnableAllFailed = "Cannot enable all monitors.\n";
    family.Kind = "Monitor";
    return RunEnableCheck(family);
}

// Binds the periodic job calls in the same way, with the job addressed by name. The query has the
// shape RunEnableCheck needs, so it is passed on as it is.
int ZOR_KvlTest::CheckPeriodicJobEnable(ZOR_KorvellInterface* connection, const char* name) {
    tagKVL_TEST_ENABLE_FAMILY family;
    family.Disable = [&] { return connection->DisablePeriodicJob(name); };
    family.Enable = [&] { return connection->EnablePeriodicJob(name); };
    family.DisableAll = [&] { return connection->DisableAllPeriodicJobs(); };
    family.EnableAll = [&] { return connection->EnableAllPeriodicJobs(); };
    family.Exists = [&](uint32_t* status, uint32_t* enabled) {
        return connection->IsPeriodicJobExists(name, status, enabled);
    };
    family.DisableFailed = std::string("Cannot disable periodic job - ") + name + "\n";
    family.EnableFailed = std::string("Cannot enable periodic job - ") + name + "\n";
    family.StatusFailed = "Cannot get periodic job status.\n";
    family.DisableAllFailed = "Cannot disable all periodic jobs.\n";
    family.EnableAllFailed = "Cannot enable all periodic jobs.\n";
    family.Kind = "PeriodicJob";
    return RunEnableCheck(family);
}

// Binds the action calls. Actions are addressed by id and not by name, so the id goes into the two
// texts as a number: id 5 gives "Cannot disable action - 5".
int ZOR_KvlTest::CheckActionEnable(ZOR_KorvellInterface* connection, uint32_t id) {
    tagKVL_TEST_ENABLE_FAMILY family;
    family.Disable = [&] { return connection->DisableAction(id); };
    family.Enable = [&] { return connection->EnableAction(id); };
    family.DisableAll = [&] { return connection->DisableAllActions(); };
    family.EnableAll = [&] { return connection->EnableAllActions(); };
    family.Exists = [&](uint32_t* status, uint32_t* enabled) {
        return connection->IsActionExists(id, status, enabled);
    };
    family.DisableFailed = "Cannot disable action - " + std::to_string(id) + "\n";
    family.EnableFailed = "Cannot enable action - " + std::to_string(id) + "\n";
    family.StatusFailed = "Cannot get action status.\n";
    family.DisableAllFailed = "Cannot disable all actions.\n";
    family.EnableAllFailed = "Cannot enable all actions.\n";
    family.Kind = "Action";
    return RunEnableCheck(family);
}
