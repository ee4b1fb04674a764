// A test server written in Python, run by /usr/bin/python3 from a script
// text: it is started with its arguments, its output goes to a log file, and
// it tells its port by writing the file "port" into its folder (renamed into
// place once written). Stopped with SIGTERM.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class PythonServerProcess {
public:
    PythonServerProcess() = default;
    ~PythonServerProcess() { Stop(); }
    PythonServerProcess(const PythonServerProcess&) = delete;
    PythonServerProcess& operator=(const PythonServerProcess&) = delete;

    // folder: where the script, its log and its port file go. "" on success,
    // else why the server is not running (what: "SMTP", "FTP", ...).
    std::string Start(const std::string& folder, const char* script, const std::vector<std::string>& args,
                      const std::string& what) {
        m_folder = folder;
        std::string path = folder + "/server.py";
        std::ofstream(path) << script;
        std::vector<std::string> argv = {"/usr/bin/python3", path};
        argv.insert(argv.end(), args.begin(), args.end());
        if (!Spawn(argv, LogFile())) return "cannot start python3";
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            std::ifstream in(folder + "/port");
            if (in >> m_port) return "";
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return "the " + what + " server ended: " + Log();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "the " + what + " server did not start";
    }

    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    uint32_t Port() const { return m_port; }
    std::string Log() const { return ReadText(LogFile()); }

    // Starts args[0] with its output in log; *pid is -1 when it could not start.
    static bool SpawnProgram(const std::vector<std::string>& args, const std::string& log, pid_t* pid) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int rc = posix_spawn(pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) *pid = -1;
        return rc == 0;
    }

    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    std::string LogFile() const { return m_folder + "/server.log"; }

    bool Spawn(const std::vector<std::string>& args, const std::string& log) {
        return SpawnProgram(args, log, &m_pid);
    }

    std::string m_folder;
    pid_t m_pid = -1;
    uint32_t m_port = 0;
};
