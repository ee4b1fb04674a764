#include "server/ZOR_KvlServerLimits.h"
#include <cerrno>
#include <cstdlib>
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "protocol/ZOR_KorvellServer.h"

namespace {

constexpr uint64_t kMiB = 1u << 20;

// A whole number in [low, high] from the variable, else fallback (reported when set but wrong).
uint64_t ReadSetting(const char* name, uint64_t low, uint64_t high, uint64_t fallback) {
    const char* text = getenv(name);
    if (!text || !*text) return fallback;
    errno = 0;
    char* end = nullptr;
    unsigned long long value = strtoull(text, &end, 10);
    if (*text < '0' || *text > '9' || errno || *end || value < low || value > high) {
        ZOR_REPORT(ZOR_LEVEL_WARNING, "%s=%s is not a number from %llu to %llu, the default is used", name, text,
                   static_cast<unsigned long long>(low), static_cast<unsigned long long>(high));
        return fallback;
    }
    return value;
}

uint32_t Millis(uint64_t seconds) { return seconds == 0 ? ZOR_INFINITE : uint32_t(seconds * 1000); }

}  // namespace

ZOR_KvlServerLimits::ZOR_KvlServerLimits()
    : m_loginTimeoutMs(Millis(ReadSetting("KORVELL_LOGIN_TIMEOUT", 1, 3600,
                                          ZOR_KorvellServer::kLoginTimeout / 1000))),
      m_idleTimeoutMs(Millis(ReadSetting("KORVELL_IDLE_TIMEOUT", 0, 7 * 86400,
                                         ZOR_KorvellServer::kIdleTimeout / 1000))),
      m_frameMemory(ReadSetting("KORVELL_FRAME_MEMORY", 1, 1u << 20,
                                ZOR_VirtualCmdServer::kDefaultFrameMemory / kMiB) * kMiB),
      m_jobStartTimeoutMs(Millis(ReadSetting("KORVELL_JOB_START_TIMEOUT", 1, 86400,
                                             ZOR_KvlTaskManager::kDefaultJobStartTimeout / 1000))),
      m_pendingLogins(
          uint32_t(ReadSetting("KORVELL_PENDING_LOGINS", 1, 65536, ZOR_VirtualCmdServer::kDefaultMaxSessions))),
      m_pendingPerAddress(uint32_t(ReadSetting("KORVELL_PENDING_LOGINS_PER_ADDRESS", 1, 65536,
                                               ZOR_KorvellServer::kPendingPerAddress))) {}

void ZOR_KvlServerLimits::ApplyTo(ZOR_KorvellServer* server) const {
    server->SetLoginTimeout(m_loginTimeoutMs);
    server->SetIdleTimeout(m_idleTimeoutMs);
    server->SetFrameMemory(m_frameMemory);
    server->SetMaxSessions(m_pendingLogins);
    server->SetMaxPerAddress(m_pendingPerAddress);
}

void ZOR_KvlServerLimits::ApplyTo(ZOR_KvlTaskManager* manager) const {
    manager->SetJobStartTimeout(m_jobStartTimeoutMs);
}
