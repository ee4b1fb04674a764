#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <fstream>
#include "harnesses/ReportCapture.h"
#include "harnesses/TaskEngineHarness.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "os/ZOR_Path.h"
#include "waits/ThreadStates.h"
#include "waits/WaitUntil.h"

namespace {

class TaskManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.dir.Ok());
        ASSERT_TRUE(h.manager->IsValid());
        ASSERT_TRUE(h.manager->StartProcess());
    }

    // Position of the first message that begins with the text.
    size_t IndexOf(const std::string& text) {
        auto texts = log.Texts();
        for (size_t i = 0; i < texts.size(); ++i)
            if (texts[i].rfind(text, 0) == 0) return i;
        return texts.size();
    }

    ReportCapture log;
    TaskEngineHarness h;
};

ScriptedTaskPlan Runs(uint32_t ms, uint32_t changes = 0) {
    ScriptedTaskPlan plan;
    plan.runMs = ms;
    plan.changes = changes;
    return plan;
}

ScriptedTaskPlan Holds() {
    ScriptedTaskPlan plan;
    plan.holdUntilStopped = true;
    return plan;
}

TEST_F(TaskManagerTest, TasksRunOneAtATimeInCreationOrder) {
    uint32_t a = h.AddMonitor("A", Runs(40));
    uint32_t b = h.AddMonitor("B", Runs(40));
    uint32_t c = h.AddMonitor("C", Runs(40));
    std::vector<uint32_t> tasks;
    uint32_t job = h.StartJob({a, b, c}, KVL_TASK_VERIFY, &tasks);
    EXPECT_EQ(tasks, (std::vector<uint32_t>{0, 1, 2}));
    ASSERT_TRUE(h.WaitJobDone(job));

    EXPECT_EQ(h.book.Started(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(h.book.MaxRunning(), 1);
    size_t first = IndexOf("Task 0 Started (A)"), second = IndexOf("Task 1 Started (B)"),
           third = IndexOf("Task 2 Started (C)");
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_LT(third, log.Texts().size());
    EXPECT_LT(IndexOf("Task 0 Verified "), second);
    EXPECT_EQ(h.Monitor(c)->GetLastTaskId(), 2u);
}

TEST_F(TaskManagerTest, StatusTextFollowsTheRun) {
    struct Case {
        ScriptedTaskPlan plan;
        uint32_t mode;
        std::string prefix;
    };
    ScriptedTaskPlan failed;
    failed.result = 0;
    std::vector<Case> cases = {{Runs(0), KVL_TASK_VERIFY, "Verified "},
                               {Runs(0), KVL_TASK_LEARN, "Updated "},
                               {Runs(0, 1), KVL_TASK_VERIFY, "1 Change Detected"},
                               {Runs(0, 12), KVL_TASK_VERIFY, "12 Changes Detected"},
                               {failed, KVL_TASK_VERIFY, "Operation Failed"}};
    for (size_t i = 0; i < cases.size(); ++i) {
        uint32_t monitor = h.AddMonitor("M" + std::to_string(i), cases[i].plan);
        std::vector<uint32_t> tasks;
        ASSERT_TRUE(h.WaitJobDone(h.StartJob({monitor}, cases[i].mode, &tasks)));
        ZOR_ScopedLock lock(h.manager->TasksLock());
        char text[256];
        ZOR_KvlTask* task = h.manager->FindTask(tasks[0]);
        ASSERT_NE(task, nullptr);
        EXPECT_TRUE(task->BuildStatusString(text, sizeof text));
        EXPECT_EQ(std::string(text).rfind(cases[i].prefix, 0), 0u) << text;
        if (cases[i].prefix.back() == ' ') {
            EXPECT_EQ(std::string(text), cases[i].prefix + task->GetCompletionTime());
        }
    }
}

TEST(TaskBaseTest, IdleInvalidStatusAndPerfDelay) {
    TaskEngineHarness h;
    ScriptedTask task(h.manager.get(), KVL_TASK_VERIFY, KVL_MONITOR_FIM, &h.book);
    char text[256];
    EXPECT_TRUE(task.BuildStatusString(text, sizeof text));
    EXPECT_STREQ(text, "Idle");
    task.SetStatus(ZOR_PROCESS_CANCELED);
    EXPECT_TRUE(task.BuildStatusString(text, sizeof text));
    EXPECT_STREQ(text, "Operation Canceled");
    task.SetStatus(42);
    EXPECT_FALSE(task.BuildStatusString(text, sizeof text));
    EXPECT_STREQ(text, "Invalid Task Status - 42");

    const uint32_t modes[][2] = {{0, 0}, {1, 1}, {2, 50}, {3, 0}, {0xFFFFFFFF, 0}};
    for (auto& m : modes) {
        uint32_t delay = 99, delay2 = 99;
        EXPECT_TRUE(task.GetPerfDelay(m[0], &delay, &delay2));
        EXPECT_EQ(delay, m[1]);
        EXPECT_EQ(delay2, m[1]);
        EXPECT_TRUE(task.GetPerfDelay(m[0], &delay, nullptr));
    }
    task.SetStatus(ZOR_PROCESS_IDLE);
}

TEST_F(TaskManagerTest, StoppingAWaitingTaskLeavesTheRunningOneAlone) {
    uint32_t a = h.AddMonitor("A", Holds());
    uint32_t b = h.AddMonitor("B", Runs(0));
    std::vector<uint32_t> tasks;
    uint32_t job = h.StartJob({a, b}, KVL_TASK_VERIFY, &tasks);
    ASSERT_TRUE(h.WaitFor([&] { return h.TaskStatus(tasks[0]) == ZOR_PROCESS_RUNNING; }));

    EXPECT_TRUE(h.manager->StopTask(1, tasks[1]));
    EXPECT_EQ(h.TaskStatus(tasks[1]), ZOR_PROCESS_CANCELED);
    EXPECT_EQ(h.TaskStatus(tasks[0]), ZOR_PROCESS_RUNNING);
    {
        ZOR_ScopedLock lock(h.manager->TasksLock());
        EXPECT_EQ(h.manager->GetRunningCount(), 1u);
        EXPECT_EQ(h.manager->GetPendingCount(), 0u);
    }
    // A task added now still waits for the running one.
    uint32_t c = h.AddMonitor("C", Runs(0));
    std::vector<uint32_t> later;
    uint32_t job2 = h.StartJob({c}, KVL_TASK_VERIFY, &later);
    ASSERT_TRUE(WaitUntil(OtherThreadsAsleep));  // the manager's pass after the start has run
    EXPECT_EQ(h.TaskStatus(later[0]), ZOR_PROCESS_IDLE);
    EXPECT_EQ(h.book.MaxRunning(), 1);

    EXPECT_TRUE(h.manager->StopTask(1, tasks[0]));
    EXPECT_TRUE(h.WaitJobDone(job));
    EXPECT_TRUE(h.WaitJobDone(job2));
    EXPECT_EQ(h.book.Started(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(h.book.MaxRunning(), 1);
    EXPECT_FALSE(h.manager->StopTask(1, 77));
    EXPECT_TRUE(log.Contains("ZOR_KvlTaskManager::DoStopTask: invalid task id - 77"));
}

TEST_F(TaskManagerTest, StopAllCancelsRunningAndWaitingTasks) {
    uint32_t a = h.AddMonitor("A", Holds());
    uint32_t b = h.AddMonitor("B");
    uint32_t c = h.AddMonitor("C");
    std::vector<uint32_t> tasks;
    uint32_t job = h.StartJob({a, b, c}, KVL_TASK_VERIFY, &tasks);
    ASSERT_TRUE(h.WaitFor([&] { return h.TaskStatus(tasks[0]) == ZOR_PROCESS_RUNNING; }));
    EXPECT_TRUE(h.manager->StopAllTasks(0));
    for (uint32_t t : tasks) EXPECT_EQ(h.TaskStatus(t), ZOR_PROCESS_CANCELED);
    ASSERT_TRUE(WaitUntil(OtherThreadsAsleep));  // the manager's passes after the stop have run
    EXPECT_EQ(h.book.Started(), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(h.WaitJobDone(job));
    EXPECT_TRUE(h.owner.sink.Jobs().empty());
    EXPECT_TRUE(log.Contains("Task 1 Operation Canceled, Errors: 0"));
}

TEST_F(TaskManagerTest, BadIdsAndTypesFailTheCommand) {
    uint32_t a = h.AddMonitor("A");
    EXPECT_FALSE(h.manager->StartTask(1, a, 0, KVL_TASK_VERIFY, 99, nullptr));
    EXPECT_TRUE(log.Contains("ZOR_KvlTaskManager::DoStartTask: Invalid job id - 99"));
    {
        ZOR_ScopedLock lock(h.manager->TasksLock());
        EXPECT_EQ(h.manager->GetTaskList()->Count(), 0u);
    }
    uint32_t job = ZOR_INVALID_ID;
    ASSERT_TRUE(h.manager->CreateJob(2, "Manual System Test", "Verification", &job));
    EXPECT_FALSE(h.manager->StartTask(1, 55, 0, KVL_TASK_VERIFY, job, nullptr));
    EXPECT_TRUE(log.Contains("ZOR_KvlTaskManager::DoStartTask: Invalid monitor id - 55"));

    uint32_t odd = h.AddMonitor("Odd");
    h.Monitor(odd)->SetType(9);
    EXPECT_FALSE(h.manager->StartTask(1, odd, 9, KVL_TASK_VERIFY, job, nullptr));
    EXPECT_TRUE(log.Contains("ZOR_KvlTaskManager::DoStartTask: unsupported monitor type - 9"));

    // Neither announced task can ever run, so the job is complete, with two failures.
    uint32_t expected = 0, completed = 0, failed = 0;
    ASSERT_TRUE(h.manager->GetJobStatus(job, &expected, &completed, &failed));
    EXPECT_EQ(completed, 2u);
    EXPECT_EQ(failed, 2u);
}

TEST_F(TaskManagerTest, TaskThatCannotStartIsCompletedAsFailed) {
    ScriptedTaskPlan broken;
    broken.failStart = true;
    uint32_t a = h.AddMonitor("A", Runs(60));
    uint32_t b = h.AddMonitor("B", broken);
    uint32_t c = h.AddMonitor("C", Runs(0, 1));
    std::vector<uint32_t> tasks;
    uint32_t job = h.StartJob({a, b, c}, KVL_TASK_VERIFY, &tasks);
    ASSERT_TRUE(h.WaitJobDone(job));
    EXPECT_EQ(h.TaskStatus(tasks[1]), ZOR_PROCESS_FAILED);
    EXPECT_EQ(h.book.Started(), (std::vector<std::string>{"A", "C"}));
    EXPECT_TRUE(log.Contains("ZOR_KvlTaskManager::DoStartTask: Cannot start task - 1"));
    uint32_t expected = 0, completed = 0, failed = 0;
    ASSERT_TRUE(h.manager->GetJobStatus(job, &expected, &completed, &failed));
    EXPECT_EQ(failed, 1u);

    // The same when the task was the first one and no task ran.
    std::vector<uint32_t> alone;
    uint32_t job2 = h.StartJob({b}, KVL_TASK_VERIFY, &alone);
    EXPECT_TRUE(h.WaitJobDone(job2));
    ZOR_ScopedLock lock(h.manager->TasksLock());
    EXPECT_EQ(h.manager->GetRunningCount(), 0u);
    EXPECT_EQ(h.manager->GetPendingCount(), 0u);
}

TEST_F(TaskManagerTest, ARunEndedByAnExceptionFailsAndTheNextTaskRuns) {
    ScriptedTaskPlan throws;
    throws.throwInRun = true;
    uint32_t a = h.AddMonitor("Thrower", throws), b = h.AddMonitor("B");
    std::vector<uint32_t> tasks;
    uint32_t job = h.StartJob({a, b}, KVL_TASK_LEARN, &tasks);
    ASSERT_TRUE(h.WaitJobDone(job));
    EXPECT_EQ(h.TaskStatus(tasks[0]), ZOR_PROCESS_FAILED);
    EXPECT_EQ(h.TaskStatus(tasks[1]), ZOR_PROCESS_COMPLETED);
    ZOR_ScopedLock lock(h.manager->TasksLock());
    EXPECT_EQ(h.manager->FindTask(tasks[0])->GetFailureReason(), "The Task Ended Unexpectedly");
}

TEST_F(TaskManagerTest, DeletingAMonitorCancelsItsTasksAndDeletesItsStateFile) {
    uint32_t a = h.AddMonitor("A");
    ASSERT_TRUE(h.WaitJobDone(h.StartJob({a}, KVL_TASK_LEARN)));
    ASSERT_TRUE(ZOR_IsFileExists(h.StatePath(a).c_str()));
    h.user.GetMonitorList()->SetStateDirectory("");  // the task manager alone removes it

    uint32_t blocker = h.AddMonitor("Blocker", Holds());
    std::vector<uint32_t> tasks;
    uint32_t job = h.StartJob({blocker, a}, KVL_TASK_VERIFY, &tasks);
    ASSERT_TRUE(h.WaitFor([&] { return h.TaskStatus(tasks[0]) == ZOR_PROCESS_RUNNING; }));
    {
        std::lock_guard<std::mutex> lock(h.owner.userLock);
        ASSERT_TRUE(h.user.GetMonitorList()->DeleteMonitor(a));
    }
    EXPECT_TRUE(h.manager->DeleteMonitor(1, a));
    EXPECT_FALSE(ZOR_IsFileExists(h.StatePath(a).c_str()));
    {
        // The task stays in its job, stopped.
        ZOR_ScopedLock lock(h.manager->TasksLock());
        EXPECT_EQ(h.manager->FindTask(tasks[1])->GetMonitorId(), a);
        EXPECT_EQ(h.manager->FindTask(tasks[1])->GetStatus(), ZOR_PROCESS_CANCELED);
        EXPECT_EQ(h.manager->GetPendingCount(), 0u);
    }
    EXPECT_FALSE(log.Contains("Delete Task - 2"));
    EXPECT_TRUE(h.manager->StopTask(1, tasks[0]));
    EXPECT_TRUE(h.WaitJobDone(job));
}

TEST_F(TaskManagerTest, LearnUpdatesTheMonitorOnlyWhenItCompletes) {
    uint32_t a = h.AddMonitor("A");
    ASSERT_TRUE(h.WaitJobDone(h.StartJob({a}, KVL_TASK_LEARN)));
    EXPECT_STREQ(h.Monitor(a)->GetUpdateStatus(), "1 Item");

    h.Monitor(a)->SetUpdateStatus("previous");
    h.book.SetPlan("A", Holds());
    std::vector<uint32_t> tasks;
    uint32_t job = h.StartJob({a}, KVL_TASK_LEARN, &tasks);
    ASSERT_TRUE(h.WaitFor([&] { return h.TaskStatus(tasks[0]) == ZOR_PROCESS_RUNNING; }));
    EXPECT_TRUE(h.manager->StopTask(1, tasks[0]));
    ASSERT_TRUE(h.WaitJobDone(job));
    EXPECT_STREQ(h.Monitor(a)->GetUpdateStatus(), "previous");
}

// The run ended well (new state file in place) before a stop reached it.
TEST_F(TaskManagerTest, LearnThatEndedBeforeItsStopStillUpdatesTheMonitor) {
    ScriptedTaskPlan plan = Runs(200);
    plan.learnText = "new baseline";
    uint32_t a = h.AddMonitor("A", plan);
    h.Monitor(a)->SetUpdateStatus("previous");
    std::vector<uint32_t> tasks;
    uint32_t job = h.StartJob({a}, KVL_TASK_LEARN, &tasks);
    ASSERT_TRUE(h.WaitFor([&] { return h.TaskStatus(tasks[0]) == ZOR_PROCESS_RUNNING; }));
    {
        ZOR_ScopedLock lock(h.manager->TasksLock());  // the manager's thread cannot complete it first
        ZOR_KvlTask* task = h.manager->FindTask(tasks[0]);
        ASSERT_TRUE(h.WaitFor([&] { return task->GetStatus() == ZOR_PROCESS_COMPLETED; }));
        ASSERT_TRUE(h.manager->CompleteTask(task, 1));
    }
    ASSERT_TRUE(h.WaitJobDone(job));
    EXPECT_EQ(h.TaskStatus(tasks[0]), ZOR_PROCESS_CANCELED);
    std::ifstream state(h.StatePath(a));
    std::string descriptor, line;
    std::getline(state, descriptor);
    std::getline(state, line);
    EXPECT_EQ(line, "new baseline");
    EXPECT_STREQ(h.Monitor(a)->GetUpdateStatus(), "1 Item");
}

TEST_F(TaskManagerTest, TaskReportsComeThroughTheQueue) {
    uint32_t a = h.AddMonitor("A", Runs(0, 3));
    std::vector<uint32_t> tasks;
    uint32_t job = h.StartJob({a}, KVL_TASK_VERIFY, &tasks);
    ASSERT_TRUE(h.WaitJobDone(job));
    ZOR_ConfigObj obj("ReportObj");
    ASSERT_TRUE(h.manager->GetTaskReport(1, tasks[0], &obj));
    ZOR_KvlReport report;
    ASSERT_TRUE(report.Deserialize(&obj, nullptr));
    EXPECT_EQ(report.GetChangeCount(), 3u);
    EXPECT_STREQ(report.GetTestName(), "Manual System Test");

    ZOR_ConfigObj none("ReportObj");
    EXPECT_FALSE(h.manager->GetTaskReport(1, 40, &none));
    EXPECT_TRUE(log.Contains("ZOR_KvlTaskManager::DoGetTaskReport: invalid task id - 40"));
    EXPECT_FALSE(h.manager->GetJobReport(1, 40, &none));
    EXPECT_TRUE(log.Contains("ZOR_KvlTaskManager::DoGetJobReport: invalid job id - 40"));
}

TEST_F(TaskManagerTest, CommandObjectsAreFreedOnceNobodyHoldsThem) {
    uint32_t a = h.AddMonitor("A");
    h.WaitJobDone(h.StartJob({a}));
    EXPECT_TRUE(h.manager->ReleaseTaskCmd(1));
    EXPECT_TRUE(h.manager->ReleaseTaskCmd(12345));
    EXPECT_TRUE(h.WaitFor([&] { return h.manager->GetCommandCount() == 0; }));
}

TEST(TaskManagerStoppedTest, CommandTimesOutAndRunsOnceTheManagerStarts) {
    ReportCapture log;
    TaskEngineHarness h;
    uint32_t a = h.AddMonitor("A");
    uint32_t job = ZOR_INVALID_ID;
    ASSERT_TRUE(h.manager->CreateJob(1, "Manual System Test", "Verification", &job));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(h.manager->StartTask(1, a, 0, KVL_TASK_VERIFY, job, nullptr));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
    EXPECT_TRUE(log.Contains("ZOR_KvlTaskManager::StartTask: command timeout"));

    ASSERT_TRUE(h.manager->StartProcess());
    EXPECT_TRUE(h.WaitJobDone(job));
    EXPECT_TRUE(h.WaitFor([&] { return h.manager->GetCommandCount() == 0; }));
    EXPECT_FALSE(h.manager->StartProcess());
    EXPECT_TRUE(log.Contains("ZOR_KvlTaskManager::StartProcess: already running"));
}

TEST(TaskManagerStoppedTest, StopProcessCancelsTasksAndTheManagerStartsAgain) {
    TaskEngineHarness h;
    ScriptedTaskPlan hold;
    hold.holdUntilStopped = true;
    uint32_t a = h.AddMonitor("A", hold);
    uint32_t b = h.AddMonitor("B");
    ASSERT_TRUE(h.manager->StartProcess());
    std::vector<uint32_t> tasks;
    uint32_t job = h.StartJob({a, b}, KVL_TASK_VERIFY, &tasks);
    ASSERT_TRUE(h.WaitFor([&] { return h.TaskStatus(tasks[0]) == ZOR_PROCESS_RUNNING; }));
    EXPECT_TRUE(h.manager->StopProcess());
    EXPECT_EQ(h.TaskStatus(tasks[0]), ZOR_PROCESS_CANCELED);
    EXPECT_EQ(h.TaskStatus(tasks[1]), ZOR_PROCESS_CANCELED);
    uint32_t expected = 0, completed = 0, failed = 0;
    ASSERT_TRUE(h.manager->GetJobStatus(job, &expected, &completed, &failed));
    EXPECT_EQ(completed, 2u);

    h.manager->m_status = ZOR_STATUS_STOPPED;
    ASSERT_TRUE(h.manager->StartProcess());
    h.book.SetPlan("A", ScriptedTaskPlan());
    EXPECT_TRUE(h.WaitJobDone(h.StartJob({a})));
}

}  // namespace

namespace {

// The product's own file-integrity kind, through the default task factory.
TEST(TaskManagerFimTest, LearnAndVerifyAFolderThroughTheManager) {
    TaskEngineHarness h;
    h.manager->SetTaskFactory(std::make_unique<ZOR_KvlMonitorTaskFactory>());
    ASSERT_TRUE(h.manager->StartProcess());
    std::string tree = h.dir.File("tree");
    ASSERT_TRUE(ZOR_CreateDirectoryTree(tree, 0700));
    std::ofstream(tree + "/a.txt") << "one";
    uint32_t id = h.AddMonitor("Files");
    {
        std::lock_guard<std::mutex> lock(h.owner.userLock);
        auto* fim = static_cast<ZOR_KvlMonitorFim*>(h.Monitor(id));
        fim->SetFileTypesMode(1);
        fim->AddDir(tree.c_str());
    }
    std::vector<uint32_t> tasks;
    ASSERT_TRUE(h.WaitJobDone(h.StartJob({id}, KVL_TASK_LEARN, &tasks)));
    EXPECT_EQ(h.TaskStatus(tasks[0]), ZOR_PROCESS_COMPLETED);
    EXPECT_TRUE(ZOR_IsFileExists(h.StatePath(id).c_str()));

    std::ofstream(tree + "/b.txt") << "two";
    tasks.clear();
    uint32_t job = h.StartJob({id}, KVL_TASK_VERIFY, &tasks);
    ASSERT_TRUE(h.WaitJobDone(job));
    EXPECT_EQ(h.TaskStatus(tasks[0]), ZOR_PROCESS_COMPLETED);
    ZOR_ScopedLock lock(h.manager->TasksLock());
    EXPECT_GE(h.manager->FindJob(job)->GetReport()->GetChangeCount(), 1u);
    EXPECT_EQ(h.reports->GetReportIndex()->Count(), 1u);
}

}  // namespace
