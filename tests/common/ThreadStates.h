// What the kernel tells of a process's threads: for tests that must know
// another thread has got to its wait before they act.
#pragma once
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

// The thread whose /proc folder is taskDir sleeps (state S), or has ended.
inline bool TaskAsleepOrGone(const std::string& taskDir) {
    std::ifstream in(taskDir + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return true;
    size_t name = stat.rfind(')');  // the state follows the thread's name
    if (name == std::string::npos || name + 2 >= stat.size()) return true;
    const char state = stat[name + 2];
    return state == 'S' || state == 'Z' || state == 'X';
}

// Of this process.
inline bool ThreadAsleepOrGone(pid_t tid) { return TaskAsleepOrGone("/proc/self/task/" + std::to_string(tid)); }

inline pid_t CurrentThreadId() { return pid_t(syscall(SYS_gettid)); }

// Every thread of /proc/<proc> but the one named skip sleeps; true too once the process is gone.
inline bool TasksAsleep(const std::string& proc, const std::string& skip) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + proc + "/task", ec))
        if (task.path().filename() != skip && !TaskAsleepOrGone(task.path().string())) return false;
    return true;
}

// Every thread of this process but the caller sleeps.
inline bool OtherThreadsAsleep() { return TasksAsleep("self", std::to_string(CurrentThreadId())); }

// Every thread of another process sleeps, or it has ended.
inline bool ProcessAsleep(pid_t pid) { return TasksAsleep(std::to_string(pid), ""); }

// The process has ended (a zombie not yet waited for, or gone).
inline bool ProcessEnded(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return true;
    size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && (stat[name + 2] == 'Z' || stat[name + 2] == 'X');
}
