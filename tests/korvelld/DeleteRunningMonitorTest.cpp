// A slow learn ended while it runs: its monitor deleted from the web console
// and from the command port, or every task stopped from the jobs page. The
// learn stops, the client waiting on it ends, no state file is left, and the
// job shows the task as stopped.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include "browser/WebConsole.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

namespace {

constexpr uint32_t kModules = 400;  // 50 ms each: a learn of 20 s

// One front end to delete through. The remove function returns true when the deletion took, and
// false also when its own login or connection failed, so a test needs just that one answer.
struct DeleteCase {
    const char* name;
    // Deletes the monitor of that id and name.
    std::function<bool(KorvelldProcess&, uint32_t, const std::string&)> remove;
};

// Googletest finds this overload by argument-dependent lookup and prints the case name in its
// messages instead of the bytes of the struct.
void PrintTo(const DeleteCase& c, std::ostream* out) { *out << c.name; }

// A running server whose host has kModules drivers.
class SlowLearnTest : public ::testing::Test {
protected:
    // The module list is written and closed before the server starts, so the whole list is on disk
    // when the server first reads it. A fatal failure here skips the test body but still runs
    // TearDown, which copes with a learn that was never started.
    void SetUp() override {
        ASSERT_TRUE(server.Prepared());
        std::ofstream modules(server.HostRoot() + "/proc/modules");
        // Each line has the columns of /proc/modules: name, size, use count, users ("-" for none),
        // state and address. The names run from mod0 to mod399.
        for (uint32_t i = 0; i < kModules; ++i) modules << "mod" << i << " 16384 0 - Live 0x0000000000000000\n";
        modules.close();
        ASSERT_TRUE(client.Prepare());
        ASSERT_TRUE(server.Start()) << server.Log();
    }

    // Adds the drivers monitor "Slow" and starts its learn in the client on
    // another thread; true once the server has started it.
    bool StartSlowLearn(uint32_t* id) {
        auto connection = server.Connect();
        ZOR_KvlMonitorDrv slow;
        slow.SetMode(KVL_DRV_MODE_DRIVERS);
        slow.SetPerfMode(2);
        // When this fails no thread exists yet, so the later join has nothing to wait for.
        if (!connection || !connection->AddMonitor("Slow", &slow, id)) return false;
        // Run blocks until the client process ends, hence the thread. The result is stored before
        // the flag is raised, so a raised flag means the learn is over.
        waiting = std::thread([this] {
            learn = client.Run({"-learn", "Slow"}, "Yes\n");
            learnEnded = true;
        });
        // Waiting for the server's own log line makes sure that the deletion or stop meets a
        // running task and not one still to come. After a timeout the thread may still be running,
        // so callers join it even when this returns false.
        return KorvelldProcess::WaitFor([&] { return server.NewLog().find("Started (Slow)") != std::string::npos; },
                                        20000);
    }

    // Until the client's learn has ended.
    void WaitForLearn() {
        // Joining a thread twice, or one never started, throws. The check lets a test wait itself
        // and TearDown wait again.
        if (waiting.joinable()) waiting.join();
    }
    // The thread writes to members of this fixture, and destroying a std::thread that is still
    // joinable ends the whole program, so it is joined here even when an assertion left the test
    // early.
    void TearDown() override { WaitForLearn(); }

    KorvelldProcess server;
    // Holds a pointer to the server, which is therefore declared first and destroyed after it.
    KorvellClientSandbox client{&server};
    std::thread waiting;
    // Written by the waiting thread without a lock, so read it only after WaitForLearn.
    KorvellCliResult learn;
    // Atomic because the Stop All test reads it while the client may still be running.
    std::atomic<bool> learnEnded{false};
};

// SlowLearnTest already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class DeleteRunningMonitorTest : public SlowLearnTest, public ::testing::WithParamInterface<DeleteCase> {};

class WebStopAllTest : public SlowLearnTest {};

}  // namespace

TEST_P(DeleteRunningMonitorTest, StopsTheLearnAndTheWaitingClientEnds) {
    uint32_t id = 0;
    bool started = StartSlowLearn(&id);
    auto deleted = std::chrono::steady_clock::now();
    // The clock above starts before the removal, so the 10 s limit covers the web login, the
    // deletion and the end of the client. An undisturbed learn of about 20 s would overrun it.
    bool removed = started && GetParam().remove(server, id, "Slow");
    WaitForLearn();
    ASSERT_TRUE(started) << server.NewLog();
    EXPECT_TRUE(removed) << server.NewLog();

    // The client ended long before the learn would have.
    EXPECT_LT(std::chrono::steady_clock::now() - deleted, std::chrono::seconds(10));
    EXPECT_EQ(learn.exitCode, 1) << learn.output;
    EXPECT_EQ(learn.MissingLine({"Learning: Slow                  ... Canceled"}), "") << learn.output;
    // The search is anchored at position 0, so a name such as 000000.bin.tmp counts as left over
    // too, while 1000000.bin would not.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(server.Root()))
        EXPECT_EQ(entry.path().filename().string().rfind("000000.bin", 0), std::string::npos) << entry.path();

    WebConsole web(server.WebPort());
    ASSERT_FALSE(web.Login().empty());
    std::string jobs = web.GetWithSid("/jobs").Body();
    EXPECT_NE(jobs.find("Operation Canceled"), std::string::npos) << jobs;
    EXPECT_EQ(jobs.find("All Tasks Successfully Completed"), std::string::npos) << jobs;
}

// Nothing is running here: the task has already failed when its monitor is deleted, and the
// deletion must not turn that result into a success.
TEST_P(DeleteRunningMonitorTest, AFailedTaskStaysFailedInItsJob) {
    auto connection = server.Connect();
    ASSERT_TRUE(connection);
    ZOR_KvlMonitorDrv never;
    never.SetMode(KVL_DRV_MODE_DRIVERS);
    uint32_t id = 0;
    // The name has to be "Slow", because the web case looks for that literal name and ignores the
    // one it is given.
    ASSERT_TRUE(connection->AddMonitor("Slow", &never, &id));
    // A verify without a learn fails.
    KorvellCliResult verify = client.Run({"-verify", "Slow"});
    // A canceled learn also exits with 1, so the exit code alone does not tell the two apart; the
    // text of the jobs page does.
    ASSERT_EQ(verify.exitCode, 1) << verify.output;
    ASSERT_TRUE(GetParam().remove(server, id, "Slow")) << server.NewLog();

    WebConsole web(server.WebPort());
    ASSERT_FALSE(web.Login().empty());
    std::string jobs = web.GetWithSid("/jobs").Body();
    EXPECT_NE(jobs.find("0 Tasks Completed, 1 Task Failed"), std::string::npos) << jobs;
    EXPECT_EQ(jobs.find("All Tasks Successfully Completed"), std::string::npos) << jobs;
}

INSTANTIATE_TEST_SUITE_P(FrontEnds, DeleteRunningMonitorTest,
                         ::testing::Values(DeleteCase{"Web",
                                                      [](KorvelldProcess& server, uint32_t id, const std::string&) {
                                                          WebConsole web(server.WebPort());
                                                          if (web.Login().empty()) return false;
                                                          // The page returned is not looked at. Whether the
                                                          // monitor is gone is asked over the command port
                                                          // below, where the call must succeed and give status
                                                          // 0.
                                                          web.PostWithSid("/delete_monitor?mid=" + std::to_string(id),
                                                                          "");
                                                          auto check = server.Connect();
                                                          uint32_t status = 0, type = 0, enabled = 0;
                                                          return check &&
                                                                 check->IsMonitorExists("Slow", &status, &type,
                                                                                        &enabled) &&
                                                                 status == 0;
                                                      }},
                                           DeleteCase{"CommandPort",
                                                      [](KorvelldProcess& server, uint32_t, const std::string& name) {
                                                          // A second connection, apart from the one that added
                                                          // the monitor, so the deletion comes from another
                                                          // client than the one waiting on the learn.
                                                          auto other = server.Connect();
                                                          return other && other->DeleteMonitor(name.c_str());
                                                      }}),
                         [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

// Stop All asks first and stops nothing; once confirmed it cancels the learn.
TEST_F(WebStopAllTest, AsksFirstAndOnceConfirmedStopsTheRunningLearn) {
    uint32_t id = 0;
    const bool started = StartSlowLearn(&id);
    WebConsole web(server.WebPort());
    const bool loggedIn = started && !web.Login().empty();
    std::string asked, stopped;
    bool endedWhenAsked = false;
    auto confirmed = std::chrono::steady_clock::now();
    // No assertion stands between here and the join, so a failed step is reported with the
    // client's full output at hand.
    if (loggedIn) {
        asked = web.GetWithSid("/stop_all").Body();
        // Gives a stop wrongly set off by the GET time to reach the client. The flag is then
        // sampled before the POST, so an end seen there can't come from the confirmation.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        endedWhenAsked = learnEnded;
        confirmed = std::chrono::steady_clock::now();
        stopped = web.PostWithSid("/stop_all", "").Body();
    }
    WaitForLearn();
    ASSERT_TRUE(started) << server.NewLog();
    ASSERT_TRUE(loggedIn);

    EXPECT_NE(asked.find("Are you sure you would like to stop all tasks?"), std::string::npos) << asked;
    // The form posts to the same address with the session id: the GET asks and the POST acts.
    EXPECT_NE(asked.find("<form method='POST' action='stop_all?sid=" + web.Sid() + "'>"), std::string::npos) << asked;
    EXPECT_FALSE(endedWhenAsked) << "the question alone stopped the learn: " << learn.output;
    EXPECT_NE(stopped.find("jobs?sid=" + web.Sid()), std::string::npos) << stopped;
    // The client ended long before the learn would have.
    EXPECT_LT(std::chrono::steady_clock::now() - confirmed, std::chrono::seconds(10));
    EXPECT_EQ(learn.exitCode, 1) << learn.output;
    EXPECT_EQ(learn.MissingLine({"Learning: Slow                  ... Canceled"}), "") << learn.output;
    std::string jobs = web.GetWithSid("/jobs").Body();
    EXPECT_NE(jobs.find("Operation Canceled"), std::string::npos) << jobs;
}
