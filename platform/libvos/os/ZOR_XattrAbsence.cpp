/*
 * Keeps device numbers in a vector searched from front to back; SetAbsent looks and appends under
 * one lock, so two threads cannot add a device twice.
 */
#include "os/ZOR_XattrAbsence.h"
#include <algorithm>

bool ZOR_XattrAbsence::IsAbsent(uint64_t device) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return std::find(m_devices.begin(), m_devices.end(), device) != m_devices.end();
}

void ZOR_XattrAbsence::SetAbsent(uint64_t device) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (std::find(m_devices.begin(), m_devices.end(), device) == m_devices.end()) m_devices.push_back(device);
}
