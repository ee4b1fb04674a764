#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>
#include "core/ZOR_DateTime.h"
#include "harnesses/ReportCapture.h"
#include "harnesses/TaskEngineHarness.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "os/ZOR_Path.h"
#include "report/ZOR_KvlReport.h"
#include "waits/ThreadStates.h"
#include "waits/WaitUntil.h"

namespace {

ScriptedTaskPlan Plan(uint32_t changes, int result = 1, bool hold = false) {
    ScriptedTaskPlan plan;
    plan.changes = changes;
    plan.result = result;
    plan.holdUntilStopped = hold;
    return plan;
}

class JobTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.dir.Ok());
        ASSERT_TRUE(h.manager->StartProcess());
    }

    // The caller holds the task-manager lock.
    ZOR_KvlJob* Job(uint32_t id) ZOR_REQUIRES(h.manager->TasksLock()) { return h.manager->FindJob(id); }
    uint32_t StoredReports() {
        auto lock = h.reports->LockReports();
        return h.reports->GetReportIndex()->Count();
    }

    ReportCapture log;
    TaskEngineHarness h;
};

TEST_F(JobTest, ReportsOfAllTasksAreMergedAndStored) {
    uint32_t a = h.AddMonitor("A", Plan(0)), b = h.AddMonitor("B", Plan(4)), c = h.AddMonitor("C", Plan(1));
    uint32_t job = h.StartJob({a, b, c});
    ASSERT_TRUE(h.WaitJobDone(job));
    ASSERT_TRUE(h.WaitFor([&] { return h.owner.sink.Jobs().size() == 1; }));

    {
        ZOR_ScopedLock lock(h.manager->TasksLock());
        ZOR_KvlReport* report = Job(job)->GetReport();
        EXPECT_EQ(report->GetChangeCount(), 5u);
        EXPECT_STREQ(report->GetReportTitle(), "Korvell Report");
        EXPECT_STREQ(report->GetTestName(), "Manual System Test");
        EXPECT_STREQ(report->GetChangeList()->first->MonitorName, "B");
    }
    EXPECT_TRUE(log.Contains("Job 0 Completed: Errors 0, Changes: 5"));
    EXPECT_EQ(h.owner.sink.Jobs()[0].changes, 5u);
    ASSERT_EQ(StoredReports(), 1u);
    auto lock = h.reports->LockReports();
    ZOR_KvlReportInfo* info = h.reports->GetReportIndex()->head->item;
    EXPECT_EQ(info->JobId, job);
    EXPECT_EQ(info->TotalChanges, 5u);

    ZOR_ConfigObj obj("ReportObj");
    lock.unlock();
    ASSERT_TRUE(h.manager->GetJobReport(1, job, &obj));
    ZOR_KvlReport copy;
    ASSERT_TRUE(copy.Deserialize(&obj, nullptr));
    EXPECT_EQ(copy.GetChangeCount(), 5u);
}

TEST_F(JobTest, FailedTaskShowsInTheJobReportAndIsNeverNoChange) {
    uint32_t a = h.AddMonitor("A", Plan(0, 0)), b = h.AddMonitor("B", Plan(0));
    uint32_t job = h.StartJob({a, b});
    ASSERT_TRUE(h.WaitJobDone(job));
    EXPECT_TRUE(log.Contains("Job 0 Completed: Errors 1, Changes: 0"));
    uint32_t expected = 0, completed = 0, failed = 0;
    ASSERT_TRUE(h.manager->GetJobStatus(job, &expected, &completed, &failed));
    EXPECT_EQ(failed, 1u);
    {
        ZOR_ScopedLock lock(h.manager->TasksLock());
        ZOR_KvlReport* report = Job(job)->GetReport();
        EXPECT_EQ(report->GetChangeCount(), 0u);  // a failure is no change
        ASSERT_EQ(report->GetFailedTaskCount(), 1u);
        EXPECT_STREQ(report->GetChangeList()->first->Description, "Operation Failed");
        EXPECT_STREQ(report->GetChangeList()->first->MonitorName, "A");
    }
    ASSERT_EQ(StoredReports(), 1u);
    {
        auto lock = h.reports->LockReports();
        EXPECT_EQ(h.reports->GetReportIndex()->head->item->TotalChanges, 0u);
        EXPECT_EQ(h.reports->GetReportIndex()->head->item->FailedTasks, 1u);
    }
    ASSERT_TRUE(h.WaitFor([&] { return h.owner.sink.Jobs().size() == 1; }));
    EXPECT_EQ(h.owner.sink.Jobs()[0].failed, 1u);
    EXPECT_EQ(h.owner.sink.Jobs()[0].changes, 0u);
}

TEST_F(JobTest, JobWithoutChangesIsHandedOverButNotStored) {
    uint32_t a = h.AddMonitor("A"), b = h.AddMonitor("B");
    ASSERT_TRUE(h.WaitJobDone(h.StartJob({a, b})));
    ASSERT_TRUE(h.WaitFor([&] { return h.owner.sink.Jobs().size() == 1; }));
    EXPECT_EQ(StoredReports(), 0u);
}

TEST_F(JobTest, StoppedLastTaskStoresChangesButRunsNoAction) {
    uint32_t a = h.AddMonitor("A", Plan(2)), b = h.AddMonitor("B", Plan(0, 1, true));
    std::vector<uint32_t> tasks;
    uint32_t job = h.StartJob({a, b}, KVL_TASK_VERIFY, &tasks);
    ASSERT_TRUE(h.WaitFor([&] { return h.TaskStatus(tasks[1]) == ZOR_PROCESS_RUNNING; }));
    ASSERT_TRUE(h.manager->StopTask(1, tasks[1]));
    ASSERT_TRUE(h.WaitJobDone(job));
    EXPECT_EQ(StoredReports(), 1u);
    ASSERT_TRUE(WaitUntil(OtherThreadsAsleep));  // the job's end has been dealt with
    EXPECT_TRUE(h.owner.sink.Jobs().empty());
}

TEST_F(JobTest, FinishedJobsBeyondTenArePurgedWithTheirTasks) {
    uint32_t a = h.AddMonitor("A");
    uint32_t open = ZOR_INVALID_ID;
    ASSERT_TRUE(h.manager->CreateJob(2, "Open", "Verification", &open));
    ASSERT_TRUE(h.manager->StartTask(1, a, 0, KVL_TASK_VERIFY, open, nullptr));  // one of two
    for (int i = 0; i < 11; ++i) ASSERT_TRUE(h.WaitJobDone(h.StartJob({a})));

    ZOR_ScopedLock lock(h.manager->TasksLock());
    EXPECT_EQ(h.manager->GetJobList()->Count(), 10u);
    ASSERT_NE(Job(open), nullptr);  // unfinished: never purged
    EXPECT_EQ(Job(open)->GetCompletedTasks(), 1u);
    EXPECT_EQ(Job(1), nullptr);
    EXPECT_EQ(Job(2), nullptr);
    EXPECT_NE(Job(3), nullptr);
    EXPECT_NE(h.manager->FindTask(0), nullptr);  // the open job's task stays
    EXPECT_EQ(h.manager->FindTask(1), nullptr);
    EXPECT_TRUE(log.Contains("Delete Job - 1"));
    EXPECT_TRUE(log.Contains("Delete Task - 1"));
}

TEST_F(JobTest, DeleteJobOnlyWhenFinished) {
    uint32_t a = h.AddMonitor("A", Plan(0, 1, true));
    std::vector<uint32_t> tasks;
    uint32_t job = h.StartJob({a}, KVL_TASK_VERIFY, &tasks);
    uint32_t status = h.manager->GetJobsStatus();
    EXPECT_FALSE(h.manager->DeleteJob(job));
    EXPECT_TRUE(log.Contains("ZOR_KvlTaskManager::DeleteJob: cannot delete job 0, one or more tasks are still active"));
    EXPECT_FALSE(h.manager->DeleteJob(42));
    EXPECT_TRUE(log.Contains("ZOR_KvlTaskManager::DeleteJob: invalid job id - 42"));
    EXPECT_FALSE(h.manager->GetJobStatus(42, nullptr, nullptr, nullptr));

    ASSERT_TRUE(h.manager->StopTask(1, tasks[0]));
    ASSERT_TRUE(h.WaitJobDone(job));
    EXPECT_TRUE(h.manager->DeleteJob(job));
    EXPECT_EQ(h.manager->GetJobsStatus(), status + 1);
    ZOR_ScopedLock lock(h.manager->TasksLock());
    EXPECT_EQ(Job(job), nullptr);
    EXPECT_NE(h.manager->FindTask(tasks[0]), nullptr);  // tasks stay
}

TEST_F(JobTest, TaskBeyondTheAnnouncedCountIsRefusedAndTheJobCompletesAndDeletes) {
    uint32_t a = h.AddMonitor("A", Plan(1)), b = h.AddMonitor("B", Plan(2));
    uint32_t job = ZOR_INVALID_ID, first = ZOR_INVALID_ID, extra = ZOR_INVALID_ID;
    ASSERT_TRUE(h.manager->CreateJob(1, "Manual System Test", "Verification", &job));
    ASSERT_TRUE(h.manager->StartTask(1, a, 0, KVL_TASK_VERIFY, job, &first));
    std::string reason;
    EXPECT_FALSE(h.manager->StartTask(1, b, 0, KVL_TASK_VERIFY, job, &extra, &reason));
    EXPECT_EQ(reason, "Job 0 already has all of its 1 task");
    EXPECT_EQ(extra, ZOR_INVALID_ID);
    ASSERT_TRUE(h.WaitJobDone(job));

    uint32_t expected = 0, completed = 0, failed = 0;
    ASSERT_TRUE(h.manager->GetJobStatus(job, &expected, &completed, &failed));
    EXPECT_EQ(completed, expected);
    {
        ZOR_ScopedLock lock(h.manager->TasksLock());
        EXPECT_EQ(Job(job)->GetReport()->GetChangeCount(), 1u);
        EXPECT_EQ(h.manager->GetTaskList()->Count(), 1u);  // the refused task was never made
    }
    EXPECT_TRUE(h.manager->DeleteJob(job));
    EXPECT_EQ(h.owner.sink.Jobs().size(), 1u);
}
TEST_F(JobTest, KeptReportsAreBoundedInBytesOldestFirstAndTheNewestStays) {
    h.manager->SetKeptReportBytes(1);
    uint32_t a = h.AddMonitor("A", Plan(50));
    std::vector<uint32_t> jobs;
    for (int i = 0; i < 3; ++i) {
        jobs.push_back(h.StartJob({a}));
        ASSERT_TRUE(h.WaitJobDone(jobs.back()));
    }
    {
        ZOR_ScopedLock lock(h.manager->TasksLock());
        EXPECT_EQ(h.manager->FindJob(jobs[0]), nullptr);
        EXPECT_EQ(h.manager->FindJob(jobs[1]), nullptr);
        ASSERT_NE(h.manager->FindJob(jobs[2]), nullptr);
    }
    EXPECT_TRUE(log.Contains("Job " + std::to_string(jobs[0]) + ": its report (50 entries) is dropped"));
    ZOR_ConfigObj obj("ReportObj");
    ASSERT_TRUE(h.manager->GetJobReport(1, jobs[2], &obj));
    ZOR_KvlReport report;
    ASSERT_TRUE(report.Deserialize(&obj, nullptr));
    EXPECT_EQ(report.GetChangeCount(), 50u);
}

TEST_F(JobTest, WorkLeftByClosedConnectionsIsBoundedTheNewestWaitingTasksAreCanceled) {
    uint32_t holder = h.AddMonitor("Hold", Plan(0, 1, true)), quick = h.AddMonitor("Quick", Plan(0));
    uint32_t holdJob = ZOR_INVALID_ID, holdTask = ZOR_INVALID_ID;
    ASSERT_TRUE(h.manager->CreateClientJob(100, 1, "Manual System Test", "Verification", &holdJob));
    ASSERT_TRUE(h.manager->StartTask(100, holder, 0, KVL_TASK_VERIFY, holdJob, &holdTask));
    // Nine connections each queue a task behind the running one, then leave.
    std::vector<uint32_t> tasks;
    for (uint32_t client = 101; client <= 109; ++client) {
        uint32_t job = ZOR_INVALID_ID, task = ZOR_INVALID_ID;
        ASSERT_TRUE(h.manager->CreateClientJob(client, 1, "Manual System Test", "Verification", &job));
        ASSERT_TRUE(h.manager->StartTask(client, quick, 0, KVL_TASK_VERIFY, job, &task));
        ASSERT_TRUE(h.manager->ReleaseClientJobs(client));
        tasks.push_back(task);
    }
    auto status = [&](uint32_t id) {
        ZOR_ScopedLock lock(h.manager->TasksLock());
        ZOR_KvlTask* task = h.manager->FindTask(id);
        return task ? task->GetStatus() : ZOR_INVALID_ID;
    };
    ASSERT_TRUE(h.WaitFor([&] { return status(tasks.back()) == ZOR_PROCESS_CANCELED; }));
    for (size_t i = 0; i + 1 < tasks.size(); ++i) EXPECT_EQ(status(tasks[i]), ZOR_PROCESS_IDLE) << i;
    EXPECT_TRUE(
        log.Contains("its client has disconnected and 8 older jobs of closed connections are open: "
                     "its 1 waiting task is canceled"));
    ASSERT_TRUE(h.manager->StopTask(100, holdTask));
    EXPECT_TRUE(h.WaitFor([&] { return status(tasks[7]) == ZOR_PROCESS_COMPLETED; }));
}

// ---- periodic jobs ----------------------------------------------------------

std::atomic<time_t> g_now{0};
std::atomic<int> g_clockReads{0};
time_t TestClock(void*) {
    ++g_clockReads;
    return g_now.load();
}

// Until the scheduler has looked at the time of its one periodic job twice
// more: a job not due then has been passed over at least once.
bool SchedulerLookedTwice() {
    const int from = g_clockReads.load();
    return WaitUntil([&] { return g_clockReads.load() >= from + 2; });
}

class PeriodicJobTest : public JobTest {
protected:
    void SetUp() override {
        g_now = time(nullptr);
        ZOR_SetClock(&TestClock, nullptr);
        JobTest::SetUp();
    }
    void TearDown() override {
        h.manager->StopProcess();
        ZOR_SetClock(nullptr, nullptr);
    }
    ZOR_KvlPeriodicJob* AddPeriodic(const char* name, const std::vector<std::string>& monitors) {
        std::lock_guard<std::mutex> lock(h.owner.userLock);
        ZOR_KvlPeriodicJob* job = nullptr;
        EXPECT_EQ(h.user.GetPeriodicJobs()->AddJob(name, &job), 1);
        job->SetTimeUnits(KVL_TIME_MINUTES);
        job->SetTimeValue(1);
        for (const auto& m : monitors) job->AddMonitor(m.c_str());
        job->Reset();
        job->SetEnabled(1);
        return job;
    }
    uint32_t JobCount() {
        ZOR_ScopedLock lock(h.manager->TasksLock());
        return h.manager->GetJobList()->Count();
    }
    int IsEnabled(ZOR_KvlPeriodicJob* job) {
        std::lock_guard<std::mutex> lock(h.owner.userLock);
        return job->IsEnabled();
    }
    // Periodic jobs run enabled monitors only; a new monitor starts disabled.
    uint32_t AddEnabled(const std::string& name, const ScriptedTaskPlan& plan = ScriptedTaskPlan()) {
        uint32_t id = h.AddMonitor(name, plan);
        std::lock_guard<std::mutex> lock(h.owner.userLock);
        h.Monitor(id)->SetEnabled(1);
        return id;
    }
};

TEST_F(PeriodicJobTest, StartsWhenDueWithAVerifyTaskPerMonitor) {
    AddEnabled("A");
    AddEnabled("B", Plan(1));
    AddPeriodic("Nightly", {"A", "B"});
    ASSERT_TRUE(SchedulerLookedTwice());
    EXPECT_EQ(JobCount(), 0u);

    g_now += 60;
    ASSERT_TRUE(h.WaitFor([&] { return JobCount() == 1; }));
    ASSERT_TRUE(h.WaitJobDone(0));
    EXPECT_TRUE(log.Contains("Nightly Periodic Job Started"));
    {
        ZOR_ScopedLock lock(h.manager->TasksLock());
        ZOR_KvlJob* job = Job(0);
        EXPECT_STREQ(job->GetTitle(), "Nightly");
        EXPECT_STREQ(job->GetOperationName(), "Verification");
        EXPECT_EQ(job->GetExpectedTasks(), 2u);
        EXPECT_EQ(h.manager->FindTask(0)->GetMode(), KVL_TASK_VERIFY);
    }
    ASSERT_TRUE(SchedulerLookedTwice());
    EXPECT_EQ(JobCount(), 1u);  // next run a minute later
    g_now += 60;
    EXPECT_TRUE(h.WaitFor([&] { return JobCount() == 2; }));
}

TEST_F(PeriodicJobTest, StartNowAndAlwaysExecuteActions) {
    AddEnabled("A");
    ZOR_KvlPeriodicJob* periodic = AddPeriodic("Always", {"A"});
    {
        std::lock_guard<std::mutex> lock(h.owner.userLock);
        periodic->SetAlwaysExecuteActions(1);
        periodic->SetStartNow(1);
    }
    ASSERT_TRUE(h.WaitFor([&] { return JobCount() == 1; }));
    ASSERT_TRUE(h.WaitJobDone(0));
    EXPECT_TRUE(h.WaitFor([&] { return h.owner.sink.Jobs().size() == 1; }));
    EXPECT_EQ(StoredReports(), 1u);
    std::lock_guard<std::mutex> lock(h.owner.userLock);
    EXPECT_EQ(periodic->GetStartNow(), 0);
}

TEST_F(PeriodicJobTest, UnknownOrNoMonitorsDisableThePeriodicJob) {
    AddEnabled("A");
    ZOR_KvlPeriodicJob* broken = AddPeriodic("Broken", {"A", "Gone"});
    ZOR_KvlPeriodicJob* empty = AddPeriodic("Empty", {});
    g_now += 60;
    ASSERT_TRUE(h.WaitFor([&] { return !IsEnabled(broken) && !IsEnabled(empty); }));
    EXPECT_TRUE(log.Contains("Periodic Job: Broken - invalid monitor name: Gone"));
    EXPECT_TRUE(log.Contains("No monitors configured for periodic job - Empty"));
    EXPECT_EQ(JobCount(), 0u);
}

TEST_F(PeriodicJobTest, RunsOnlyItsEnabledMonitors) {
    AddEnabled("On", Plan(2));
    h.AddMonitor("Off", Plan(5));
    h.AddMonitor("Idle", Plan(1));
    ZOR_KvlPeriodicJob* mixed = AddPeriodic("Mixed", {"On", "Off"});
    ZOR_KvlPeriodicJob* idle = AddPeriodic("Idle only", {"Idle"});
    g_now += 60;
    ASSERT_TRUE(h.WaitFor([&] { return JobCount() == 1; }));
    ASSERT_TRUE(h.WaitJobDone(0));
    EXPECT_TRUE(log.Contains("Periodic Job: Mixed - monitor Off is disabled and does not run"));
    EXPECT_TRUE(log.Contains("Periodic Job: Idle only - no enabled monitor, nothing to verify"));
    {
        ZOR_ScopedLock lock(h.manager->TasksLock());
        ZOR_KvlJob* job = Job(0);
        EXPECT_EQ(job->GetExpectedTasks(), 1u);
        EXPECT_EQ(job->GetReport()->GetChangeCount(), 2u);  // none of the disabled monitor's five
        for (tagKVL_CHANGE* c = job->GetReport()->GetChangeList()->first; c; c = c->next)
            EXPECT_STREQ(c->MonitorName, "On");
    }
    // Neither periodic job is disabled: enabling the monitor lets it run.
    EXPECT_TRUE(IsEnabled(mixed));
    EXPECT_TRUE(IsEnabled(idle));
    EXPECT_EQ(JobCount(), 1u);
}

TEST_F(PeriodicJobTest, IsNotStartedAgainWhileItsPreviousRunIsOpen) {
    AddEnabled("Slow", Plan(0, 1, true));
    h.AddMonitor("Off");
    AddPeriodic("Slow job", {"Slow"});
    // Due with it, it logs at each due time that it has nothing to run: the scheduler has looked.
    AddPeriodic("Witness", {"Off"});
    auto logged = [&](const std::string& text) {
        std::vector<std::string> texts = log.Texts();
        return std::count_if(texts.begin(), texts.end(),
                             [&](const std::string& t) { return t.find(text) != std::string::npos; });
    };
    for (long round = 1; round <= 3; ++round) {
        g_now += 60;
        ASSERT_TRUE(h.WaitFor([&] { return logged("Periodic Job: Witness - no enabled monitor") == round; }));
        EXPECT_EQ(JobCount(), 1u) << round;
    }
    EXPECT_EQ(logged("Periodic Job: Slow job - job 0 of its previous run is still queued or running"), 1);

    // Once its run has ended, the next start runs it.
    {
        ZOR_ScopedLock lock(h.manager->TasksLock());
        ASSERT_TRUE(h.manager->CompleteTask(h.manager->FindTask(0), 1));
    }
    ASSERT_TRUE(h.WaitJobDone(0));
    g_now += 60;
    EXPECT_TRUE(h.WaitFor([&] { return JobCount() == 2; }));
}

}  // namespace
