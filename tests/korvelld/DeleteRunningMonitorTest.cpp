// A monitor deleted while its slow learn runs, from the web console and from
// the command port: the learn stops, the client waiting on it ends, no state
// file is left, and the job shows the task as stopped.
#include <gtest/gtest.h>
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

struct DeleteCase {
    const char* name;
    // Deletes the monitor of that id and name.
    std::function<bool(KorvelldProcess&, uint32_t, const std::string&)> remove;
};

void PrintTo(const DeleteCase& c, std::ostream* out) { *out << c.name; }

class DeleteRunningMonitorTest : public ::testing::TestWithParam<DeleteCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Prepared());
        std::ofstream modules(server.HostRoot() + "/proc/modules");
        for (uint32_t i = 0; i < kModules; ++i) modules << "mod" << i << " 16384 0 - Live 0x0000000000000000\n";
        modules.close();
        ASSERT_TRUE(client.Prepare());
        ASSERT_TRUE(server.Start()) << server.Log();
    }

    KorvelldProcess server;
    KorvellClientSandbox client{&server};
};

}  // namespace

TEST_P(DeleteRunningMonitorTest, StopsTheLearnAndTheWaitingClientEnds) {
    auto connection = server.Connect();
    ASSERT_TRUE(connection);
    ZOR_KvlMonitorDrv slow;
    slow.SetMode(KVL_DRV_MODE_DRIVERS);
    slow.SetPerfMode(2);
    uint32_t id = 0;
    ASSERT_TRUE(connection->AddMonitor("Slow", &slow, &id));

    KorvellCliResult learn;
    std::thread waiting([&] { learn = client.Run({"-learn", "Slow"}, "Yes\n"); });
    bool started = KorvelldProcess::WaitFor([&] { return server.NewLog().find("Started (Slow)") != std::string::npos; },
                                            20000);
    auto deleted = std::chrono::steady_clock::now();
    bool removed = started && GetParam().remove(server, id, "Slow");
    waiting.join();
    ASSERT_TRUE(started) << server.NewLog();
    EXPECT_TRUE(removed) << server.NewLog();

    // The client ended long before the learn would have.
    EXPECT_LT(std::chrono::steady_clock::now() - deleted, std::chrono::seconds(10));
    EXPECT_EQ(learn.exitCode, 1) << learn.output;
    EXPECT_EQ(learn.MissingLine({"Learning: Slow                  ... Canceled"}), "") << learn.output;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(server.Root()))
        EXPECT_EQ(entry.path().filename().string().rfind("000000.bin", 0), std::string::npos) << entry.path();

    WebConsole web(server.WebPort());
    ASSERT_FALSE(web.Login().empty());
    std::string jobs = web.GetWithSid("/jobs").Body();
    EXPECT_NE(jobs.find("Operation Canceled"), std::string::npos) << jobs;
    EXPECT_EQ(jobs.find("All Tasks Successfully Completed"), std::string::npos) << jobs;
}

TEST_P(DeleteRunningMonitorTest, AFailedTaskStaysFailedInItsJob) {
    auto connection = server.Connect();
    ASSERT_TRUE(connection);
    ZOR_KvlMonitorDrv never;
    never.SetMode(KVL_DRV_MODE_DRIVERS);
    uint32_t id = 0;
    ASSERT_TRUE(connection->AddMonitor("Slow", &never, &id));
    // A verify without a learn fails.
    KorvellCliResult verify = client.Run({"-verify", "Slow"});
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
                                                          auto other = server.Connect();
                                                          return other && other->DeleteMonitor(name.c_str());
                                                      }}),
                         [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });
