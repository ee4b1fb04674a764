// A small file system of its own for a test (tmpfs of a given size on a
// private folder, or on a folder the test names), so that the test can fill
// it up. Only root may mount: Reason() says why there is none, for
// GTEST_SKIP. Unmounted when it goes.
#pragma once
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "hostroot/ScopedTempDir.h"

class SmallFileSystem {
public:
    explicit SmallFileSystem(size_t bytes) : m_own(std::make_unique<ScopedTempDir>()) {
        if (!m_own->Ok()) {
            m_reason = "no temporary folder";
            return;
        }
        Mount(bytes, m_own->Path());
    }
    // Mounted on dir, which is made when missing.
    SmallFileSystem(size_t bytes, const std::string& dir) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        Mount(bytes, dir);
    }
    ~SmallFileSystem() {
        if (m_mounted) umount2(m_path.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Reason() const { return m_reason; }
    const std::string& Path() const { return m_path; }

    // Writes a filler file until the file system is full.
    bool Fill() {
        int fd = open((m_path + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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
    void Free() { unlink((m_path + "/filler").c_str()); }

private:
    void Mount(size_t bytes, const std::string& dir) {
        m_path = dir;
        if (geteuid() != 0) {
            m_reason = "mounting a small file system needs root";
            return;
        }
        std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            m_reason = std::string("cannot mount a tmpfs: ") + strerror(errno);
            return;
        }
        m_mounted = true;
    }

    std::unique_ptr<ScopedTempDir> m_own;
    std::string m_path;
    bool m_mounted = false;
    std::string m_reason;
};
