// The limits of the command server that a host may tune, read from the
// environment when the servers start (an absent or unreadable value keeps
// the default):
//   KORVELL_LOGIN_TIMEOUT      seconds a connection may take to log in (5)
//   KORVELL_IDLE_TIMEOUT       seconds a logged-in connection may stay silent (3600; 0: no limit)
//   KORVELL_FRAME_MEMORY       MiB that the frames still arriving may hold together (256)
//   KORVELL_JOB_START_TIMEOUT  seconds after which a job that has started no task fails (60)
//   KORVELL_PENDING_LOGINS     connections not logged in yet, from all addresses (256)
//   KORVELL_PENDING_LOGINS_PER_ADDRESS  the same from one address (16)
//   KORVELL_KEPT_REPORTS       MiB that the reports of complete jobs may hold together (256)
//   KORVELL_REPORT_PART        KiB of one part of a report fetched in parts (4096)
#pragma once
#include <cstdint>

class ZOR_KorvellServer;
class ZOR_KvlTaskManager;

class ZOR_KvlServerLimits {
public:
    ZOR_KvlServerLimits();

    void ApplyTo(ZOR_KorvellServer* server) const;
    void ApplyTo(ZOR_KvlTaskManager* manager) const;

private:
    uint32_t m_loginTimeoutMs;
    uint32_t m_idleTimeoutMs;
    uint64_t m_frameMemory;
    uint32_t m_jobStartTimeoutMs;
    uint32_t m_pendingLogins;
    uint32_t m_pendingPerAddress;
    uint64_t m_keptReportBytes;
    uint64_t m_reportPartBytes;
};
