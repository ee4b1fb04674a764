// Runs fn as an unprivileged user and returns the text it returned. As root,
// fn runs in a child process that has given up root for nobody (uid and gid
// 65534, no supplementary groups); as any other user it runs here, as that
// user. A child that cannot drop its privileges or ends by a signal says so.
#pragma once
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <string>

inline std::string RunUnprivileged(const std::function<std::string()>& fn) {
    if (geteuid() != 0) return fn();
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return "fork failed";
    }
    if (pid == 0) {
        close(fds[0]);
        const bool dropped = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
        std::string out = dropped ? fn() : "cannot drop root privileges";
        for (size_t done = 0; done < out.size();) {
            ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) out += "\nthe unprivileged child ended by signal " + std::to_string(WTERMSIG(status));
    return out;
}
