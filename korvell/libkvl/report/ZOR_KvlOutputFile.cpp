#include "report/ZOR_KvlOutputFile.h"
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

ZOR_KvlOutputFile::ZOR_KvlOutputFile(const char* path) : m_path(path ? path : "") {
    // Unique among live outputs: the process and this object.
    char suffix[64];
    snprintf(suffix, sizeof suffix, ".%ld.%" PRIxPTR ".part", static_cast<long>(getpid()),
             reinterpret_cast<uintptr_t>(this));
    m_tempPath = m_path + suffix;
    m_valid = m_path.empty() ? 0 : 1;
}

ZOR_KvlOutputFile::~ZOR_KvlOutputFile() { Discard(); }

int ZOR_KvlOutputFile::Create() {
    if (m_path.empty() || m_created || m_done) {
        errno = EINVAL;
        return 0;
    }
    int fd = open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return 0;
    close(fd);
    m_created = true;
    return 1;
}

int ZOR_KvlOutputFile::Commit() {
    if (m_done || !m_created) return 0;
    m_done = true;
    if (rename(m_tempPath.c_str(), m_path.c_str()) == 0) return 1;
    int error = errno;
    unlink(m_tempPath.c_str());
    errno = error;
    return 0;
}

void ZOR_KvlOutputFile::Discard() {
    if (m_done) return;
    m_done = true;
    // Only the file made here is removed, never one that was there.
    if (m_created) unlink(m_tempPath.c_str());
}
