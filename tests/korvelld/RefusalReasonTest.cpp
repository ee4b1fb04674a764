// The reason a client is told of a refused command, over the command port of
// a real korvelld on 127.0.0.1: two messages of one refusal read apart, and
// each command that a bad name, id or value reaches says why, in the
// server's own words (the client sends whatever it is given). The refusals
// of the task manager's thread are in TaskRefusalReasonTest.cpp.
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "engine/ZOR_KvlTask.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/ConnectedServerTest.h"

namespace {

// The fixture adds nothing of its own: client, server and PeriodicJob come with
// ConnectedServerTest, and the tests below make the monitors and jobs they need through the
// client.
class RefusalReasonTest : public ConnectedServerTest {};

TEST_F(RefusalReasonTest, TwoMessagesOfOneRefusalAreKeptApart) {
    uint32_t id = 0;
    ASSERT_TRUE(client->AddPeriodicJob("Nightly", &id)) << server.NewLog();
    // The name was taken by the add above, so this one is refused and leaves its messages for
    // GetRefusalReason.
    EXPECT_FALSE(client->AddPeriodicJob("Nightly", &id));
    const std::string reason = client->GetRefusalReason();
    // The first message has to end in "; " here. Joined without a break, the job name would run
    // straight into the next message and read "Nightly cannot", which the second check rules out.
    EXPECT_NE(reason.find("duplicate periodic job name - Nightly; "), std::string::npos) << reason;
    EXPECT_EQ(reason.find("Nightly cannot"), std::string::npos) << reason;
}

// One row of the table: a call that must be refused, and the text that proves it was refused for
// the intended cause. The command name serves only the failure trace.
struct BadInput {
    const char* command;
    // Gives back the client's own result, where 0 means refused. The rows are generic lambdas,
    // whose k becomes the pointer type declared here.
    std::function<int(ZOR_KorvellInterface*)> send;
    const char* reason;  // a part of the server's reason
};

TEST_F(RefusalReasonTest, EachCommandSaysWhyItRefusesABadNameIdOrValue) {
    // A complete monitor object, so that the rows which send it fail on the monitor name and not
    // on the body.
    ZOR_KvlMonitorFim fim;
    fim.AddDir("/srv/www");
    Owned form(new ZOR_ConfigObj("MonitorObj"));
    ASSERT_TRUE(fim.Serialize(form.get()));
    uint32_t id = 0, job = 0;
    // Kept is the name the duplicate rows collide with. It must stay the only monitor, because the
    // CreateJob row asks for 50 tasks and expects the text "more than the 1 monitors".
    ASSERT_TRUE(client->AddMonitorObj("Kept", form.get(), &id)) << server.NewLog();
    ASSERT_TRUE(client->AddPeriodicJob("Nightly", &id)) << server.NewLog();
    // A real job id, so that in the StartTask row only the monitor name is wrong.
    ASSERT_TRUE(client->CreateJob(1, "Manual System Test", "Run", &job)) << server.NewLog();
    // SetPeriodicJobObj sends this real object back under the name Absent, which leaves the name
    // as the one error.
    Owned nightly = PeriodicJob("Nightly");
    ASSERT_TRUE(nightly);

    // The expected texts below spell this id out as 4242, so the two must change together.
    const uint32_t kNo = 4242;
    char text[ZOR_NAME_SIZE] = {}, more[ZOR_NAME_SIZE] = {};
    uint32_t a = 0, b = 0, c = 0, d = 0;
    ZOR_ConfigObj* got = nullptr;
    // The rows capture the locals above by reference, so the table must not outlive them. Matching
    // is case-sensitive and the server uses both forms: AddMonitorObj says "Duplicate monitor
    // name" but CopyMonitor "duplicate monitor name". The rows share one server, so a refused
    // command must leave it as it was: later rows still count on Kept and Nightly.
    const std::vector<BadInput> cases = {
        {"GetMonitorInfo", [&](auto* k) { return k->GetMonitorInfo(99, text, &a, &b); }, "Invalid monitor index - 99"},
        {"AddMonitorObj", [&](auto* k) { return k->AddMonitorObj("", form.get(), &a); }, "Monitor name is missing."},
        {"AddMonitorObj", [&](auto* k) { return k->AddMonitorObj("Kept", form.get(), &a); },
         "Duplicate monitor name - Kept"},
        {"GetMonitorObj", [&](auto* k) { return k->GetMonitorObj("Absent", &got); }, "Invalid monitor name - Absent"},
        {"SetMonitorObj", [&](auto* k) { return k->SetMonitorObj("Absent", form.get()); },
         "Invalid monitor name - Absent"},
        {"CopyMonitor", [&](auto* k) { return k->CopyMonitor("Absent", "Copy"); }, "invalid monitor name - Absent"},
        {"CopyMonitor", [&](auto* k) { return k->CopyMonitor("Kept", "Kept"); }, "duplicate monitor name - Kept"},
        {"RenameMonitor", [&](auto* k) { return k->RenameMonitor("Absent", "New"); }, "invalid monitor name - Absent"},
        {"RenameMonitor", [&](auto* k) { return k->RenameMonitor("Kept", "Kept"); }, "duplicate monitor name - Kept"},
        {"EnableMonitor", [&](auto* k) { return k->EnableMonitor("Absent", 1); }, "Invalid monitor name - Absent"},
        {"DeleteMonitor", [&](auto* k) { return k->DeleteMonitor("Absent"); }, "invalid monitor name - Absent"},
        {"CreateJob", [&](auto* k) { return k->CreateJob(50, "Manual System Test", "Run", &a); },
         "task count 50 is more than the 1 monitors"},
        {"GetJobStatus", [&](auto* k) { return k->GetJobStatus(kNo, &a, &b, &c); }, "invalid job id - 4242"},
        {"DeleteJob", [&](auto* k) { return k->DeleteJob(kNo); }, "invalid job id - 4242"},
        {"StartTask", [&](auto* k) { return k->StartTask("Absent", KVL_TASK_LEARN, job, &a); },
         "Invalid monitor name - Absent"},
        {"GetTaskStatus", [&](auto* k) { return k->GetTaskStatus(kNo, &a, text, more); }, "Invalid task id - 4242"},
        {"GetPeriodicJobInfo", [&](auto* k) { return k->GetPeriodicJobInfo(99, text, &a, &b, more); },
         "invalid periodic job index - 99"},
        {"GetPeriodicJobSetup", [&](auto* k) { return k->GetPeriodicJobSetup("Absent", &a, &b, &c, text); },
         "Invalid periodic job name - Absent"},
        {"GetPeriodicJobMonitors", [&](auto* k) { return k->GetPeriodicJobMonitors("Absent", &got); },
         "invalid periodic job name - Absent"},
        {"GetPeriodicJobObj", [&](auto* k) { return k->GetPeriodicJobObj("Absent", &got); },
         "periodic job does not exist - Absent"},
        {"SetPeriodicJobObj", [&](auto* k) { return k->SetPeriodicJobObj("Absent", nightly.get()); },
         "invalid periodic job name - Absent"},
        {"AddPeriodicJob", [&](auto* k) { return k->AddPeriodicJob("", &a); }, "Periodic job name is missing."},
        {"SetupPeriodicJob", [&](auto* k) { return k->SetupPeriodicJob("Absent", KVL_TIME_DAYS, 1, 1, "01:00"); },
         "invalid periodic job name - Absent"},
        {"SetupPeriodicJob", [&](auto* k) { return k->SetupPeriodicJob("Nightly", 99, 1, 1, "01:00"); },
         "Invalid periodic test time units - 99"},
        {"PeriodicJobAddMonitor", [&](auto* k) { return k->PeriodicJobAddMonitor("Absent", "Kept"); },
         "invalid periodic job name - Absent"},
        {"PeriodicJobAddMonitor", [&](auto* k) { return k->PeriodicJobAddMonitor("Nightly", "Absent"); },
         "Absent - monitor does not exist."},
        {"PeriodicJobDeleteMonitor", [&](auto* k) { return k->PeriodicJobDeleteMonitor("Absent", "Kept"); },
         "invalid periodic job name - Absent"},
        {"PeriodicJobDeleteAllMonitors", [&](auto* k) { return k->PeriodicJobDeleteAllMonitors("Absent"); },
         "invalid periodic job name - Absent"},
        {"EnablePeriodicJob", [&](auto* k) { return k->EnablePeriodicJob("Absent"); },
         "invalid periodic job name - Absent"},
        {"DisablePeriodicJob", [&](auto* k) { return k->DisablePeriodicJob("Absent"); },
         "invalid periodic job name - Absent"},
        {"DeletePeriodicJob", [&](auto* k) { return k->DeletePeriodicJob("Absent"); },
         "Invalid periodic job name - Absent"},
        {"GetActionInfo", [&](auto* k) { return k->GetActionInfo(99, &a, &b, &c, &d, text); },
         "invalid action index - 99"},
        {"AddAction", [&](auto* k) { return k->AddAction(99, 1, "x", &a); }, "Invalid action type - 99"},
        {"SetupAction", [&](auto* k) { return k->SetupAction(kNo, 1, 1, "admin@example.com"); },
         "invalid action id - 4242"},
        {"EnableAction", [&](auto* k) { return k->EnableAction(kNo); }, "invalid action id - 4242"},
        {"DisableAction", [&](auto* k) { return k->DisableAction(kNo); }, "invalid action id - 4242"},
    };
    for (const BadInput& bad : cases) {
        // Several rows share a command, such as the two for RenameMonitor, so the trace carries
        // the expected reason as well.
        SCOPED_TRACE(std::string(bad.command) + ": " + bad.reason);
        // The Get rows write to this one pointer. Without the reset, an object left by an earlier
        // row would be owned and freed a second time.
        got = nullptr;
        // EXPECT and not ASSERT, so that one wrong row does not hide the results of the rows after
        // it.
        EXPECT_FALSE(bad.send(client.get()));
        // Takes over an object that a call hands out against expectation, so a failing row does
        // not leak it.
        Owned reply(got);
        // Read before the next row sends its command, so the text belongs to this refusal.
        const std::string reason = client->GetRefusalReason();
        EXPECT_NE(reason.find(bad.reason), std::string::npos) << reason;
    }
}

}  // namespace
