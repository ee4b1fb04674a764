// The devices whose file systems refuse the creation-time attribute as
// unsupported, so that the listings of one walk stop asking their files for
// it. Shared by those listings, on any thread.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

class ZOR_XattrAbsence {
public:
    bool IsAbsent(uint64_t device) const;
    void SetAbsent(uint64_t device);

private:
    mutable std::mutex m_lock;
    std::vector<uint64_t> m_devices;  // under m_lock
};
