// Runs a program on a pseudo-terminal of its own, as a user at a terminal
// would: its standard input, output and error are the terminal, which is its
// controlling terminal, so that raw mode, echo and Ctrl-C work as they do for
// a user. The test types bytes (keys, lines, escape sequences), waits for
// texts of the output, reads the terminal's mode, signals the program and
// collects its exit. The program is killed when the object goes.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

class PtySession {
public:
    static constexpr int kWaitMs = 30000;

    PtySession() = default;
    ~PtySession() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_follower >= 0) close(m_follower);
        if (m_leader >= 0) close(m_leader);
    }
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Starts program with args; env entries replace those of this process.
    // With stdoutFile, standard output goes to that file instead (as "> file" at a terminal).
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env, const std::string& stdoutFile = "") {
        m_leader = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_leader < 0 || grantpt(m_leader) != 0 || unlockpt(m_leader) != 0) return false;
        std::string follower = ptsname(m_leader);
        // Kept open here so that the terminal's mode can be read after the program ended.
        m_follower = open(follower.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_follower < 0) return false;
        struct winsize size {};
        size.ws_row = 50;
        size.ws_col = 132;
        ioctl(m_leader, TIOCSWINSZ, &size);
        std::vector<std::string> argStore = {program};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<std::string> envStore = Environment(env);
        std::vector<char*> argv = Pointers(argStore);
        std::vector<char*> envp = Pointers(envStore);
        m_pid = fork();
        if (m_pid == 0) {
            setsid();
            int fd = open(follower.c_str(), O_RDWR);
            if (fd < 0) _exit(126);
            ioctl(fd, TIOCSCTTY, 0);
            dup2(fd, 0);
            dup2(fd, 1);
            dup2(fd, 2);
            if (fd > 2) close(fd);
            if (!stdoutFile.empty()) {
                int out = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (out < 0 || dup2(out, 1) < 0) _exit(126);
                if (out > 2) close(out);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        return m_pid > 0;
    }

    // Bytes as typed at the keyboard.
    bool Type(const std::string& bytes) {
        return write(m_leader, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // Waits until text appears in the output after the last text waited for;
    // the search then goes on after it.
    bool Expect(const std::string& text, int timeoutMs = kWaitMs) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t at = m_output.find(text, m_cursor);
            if (at != std::string::npos) {
                m_cursor = at + text.size();
                return true;
            }
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            if (left <= 0 || !ReadSome(left)) return false;
        }
    }

    // Reads what the program writes for ms; the output so far, line ends as "\n".
    const std::string& Drain(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            if (left <= 0 || !ReadSome(left)) return m_output;
        }
    }
    const std::string& Output() const { return m_output; }
    // The output after the last text waited for.
    std::string Rest() const { return m_output.substr(m_cursor); }

    // The terminal's local mode flags (ICANON, ECHO, ISIG ...).
    tcflag_t LocalFlags() const {
        struct termios t {};
        tcgetattr(m_follower, &t);
        return t.c_lflag;
    }

    bool Signal(int sig) const { return m_pid > 0 && kill(m_pid, sig) == 0; }

    // Exit code, 128 + signal when a signal ended it, -1 when it did not end in time.
    int WaitExit(int timeoutMs = kWaitMs) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_pid > 0) {
            int status = 0;
            pid_t done = waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_pid = -1;
                Drain(100);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= end) return -1;
            ReadSome(50);
        }
        return -1;
    }

private:
    bool ReadSome(int timeoutMs) {
        struct pollfd pfd {
            m_leader, POLLIN, 0
        };
        if (poll(&pfd, 1, timeoutMs) <= 0) return false;
        char buf[4096];
        ssize_t n = read(m_leader, buf, sizeof buf);
        if (n <= 0) return false;
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] != '\r') m_output.push_back(buf[i]);
        return true;
    }

    static std::vector<char*> Pointers(std::vector<std::string>& store) {
        std::vector<char*> p;
        for (auto& s : store) p.push_back(s.data());
        p.push_back(nullptr);
        return p;
    }

    static std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& extra) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const auto& kv : extra) replaced = replaced || kv.first == name;
            if (!replaced) env.push_back(entry);
        }
        for (const auto& kv : extra) env.push_back(kv.first + "=" + kv.second);
        return env;
    }

    int m_leader = -1;
    int m_follower = -1;
    pid_t m_pid = -1;
    std::string m_output;
    size_t m_cursor = 0;
};
