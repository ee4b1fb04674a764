// Advisory lock (flock) on a lock file, held for one scope.
#pragma once
#include <string>
#include "core/ZOR_Object.h"

class ZOR_FileLock : public ZOR_Object {
public:
    // Waits for a shared or an exclusive lock; with create the lock file is
    // made when missing. Valid only once the lock is held.
    ZOR_FileLock(const std::string& path, bool exclusive, bool create);
    ~ZOR_FileLock() override;
    ZOR_FileLock(const ZOR_FileLock&) = delete;
    ZOR_FileLock& operator=(const ZOR_FileLock&) = delete;

    int GetErrno() const { return m_errno; }

private:
    int m_fd = -1;
    int m_errno = 0;
};
