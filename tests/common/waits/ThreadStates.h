// What the kernel tells of a process's threads: for tests that must know
// another thread has got to its wait before they act, or how many there are.
#pragma once
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

// The state letter in the stat file of a /proc folder (a process or one of
// its threads): 'S' sleeping, 'R' running, 'Z' ended...; 'X' once it is gone.
inline char ProcState(const std::string& dir) {
    std::ifstream in(dir + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return 'X';
    size_t name = stat.rfind(')');  // the state follows the name
    return name != std::string::npos && name + 2 < stat.size() ? stat[name + 2] : 'X';
}

inline bool AsleepOrGone(const std::string& dir) {
    const char state = ProcState(dir);
    return state == 'S' || state == 'Z' || state == 'X';
}

// Of this process.
inline bool ThreadAsleepOrGone(pid_t tid) { return AsleepOrGone("/proc/self/task/" + std::to_string(tid)); }

inline pid_t CurrentThreadId() { return pid_t(syscall(SYS_gettid)); }

// Every thread of /proc/<proc> but the one named skip sleeps; true too once the process is gone.
inline bool TasksAsleep(const std::string& proc, const std::string& skip) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + proc + "/task", ec))
        if (task.path().filename() != skip && !AsleepOrGone(task.path().string())) return false;
    return true;
}

// Every thread of this process but the caller sleeps.
inline bool OtherThreadsAsleep() { return TasksAsleep("self", std::to_string(CurrentThreadId())); }

// Every thread of another process sleeps, or it has ended.
inline bool ProcessAsleep(pid_t pid) { return TasksAsleep(std::to_string(pid), ""); }

// The threads of a process (the "Threads:" line of /proc/<pid>/status); -1 once it is gone.
inline int ThreadCount(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// The process has ended (a zombie not yet waited for, or gone).
inline bool ProcessEnded(pid_t pid) {
    const char state = ProcState("/proc/" + std::to_string(pid));
    return state == 'Z' || state == 'X';
}
