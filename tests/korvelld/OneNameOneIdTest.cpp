// One item under one name and one id, over the command port of a real
// korvelld on 127.0.0.1: a whole configuration with two items of one name or
// id is refused; a monitor leaves the same way however it leaves (its state
// file goes, it leaves every periodic job) and its id is never given again;
// a job lists only monitors that exist, each once; what no front end sets is
// refused or kept as the server's; only the server itself expires a schedule.
#include <gtest/gtest.h>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "browser/WebConsole.h"
#include "config/ZOR_ConfigObj.h"
#include "engine/ZOR_KvlTask.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/ConnectedServerTest.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

namespace {

using Client = std::unique_ptr<ZOR_KorvellInterface>;
using Owned = std::unique_ptr<ZOR_ConfigObj>;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Deletes first because an object can hold two fields of one name, and AddField alone would leave
// the old value beside the new one. The delete's result is ignored, so a missing field is simply
// added.
template <typename T>
void Put(ZOR_ConfigObj* obj, const char* field, T value) {
    obj->DeleteField(field);
    obj->AddField(field, value);
}

// Accepts null and gives null when the child is missing, so lookups can be nested without a check
// at every level. The child still belongs to its parent and must not be deleted.
ZOR_ConfigObj* Child(ZOR_ConfigObj* obj, const char* name) {
    ZOR_ConfigObj* child = nullptr;
    return obj && obj->GetField(name, &child) ? child : nullptr;
}

// A copy of a child object appended under a new name.
ZOR_ConfigObj* AppendCopy(ZOR_ConfigObj* parent, ZOR_ConfigObj* original, const char* name) {
    // Only the child's own name is changed. The fields inside, such as Name and Id, are still
    // those of the original, and a caller that wants them different has to Put them. The parent
    // owns the copy once it is added.
    ZOR_ConfigObj* copy = original->Duplicate();
    copy->SetName(name);
    parent->AddField(copy);
    return copy;
}

// The result has no order and no repeats, so comparing two of them compares membership alone.
std::set<std::string> FieldNames(ZOR_ConfigObj* obj) {
    std::set<std::string> names;
    for (ZOR_Field* f = obj->GetFieldList()->GetHead(); f; f = f->next) names.insert(f->GetName());
    return names;
}

// Adds the command-line client to a running server with a connected client. The helpers ask the
// server or read its files on disk, so a test can compare what the server says with what it
// stored.
class OneNameOneIdTest : public ConnectedServerTest {
protected:
    void Prepare() override {
        // The folder that the file monitor of a later test watches.
        std::filesystem::create_directories(server.HostRoot() + "/srv/www");
        ASSERT_TRUE(sandbox.Prepare());
    }

    uint32_t AddDrivers(const char* name) {
        ZOR_KvlMonitorDrv monitor;
        monitor.SetMode(KVL_DRV_MODE_DRIVERS);
        monitor.SetEnabled(1);
        // Stays the invalid id when the add fails. The test goes on after the recorded failure,
        // and this value cannot be taken for a real id.
        uint32_t id = ZOR_INVALID_ID;
        EXPECT_TRUE(client->AddMonitor(name, &monitor, &id)) << server.NewLog();
        return id;
    }

    std::string StateFile(uint32_t id) const {
        char name[32];
        // Pads to six digits: id 7 gives data/000007.bin. A larger id is written in full, and the
        // buffer has room for ten digits.
        snprintf(name, sizeof name, "%06u.bin", static_cast<unsigned>(id));
        return server.UserConfigDir() + "/data/" + name;
    }

    // The field names of the returned object are the monitor names; the values are not used. A
    // failed call is recorded and gives an empty set, so a test expecting no monitors still fails
    // on it.
    std::set<std::string> JobMonitors(const char* job) {
        ZOR_ConfigObj* obj = nullptr;
        EXPECT_TRUE(client->GetPeriodicJobMonitors(job, &obj));
        return obj ? FieldNames(Owned(obj).get()) : std::set<std::string>{};
    }

    // The call succeeding is not enough: it also answers for a name that is unknown, and status
    // tells the two apart.
    bool MonitorExists(const char* name) {
        uint32_t status = 0, type = 0, enabled = 0;
        return client->IsMonitorExists(name, &status, &type, &enabled) && status == 1;
    }

    // An ASSERT here ends this helper but not the test that called it.
    void AddJob(const char* name, std::initializer_list<const char*> monitors) {
        uint32_t id = 0;
        ASSERT_TRUE(client->AddPeriodicJob(name, &id));
        for (const char* monitor : monitors) ASSERT_TRUE(client->PeriodicJobAddMonitor(name, monitor)) << monitor;
    }

    // Read in binary so that the comparison covers the exact bytes on disk.
    std::string FileBytes() const {
        std::ifstream in(server.UserConfigFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    KorvellClientSandbox sandbox{&server};
};

// ---------------------------------------------------------------- unique names and ids

struct DuplicateCase {
    const char* title;
    // Edits a fresh copy of the whole configuration in place, before it is sent back.
    std::function<void(ZOR_ConfigObj* user)> spoil;
    // A string and not a literal, because some messages contain ids the server gave during the
    // test.
    std::string message;
};

// W, H, a job and an action come first, so that every list has an item to double. W is also
// learned, which lets the end of the test show that its state survived the refusals.
TEST_F(OneNameOneIdTest, AWholeConfigurationWithTwoItemsOfOneNameOrOneIdIsRefused) {
    const uint32_t w = AddDrivers("W");
    AddDrivers("H");
    ASSERT_EQ(RunTask("W", KVL_TASK_LEARN), 1u);
    AddJob("Nightly", {"W"});
    uint32_t actionId = 0;
    ASSERT_TRUE(client->AddAction(KVL_ACTION_EVENT_LOG_MESSAGE, 1, "changes found", &actionId));
    auto monitor = [](ZOR_ConfigObj* u, const char* name) { return Child(Child(u, "MonitorList"), name); };
    // Gives null for an empty list; the job and the action added above make sure that there is a
    // first one.
    auto firstChild = [](ZOR_ConfigObj* list) { return static_cast<ZOR_ConfigObj*>(list->GetFieldList()->GetHead()); };
    // A row doubles one thing and keeps the rest apart: W3 has W's id under a name of its own, and
    // the second H has the id 77. The refusal can then have just the cause its message names.
    const DuplicateCase cases[] = {
        {"a copy of W renamed W3 with W's id",
         [&](ZOR_ConfigObj* u) { Put(AppendCopy(Child(u, "MonitorList"), monitor(u, "W"), "W3"), "Name", "W3"); },
         "Duplicate monitor ID - " + std::to_string(w)},
        {"a second H of another id",
         [&](ZOR_ConfigObj* u) { Put(AppendCopy(Child(u, "MonitorList"), monitor(u, "H"), "H"), "Id", 77u); },
         "Duplicate monitor name - H"},
        {"a second periodic job of one name",
         [&](ZOR_ConfigObj* u) {
             ZOR_ConfigObj* jobs = Child(u, "PeriodicJobs");
             // The copy still has the JobName Nightly, and its own JobId 7 rules out a clash of
             // ids.
             Put(AppendCopy(jobs, firstChild(jobs), "7"), "JobId", 7u);
         },
         "Duplicate periodic job name - Nightly"},
        {"two actions of one id",
         [&](ZOR_ConfigObj* u) {
             // The actions lie one level deeper than the other lists, in an ActionList inside the
             // ActionList. The copy keeps its ActionId, which is the duplicate.
             ZOR_ConfigObj* actions = Child(Child(u, "ActionList"), "ActionList");
             AppendCopy(actions, firstChild(actions), "again");
         },
         "Duplicate action ID - " + std::to_string(actionId)},
        {"a job listing W twice",
         [&](ZOR_ConfigObj* u) { Child(firstChild(Child(u, "PeriodicJobs")), "Monitors")->AddField("W", ""); },
         "Periodic job Nightly: Monitor listed twice - W"},
    };
    Owned before = UserConfig();
    for (const DuplicateCase& c : cases) {
        SCOPED_TRACE(c.title);
        // Taken anew for every case, so one case's damage does not carry over into the next.
        Owned user = UserConfig();
        c.spoil(user.get());
        EXPECT_FALSE(client->SetUserConfig(user.get()));
        std::string log = server.NewLog();
        EXPECT_TRUE(Contains(log, "SetUserConfig: " + c.message)) << log;
    }
    // Nothing of it was taken, also after a restart: W keeps its name, id and learned state.
    EXPECT_TRUE(UserConfig()->IsEqual(before.get()));
    Stop();
    Start();
    EXPECT_FALSE(MonitorExists("W3"));
    uint32_t count = 0;
    ASSERT_TRUE(client->GetMonitorCount(&count));
    // W and H; neither the copy W3 nor the second H was added.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(RunTask("W", KVL_TASK_VERIFY), 1u) << server.NewLog();
}

// A duplicate refused over the port is repaired when it comes from the stored file, so that the
// server can still start with it.
TEST_F(OneNameOneIdTest, AFileWithTwoMonitorsOfOneIdIsMendedAtLoad) {
    const uint32_t w = AddDrivers("W");
    AddDrivers("H");
    ASSERT_EQ(RunTask("W", KVL_TASK_LEARN), 1u);
    Stop();
    // Done between Stop and Start, because the server reads the file when it starts. Afterwards
    // both entries claim W's id, and with it W's state file.
    EditConfigFile([&](ZOR_ConfigObj* file) { Put(Child(Child(file, "MonitorList"), "H"), "Id", w); });
    Start();
    ZOR_ConfigObj* raw = nullptr;
    ASSERT_TRUE(client->GetMonitorObj("H", &raw));
    // Starts as w so that a field that could not be read fails the comparison below.
    uint32_t h = w;
    Owned(raw)->GetField("Id", &h);
    EXPECT_GT(h, w);
    // Deleting H leaves W and its learned state.
    ASSERT_TRUE(client->DeleteMonitor("H"));
    EXPECT_TRUE(MonitorExists("W"));
    // Had H kept the shared id, this would be its state file too, and deleting H would have
    // removed it.
    EXPECT_TRUE(std::filesystem::exists(StateFile(w)));
    EXPECT_EQ(RunTask("W", KVL_TASK_VERIFY), 1u) << server.NewLog();
}

TEST_F(OneNameOneIdTest, AFileWithAMonitorOfNoIdOrTwoOfOneNameIsMendedAtLoad) {
    const uint32_t w = AddDrivers("W");
    AddDrivers("H");
    const uint32_t k = AddDrivers("K");
    ASSERT_EQ(RunTask("W", KVL_TASK_LEARN), 1u);
    ASSERT_EQ(RunTask("H", KVL_TASK_LEARN), 1u);
    Stop();
    EditConfigFile([](ZOR_ConfigObj* file) {
        ZOR_ConfigObj* list = Child(file, "MonitorList");
        // The value that stands for no id. H had a learned state under its old id, and that link
        // is lost with it.
        Put(Child(list, "H"), "Id", 4294967295u);
        // The entry's own name and its Name field both change, so the list now has two monitors W:
        // the first with the id w, the second with the id k.
        ZOR_ConfigObj* second = Child(list, "K");
        second->SetName("W");
        Put(second, "Name", "W");
    });
    Start();
    std::string log = server.NewLog();
    EXPECT_TRUE(Contains(log, "Monitor H has no valid ID: it gets the ID")) << log;
    EXPECT_TRUE(Contains(log, "shares its name with monitor ID " + std::to_string(w) + ": it is renamed W (2)")) << log;
    // The value passed in picks the type to read and comes back unchanged when the monitor or the
    // field is missing. A start value that cannot occur therefore tells an unread field from an
    // empty one.
    auto monitorField = [&](const char* name, const char* field, auto value) {
        ZOR_ConfigObj* raw = nullptr;
        if (client->GetMonitorObj(name, &raw)) Owned(raw)->GetField(field, &value);
        return value;
    };
    auto idOf = [&](const char* name) { return monitorField(name, "Id", ZOR_INVALID_ID); };
    // H has an id never given before and starts not learned; the web console follows its link.
    const uint32_t h = idOf("H");
    // K had the highest id given, so the next is k + 1. H does not get its old id back, even
    // though no monitor uses it.
    EXPECT_EQ(h, k + 1);
    // Empty means not learned, although H was learned before under the lost id. Reading "unread"
    // would mean that the field was not there.
    EXPECT_EQ(monitorField("H", "UpdateStatus", std::string("unread")), "");
    WebConsole web(server.WebPort());
    // The login answers with a session id of 32 characters, which GetWithSid then sends along.
    ASSERT_EQ(web.Login().size(), 32u);
    std::string details = web.GetWithSid("/monitor_details?mid=" + std::to_string(h)).Body();
    EXPECT_TRUE(Contains(details, "H - Monitor Details")) << details;
    // The first W keeps its id and learn; the second is W (2).
    EXPECT_EQ(idOf("W"), w);
    // The second one loses its name but not its id.
    EXPECT_EQ(idOf("W (2)"), k);
    EXPECT_EQ(RunTask("W", KVL_TASK_VERIFY), 1u) << server.NewLog();
    // The whole configuration read back is taken, and H learns and verifies under its new id.
    EXPECT_TRUE(client->SetUserConfig(UserConfig().get())) << server.NewLog();
    EXPECT_EQ(RunTask("H", KVL_TASK_LEARN), 1u) << server.NewLog();
    EXPECT_EQ(RunTask("H", KVL_TASK_VERIFY), 1u) << server.NewLog();
    // The mended file was saved: a restart finds it as it is.
    Stop();
    Start();
    EXPECT_EQ(idOf("H"), h);
    EXPECT_EQ(idOf("W (2)"), k);
    // No message means that there was nothing left to mend.
    EXPECT_FALSE(Contains(server.NewLog(), "shares its name")) << server.NewLog();
}

// ---------------------------------------------------------------- ids at the end of their range

// The ids of the actions or of the periodic jobs of a whole configuration.
std::set<uint32_t> ListIds(ZOR_ConfigObj* user, bool actions) {
    // The actions lie one level deeper than the jobs.
    ZOR_ConfigObj* list = actions ? Child(Child(user, "ActionList"), "ActionList") : Child(user, "PeriodicJobs");
    std::set<uint32_t> ids;
    for (ZOR_Field* f = list->GetFieldList()->GetHead(); f; f = f->next) {
        // An item without a readable id shows up as the invalid id and is not skipped.
        uint32_t id = ZOR_INVALID_ID;
        static_cast<ZOR_ConfigObj*>(f)->GetField(actions ? "ActionId" : "JobId", &id);
        ids.insert(id);
    }
    return ids;
}

struct EndOfRangeCase {
    const char* title;
    // Chooses the list, the id field and the client command; false stands for a periodic job.
    bool action;
    uint32_t id;
};

// An edge id sent for a new item is replaced by one the server gives; the configuration is not
// refused for it. The ids must stay usable afterwards, as taking the last one at its word would
// leave no room for further items.
TEST_F(OneNameOneIdTest, AnActionOrJobIdAtTheEndOfItsRangeIsTheServersAndNeverGivenTwice) {
    uint32_t actionId = 0;
    ASSERT_TRUE(client->AddAction(KVL_ACTION_EVENT_LOG_MESSAGE, 1, "changes found", &actionId));
    AddJob("Nightly", {});
    const EndOfRangeCase cases[] = {
        {"an action of the last id", true, 4294967294u},
        {"an action of no id", true, 4294967295u},
        {"a periodic job of the last id", false, 4294967294u},
        {"a periodic job of no id", false, 4294967295u},
    };
    uint32_t n = 0;
    for (const EndOfRangeCase& c : cases) {
        SCOPED_TRACE(c.title);
        // Makes the names differ between the cases, such as "edge 3 more 0", since periodic job
        // names must be unique.
        const std::string tag = "edge " + std::to_string(++n);
        Owned user = UserConfig();
        // Counted before the copy is added. The first action case goes from 1 to 4: the original,
        // the copy and two more. One is then deleted, so the second case starts from 3.
        const size_t before = ListIds(user.get(), c.action).size();
        ZOR_ConfigObj* list = c.action ? Child(Child(user.get(), "ActionList"), "ActionList")
                                       : Child(user.get(), "PeriodicJobs");
        ZOR_ConfigObj* item = AppendCopy(list, static_cast<ZOR_ConfigObj*>(list->GetFieldList()->GetHead()),
                                         tag.c_str());
        Put(item, c.action ? "ActionId" : "JobId", c.id);
        // A copied job would otherwise be refused for its doubled name before its id mattered.
        if (!c.action) Put(item, "JobName", tag.c_str());
        ASSERT_TRUE(client->SetUserConfig(user.get())) << server.NewLog();
        // Two more, through the client the user has: each of an id of its own, each deletable by it.
        for (int i = 0; i < 2; ++i) {
            const std::string name = tag + " more " + std::to_string(i);
            KorvellCliResult added = c.action
                                         ? sandbox.Run({"-add_action", "-type", "EVENT-LOG-MESSAGE", "-value", name})
                                         : sandbox.Run({"-add_periodic_job", name});
            EXPECT_EQ(added.exitCode, 0) << added.output;
        }
        std::set<uint32_t> ids = ListIds(UserConfig().get(), c.action);
        // The ids are in a set, so two items sharing an id would make it smaller than before + 3.
        EXPECT_EQ(ids.size(), before + 3);
        EXPECT_EQ(ids.count(4294967294u) + ids.count(4294967295u), 0u);
        if (c.action) {
            // Removes the highest id on purpose: the check after the restart needs a gap at the
            // top of the range.
            KorvellCliResult deleted = sandbox.Run({"-delete_action", std::to_string(*ids.rbegin())});
            EXPECT_EQ(deleted.exitCode, 0) << deleted.output;
        }
        // The whole configuration read back is taken again.
        EXPECT_TRUE(client->SetUserConfig(UserConfig().get())) << server.NewLog();
    }
    // Across a restart the ids given stay given: the next ones lie above them.
    const uint32_t highestAction = *ListIds(UserConfig().get(), true).rbegin();
    const uint32_t highestJob = *ListIds(UserConfig().get(), false).rbegin();
    Stop();
    Start();
    uint32_t id = 0;
    ASSERT_TRUE(client->AddAction(KVL_ACTION_EVENT_LOG_MESSAGE, 1, "after restart", &id));
    // If ids are given in sequence from 1, the two action cases end with 5, 6 and 7, and 7 is
    // deleted. The highest present is 6, and a new action must get at least 8.
    EXPECT_GT(id, highestAction + 1);  // the one deleted is not given again
    ASSERT_TRUE(client->AddPeriodicJob("After restart", &id));
    EXPECT_GT(id, highestJob);
    EXPECT_TRUE(client->SetUserConfig(UserConfig().get())) << server.NewLog();
}

// Running out of ids has to be an error with a reason. Wrapping round would give an id that some
// earlier item had.
TEST_F(OneNameOneIdTest, OnceEveryIdWasGivenAnAddIsRefusedWithItsReason) {
    uint32_t actionId = 0;
    ASSERT_TRUE(client->AddAction(KVL_ACTION_EVENT_LOG_MESSAGE, 1, "changes found", &actionId));
    AddJob("Nightly", {});
    AddDrivers("W");
    Stop();
    // The highest id a list can give, held by an item of the stored file; the
    // monitors' next id says that every id was given.
    EditConfigFile([](ZOR_ConfigObj* file) {
        Put(file, "NextMonitorId", 4294967295u);
        Put(static_cast<ZOR_ConfigObj*>(Child(Child(file, "ActionList"), "ActionList")->GetFieldList()->GetHead()),
            "ActionId", 4294967294u);
        Put(static_cast<ZOR_ConfigObj*>(Child(file, "PeriodicJobs")->GetFieldList()->GetHead()), "JobId", 4294967294u);
    });
    Start();
    KorvellCliResult action = sandbox.Run({"-add_action", "-type", "EVENT-LOG-MESSAGE", "-value", "one more"});
    EXPECT_EQ(action.exitCode, 1) << action.output;
    KorvellCliResult job = sandbox.Run({"-add_periodic_job", "One more"});
    EXPECT_EQ(job.exitCode, 1) << job.output;
    ZOR_KvlMonitorDrv monitor;
    uint32_t id = 0;
    EXPECT_FALSE(client->AddMonitor("One more", &monitor, &id));
    // A copy is a new monitor and needs an id as well, so it is refused for the same reason.
    EXPECT_FALSE(client->CopyMonitor("W", "W copy"));
    std::string log = server.NewLog();
    EXPECT_TRUE(Contains(log, "No action ID is left")) << log;
    EXPECT_TRUE(Contains(log, "No periodic job ID is left")) << log;
    EXPECT_TRUE(Contains(log, "No monitor ID is left: every ID up to 4294967294 was given.")) << log;
    EXPECT_FALSE(MonitorExists("One more"));
    EXPECT_FALSE(MonitorExists("W copy"));
    // A new monitor of a whole configuration is refused as well.
    Owned more = UserConfig();
    ZOR_ConfigObj* added = AppendCopy(Child(more.get(), "MonitorList"), Child(Child(more.get(), "MonitorList"), "W"),
                                      "W2");
    Put(added, "Name", "W2");
    // No monitor has the id 4242, so this is no duplicate. An entry with an unknown id counts as
    // new and needs an id from the server, which has none left.
    Put(added, "Id", 4242u);
    EXPECT_FALSE(client->SetUserConfig(more.get()));
    log = server.NewLog();
    EXPECT_TRUE(Contains(log, "SetUserConfig: No monitor ID is left: every ID up to 4294967294 was given.")) << log;
    EXPECT_FALSE(MonitorExists("W2"));
    EXPECT_TRUE(MonitorExists("W"));
    // Nothing was added, and the whole configuration is still taken.
    Owned user = UserConfig();
    // The items holding the last id keep it. In the test before, that id came with a new item and
    // was replaced; here it belongs to an item the server already has.
    EXPECT_EQ(ListIds(user.get(), true), std::set<uint32_t>{4294967294u});
    EXPECT_EQ(ListIds(user.get(), false), std::set<uint32_t>{4294967294u});
    EXPECT_TRUE(client->SetUserConfig(user.get())) << server.NewLog();
}

// ---------------------------------------------------------------- the one delete

TEST_F(OneNameOneIdTest, AMonitorLeftOutOfAWholeConfigurationLeavesAsADeletedOneDoes) {
    AddDrivers("Keep");
    const uint32_t gone = AddDrivers("Gone");
    ASSERT_EQ(RunTask("Gone", KVL_TASK_LEARN), 1u);
    ASSERT_TRUE(std::filesystem::exists(StateFile(gone)));
    AddJob("Nightly", {"Keep", "Gone"});

    Owned user = UserConfig();
    // The job in the configuration sent still lists Gone. The server takes it all the same and
    // removes the name from the job itself.
    ASSERT_TRUE(Child(user.get(), "MonitorList")->DeleteField("Gone"));
    ASSERT_TRUE(client->SetUserConfig(user.get())) << server.NewLog();
    // The file may go after the call has returned, so the test waits up to ten seconds for it.
    EXPECT_TRUE(KorvelldProcess::WaitFor([&] { return !std::filesystem::exists(StateFile(gone)); }, 10000))
        << "the left-out monitor's state file stayed";
    EXPECT_EQ(JobMonitors("Nightly"), std::set<std::string>{"Keep"});

    // A new monitor neither takes the id nor reads the baseline of the one that left.
    const uint32_t fresh = AddDrivers("Fresh");
    // Must lie above the id that left, or Fresh would look for the state file of Gone.
    EXPECT_GT(fresh, gone);
    KorvellCliResult verify = sandbox.Run({"-verify", "Fresh"});
    // Fresh was never learned, so its verify has to fail. Success would mean that it found a
    // baseline that is not its own.
    EXPECT_EQ(verify.exitCode, 1) << verify.output;

    // The highest id given stays given across a restart, also when its monitor is gone.
    ASSERT_TRUE(client->DeleteMonitor("Fresh"));
    Stop();
    Start();
    // Fresh had the highest id and is gone from the list, so this holds only if the next id itself
    // is stored.
    EXPECT_GT(AddDrivers("After restart"), fresh);
}

TEST_F(OneNameOneIdTest, AnOlderFileWithoutTheNextIdGivesNoIdWhoseStateIsOnDisk) {
    const uint32_t highest = AddDrivers("Only");
    Stop();
    // Without the field the server has to work out the next id from the monitors and the state
    // files it finds.
    EditConfigFile([](ZOR_ConfigObj* file) { file->DeleteField("NextMonitorId"); });
    // A baseline an older server left for the id after the highest present.
    std::filesystem::create_directories(server.UserConfigDir() + "/data");
    // The folder is made first because nothing was learned in this test. The content is no real
    // state; that the file exists is enough to block its id.
    std::ofstream(StateFile(highest + 1)) << "left behind";
    Start();
    // If Only has the id 1, the leftover is 000002.bin and New gets 3. With the id 2 it would take
    // over the leftover baseline.
    EXPECT_EQ(AddDrivers("New"), highest + 2);
    EXPECT_TRUE(std::filesystem::exists(StateFile(highest + 1)));
}

TEST_F(OneNameOneIdTest, ADeletedMonitorLeavesEveryPeriodicJob) {
    AddDrivers("W");
    AddDrivers("X");
    // X stands beside W, to show that the delete takes out one name and leaves the rest of the
    // job.
    AddJob("One", {"W", "X"});
    AddJob("Two", {"W"});
    ASSERT_TRUE(client->DeleteMonitor("W"));
    EXPECT_EQ(JobMonitors("One"), std::set<std::string>{"X"});
    EXPECT_EQ(JobMonitors("Two"), std::set<std::string>{});
    // A new monitor of that name does not join the jobs silently.
    AddDrivers("W");
    EXPECT_EQ(JobMonitors("One"), std::set<std::string>{"X"});
    EXPECT_EQ(JobMonitors("Two"), std::set<std::string>{});
    // Deleting them all leaves the jobs without monitors.
    AddJob("Three", {"W", "X"});
    // One and Three have monitors at this point and Two is already empty, so the check covers
    // both.
    ASSERT_TRUE(client->DeleteAllMonitors());
    for (const char* job : {"One", "Two", "Three"}) EXPECT_EQ(JobMonitors(job), std::set<std::string>{}) << job;
}

TEST_F(OneNameOneIdTest, ARenamedMonitorKeepsItsPlaceInThePeriodicJobs) {
    AddDrivers("W");
    AddJob("Nightly", {"W"});
    ASSERT_TRUE(client->RenameMonitor("W", "V"));
    EXPECT_EQ(JobMonitors("Nightly"), std::set<std::string>{"V"});
    // The old name is free again after the rename. The job follows the monitor and not the name,
    // so this new W stays out of it.
    AddDrivers("W");
    EXPECT_EQ(JobMonitors("Nightly"), std::set<std::string>{"V"});
}

// A monitor of a case is named with the case's prefix.
struct RenameCase {
    const char* title;
    std::vector<const char*> job;  // the monitors of the job before
    // Gets the monitor list and the case's job out of one configuration, so that both can be
    // changed in the same request.
    std::function<void(ZOR_ConfigObj* monitors, ZOR_ConfigObj* job)> edit;
    std::set<std::string> after;  // the monitors of the job after
};

TEST_F(OneNameOneIdTest, AMonitorRenamedInAWholeConfigurationIsRenamedInEveryJob) {
    // Renames the monitor child "from" of the monitor list to "to".
    auto rename = [](ZOR_ConfigObj* monitors, const std::string& from, const std::string& to) {
        // The Id field is left alone, and it is what lets the server see a rename instead of one
        // monitor deleted and another added.
        ZOR_ConfigObj* m = Child(monitors, from.c_str());
        ASSERT_TRUE(m) << from;
        m->SetName(to.c_str());
        Put(m, "Name", to.c_str());
    };
    // The digit in the names is the case's place in this table, counted from 1. A case put in the
    // middle shifts the later ones, whose names must then be changed to match.
    const RenameCase cases[] = {
        {"renamed", {"A", "B"}, [&](ZOR_ConfigObj* m, ZOR_ConfigObj*) { rename(m, "1A", "1A2"); }, {"1A2", "1B"}},
        {"two names swapped",
         {"A"},
         [&](ZOR_ConfigObj* m, ZOR_ConfigObj*) {
             // The temporary name keeps the two apart, since entries are looked up by name. The
             // job listed 2A, and that monitor is now called 2B, so the job must say 2B.
             rename(m, "2A", "2tmp");
             rename(m, "2B", "2A");
             rename(m, "2tmp", "2B");
         },
         {"2B"}},
        {"renamed, the other left out",
         {"A", "B"},
         [&](ZOR_ConfigObj* m, ZOR_ConfigObj*) {
             // The job still lists both old names. One follows its monitor to 3A2 and the other
             // goes with the monitor left out.
             rename(m, "3A", "3A2");
             m->DeleteField("3B");
         },
         {"3A2"}},
        {"renamed, a new monitor takes the old name",
         {"A", "B"},
         [&](ZOR_ConfigObj* m, ZOR_ConfigObj*) {
             rename(m, "4A", "4A2");
             ZOR_ConfigObj* fresh = AppendCopy(m, Child(m, "4B"), "4A");
             Put(fresh, "Name", "4A");
             // An id no monitor has marks this entry as new. The job keeps the monitor that was
             // 4A, now 4A2, and the newcomer does not join under the old name.
             Put(fresh, "Id", 9999u);
         },
         {"4A2", "4B"}},
        {"renamed, the job lists the new name too",
         {"A"},
         [&](ZOR_ConfigObj* m, ZOR_ConfigObj* job) {
             rename(m, "5A", "5A2");
             // The job now has the old and the new name of one monitor. They must become one
             // entry, and the request must not be refused as listing a monitor twice.
             Child(job, "Monitors")->AddField("5A2", "");
         },
         {"5A2"}},
        {"two names swapped, the job lists both",
         {"A", "B"},
         [&](ZOR_ConfigObj* m, ZOR_ConfigObj*) {
             // Both names change places, so the job's set looks the same as before. Replacing one
             // name after the other could merge them into one.
             rename(m, "6A", "6tmp");
             rename(m, "6B", "6A");
             rename(m, "6tmp", "6B");
         },
         {"6A", "6B"}},
        {"a chain of renames",
         {"A", "B"},
         [&](ZOR_ConfigObj* m, ZOR_ConfigObj*) {
             // 7B moves away first so that its name is free. The server has to apply both renames
             // at once: step by step, 7A could become 7B and then 7C, and the job would lose a
             // monitor.
             rename(m, "7B", "7C");
             rename(m, "7A", "7B");
         },
         {"7B", "7C"}},
        {"one left out, the other renamed into its name",
         {"A", "B"},
         [&](ZOR_ConfigObj* m, ZOR_ConfigObj*) {
             // The old entry 8A goes with its deleted monitor, and 8B is now called 8A. The job
             // lists the name once, for the monitor that remains.
             m->DeleteField("8A");
             rename(m, "8B", "8A");
         },
         {"8A"}},
    };
    uint32_t n = 0;
    // Everything is added before the first edit, so a case's configuration also carries the other
    // cases' monitors and jobs, which have to come through unharmed.
    for (const RenameCase& c : cases) {
        const std::string prefix = std::to_string(++n);
        AddDrivers((prefix + "A").c_str());
        AddDrivers((prefix + "B").c_str());
        uint32_t id = 0;
        ASSERT_TRUE(client->AddPeriodicJob((prefix + "J").c_str(), &id));
        for (const char* m : c.job)
            ASSERT_TRUE(client->PeriodicJobAddMonitor((prefix + "J").c_str(), (prefix + m).c_str()));
    }
    n = 0;
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string job = std::to_string(++n) + "J";
        Owned user = UserConfig();
        ZOR_ConfigObj* jobObj = nullptr;
        // Searched by the JobName field, as the entry's own name in the list is not the job's
        // name.
        for (ZOR_Field* f = Child(user.get(), "PeriodicJobs")->GetFieldList()->GetHead(); f; f = f->next)
            if (job == static_cast<ZOR_ConfigObj*>(f)->GetField("JobName")) jobObj = static_cast<ZOR_ConfigObj*>(f);
        ASSERT_TRUE(jobObj);
        c.edit(Child(user.get(), "MonitorList"), jobObj);
        ASSERT_TRUE(client->SetUserConfig(user.get())) << server.NewLog();
        EXPECT_EQ(JobMonitors(job.c_str()), c.after);
    }
    // A later monitor of the old name does not join the job, and the jobs
    // start again as they are.
    AddDrivers("1A");
    Stop();
    Start();
    n = 0;
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(JobMonitors((std::to_string(++n) + "J").c_str()), c.after);
    }
    // A job entry left with a name that no monitor has would show up in the log at the start.
    EXPECT_FALSE(Contains(server.NewLog(), "invalid monitor name"));
}

// ---------------------------------------------------------------- a job's monitors

TEST_F(OneNameOneIdTest, AJobListsOnlyMonitorsThatExistEachOnce) {
    AddDrivers("W");
    AddJob("Nightly", {});
    struct Case {
        const char* title;
        std::vector<const char*> monitors;
        const char* message;
    };
    const Case cases[] = {
        {"a monitor that does not exist", {"W", "nosuch"}, "nosuch - monitor does not exist."},
        {"one monitor twice", {"W", "W"}, "Monitor listed twice - W"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Owned job = PeriodicJob("Nightly");
        ZOR_ConfigObj* monitors = Child(job.get(), "Monitors");
        // AddField does not refuse a name that is already there, so the list really can hold W
        // twice.
        for (const char* name : c.monitors) monitors->AddField(name, "");
        EXPECT_FALSE(client->SetPeriodicJobObj("Nightly", job.get()));
        std::string log = server.NewLog();
        EXPECT_TRUE(Contains(log, std::string("SetPeriodicJobObj: ") + c.message)) << log;

        Owned user = UserConfig();
        // The same list again, now inside the whole configuration. It is checked there as well,
        // and the message then begins with the job's name.
        Child(static_cast<ZOR_ConfigObj*>(Child(user.get(), "PeriodicJobs")->GetFieldList()->GetHead()), "Monitors")
            ->CopyFields(monitors);
        EXPECT_FALSE(client->SetUserConfig(user.get()));
        log = server.NewLog();
        EXPECT_TRUE(Contains(log, std::string("SetUserConfig: Periodic job Nightly: ") + c.message)) << log;
        // Nothing is taken in part: W exists and stood first in both lists, yet the job stays
        // empty.
        EXPECT_EQ(JobMonitors("Nightly"), std::set<std::string>{});
    }
    EXPECT_FALSE(client->PeriodicJobAddMonitor("Nightly", "nosuch"));
    EXPECT_TRUE(Contains(server.NewLog(), "PeriodicJobAddMonitor: nosuch - monitor does not exist."));
    // A list of monitors that exist is taken.
    Owned job = PeriodicJob("Nightly");
    Child(job.get(), "Monitors")->AddField("W", "");
    EXPECT_TRUE(client->SetPeriodicJobObj("Nightly", job.get())) << server.NewLog();
    EXPECT_EQ(JobMonitors("Nightly"), std::set<std::string>{"W"});
}

// ---------------------------------------------------------------- the server's own fields

TEST_F(OneNameOneIdTest, AMonitorsFieldsThatNoFrontEndSetsAreRefusedOrKept) {
    ZOR_KvlMonitorFim fim;
    fim.AddDir((server.HostRoot() + "/srv/www").c_str());
    Owned form(new ZOR_ConfigObj("MonitorObj"));
    fim.Serialize(form.get());
    // Forged values for fields that tell what the server itself did. They are dropped without an
    // error, so the add below succeeds.
    Put(form.get(), "UpdateStatus", "Forged by the client");
    Put(form.get(), "UpdateDate", "01/01/2000 00:00:00");
    uint32_t id = 0;
    ASSERT_TRUE(client->AddMonitorObj("Files", form.get(), &id)) << server.NewLog();
    // Asks the server again on every call. A missing field reads as empty, the same as one that
    // was never set.
    auto stored = [&](const char* field) {
        ZOR_ConfigObj* raw = nullptr;
        EXPECT_TRUE(client->GetMonitorObj("Files", &raw));
        Owned obj(raw);
        std::string value;
        if (obj) obj->GetField(field, &value);
        return value;
    };
    EXPECT_EQ(stored("UpdateStatus"), "");
    EXPECT_EQ(stored("UpdateDate"), "");
    // A client's copy changes neither.
    ASSERT_TRUE(client->SetMonitorObj("Files", form.get())) << server.NewLog();
    EXPECT_EQ(stored("UpdateStatus"), "");
    Owned user = UserConfig();
    // The third way in: the forged value now comes with the whole configuration, which is taken
    // while the field stays the server's.
    Put(Child(Child(user.get(), "MonitorList"), "Files"), "UpdateStatus", "Forged by the client");
    ASSERT_TRUE(client->SetUserConfig(user.get())) << server.NewLog();
    EXPECT_EQ(stored("UpdateStatus"), "");

    struct Case {
        const char* title;
        // Breaks one thing in a copy of a form that the server has already accepted.
        std::function<void(ZOR_ConfigObj*)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {"scanning mode 5", [](ZOR_ConfigObj* m) { Put(m, "ScanningMode", 5u); }, "Invalid scanning mode - 5"},
        {"no folder", [](ZOR_ConfigObj* m) { Child(m, "Inputs")->Clear(); },
         "A file monitor needs at least one folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Owned bad(form->Duplicate());
        c.spoil(bad.get());
        EXPECT_FALSE(client->SetMonitorObj("Files", bad.get()));
        // Files 2 is a free name, so the refusal comes from the form and not from a duplicate.
        EXPECT_FALSE(client->AddMonitorObj("Files 2", bad.get(), &id));
        std::string log = server.NewLog();
        EXPECT_TRUE(Contains(log, std::string("SetMonitorObj: ") + c.message)) << log;
        EXPECT_TRUE(Contains(log, std::string("AddMonitorObj: ") + c.message)) << log;
        EXPECT_FALSE(MonitorExists("Files 2"));
    }
    ZOR_ConfigObj* raw = nullptr;
    ASSERT_TRUE(client->GetMonitorObj("Files", &raw));
    Owned after(raw);
    // Starts at a value that is neither the refused 5 nor the expected 0, so the check sees what
    // was really read.
    uint32_t mode = 9;
    ASSERT_TRUE(after->GetField("ScanningMode", &mode));
    EXPECT_EQ(mode, 0u);
    EXPECT_EQ(Child(after.get(), "Inputs")->GetFieldCount(), 1u);
}

// The learned state belongs to the monitor's type, so a changed type would leave it without a
// state it can verify against.
TEST_F(OneNameOneIdTest, ALearnedMonitorKeepsItsTypeOnEveryRoute) {
    AddDrivers("W");
    ASSERT_EQ(RunTask("W", KVL_TASK_LEARN), 1u);
    struct Case {
        const char* title;
        // Tells whether the server took the change; true is a failure of the test.
        std::function<bool()> change;
        const char* message;
    };
    const Case cases[] = {
        {"a monitor object",
         [&] {
             ZOR_ConfigObj* raw = nullptr;
             EXPECT_TRUE(client->GetMonitorObj("W", &raw));
             Owned obj(raw);
             Put(obj.get(), "Type", uint32_t(KVL_MONITOR_PRT));
             return client->SetMonitorObj("W", obj.get()) != 0;
         },
         "SetMonitorObj: monitor type mismatch: expected 1, actual 4"},
        {"a whole configuration",
         [&] {
             Owned user = UserConfig();
             Put(Child(Child(user.get(), "MonitorList"), "W"), "Type", uint32_t(KVL_MONITOR_PRT));
             return client->SetUserConfig(user.get()) != 0;
         },
         "SetUserConfig: Monitor W: monitor type mismatch: expected 1, actual 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_FALSE(c.change());
        std::string log = server.NewLog();
        EXPECT_TRUE(Contains(log, c.message)) << log;
        uint32_t status = 0, type = 0, enabled = 0;
        ASSERT_TRUE(client->IsMonitorExists("W", &status, &type, &enabled));
        EXPECT_EQ(type, uint32_t(KVL_MONITOR_DRV));
        // The refusal must also leave the learned state as it was.
        EXPECT_EQ(RunTask("W", KVL_TASK_VERIFY), 1u) << server.NewLog();
    }
}

// ---------------------------------------------------------------- expiry

TEST_F(OneNameOneIdTest, OnlyTheServerExpiresASchedulesAndSavesIt) {
    AddDrivers("W");
    AddJob("Resettable", {"W"});
    AddJob("No next start", {"W"});
    Stop();
    // An hour back, so that the hourly schedule set below is already overdue when the server
    // starts.
    const uint64_t past = static_cast<uint64_t>(time(nullptr)) - 3600;
    EditConfigFile([&](ZOR_ConfigObj* file) {
        for (ZOR_Field* f = Child(file, "PeriodicJobs")->GetFieldList()->GetHead(); f; f = f->next) {
            auto* job = static_cast<ZOR_ConfigObj*>(f);
            // The explicit types matter, as they decide how the field is stored: the flag is read
            // back as int32_t and the start time as uint64_t.
            Put(job, "Enabled", int32_t(1));
            Put(job, "AbsStartTime", past);
            Put(job, "TimeUnits", uint32_t(KVL_TIME_HOURS));
            if (std::string(job->GetField("JobName")) != "No next start") continue;
            // A weekly schedule on no day of the week has no next start.
            Put(job, "TimeUnits", uint32_t(KVL_TIME_WEEKS));
            Put(job, "DayOfWeek", 9u);
        }
    });
    Start();
    // The server resets the one and disables the other by itself, saves both
    // and goes on with what it saved.
    auto jobField = [](ZOR_ConfigObj* user, const char* name, const char* field) {
        uint64_t value = 0;
        ZOR_ConfigObj* jobs = Child(user, "PeriodicJobs");
        for (ZOR_Field* f = jobs ? jobs->GetFieldList()->GetHead() : nullptr; f; f = f->next) {
            auto* job = static_cast<ZOR_ConfigObj*>(f);
            if (std::string(job->GetField("JobName")) != name) continue;
            int32_t flag = 0;
            // Tries the flag type first and falls back to the 64-bit one, so one helper reads both
            // kinds of field. A missing job or field gives 0.
            if (job->GetField(field, &flag)) return static_cast<uint64_t>(flag);
            job->GetField(field, &value);
        }
        return value;
    };
    auto handled = [&](ZOR_ConfigObj* user) {
        // past + 3600 is the time at which the test read the clock. A start above it shows that
        // the schedule was moved forward and not just touched.
        return user && jobField(user, "Resettable", "AbsStartTime") > past + 3600 &&
               jobField(user, "No next start", "Enabled") == 0;
    };
    auto jobInFile = [&](const char* name, const char* field) {
        // Read from disk, because the test has to see what was saved and not just what the server
        // holds in memory.
        ZOR_ConfigObj file("SyncConf");
        return LoadFile(&file) ? jobField(&file, name, field) : 0;
    };
    EXPECT_TRUE(KorvelldProcess::WaitFor(
        [&] {
            ZOR_ConfigObj file("SyncConf");
            // A file that cannot be loaded yet counts as not done and is tried again. Both the
            // file and the running server must show the result before the wait ends.
            return LoadFile(&file) && handled(&file) && handled(UserConfig().get());
        },
        10000))
        << server.NewLog();
    // The job that has a next start is moved on, not switched off.
    EXPECT_EQ(jobInFile("Resettable", "Enabled"), 1u);

    // Reading the status changes nothing, without a login or with one.
    const std::string saved = FileBytes();
    WebConsole web(server.WebPort());
    std::string feed = web.Get("/ptests").Body();
    EXPECT_TRUE(Contains(feed, "Disabled")) << feed;
    char name[ZOR_NAME_SIZE] = {}, status[ZOR_NAME_SIZE] = {};
    uint32_t jobId = 0, monitors = 0;
    // Index 1 is the second job added, the one without a next start.
    ASSERT_TRUE(client->GetPeriodicJobInfo(1, name, &jobId, &monitors, status));
    EXPECT_STREQ(status, "Disabled");
    EXPECT_EQ(FileBytes(), saved);
}

}  // namespace
