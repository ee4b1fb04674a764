/*
 * Opens the lock file and blocks in flock until the lock is granted; on failure the object keeps
 * no descriptor, only the errno.
 */
#include "os/ZOR_FileLock.h"
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

ZOR_FileLock::ZOR_FileLock(const std::string& path, bool exclusive, bool create) {
    int flags = O_CLOEXEC | O_NOFOLLOW | (create ? O_RDWR | O_CREAT : O_RDONLY);
    m_fd = ::open(path.c_str(), flags, 0644);
    if (m_fd < 0) {
        m_errno = errno;
        return;
    }
    int rc;
    do {
        rc = flock(m_fd, exclusive ? LOCK_EX : LOCK_SH);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved before close, which may overwrite errno.
        m_errno = errno;
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_valid = 1;
}

ZOR_FileLock::~ZOR_FileLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
}
