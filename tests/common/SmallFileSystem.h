// A small file system of its own for a test (tmpfs of a given size on a
// private folder), so that the test can fill it up. Only root may mount:
// Reason() says why there is none, for GTEST_SKIP. Unmounted when it goes.
#pragma once
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>
#include "ScopedTempDir.h"

class SmallFileSystem {
public:
    explicit SmallFileSystem(size_t bytes) {
        if (!m_dir.Ok()) {
            m_reason = "no temporary folder";
            return;
        }
        if (geteuid() != 0) {
            m_reason = "mounting a small file system needs root";
            return;
        }
        std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (mount("tmpfs", m_dir.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            m_reason = std::string("cannot mount a tmpfs: ") + strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~SmallFileSystem() {
        if (m_mounted) umount2(m_dir.Path().c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Reason() const { return m_reason; }
    const std::string& Path() const { return m_dir.Path(); }

    // Writes a filler file until the file system is full.
    bool Fill() {
        int fd = open((m_dir.Path() + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        std::vector<char> block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        // The last bytes that still fit.
        while (write(fd, block.data(), 1) > 0) {
        }
        bool full = errno == ENOSPC;
        close(fd);
        return full;
    }
    // Frees the space again.
    void Free() { unlink((m_dir.Path() + "/filler").c_str()); }

private:
    ScopedTempDir m_dir;
    bool m_mounted = false;
    std::string m_reason;
};
