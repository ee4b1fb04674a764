// Waits until the server's scheduler has looked at its periodic jobs for at
// least the given seconds since the call: a periodic job of its own, due
// every second on a drivers monitor of its own, has then started that many
// times. A check that another periodic job did not start in that time then
// means something, on a loaded machine too. The job and monitor go again.
#pragma once
#include <string>
#include "model/ZOR_KvlMonitorDrv.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvelldProcess.h"
#include "protocol/ZOR_KorvellInterface.h"

inline bool WaitSchedulerSeconds(ZOR_KorvellInterface* client, KorvelldProcess& server, unsigned seconds) {
    static constexpr const char* kWitness = "Scheduler Witness";
    const std::string started = std::string(kWitness) + " Periodic Job Started";
    auto count = [&] {
        const std::string log = server.NewLog();
        size_t n = 0;
        for (size_t at = log.find(started); at != std::string::npos; at = log.find(started, at + started.size())) ++n;
        return n;
    };
    const size_t before = count();
    ZOR_KvlMonitorDrv monitor;
    monitor.SetMode(KVL_DRV_MODE_DRIVERS);
    monitor.SetEnabled(1);
    uint32_t id = 0;
    bool ok = client->AddMonitor(kWitness, &monitor, &id) && client->AddPeriodicJob(kWitness, &id) &&
              client->PeriodicJobAddMonitor(kWitness, kWitness) &&
              client->SetupPeriodicJob(kWitness, KVL_TIME_SECONDS, 1, 0, "") && client->EnablePeriodicJob(kWitness) &&
              KorvelldProcess::WaitFor([&] { return count() >= before + seconds; },
                                       static_cast<int>(seconds + 20) * 1000);
    client->DeletePeriodicJob(kWitness);
    // Its last verify may still run a moment.
    KorvelldProcess::WaitFor([&] { return client->DeleteMonitor(kWitness) != 0; }, 10000);
    return ok;
}
