/*
 * Reads the tunable limits once, in the constructor, and keeps them converted to milliseconds,
 * bytes or plain counts. The two ApplyTo calls then hand the stored values to the command server
 * and the task manager without reading the settings again, so a later change of the environment
 * needs a new object.
 */
#include "server/ZOR_KvlServerLimits.h"
#include "engine/ZOR_KvlSetting.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "protocol/ZOR_KorvellServer.h"

namespace {

constexpr uint64_t kKiB = 1u << 10;
constexpr uint64_t kMiB = 1u << 20;

constexpr auto ReadSetting = &ZOR_KvlSetting::Number;

// Zero means no limit and becomes ZOR_INFINITE; only the idle timeout's range admits it. The
// longest setting, 604800 seconds, gives 604800000 ms, which still fits in 32 bits.
uint32_t Millis(uint64_t seconds) { return seconds == 0 ? ZOR_INFINITE : uint32_t(seconds * 1000); }

}  // namespace

// Each default is divided into the setting's unit before the read and the result is multiplied
// back. The 64-bit factor matters: 1048576 MiB is 2^40 bytes.
ZOR_KvlServerLimits::ZOR_KvlServerLimits()
    : m_loginTimeoutMs(Millis(ReadSetting("KORVELL_LOGIN_TIMEOUT", 1, 3600, ZOR_KorvellServer::kLoginTimeout / 1000))),
      m_idleTimeoutMs(
          Millis(ReadSetting("KORVELL_IDLE_TIMEOUT", 0, 7 * 86400, ZOR_KorvellServer::kIdleTimeout / 1000))),
      m_frameMemory(ReadSetting("KORVELL_FRAME_MEMORY", 1, 1u << 20, ZOR_VirtualCmdServer::kDefaultFrameMemory / kMiB) *
                    kMiB),
      m_jobStartTimeoutMs(Millis(
          ReadSetting("KORVELL_JOB_START_TIMEOUT", 1, 86400, ZOR_KvlTaskManager::kDefaultJobStartTimeout / 1000))),
      m_pendingLogins(
          uint32_t(ReadSetting("KORVELL_PENDING_LOGINS", 1, 65536, ZOR_VirtualCmdServer::kDefaultMaxSessions))),
      m_pendingPerAddress(
          uint32_t(ReadSetting("KORVELL_PENDING_LOGINS_PER_ADDRESS", 1, 65536, ZOR_KorvellServer::kPendingPerAddress))),
      m_keptReportBytes(
          ReadSetting("KORVELL_KEPT_REPORTS", 1, 1u << 20, ZOR_KvlTaskManager::kDefaultKeptReportBytes / kMiB) * kMiB),
      // A part stays well under the frame cap (32 MiB).
      m_reportPartBytes(
          ReadSetting("KORVELL_REPORT_PART", 1, 16384, ZOR_KvlTaskManager::kDefaultReportPartBytes / kKiB) * kKiB) {}

void ZOR_KvlServerLimits::ApplyTo(ZOR_KorvellServer* server) const {
    server->SetLoginTimeout(m_loginTimeoutMs);
    server->SetIdleTimeout(m_idleTimeoutMs);
    server->SetFrameMemory(m_frameMemory);
    server->SetMaxSessions(m_pendingLogins);
    server->SetMaxPerAddress(m_pendingPerAddress);
}

void ZOR_KvlServerLimits::ApplyTo(ZOR_KvlTaskManager* manager) const {
    manager->SetJobStartTimeout(m_jobStartTimeoutMs);
    manager->SetKeptReportBytes(m_keptReportBytes);
    manager->SetReportPartBytes(m_reportPartBytes);
}
