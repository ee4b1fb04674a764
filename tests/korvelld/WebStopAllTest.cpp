// The jobs page's Stop All: asked for, it asks first and stops nothing; once
// confirmed, a running learn ends canceled and the jobs page shows it.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include "browser/WebConsole.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

// Starts a learn through the command-line client in a second thread, then drives the Stop All page
// as a browser would: a GET that must leave the learn running, then a POST that must cancel it.
// The page texts are kept in strings and judged after the thread is joined, because a failed
// ASSERT returns at once and destroying a joinable std::thread ends the process.
TEST(WebStopAllTest, AsksFirstAndOnceConfirmedStopsTheRunningLearn) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    {
        // The braces close the stream, so the whole list is on disk before the server starts.
        std::ofstream modules(server.HostRoot() + "/proc/modules");  // 50 ms a module: a learn of 20 s
        for (int i = 0; i < 400; ++i) modules << "mod" << i << " 16384 0 - Live 0x0000000000000000\n";
    }
    KorvellClientSandbox client{&server};
    ASSERT_TRUE(client.Prepare());
    ASSERT_TRUE(server.Start()) << server.Log();
    auto connection = server.Connect();
    ASSERT_TRUE(connection);
    ZOR_KvlMonitorDrv slow;
    slow.SetMode(KVL_DRV_MODE_DRIVERS);
    slow.SetPerfMode(2);
    uint32_t id = 0;
    ASSERT_TRUE(connection->AddMonitor("Slow", &slow, &id));

    KorvellCliResult learn;
    // Atomic because it is read while the client still runs; learn is a plain object and may be
    // read only after the join.
    std::atomic<bool> ended{false};
    std::thread waiting([&] {
        learn = client.Run({"-learn", "Slow"}, "Yes\n");
        ended = true;
    });
    const bool started = KorvelldProcess::WaitFor(
        [&] { return server.NewLog().find("Started (Slow)") != std::string::npos; }, 20000);
    WebConsole web(server.WebPort());
    const bool loggedIn = started && !web.Login().empty();
    std::string asked, stopped;
    bool endedWhenAsked = false;
    auto confirmed = std::chrono::steady_clock::now();
    if (loggedIn) {
        asked = web.GetWithSid("/stop_all").Body();
        // Gives a stop wrongly begun by the GET time to end the client before the flag is read.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        endedWhenAsked = ended;
        // Taken just before the POST, so the ten seconds below cover the cancel, the client's exit
        // and the join.
        confirmed = std::chrono::steady_clock::now();
        stopped = web.PostWithSid("/stop_all", "").Body();
    }
    waiting.join();
    ASSERT_TRUE(started) << server.NewLog();
    ASSERT_TRUE(loggedIn);

    EXPECT_NE(asked.find("Are you sure you would like to stop all tasks?"), std::string::npos) << asked;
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
