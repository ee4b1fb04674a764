// Another user who exchanges two entries of a folder (a folder of theirs and
// a link of theirs) with renameat2(RENAME_EXCHANGE) in a loop, until told to
// stop or until its time is up: the attack on a writer that checks a path and
// then uses it again. As root the loop runs in a child that has given up root
// for nobody (uid and gid 65534, no supplementary groups); as any other user
// in a child of that user.
#pragma once
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include "programs/RunUnprivileged.h"

// Makes, as the other user, the folder folder/name and the link folder/link
// to target, the two entries to exchange; "" or why they could not be made.
inline std::string PlantFolderAndLink(const std::string& folder, const std::string& name, const std::string& link,
                                      const std::string& target) {
    const std::string mine = folder + "/" + name, theirs = folder + "/" + link;
    return RunUnprivileged([&] {
        return mkdir(mine.c_str(), 0755) == 0 && symlink(target.c_str(), theirs.c_str()) == 0 ? "" : strerror(errno);
    });
}

class FolderSwapper {
public:
    FolderSwapper() = default;
    ~FolderSwapper() { Stop(); }
    FolderSwapper(const FolderSwapper&) = delete;
    FolderSwapper& operator=(const FolderSwapper&) = delete;

    // Starts exchanging folder/a and folder/b for at most limit.
    bool Start(const std::string& folder, const std::string& a, const std::string& b, std::chrono::milliseconds limit) {
        if (m_pid > 0 || pipe2(m_stop, O_CLOEXEC) != 0) return false;
        if (pipe2(m_count, O_CLOEXEC) != 0) return Abandon();
        m_pid = fork();
        if (m_pid < 0) return Abandon();
        if (m_pid == 0) Swap(folder, a, b, limit);
        close(m_stop[0]);
        close(m_count[1]);
        m_stop[0] = m_count[1] = -1;
        return true;
    }

    // Whether the child still exchanges (it ends by itself when its time is up).
    bool Running() {
        if (m_pid <= 0) return false;
        if (waitpid(m_pid, &m_status, WNOHANG) != m_pid) return true;
        m_pid = -1;
        return false;
    }

    // Stops the child; the number of exchanges it made, -1 when it failed.
    long Stop() {
        if (m_stop[1] >= 0) close(m_stop[1]);
        m_stop[1] = -1;
        if (m_pid > 0 && waitpid(m_pid, &m_status, 0) == m_pid) m_pid = -1;
        if (m_count[0] >= 0) {
            long count = -1;
            if (read(m_count[0], &count, sizeof count) == ssize_t(sizeof count)) m_swaps = count;
            close(m_count[0]);
            m_count[0] = -1;
        }
        return m_swaps;
    }

private:
    bool Abandon() {
        for (int* fds : {m_stop, m_count})
            for (int i = 0; i < 2; ++i)
                if (fds[i] >= 0) close(fds[i]), fds[i] = -1;
        m_pid = -1;
        return false;
    }

    [[noreturn]] void Swap(const std::string& folder, const std::string& a, const std::string& b,
                           std::chrono::milliseconds limit) {
        long swaps = -1;
        const bool dropped = geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
        int dir = dropped ? open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
        if (dir >= 0) {
            timespec start{};
            clock_gettime(CLOCK_MONOTONIC, &start);
            const long long end = start.tv_sec * 1000LL + start.tv_nsec / 1000000 + limit.count();
            for (swaps = 0;; ++swaps) {
                if (renameat2(dir, a.c_str(), dir, b.c_str(), RENAME_EXCHANGE) != 0) {
                    swaps = -1;
                    break;
                }
                if (swaps % 32) continue;
                pollfd stop{m_stop[0], POLLIN, 0};
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                if (poll(&stop, 1, 0) != 0 || now.tv_sec * 1000LL + now.tv_nsec / 1000000 >= end) break;
            }
        }
        if (write(m_count[1], &swaps, sizeof swaps) != ssize_t(sizeof swaps)) _exit(1);
        _exit(0);
    }

    pid_t m_pid = -1;
    int m_status = 0;
    int m_stop[2] = {-1, -1};
    int m_count[2] = {-1, -1};
    long m_swaps = -1;
};
