// A periodic job due every second over a monitor whose verify takes far
// longer, in a real korvelld: it is not started again while its run is
// queued or running, and the skipped start is logged once.
#include <gtest/gtest.h>
#include <fstream>
#include <string>
#include "model/ZOR_KvlMonitorDrv.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

namespace {

size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

bool AddEverySecond(ZOR_KorvellInterface* client, const char* job, const char* monitor) {
    uint32_t id = 0;
    return client->AddPeriodicJob(job, &id) && client->PeriodicJobAddMonitor(job, monitor) &&
           client->SetupPeriodicJob(job, KVL_TIME_SECONDS, 1, 0, "") && client->EnablePeriodicJob(job);
}

}  // namespace

TEST(PeriodicRunOverlapTest, ADueJobWhoseRunIsOpenIsSkippedAndLoggedOnce) {
    KorvelldProcess server;
    KorvellClientSandbox cli(&server);
    ASSERT_TRUE(server.Prepared() && cli.Prepare());
    ASSERT_TRUE(server.Start()) << server.Log();
    auto client = server.Connect();
    ASSERT_TRUE(client);

    ZOR_KvlMonitorDrv slow;  // 50 ms a module: a verify of 400 modules takes 20 s
    slow.SetMode(KVL_DRV_MODE_DRIVERS);
    slow.SetPerfMode(2);
    slow.SetEnabled(1);
    ZOR_KvlMonitorDrv off;  // disabled: its periodic job logs at each due time that it has nothing to run
    off.SetMode(KVL_DRV_MODE_DRIVERS);
    uint32_t id = 0;
    ASSERT_TRUE(client->AddMonitor("Slow", &slow, &id));
    ASSERT_TRUE(client->AddMonitor("Off", &off, &id));
    ASSERT_EQ(cli.Run({"-learn", "Slow"}, "Yes\n").exitCode, 0);
    std::ofstream modules(server.HostRoot() + "/proc/modules");
    for (int i = 0; i < 400; ++i) modules << "mod" << i << " 16384 0 - Live 0x0000000000000000\n";
    modules.close();
    ASSERT_TRUE(AddEverySecond(client.get(), "Witness", "Off"));
    ASSERT_TRUE(AddEverySecond(client.get(), "Busy", "Slow"));

    const std::string skipped = "of its previous run is still queued or running";
    const std::string witness = "Periodic Job: Witness - no enabled monitor";
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return CountOf(server.NewLog(), skipped) == 1; }, 20000))
        << server.NewLog();
    // Three more due seconds of the scheduler.
    const size_t seen = CountOf(server.NewLog(), witness);
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return CountOf(server.NewLog(), witness) >= seen + 3; }, 20000));
    std::string log = server.NewLog();
    EXPECT_EQ(CountOf(log, "Busy Periodic Job Started"), 1u) << log;
    EXPECT_EQ(CountOf(log, skipped), 1u) << log;
}
