#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "harnesses/ReportCapture.h"
#include "harnesses/TaskEngineHarness.h"
#include "hostroot/TestFiles.h"
#include "os/ZOR_Path.h"

namespace {

class StateFileTest : public ::testing::Test {
protected:
    ReportCapture log;
    TaskEngineHarness h;
};

TEST_F(StateFileTest, PathIsTheMonitorIdWithSixDigitsAtLeast) {
    char buf[4096];
    ASSERT_TRUE(ZOR_KvlTask::GetStateFilePath(&h.user, 7, buf, sizeof buf));
    EXPECT_EQ(std::string(buf), h.DataDir() + "/000007.bin");
    ASSERT_TRUE(ZOR_KvlStateFile::GetStateFilePath(&h.user, 1234567, buf, sizeof buf));
    EXPECT_EQ(std::string(buf), h.DataDir() + "/1234567.bin");
    EXPECT_TRUE(ZOR_IsPathExists(h.DataDir().c_str()));  // created on demand

    std::filesystem::remove_all(h.DataDir());
    ZOR_KvlStateFile file;
    ASSERT_TRUE(file.Create(&h.user, 3));
    EXPECT_TRUE(ZOR_IsPathExists(h.DataDir().c_str()));

    std::ofstream(h.dir.File("plain")) << "x";
    h.user.SetDataDirectory(h.dir.File("plain/data").c_str());
    EXPECT_FALSE(ZOR_KvlTask::GetStateFilePath(&h.user, 7, buf, sizeof buf));
    EXPECT_TRUE(log.Contains("Cannot create data directory - " + h.dir.File("plain/data")));
}

TEST_F(StateFileTest, NewFileReplacesTheOldOneOnlyOnCommit) {
    {
        ZOR_KvlStateFile file;
        ASSERT_TRUE(file.Create(&h.user, 1));
        ASSERT_TRUE(file.WriteString("old"));
        ASSERT_TRUE(file.Commit());
    }
    std::string path = h.StatePath(1);
    EXPECT_EQ(ReadFile(path), "old\n");
    {
        ZOR_KvlStateFile file;
        ASSERT_TRUE(file.Create(&h.user, 1));
        ASSERT_TRUE(file.WriteString("new"));
        EXPECT_EQ(ReadFile(path), "old\n");  // untouched while written
        EXPECT_TRUE(ZOR_IsFileExists(file.GetTempPath().c_str()));
        ASSERT_TRUE(file.Abort());
    }
    EXPECT_EQ(ReadFile(path), "old\n");
    EXPECT_FALSE(ZOR_IsFileExists((path + ".tmp").c_str()));
    {
        ZOR_KvlStateFile file;  // neither committed nor aborted
        ASSERT_TRUE(file.Create(&h.user, 1));
        ASSERT_TRUE(file.WriteString("lost"));
    }
    EXPECT_EQ(ReadFile(path), "old\n");
    EXPECT_FALSE(ZOR_IsFileExists((path + ".tmp").c_str()));
    {
        ZOR_KvlStateFile file;  // Close of a new file commits it
        ASSERT_TRUE(file.Create(&h.user, 1));
        ASSERT_TRUE(file.WriteString("closed"));
        ASSERT_TRUE(file.Close());
    }
    ZOR_KvlStateFile reader;
    ASSERT_TRUE(reader.Open(&h.user, 1));
    std::string line;
    ASSERT_TRUE(reader.GetNextString(line));
    EXPECT_EQ(line, "closed");
    EXPECT_FALSE(reader.Commit());
    EXPECT_FALSE(reader.Open(&h.user, 99));
}

TEST_F(StateFileTest, AnAbandonedWriterNeverTouchesANewerOne) {
    auto stale = std::make_unique<ZOR_KvlStateFile>();
    ASSERT_TRUE(stale->Create(&h.user, 2));
    ASSERT_TRUE(stale->WriteString("stale"));
    ZOR_KvlStateFile fresh;
    ASSERT_TRUE(fresh.Create(&h.user, 2));
    ASSERT_TRUE(fresh.WriteString("fresh"));
    stale.reset();  // aborts, but the file beside the state file is no longer its own
    ASSERT_TRUE(fresh.Commit());
    EXPECT_EQ(ReadFile(h.StatePath(2)), "fresh\n");
}

TEST_F(StateFileTest, DescriptorOfAnotherMonitorIsRefused) {
    {
        ZOR_KvlStateFile file;
        ASSERT_TRUE(file.Create(&h.user, 5));
        ASSERT_TRUE(file.WriteDescriptor(0, 5));
        ASSERT_TRUE(file.Commit());
    }
    struct Case {
        uint32_t type, id;
        int ok;
        const char* message;
    } cases[] = {
        {0, 5, 1, nullptr},
        {2, 5, 0, "Kind::VerifyStateDescriptor: monitor type mismatch: expected 2, actual 0"},
        {0, 6, 0, "Kind::VerifyStateDescriptor: monitor ID mismatch: expected 6, actual 5"},
    };
    for (const Case& c : cases) {
        ZOR_KvlStateFile file;
        ASSERT_TRUE(file.Open(&h.user, 5));
        EXPECT_EQ(file.VerifyDescriptor(c.type, c.id, "Kind"), c.ok);
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message)) << c.message;
        }
    }
    std::ofstream(h.StatePath(8)) << "garbage line\n";
    ZOR_KvlStateFile bad;
    ASSERT_TRUE(bad.Open(&h.user, 8));
    log.Clear();
    EXPECT_FALSE(bad.VerifyDescriptor(0, 8, "Kind"));
    EXPECT_TRUE(log.Texts().empty());
}

TEST_F(StateFileTest, StoppedOrFailedLearnKeepsThePreviousBaseline) {
    ASSERT_TRUE(h.manager->StartProcess());
    ScriptedTaskPlan first;
    first.learnText = "v1";
    uint32_t a = h.AddMonitor("A", first);
    ASSERT_TRUE(h.WaitJobDone(h.StartJob({a}, KVL_TASK_LEARN)));
    std::string baseline = ReadFile(h.StatePath(a));
    ASSERT_NE(baseline.find("v1"), std::string::npos);

    ScriptedTaskPlan stopped;
    stopped.learnText = "v2";
    stopped.holdUntilStopped = true;
    h.book.SetPlan("A", stopped);
    std::vector<uint32_t> tasks;
    uint32_t job = h.StartJob({a}, KVL_TASK_LEARN, &tasks);
    ASSERT_TRUE(h.WaitFor([&] { return ZOR_IsFileExists((h.StatePath(a) + ".tmp").c_str()); }));
    ASSERT_TRUE(h.manager->StopTask(1, tasks[0]));
    ASSERT_TRUE(h.WaitJobDone(job));
    EXPECT_EQ(ReadFile(h.StatePath(a)), baseline);
    EXPECT_FALSE(ZOR_IsFileExists((h.StatePath(a) + ".tmp").c_str()));

    ScriptedTaskPlan failed;
    failed.learnText = "v3";
    failed.result = 0;
    h.book.SetPlan("A", failed);
    ASSERT_TRUE(h.WaitJobDone(h.StartJob({a}, KVL_TASK_LEARN)));
    EXPECT_EQ(ReadFile(h.StatePath(a)), baseline);
}

TEST_F(StateFileTest, VerifyRefusesTheStateFileOfAnotherMonitor) {
    ASSERT_TRUE(h.manager->StartProcess());
    ScriptedTaskPlan reads;
    reads.readState = true;
    uint32_t a = h.AddMonitor("A", reads);
    uint32_t b = h.AddMonitor("B", reads);
    ASSERT_TRUE(h.WaitJobDone(h.StartJob({a}, KVL_TASK_LEARN)));
    std::filesystem::copy_file(h.StatePath(a), h.StatePath(b));

    std::vector<uint32_t> tasks;
    ASSERT_TRUE(h.WaitJobDone(h.StartJob({a, b}, KVL_TASK_VERIFY, &tasks)));
    EXPECT_EQ(h.TaskStatus(tasks[0]), ZOR_PROCESS_COMPLETED);
    EXPECT_EQ(h.TaskStatus(tasks[1]), ZOR_PROCESS_FAILED);
    EXPECT_TRUE(log.Contains("ScriptedTask::VerifyStateDescriptor: monitor ID mismatch: expected 1, actual 0"));
}

}  // namespace
