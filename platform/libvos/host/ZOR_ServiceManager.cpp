/*
 * Gathers kernel modules and systemd units into one list, puts live states over the units' own,
 * and keeps the result as the snapshot that QueryServiceConfig searches. EnumServices has to run
 * first, and a later call replaces the snapshot.
 */
#include "host/ZOR_ServiceManager.h"
#include <map>
#include "host/ZOR_KernelModules.h"
#include "host/ZOR_SystemdState.h"
#include "host/ZOR_SystemdUnits.h"

namespace {
constexpr uint32_t kDriverBits = 0x0B;
constexpr uint32_t kServiceBits = 0x30;
}  // namespace

int ZOR_ServiceManager::EnumServices(uint32_t typeMask, std::vector<tagZOR_SERVICE_INFO>* out) {
    m_entries.clear();
    // One common bit selects the whole source: a mask of 1 adds all module entries, whatever their
    // type.
    if (typeMask & kDriverBits) m_entries = ZOR_KernelModules::Read();
    if (typeMask & kServiceBits) {
        std::vector<tagZOR_SERVICE_INFO> services = ZOR_SystemdUnits::Read();
        std::map<std::string, uint32_t> states;
        if (ZOR_SystemdState::IsAvailable() && ZOR_SystemdState::Read(&states)) {
            for (auto& s : services) {
                auto it = states.find(s.name);
                // A unit absent from the live list keeps the state its reader gave it.
                if (it != states.end()) s.state = it->second;
            }
        }
        m_entries.insert(m_entries.end(), services.begin(), services.end());
    }
    if (out) *out = m_entries;
    return 1;
}

int ZOR_ServiceManager::QueryServiceConfig(const std::string& name, tagZOR_SERVICE_INFO* out) const {
    for (const auto& e : m_entries) {
        if (e.name != name) continue;
        if (out) *out = e;
        return 1;
    }
    return 0;
}
