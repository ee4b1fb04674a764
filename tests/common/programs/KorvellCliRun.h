// Runs the korvell program once: arguments, environment and standard input
// given, standard output and standard error captured together, exit code.
// Standard input is written and closed (end of input), or kept open without
// data until the program ends. A run that takes too long is killed.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

struct KorvellCliResult {
    int exitCode = -1;  // -1: killed or ended by a signal
    std::string output;

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(output);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }
    // Every expected line in this order among the output lines; an expected
    // line ending in "*" matches every line that starts with the text before it.
    // Returns the first expected line not found, or "" when all were.
    std::string MissingLine(const std::vector<std::string>& expected) const {
        std::vector<std::string> lines = Lines();
        size_t at = 0;
        for (const std::string& want : expected) {
            bool prefix = !want.empty() && want.back() == '*';
            std::string text = prefix ? want.substr(0, want.size() - 1) : want;
            bool found = false;
            while (at < lines.size() && !found) {
                const std::string& line = lines[at++];
                found = prefix ? line.compare(0, text.size(), text) == 0 : line == text;
            }
            if (!found) return want.empty() ? std::string("<empty line>") : want;
        }
        return "";
    }
    bool Contains(const std::string& text) const { return output.find(text) != std::string::npos; }
};

class KorvellCliRun {
public:
    static constexpr int kTimeoutMs = 60000;

    KorvellCliRun(std::string program, std::vector<std::pair<std::string, std::string>> env)
        : m_program(std::move(program)), m_env(std::move(env)) {}

    // input: written then closed; std::nullopt: kept open, empty.
    KorvellCliResult Run(const std::vector<std::string>& args, const std::optional<std::string>& input = "",
                         int timeoutMs = kTimeoutMs) const {
        KorvellCliResult result;
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0) return result;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return result;
        }
        std::vector<std::string> argStore = {m_program};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<std::string> envStore = Environment();
        std::vector<char*> argv = Pointers(argStore);
        std::vector<char*> envp = Pointers(envStore);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        if (pid < 0) {
            close(in[1]);
            close(out[0]);
            return result;
        }
        signal(SIGPIPE, SIG_IGN);
        if (input) {
            if (!input->empty() && write(in[1], input->data(), input->size()) < 0) {
                // The program may have ended before reading; its output tells.
            }
            close(in[1]);
            in[1] = -1;
        }
        result.output = ReadAll(out[0], timeoutMs, pid);
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (in[1] >= 0) close(in[1]);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

private:
    static std::vector<char*> Pointers(std::vector<std::string>& store) {
        std::vector<char*> p;
        for (auto& s : store) p.push_back(s.data());
        p.push_back(nullptr);
        return p;
    }

    std::vector<std::string> Environment() const {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const auto& kv : m_env) replaced = replaced || kv.first == name;
            if (!replaced) env.push_back(entry);
        }
        for (const auto& kv : m_env) env.push_back(kv.first + "=" + kv.second);
        return env;
    }

    static std::string ReadAll(int fd, int timeoutMs, pid_t pid) {
        std::string text;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buf[4096];
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(pid, SIGKILL);
                text += "\n<killed: time-out>\n";
                return text;
            }
            struct pollfd pfd {
                fd, POLLIN, 0
            };
            int ready = poll(&pfd, 1, static_cast<int>(left.count()));
            if (ready < 0) return text;
            if (ready == 0) continue;
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) return text;
            text.append(buf, static_cast<size_t>(n));
        }
    }

    std::string m_program;
    std::vector<std::pair<std::string, std::string>> m_env;
};
